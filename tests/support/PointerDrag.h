// Real drag and drop under an X server: the pointer pressed, moved and
// released through the XTest extension while the toolkit's own drag loop
// runs. That loop holds wx's timers and queued events back, so the pointer
// script runs from a GLib timeout instead.
//
//   wxtest::DragSourceWindow source(at, [] { return std::make_unique<wxTextDataObject>("x"); });
//   wxtest::dragWithPointer({source.pressPoint(), [&] { return target->ClientToScreen({10, 10}); }});
//   EXPECT_EQ(source.result(), wxDragCopy);
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/frame.h>

class wxPanel;

namespace wxtest
{

struct PointerDrag
{
    wxPoint from;                // where the button goes down (screen)
    std::function<wxPoint()> to; // where it comes up (screen); asked at each step, windows may still move
    int steps = 12;              // moves on the way from `from` to `to`
};

// Presses at `from`, nudges the pointer a few pixels (a drag starts only
// after some motion with the button held: a tree control wants three moves),
// moves it to `to` in steps, lingers there and releases. Answers once the
// release was sent and a drag loop started on the way has ended; false when
// that took longer than the timeout (the button is released then too), when
// a drag loop outlived the release by two seconds (then ended by Escape), or
// when the X server offers no XTest.
bool dragWithPointer(const PointerDrag& drag,
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));

// A small borderless window that starts a drag of a fresh data object when
// the pointer moves over it with the left button held, as a drag source of
// another program would. It copies only.
class DragSourceWindow : public wxFrame
{
  public:
    DragSourceWindow(const wxPoint& at, std::function<std::unique_ptr<wxDataObject>()> payload);

    // The middle of the window, on the screen.
    wxPoint pressPoint() const;
    // The last drag's result (wxDragNone before any), and whether one ran.
    wxDragResult result() const { return mResult; }
    bool dragged() const { return mDragged; }
    // Forgets the last drag and sets the next one's payload.
    void reset(std::function<std::unique_ptr<wxDataObject>()> payload);

  private:
    void OnMotion(wxMouseEvent& event);

    wxPanel* mPanel = nullptr;
    std::function<std::unique_ptr<wxDataObject>()> mPayload;
    wxDragResult mResult = wxDragNone;
    bool mDragging = false;
    bool mDragged = false;
};

} // namespace wxtest

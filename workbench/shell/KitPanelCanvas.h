// A child window that shows a panel-kit frame in the workbench: it paints
// the frame through cairo, passes the mouse on with its buttons and modifier
// keys, and repaints what the frame invalidates. The analyser windows host
// their panels in one. Pop-up menus and text entry are not offered (their
// panels have neither); timers are the windows' own.
#pragma once

#include "platform/kit/CFrame.h"

#include <memory>
#include <wx/window.h>

class KitPanelCanvas : public wxWindow, public KitHost
{
  public:
    KitPanelCanvas(wxWindow* parent, const wxSize& size);
    ~KitPanelCanvas() override;

    CFrame* getFrame() const { return mFrame.get(); }
    // Draws the frame into an image of its size (what the window shows).
    void renderTo(class COffscreenContext& context);

    // --- KitHost ---
    void invalidate(const CRect& area) override;
    void frameSizeChanged(int width, int height) override;
    void popupMenu(const PopupMenuRequest& request, std::function<void(int)> done) override;
    void editText(const TextEntryRequest& request, std::function<void(bool, const std::string&)> done) override;
    void endTextEntry() override {}
    void cancelTextEntry() override {}
    int startTimer(int intervalMs, std::function<void()> tick) override;
    void stopTimer(int id) override;

  private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    std::unique_ptr<CFrame> mFrame;
};

// The kit's button bits of a wx mouse event.
int kitButtons(const wxMouseEvent& event);

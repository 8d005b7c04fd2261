// A kit frame's home inside a wx window: the workbench's plug-in window
// carries the same panel the plug-in shows in a host, drawn through the
// window's cairo context.
//
// Nothing here has a timer of its own: the owner calls tick() from its
// periodic work (the main timer), which runs the kit's due timers and lets
// the frame repaint what changed. Pop-up menus are wx menus chosen through
// a replaceable chooser (tests answer them without a modal loop); inline
// text entry is a wx text field over the area: Return or leaving it
// confirms, Escape abandons. A text that is not UTF-8 (a parameter's name
// from an effect file written in another encoding) shows in the field with
// its other bytes written out, and comes back as its very bytes unless the
// user changed it (RawTextField).
//
// GUI thread only.
#pragma once

#include "platform/kit/CFrame.h"
#include "platform/kit/KitTimerTable.h"
#include "services/wx/RawTextField.h"

#include <functional>
#include <string>
#include <wx/window.h>

class wxTextCtrl;

class WxKitWindow : public wxWindow, public KitHost
{
  public:
    WxKitWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                const wxString& name);
    ~WxKitWindow() override;

    // The frame that receives the events and is painted (not owned; null
    // detaches it: nothing is delivered or painted then).
    void setFrame(CFrame* frame);
    CFrame* getFrame() const { return mFrame; }

    // The owner's periodic work: runs due timers and lets the frame ask for
    // repaints of what changed.
    void tick();

    // How often the window was painted (tests).
    int paintCount() const { return mPaints; }
    // The open inline text field (null when none).
    wxTextCtrl* textField() const { return mText; }

    // The kit's buttons and modifiers of a wx mouse event.
    static int buttonsOf(const wxMouseEvent& event);

    // Chooses an item of a pop-up menu at a window point: the item's index,
    // or -1 when dismissed. The default shows a wx menu there.
    using MenuChooser = std::function<int(wxWindow* window, const PopupMenuRequest& request)>;
    static void setMenuChooser(MenuChooser chooser);
    static int showWxMenu(wxWindow* window, const PopupMenuRequest& request);

    // --- KitHost ---
    void invalidate(const CRect& area) override;
    void frameSizeChanged(int width, int height) override;
    void popupMenu(const PopupMenuRequest& request, std::function<void(int)> done) override;
    void editText(const TextEntryRequest& request,
                  std::function<void(bool, const std::string&)> done) override;
    void endTextEntry() override { finishText(true); }
    void cancelTextEntry() override;
    int startTimer(int intervalMs, std::function<void()> tick) override;
    void stopTimer(int id) override;

  private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void finishText(bool confirmed);
    void finishTextLater(unsigned serial, bool confirmed, bool lostKeys);

    CFrame* mFrame = nullptr;
    int mPaints = 0;

    wxTextCtrl* mText = nullptr;
    unsigned mTextSerial = 0; // counts the fields opened, to tell them apart
    RawTextField mTextShown;
    std::string mTextOriginal;
    std::function<void(bool, const std::string&)> mTextDone;

    KitTimerTable mTimers;
};

#include "services/wx/WindowFront.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/display.h>
#include <wx/eventfilter.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <algorithm>
#include <dlfcn.h>
#include <map>
#include <optional>
#include <vector>

namespace
{

// The toolkit's own calls, looked up in the libraries it loaded.
template <typename Fn> Fn gtkCall(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

// The window tied to no other (see untie below), at once.
void untieNow(wxTopLevelWindow& window)
{
    using SetTransientFn = void (*)(void*, void*);
    static const auto setTransient = gtkCall<SetTransientFn>("gtk_window_set_transient_for");
    if (setTransient && window.GetHandle())
        setTransient(window.GetHandle(), nullptr);
}

// ---------------------------------------------------------------- the modal windows

// Where the keyboard goes back to once the modal windows have closed: the
// window that had it before the first of them opened, and its control.
struct KeysHome
{
    wxWeakRef<wxTopLevelWindow> window;
    wxWeakRef<wxWindow> keys;
};

// Every modal window open now, the last opened last, with where the
// keyboard was when it opened and the windows it lies over. Also hears
// every window of the workbench activated while one is open.
class ModalWindows final : public wxModalDialogHook, public wxEventFilter
{
  public:
    static ModalWindows& get()
    {
        static ModalWindows windows;
        return windows;
    }

    bool anyOpen() const { return !mOpen.empty(); }
    bool isOpen(const wxDialog* dialog) const
    {
        return std::any_of(mOpen.begin(), mOpen.end(),
                           [dialog](const Open& o) { return o.dialog == dialog; });
    }
    bool isFront(const wxWindow* window) const { return !mOpen.empty() && mOpen.back().dialog == window; }

    // The keyboard goes back where it was before the modal window that
    // closed last, unless another one opened meanwhile and took over that
    // place.
    void giveKeysBackNow();

  protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;
    int FilterEvent(wxEvent& event) override;

  private:
    struct Open
    {
        wxDialog* dialog;
        KeysHome home;                          // the keyboard before it opened
        std::vector<wxWeakRef<wxWindow>> under; // the windows shown when it opened
    };
    // A window it lies over: shown before it opened (not one it opened itself).
    bool liesOver(const Open& open, const wxWindow* window) const
    {
        return std::any_of(open.under.begin(), open.under.end(),
                           [window](const wxWeakRef<wxWindow>& w) { return w.get() == window; });
    }

    std::vector<Open> mOpen;
    // Where the keyboard goes once the modal window closed last has gone,
    // and how many were open below it: kept until it is given back, so that
    // a modal window that opens at once in its place (a refusal after a
    // progress window) gives the keyboard back there in its turn.
    std::optional<std::pair<KeysHome, size_t>> mPending;
};

bool aModalWindowIsOpen()
{
    return ModalWindows::get().anyOpen();
}

// Another shown window asks to stay above: a floating window, or a modal
// window over them.
bool anotherStaysAbove(const wxWindow* except)
{
    for (const wxWindow* w : wxTopLevelWindows)
        if (w != except && w->IsShown() && w->HasFlag(wxSTAY_ON_TOP))
            return true;
    return false;
}

void keepAbove(wxTopLevelWindow& window)
{
    using KeepAboveFn = void (*)(void*, int);
    static const auto keepAboveCall = gtkCall<KeepAboveFn>("gtk_window_set_keep_above");
    if (keepAboveCall && window.GetHandle())
        keepAboveCall(window.GetHandle(), 1);
}

// A modal window belongs with the main frame, as a child dialog does: it
// is left out of a taskbar.
void outOfTaskbar(wxTopLevelWindow& window)
{
    using SkipFn = void (*)(void*, int);
    static const auto skipTaskbar = gtkCall<SkipFn>("gtk_window_set_skip_taskbar_hint");
    if (skipTaskbar && window.GetHandle())
        skipTaskbar(window.GetHandle(), 1);
}

// A modal window made tied to no window opens over the middle of the main
// frame, as one made for it does, kept on the main frame's screen.
void centreOnMain(wxTopLevelWindow& window)
{
    auto* main = dynamic_cast<wxTopLevelWindow*>(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    if (!main || main == &window || !main->IsShown() || main->IsIconized())
        return;
    const wxRect over = main->GetScreenRect();
    const wxPoint middle(over.x + over.width / 2, over.y + over.height / 2);
    // The toolkit's file choosers take their size only as they show and
    // keep wx from moving them: the toolkit places them.
    if (dynamic_cast<wxFileDialog*>(&window) || dynamic_cast<wxDirDialog*>(&window))
        return;
    const wxSize size = window.GetSize();
    wxPoint at(middle.x - size.x / 2, middle.y - size.y / 2);
    const int display = wxDisplay::GetFromWindow(main);
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea();
    at.x = std::max(area.x, std::min(at.x, area.GetRight() + 1 - size.x));
    at.y = std::max(area.y, std::min(at.y, area.GetBottom() + 1 - size.y));
    window.Move(at);
}

// The modal window is up: it lies on top with the keyboard. A window the
// toolkit makes only as it shows it (its message dialogs) asks to stay
// above, and out of a taskbar, only now, which a window manager still
// follows.
void bringUp(wxDialog& dialog)
{
    if (!dialog.GetHandle())
        return;
    // A window manager keeps a window tied to the main frame under the
    // floating windows, whichever is clicked.
    if (dynamic_cast<wxMessageDialog*>(&dialog) && anotherStaysAbove(&dialog))
        untieNow(dialog);
    if (dialog.HasFlag(wxSTAY_ON_TOP))
        keepAbove(dialog);
    outOfTaskbar(dialog);
    presentNow(dialog);
}

// The keyboard back to the window that had it before a modal window
// opened, and to its control that had it: without a window manager nobody
// does it, and a window manager gives it to whichever window it likes.
void giveKeysBack(const KeysHome& home)
{
    if (!home.window || !home.window->IsShown())
        return;
    if (home.keys && home.keys->IsShownOnScreen() && home.keys->IsEnabled())
        home.keys->SetFocus();
    // A floating window activated without a control that has the keys
    // gives them to one (showInFront).
    presentNow(*home.window);
}

// The active window of the workbench other than the dialog, if any.
wxTopLevelWindow* activeWindow(const wxDialog* except)
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* top = dynamic_cast<wxTopLevelWindow*>(w); top && top != except && top->IsActive())
            return top;
    return nullptr;
}

int ModalWindows::Enter(wxDialog* dialog)
{
    Open open{dialog, {}, {}};
    if (mPending && mPending->second == mOpen.size())
    {
        // One opens where another has just closed, before the keyboard was
        // back: it comes back where it was before the first.
        open.home = mPending->first;
        mPending.reset();
    }
    else
    {
        // The dialog may have given its own control the focus as it was
        // made: the control that had the keys is the one of the active window.
        wxTopLevelWindow* active = activeWindow(dialog);
        wxWindow* focus = wxWindow::FindFocus();
        open.home = {active, active && focus && active->IsDescendant(focus) ? focus : nullptr};
    }
    for (wxWindow* w : wxTopLevelWindows)
        if (w != dialog && w->IsShown())
            open.under.emplace_back(w);
    mOpen.push_back(std::move(open));
    outOfTaskbar(*dialog);
    const bool untie = anotherStaysAbove(dialog);
    if ((untie || !dialog->GetParent()) && dialog->GetHandle())
        centreOnMain(*dialog);
    if (untie)
    {
        // Asked before the window is mapped: then the X server's order and
        // any window manager put it over the floating windows from the
        // start. And tied to no window, as the floating windows are: a
        // window manager keeps a window tied to another (the main frame)
        // under the windows tied to none, whatever is raised.
        if (auto* message = dynamic_cast<wxMessageDialog*>(dialog))
        {
            // The toolkit makes this one only as it shows it, from its own
            // style, tied to its parent, over whose middle the toolkit puts
            // it: it is untied once it is up (bringUp).
            message->SetMessageDialogStyle(message->GetMessageDialogStyle() | wxSTAY_ON_TOP);
        }
        else
        {
            dialog->SetWindowStyleFlag(dialog->GetWindowStyleFlag() | wxSTAY_ON_TOP | wxDIALOG_NO_PARENT);
            untieNow(*dialog);
        }
    }
    // Once it is up, from its own loop. Pending calls go with the dialog
    // when it is destroyed first.
    dialog->CallAfter(
        [dialog]
        {
            if (get().isOpen(dialog))
                bringUp(*dialog);
        });
    return wxID_NONE;
}

void ModalWindows::Exit(wxDialog* dialog)
{
    const auto open =
        std::find_if(mOpen.rbegin(), mOpen.rend(), [dialog](const Open& o) { return o.dialog == dialog; });
    if (open == mOpen.rend())
        return;
    const KeysHome home = open->home;
    mOpen.erase(std::next(open).base());
    mPending = std::make_pair(home, mOpen.size());
    // Once the window has gone from the screen and the events about it ran.
    wxTheApp->CallAfter([] { get().giveKeysBackNow(); });
}

void ModalWindows::giveKeysBackNow()
{
    // Another modal window took the place of the one that closed.
    if (!mPending || mPending->second != mOpen.size())
        return;
    const KeysHome home = mPending->first;
    mPending.reset();
    // Under a modal window only that window takes the keys.
    if (!mOpen.empty() && home.window != mOpen.back().dialog)
        return;
    giveKeysBack(home);
}

// A window the front modal window lies over was activated (a click in it,
// its title bar: a window manager raises it and gives it the keyboard):
// the modal window comes back over it with the keyboard, so that the keys
// go to the window the designer sees.
int ModalWindows::FilterEvent(wxEvent& event)
{
    if (event.GetEventType() != wxEVT_ACTIVATE || mOpen.empty() ||
        !static_cast<wxActivateEvent&>(event).GetActive())
        return Event_Skip;
    const auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (!window || isFront(window) ||
        std::none_of(mOpen.begin(), mOpen.end(), [&](const Open& o) { return liesOver(o, window); }))
        return Event_Skip;
    wxDialog* front = mOpen.back().dialog;
    // A window modal without the toolkit's modal loop (a progress window)
    // lets through only the screen's and the designer's events while the
    // work goes on, no deferred call: it comes back at once.
    if (!front->IsModal())
    {
        bringUp(*front);
        return Event_Skip;
    }
    // Once the toolkit has handled the activation.
    front->CallAfter(
        [front]
        {
            if (get().isFront(front))
                bringUp(*front);
        });
    return Event_Skip;
}

// ---------------------------------------------------------------- the floating windows

// The floating windows brought forward or activated, the last one last.
std::vector<wxTopLevelWindow*>& frontOrder()
{
    static std::vector<wxTopLevelWindow*> order;
    return order;
}

// The control of each floating window that last had the keyboard.
std::map<wxTopLevelWindow*, wxWeakRef<wxWindow>>& lastKeys()
{
    static std::map<wxTopLevelWindow*, wxWeakRef<wxWindow>> keys;
    return keys;
}

void forget(wxTopLevelWindow* window)
{
    auto& order = frontOrder();
    order.erase(std::remove(order.begin(), order.end(), window), order.end());
    lastKeys().erase(window);
}

void toFront(wxTopLevelWindow& window)
{
    auto& order = frontOrder();
    order.erase(std::remove(order.begin(), order.end(), &window), order.end());
    order.push_back(&window);
}

// The window holds the keyboard but none of its controls does: the
// workbench's keys would go nowhere (its key hook hears only what a control
// of it is given). A window disabled for a while (under a progress window)
// loses its control's focus that way, and a window activated by its title
// bar may never have had one. The control that had the keys last takes
// them again, else the first one that takes the keyboard.
void keysToAControl(wxTopLevelWindow& window)
{
    if (!window.IsActive() || aModalWindowIsOpen())
        return;
    const wxWindow* focus = wxWindow::FindFocus();
    if (focus && focus != &window && window.IsDescendant(const_cast<wxWindow*>(focus)))
        return;
    wxWindow* target = nullptr;
    if (const auto last = lastKeys().find(&window); last != lastKeys().end() && last->second)
    {
        wxWindow* control = last->second.get();
        if (control->IsShownOnScreen() && control->IsEnabled() && window.IsDescendant(control))
            target = control;
    }
    // The first control that takes the keys, depth first.
    std::vector<wxWindow*> pending(window.GetChildren().begin(), window.GetChildren().end());
    std::reverse(pending.begin(), pending.end());
    while (!target && !pending.empty())
    {
        wxWindow* w = pending.back();
        pending.pop_back();
        if (w->IsTopLevel() || !w->IsShown() || !w->IsEnabled())
            continue;
        if (w->CanAcceptFocus())
            target = w;
        for (auto it = w->GetChildren().rbegin(); it != w->GetChildren().rend(); ++it)
            pending.push_back(*it);
    }
    if (target)
        target->SetFocus();
}

void remember(wxTopLevelWindow& window)
{
    const bool known = std::find(frontOrder().begin(), frontOrder().end(), &window) != frontOrder().end();
    toFront(window);
    if (known)
        return;
    window.Bind(wxEVT_DESTROY,
                [&window](wxWindowDestroyEvent& event)
                {
                    if (event.GetEventObject() == &window)
                        forget(&window);
                    event.Skip();
                });
    window.Bind(wxEVT_ACTIVATE,
                [&window](wxActivateEvent& event)
                {
                    event.Skip();
                    if (!event.GetActive())
                        return;
                    // Activated by the designer (a click, its title bar) or
                    // by the workbench: it is the front one now. Not under a
                    // modal window, which comes back over it at once (and
                    // where no window manager runs, the keyboard falls to
                    // the window under the pointer when a modal window
                    // closes, raising nothing).
                    toFront(window);
                    // Once the toolkit has given the focus to its control, if any.
                    window.CallAfter([&window] { keysToAControl(window); });
                });
    window.Bind(wxEVT_CHILD_FOCUS,
                [&window](wxChildFocusEvent& event)
                {
                    event.Skip();
                    if (auto* control = dynamic_cast<wxWindow*>(event.GetEventObject());
                        control && control != &window)
                        lastKeys()[&window] = control;
                });
}

// Raises a top-level window over its siblings without giving it the
// keyboard (the toolkit's Raise presents it, focus and all).
void raiseWithoutKeys(wxTopLevelWindow& window)
{
    using WidgetWindowFn = void* (*)(void*);
    using RaiseFn = void (*)(void*);
    static const auto widgetWindow = gtkCall<WidgetWindowFn>("gtk_widget_get_window");
    static const auto raise = gtkCall<RaiseFn>("gdk_window_raise");
    if (!widgetWindow || !raise || !window.GetHandle())
        return;
    if (void* gdkWindow = widgetWindow(window.GetHandle()))
        raise(gdkWindow);
}

// A window manager keeps a window tied to a parent (a dialog, a frame that
// floats on its parent) with that parent: raised from another floating
// window it stays under it. The floating windows stay over the main frame
// by asking to stay above, so they are tied to none.
// A window manager also keeps the dialogs tied to no window over every
// plain window of the program: a floating frame (the plug-in window) is
// announced as a dialog too, so that it goes over them when raised.
void untie(wxTopLevelWindow& window)
{
    using SetTypeHintFn = void (*)(void*, int);
    static const auto setTypeHint = gtkCall<SetTypeHintFn>("gtk_window_set_type_hint");
    constexpr int kDialogTypeHint = 1; // GDK_WINDOW_TYPE_HINT_DIALOG
    if (!window.GetHandle() || !window.HasFlag(wxSTAY_ON_TOP))
        return;
    untieNow(window);
    if (setTypeHint && !window.IsShown() && !dynamic_cast<wxDialog*>(&window))
        setTypeHint(window.GetHandle(), kDialogTypeHint);
}

bool floatsAbove(const wxWindow* window)
{
    const auto* top = dynamic_cast<const wxTopLevelWindow*>(window);
    const auto* dialog = dynamic_cast<const wxDialog*>(window);
    // A modal dialog is raised by its own loop and lies over everything.
    return top && top->IsShown() && top->HasFlag(wxSTAY_ON_TOP) && !(dialog && dialog->IsModal());
}

void putFloatingWindowsOver(wxTopLevelWindow& main)
{
    // A modal window lies over them all until it closes.
    if (aModalWindowIsOpen())
        return;
    // Those never brought forward first, then the others as they came.
    std::vector<wxTopLevelWindow*> raised;
    for (wxWindow* w : wxTopLevelWindows)
        if (w != &main && floatsAbove(w) &&
            std::find(frontOrder().begin(), frontOrder().end(), w) == frontOrder().end())
            raised.push_back(static_cast<wxTopLevelWindow*>(w));
    for (wxTopLevelWindow* w : frontOrder())
        if (w != &main && floatsAbove(w))
            raised.push_back(w);
    for (wxTopLevelWindow* w : raised)
        raiseWithoutKeys(*w);
}

} // namespace

void showInFront(wxTopLevelWindow& window)
{
    remember(window);
    untie(window);
    window.Show();
    window.Raise();
    // Pending calls go with the window when it is destroyed first.
    window.CallAfter(
        [&window]
        {
            if (window.IsShown() && !aModalWindowIsOpen())
                window.Raise();
        });
}

void keepFloatingWindowsOver(wxTopLevelWindow& main)
{
    keepModalWindowsInFront();
    main.Bind(wxEVT_ACTIVATE,
              [&main](wxActivateEvent& event)
              {
                  event.Skip();
                  if (event.GetActive())
                      main.CallAfter([&main] { putFloatingWindowsOver(main); });
              });
}

void keepModalWindowsInFront()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    ModalWindows::get().Register();
    wxEvtHandler::AddFilter(&ModalWindows::get());
}

wxWindow* parentForModal(wxWindow* wanted)
{
    return anotherStaysAbove(nullptr) ? nullptr : wanted;
}

void presentNow(wxTopLevelWindow& window)
{
    using WidgetWindowFn = void* (*)(void*);
    using FocusFn = void (*)(void*, unsigned int);
    static const auto widgetWindow = gtkCall<WidgetWindowFn>("gtk_widget_get_window");
    static const auto focus = gtkCall<FocusFn>("gdk_window_focus");
    window.Raise();
    constexpr unsigned int kCurrentTime = 0; // GDK_CURRENT_TIME
    if (widgetWindow && focus && window.GetHandle())
        if (void* gdkWindow = widgetWindow(window.GetHandle()))
            focus(gdkWindow, kCurrentTime);
}

namespace
{

// The toolkit's progress window shows itself as it is made: placed and
// kept out of a taskbar before it is mapped.
class ProgressWindow final : public wxGenericProgressDialog
{
  public:
    bool Show(bool show = true) override
    {
        if (show && !IsShown())
        {
            if (!GetParent())
                centreOnMain(*this);
            outOfTaskbar(*this);
        }
        return wxGenericProgressDialog::Show(show);
    }
};

} // namespace

ModalProgress::ModalProgress(const wxString& title, const wxString& message, int maximum, wxWindow* parent,
                             int style)
    : mDialog(std::make_unique<ProgressWindow>())
{
    // Announced as modal before it is made, so that it opens over the
    // floating windows as every modal window does.
    wxModalDialogHook::CallEnter(mDialog.get());
    mDialog->Create(title, message, maximum, parentForModal(parent), style);
    // The work holds the events back: it takes the keyboard now.
    presentNow(*mDialog);
}

ModalProgress::~ModalProgress()
{
    mDialog->Hide();
    wxModalDialogHook::CallExit(mDialog.get());
}

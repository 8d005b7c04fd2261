#include "services/wx/WindowFront.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <dlfcn.h>
#include <vector>

namespace
{

// The floating windows brought forward, the last one last.
std::vector<wxTopLevelWindow*>& frontOrder()
{
    static std::vector<wxTopLevelWindow*> order;
    return order;
}

void forget(wxTopLevelWindow* window)
{
    auto& order = frontOrder();
    order.erase(std::remove(order.begin(), order.end(), window), order.end());
}

void remember(wxTopLevelWindow& window)
{
    const bool known = std::find(frontOrder().begin(), frontOrder().end(), &window) != frontOrder().end();
    forget(&window);
    frontOrder().push_back(&window);
    if (!known)
        window.Bind(wxEVT_DESTROY,
                    [&window](wxWindowDestroyEvent& event)
                    {
                        if (event.GetEventObject() == &window)
                            forget(&window);
                        event.Skip();
                    });
}

// Raises a top-level window over its siblings without giving it the
// keyboard (the toolkit's Raise presents it, focus and all). The toolkit's
// own calls, looked up in the libraries it loaded.
void raiseWithoutKeys(wxTopLevelWindow& window)
{
    using WidgetWindowFn = void* (*)(void*);
    using RaiseFn = void (*)(void*);
    static const auto widgetWindow =
        reinterpret_cast<WidgetWindowFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    static const auto raise = reinterpret_cast<RaiseFn>(dlsym(RTLD_DEFAULT, "gdk_window_raise"));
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
    using SetTransientFn = void (*)(void*, void*);
    using SetTypeHintFn = void (*)(void*, int);
    static const auto setTransient =
        reinterpret_cast<SetTransientFn>(dlsym(RTLD_DEFAULT, "gtk_window_set_transient_for"));
    static const auto setTypeHint =
        reinterpret_cast<SetTypeHintFn>(dlsym(RTLD_DEFAULT, "gtk_window_set_type_hint"));
    constexpr int kDialogTypeHint = 1; // GDK_WINDOW_TYPE_HINT_DIALOG
    if (!window.GetHandle() || !window.HasFlag(wxSTAY_ON_TOP))
        return;
    if (setTransient)
        setTransient(window.GetHandle(), nullptr);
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
            if (window.IsShown())
                window.Raise();
        });
}

void keepFloatingWindowsOver(wxTopLevelWindow& main)
{
    main.Bind(wxEVT_ACTIVATE,
              [&main](wxActivateEvent& event)
              {
                  event.Skip();
                  if (event.GetActive())
                      main.CallAfter([&main] { putFloatingWindowsOver(main); });
              });
}

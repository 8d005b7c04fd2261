#include "support/PointerDrag.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <glib.h>
#include <wx/evtloop.h>
#include <wx/panel.h>

namespace wxtest
{

namespace
{

constexpr int kNudges = 4;      // small moves with the button held before the long way
constexpr int kNudgePixels = 3; // each
constexpr int kLingerMoves = 3; // moves over the target before the release
constexpr guint kTickMs = 40;
constexpr int kTicksToEndTheDrag = 50; // after the release, before it is sent again with Escape

// The pointer, driven through the XTest extension on a connection of our
// own and sent at once. wx's simulator would not do here: it handles
// pending events when it is made and after each move (a nested loop that
// can start or run the drag inside the step) and sends a move only with
// the next button. The toolkit already loads the XTest library; its two
// calls are looked up there.
class XTestPointer
{
  public:
    XTestPointer()
        : mDisplay(XOpenDisplay(nullptr)),
          mMotion(reinterpret_cast<MotionFn>(dlsym(RTLD_DEFAULT, "XTestFakeMotionEvent"))),
          mButton(reinterpret_cast<ButtonFn>(dlsym(RTLD_DEFAULT, "XTestFakeButtonEvent"))),
          mKey(reinterpret_cast<KeyFn>(dlsym(RTLD_DEFAULT, "XTestFakeKeyEvent")))
    {
    }
    ~XTestPointer()
    {
        if (mDisplay)
            XCloseDisplay(mDisplay);
    }
    XTestPointer(const XTestPointer&) = delete;
    XTestPointer& operator=(const XTestPointer&) = delete;

    bool usable() const { return mDisplay && mMotion && mButton && mKey; }
    void moveTo(wxPoint to)
    {
        mMotion(mDisplay, -1, to.x, to.y, 0);
        XFlush(mDisplay);
    }
    void leftButton(bool down)
    {
        mButton(mDisplay, 1, down ? True : False, 0);
        XFlush(mDisplay);
    }

    void escape()
    {
        const unsigned code = XKeysymToKeycode(mDisplay, XK_Escape);
        mKey(mDisplay, code, True, 0);
        mKey(mDisplay, code, False, 0);
        XFlush(mDisplay);
    }

  private:
    using MotionFn = int (*)(Display*, int, int, int, unsigned long);
    using ButtonFn = int (*)(Display*, unsigned int, Bool, unsigned long);
    using KeyFn = int (*)(Display*, unsigned int, Bool, unsigned long);
    Display* mDisplay;
    MotionFn mMotion;
    ButtonFn mButton;
    KeyFn mKey;
};

// The pointer script, one step per tick.
struct Script
{
    const PointerDrag& drag;
    XTestPointer& pointer;
    int step = 0;
    bool released = false;
    bool stuck = false; // a drag loop outlived the release

    void tick()
    {
        if (released)
        {
            // Still ticking inside a drag loop long after the release: end
            // it as a user would rather than hang the test.
            if (++step == kTicksToEndTheDrag + kNudges + drag.steps + kLingerMoves)
            {
                stuck = true;
                pointer.leftButton(false);
                pointer.escape();
            }
            return;
        }
        const int n = ++step;
        const int longWay = kNudges + drag.steps;
        const wxPoint start = drag.from + wxPoint(kNudges * kNudgePixels, kNudges * kNudgePixels);
        if (n <= kNudges)
            pointer.moveTo(drag.from + wxPoint(n * kNudgePixels, n * kNudgePixels));
        else if (n <= longWay)
            pointer.moveTo(start + (drag.to() - start) * (n - kNudges) / drag.steps);
        else if (n <= longWay + kLingerMoves)
            pointer.moveTo(drag.to() + wxPoint(0, n % 2)); // the target hears motion over itself
        else
        {
            released = true;
            pointer.moveTo(drag.to());
            pointer.leftButton(false);
        }
    }
};

} // namespace

bool dragWithPointer(const PointerDrag& drag, std::chrono::milliseconds timeout)
{
    XTestPointer pointer;
    if (!pointer.usable())
        return false;
    Script script{drag, pointer};
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    pointer.moveTo(drag.from);
    loop.DispatchTimeout(50);

    // The drag loop runs inside the dispatch of a pointer event; the tick
    // must go on running there.
    GSource* tick = g_timeout_source_new(kTickMs);
    g_source_set_can_recurse(tick, TRUE);
    g_source_set_callback(
        tick,
        [](gpointer data) -> gboolean
        {
            static_cast<Script*>(data)->tick();
            return G_SOURCE_CONTINUE;
        },
        &script, nullptr);
    g_source_attach(tick, nullptr);
    pointer.leftButton(true);
    // Back here only between drag loops: a loop started by a move returns to
    // this one when the release has ended it.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!script.released && std::chrono::steady_clock::now() < deadline)
        loop.DispatchTimeout(20);
    g_source_destroy(tick);
    g_source_unref(tick);
    const bool finished = script.released && !script.stuck;
    if (!finished)
        pointer.leftButton(false);
    for (int i = 0; i < 5; ++i)
        loop.DispatchTimeout(10);
    return finished;
}

DragSourceWindow::DragSourceWindow(const wxPoint& at, std::function<std::unique_ptr<wxDataObject>()> payload)
    : wxFrame(nullptr, wxID_ANY, "drag source", at, wxSize(60, 60), wxBORDER_NONE | wxSTAY_ON_TOP),
      mPayload(std::move(payload))
{
    mPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(60, 60));
    mPanel->Bind(wxEVT_MOTION, &DragSourceWindow::OnMotion, this);
    Show();
    Raise();
}

wxPoint DragSourceWindow::pressPoint() const
{
    return mPanel->ClientToScreen(wxPoint(30, 30));
}

void DragSourceWindow::reset(std::function<std::unique_ptr<wxDataObject>()> payload)
{
    mPayload = std::move(payload);
    mResult = wxDragNone;
    mDragged = false;
}

void DragSourceWindow::OnMotion(wxMouseEvent& event)
{
    if (!event.LeftIsDown() || mDragging || mDragged || !mPayload)
        return;
    mDragging = true;
    const std::unique_ptr<wxDataObject> data = mPayload();
    wxDropSource source(*data, mPanel);
    mResult = source.DoDragDrop(wxDrag_CopyOnly);
    mDragging = false;
    mDragged = true;
}

} // namespace wxtest

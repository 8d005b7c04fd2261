// The start-up tests' view of the screen under a window manager (openbox,
// which tools/with-xvfb.sh starts for this program): a frame that holds no
// window of a program (its window has gone and the manager has not yet
// taken the frame down, as happens on a busy machine; here the manager is
// held stopped) is no program's window, not one without a title.
#include "XSession.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace
{

// The process id openbox announces on the root window (0 when none).
pid_t openboxPid(Display* d)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_OPENBOX_PID", False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data && count == 1)
        pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}

// The window manager held stopped while it lives, and let go again.
class Stopped
{
  public:
    explicit Stopped(pid_t pid) : mPid(pid) { kill(mPid, SIGSTOP); }
    ~Stopped() { kill(mPid, SIGCONT); }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;

  private:
    pid_t mPid;
};

} // namespace

TEST(XSessionUnderAWindowManager, AFrameWhoseWindowHasGoneIsNoProgramsWindow)
{
    smoke::skipWithoutDisplay();
    smoke::XSession x;
    ASSERT_EQ(smoke::sessionProblem(x), "");
    ASSERT_TRUE(sdxtest::waitUntil([&] { return x.managed(); }, [] {}))
        << "no window manager runs (SDX_WINDOW_MANAGER=openbox starts one)";

    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const pid_t manager = openboxPid(d);
    ASSERT_GT(manager, 0) << "openbox did not start";
    const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 100, 100, 200, 100, 0, 0, 0);
    XStoreName(d, probe, "Frame probe");
    // A manager still starting up may miss a window mapped meanwhile: the
    // window is mapped again for as long as it is not.
    const auto mapped = [&]
    {
        XWindowAttributes a;
        return XGetWindowAttributes(d, probe, &a) && a.map_state == IsViewable;
    };
    std::optional<smoke::TopWindow> shown;
    ASSERT_TRUE(sdxtest::waitUntil([&] { return (shown = x.find("Frame probe")) && shown->frame != probe; },
                                   [&]
                                   {
                                       if (!mapped())
                                       {
                                           XMapWindow(d, probe);
                                           XSync(d, False);
                                       }
                                   }))
        << "the window manager never put the window in a frame";
    const unsigned long frame = shown->frame;
    {
        // The window goes while the manager cannot take its frame down.
        const Stopped held(manager);
        XDestroyWindow(d, probe);
        XSync(d, False);
        ASSERT_TRUE(x.shown(frame)) << "the frame went without its manager";
        for (const smoke::TopWindow& w : x.windows())
        {
            EXPECT_NE(w.id, frame) << "the frame counts as a window \"" << w.title << "\"";
            EXPECT_FALSE(w.title.empty()) << "a window without a title";
        }
    }
    EXPECT_TRUE(sdxtest::waitUntil([&] { return !x.shown(frame); }, [] {})) << "the frame stayed";
    XCloseDisplay(d);
}

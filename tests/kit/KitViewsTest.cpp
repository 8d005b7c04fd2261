// Frames and containers: mouse capture, modal views, repaint requests, and
// views released safely while their own events run.
#include "platform/kit/CButtons.h"
#include "platform/kit/CFrame.h"
#include "platform/kit/ScriptedKitHost.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
// Records the events it gets, in its own (container) coordinates.
class ProbeView : public CView
{
  public:
    // The answer given here is what onMouseDown returns, so passing kMouseEventNotHandled makes a
    // probe log the press but let it fall through to views below.
    ProbeView(const CRect& r, CMouseEventResult answer = kMouseEventHandled) : CView(r), mAnswer(answer) {}
    // It logs the point, keeps the buttons, then runs the onDown hook before returning, so a hook
    // can remove this very view while its own event is still running.
    CMouseEventResult onMouseDown(CPoint& where, int buttons) override
    {
        log.push_back("down " + std::to_string(where.x) + "," + std::to_string(where.y));
        lastButtons = buttons;
        if (onDown)
            onDown();
        return mAnswer;
    }
    CMouseEventResult onMouseMoved(CPoint& where, int) override
    {
        log.push_back("moved " + std::to_string(where.x) + "," + std::to_string(where.y));
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseUp(CPoint& where, int) override
    {
        log.push_back("up " + std::to_string(where.x) + "," + std::to_string(where.y));
        return kMouseEventHandled;
    }
    std::vector<std::string> log;
    int lastButtons = 0;
    std::function<void()> onDown;

  private:
    CMouseEventResult mAnswer;
};

struct Fixture
{
    ScriptedKitHost host;
    CFrame frame{CRect(0, 0, 200, 100), &host};
    // The surface sits at (20, 10) in the frame, so frame points reach its children shifted by
    // that much: a press at frame (35, 25) arrives as (15, 15).
    CViewContainer* surface = frame.add(std::make_unique<CViewContainer>(CRect(20, 10, 180, 90), &frame));
};
} // namespace

TEST(KitViews, TheTopmostViewUnderTheMouseCapturesItUntilRelease)
{
    Fixture f;
    auto* below = f.surface->add(std::make_unique<ProbeView>(CRect(0, 0, 50, 50)));
    // Both probes contain (15, 15); the one added last is on top and takes the press.
    auto* above = f.surface->add(std::make_unique<ProbeView>(CRect(10, 10, 30, 30)));
    ScriptedKitHost::press(f.frame, {35, 25}, kLButton | kShift); // (15, 15) inside the surface
    // Surface point (130, 70) lies outside above's rect (10..30), yet the move still goes to it
    // because it holds the capture.
    ScriptedKitHost::move(f.frame, {150, 80});                    // far outside: still captured
    ScriptedKitHost::release(f.frame, {150, 80});
    EXPECT_EQ(above->log, (std::vector<std::string>{"down 15,15", "moved 130,70", "up 130,70"}));
    EXPECT_EQ(above->lastButtons, kLButton | kShift);
    EXPECT_TRUE(below->log.empty());

    // After the release, moves reach nobody until the next press.
    ScriptedKitHost::move(f.frame, {35, 25});
    // Still three entries: without a capture, the bare move went to no view.
    EXPECT_EQ(above->log.size(), 3u);
}

TEST(KitViews, ClicksFallThroughViewsThatDoNotWantThem)
{
    Fixture f;
    auto* below = f.surface->add(std::make_unique<ProbeView>(CRect(0, 0, 50, 50)));
    auto* off = f.surface->add(std::make_unique<ProbeView>(CRect(0, 0, 50, 50)));
    // Added last, this probe is topmost: it logs the press but declines it, so the press goes on
    // to the next view down.
    auto* ignoring = f.surface->add(std::make_unique<ProbeView>(CRect(0, 0, 50, 50), kMouseEventNotHandled));
    off->setMouseEnabled(false);
    ScriptedKitHost::click(f.frame, {25, 15});
    // One entry only: having declined the press, it never gets the release.
    EXPECT_EQ(ignoring->log.size(), 1u);
    EXPECT_TRUE(off->log.empty());
    // The disabled view is skipped, so below, added first, gets both events at (25 - 20, 15 - 10).
    EXPECT_EQ(below->log, (std::vector<std::string>{"down 5,5", "up 5,5"}));
}

TEST(KitViews, AModalViewTakesEveryClick)
{
    Fixture f;
    auto* knob = f.surface->add(std::make_unique<ProbeView>(CRect(0, 0, 160, 80)));
    auto* modal = f.surface->add(std::make_unique<ProbeView>(CRect(60, 20, 100, 60)));
    ASSERT_TRUE(f.frame.setModalView(modal));
    EXPECT_FALSE(f.frame.setModalView(knob));  // one at a time
    // Surface (5, 5) is outside the modal rect (60..100, 20..60), so the click is dropped rather
    // than given to the knob beneath.
    ScriptedKitHost::click(f.frame, {25, 15}); // outside the modal view
    ScriptedKitHost::click(f.frame, {90, 40}); // inside: (70, 30) in the surface
    EXPECT_TRUE(knob->log.empty());
    EXPECT_EQ(modal->log, (std::vector<std::string>{"down 70,30", "up 70,30"}));
    f.frame.setModalView(nullptr);
    ScriptedKitHost::click(f.frame, {25, 15});
    // With the modal view cleared, the same click reaches the knob: one down and one up.
    EXPECT_EQ(knob->log.size(), 2u);
}

TEST(KitViews, AViewRemovedDuringItsOwnClickIsReleasedAfterTheEvent)
{
    Fixture f;
    auto* probe = f.surface->add(std::make_unique<ProbeView>(CRect(0, 0, 50, 50)));
    std::weak_ptr<int> life = probe->lifeToken();
    probe->onDown = [&]
    {
        // A listener rebuilding the panel from inside the click.
        f.surface->removeAll();
        EXPECT_FALSE(life.expired()); // still alive while its code runs
    };
    ScriptedKitHost::press(f.frame, {25, 15});
    EXPECT_TRUE(life.expired()); // gone once the event is over
    // This move and release come after the probe has gone and must not reach it.
    ScriptedKitHost::move(f.frame, {30, 20});
    ScriptedKitHost::release(f.frame, {30, 20});
    EXPECT_EQ(f.surface->getNbViews(), 0);
}

TEST(KitViews, RemovingAModalViewOrItsContainerClearsIt)
{
    Fixture f;
    auto* splash = f.surface->add(std::make_unique<ProbeView>(CRect(0, 0, 10, 10)));
    f.frame.setModalView(splash);
    // The modal view is a child of the removed surface, so the frame clears its modal pointer as
    // well.
    f.frame.removeView(f.surface);
    EXPECT_EQ(f.frame.getModalView(), nullptr);
    ScriptedKitHost::click(f.frame, {25, 15}); // nothing there, nothing breaks
}

TEST(KitViews, IdleRepaintsOnlyDirtyViewsEvenWhenMarkedFromAnotherThread)
{
    Fixture f;
    auto* a = f.surface->add(std::make_unique<ProbeView>(CRect(0, 0, 10, 10)));
    auto* b = f.surface->add(std::make_unique<ProbeView>(CRect(100, 50, 110, 60)));
    (void)a;
    // Rendering clears every dirty flag; the invalidations it caused are then discarded so the
    // idle check starts from nothing.
    ScriptedKitHost::render(f.frame); // everything drawn: clean
    f.host.invalidated.clear();
    f.frame.idle();
    EXPECT_TRUE(f.host.invalidated.empty());

    // setDirty from another thread only sets the flag; the host is asked to repaint later, on the
    // frame's idle call.
    std::thread audio([b] { b->setDirty(true); });
    audio.join();
    EXPECT_TRUE(f.host.invalidated.empty()); // marking alone asks the host nothing
    f.frame.idle();
    ASSERT_EQ(f.host.invalidated.size(), 1u);
    // b's rect (100, 50, 110, 60) is shifted by the surface origin (20, 10).
    EXPECT_EQ(f.host.invalidated[0], CRect(120, 60, 130, 70)); // frame coordinates
    ScriptedKitHost::render(f.frame);
    EXPECT_FALSE(b->isDirty());
}

TEST(KitViews, FrameResizeTellsTheHost)
{
    Fixture f;
    f.frame.setSize(500, 200);
    EXPECT_EQ(f.host.lastFrameSize, std::make_pair(500, 200));
    EXPECT_EQ(f.frame.getViewSize(), CRect(0, 0, 500, 200));
}

TEST(KitViews, TimersRunThroughTheHostAndStopWithTheirOwner)
{
    Fixture f;
    int ticks = 0;
    {
        // The timer registers with the host at a 75 interval; each fireTimers call runs the lambda
        // once, and leaving the scope destroys it and unregisters it.
        KitTimer t(f.frame, 75, [&] { ++ticks; });
        ASSERT_TRUE(t.start());
        ASSERT_EQ(f.host.timers.size(), 1u);
        EXPECT_EQ(f.host.timers.begin()->second.first, 75);
        f.host.fireTimers();
        f.host.fireTimers();
    }
    EXPECT_EQ(ticks, 2);
    EXPECT_TRUE(f.host.timers.empty());
}

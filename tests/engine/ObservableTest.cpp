// Observers and change counters.
#include "engine/Observable.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{

// Records each event number it receives, in order, then runs onUpdate if one is set, so a test can
// attach or detach observers from inside a notification.
struct Recorder : Observer
{
    std::vector<int> events;
    std::function<void()> onUpdate;
    void update(Observable*, int event) override
    {
        events.push_back(event);
        if (onUpdate)
            onUpdate();
    }
};

TEST(Observable, HoldKeepsOnlyTheLastEventAndReleaseDeliversItOnce)
{
    // Each case lists the events sent while held and what the observer must get on release: {1, 4}
    // delivers only 4, the last one sent.
    struct Case
    {
        std::vector<int> heldEvents;
        std::vector<int> delivered;
    };
    const Case cases[] = {
        {{1, 4}, {4}}, {{7}, {7}}, {{}, {}}, // release with nothing pending sends nothing
    };
    for (const Case& c : cases)
    {
        Observable subject;
        Recorder r;
        subject.attach(&r);
        subject.setHold(true);
        for (int e : c.heldEvents)
            subject.notify(e);
        // Nothing reaches the observer while the hold is on.
        EXPECT_TRUE(r.events.empty());
        subject.setHold(false);
        EXPECT_EQ(r.events, c.delivered);
        subject.setHold(false); // a second release has nothing left
        EXPECT_EQ(r.events, c.delivered);
    }
}

TEST(Observable, AttachTwiceIsCalledTwiceAndOneDetachRemovesOne)
{
    Observable subject;
    Recorder r, other;
    subject.attach(&r);
    subject.attach(&r);
    subject.notify(1);
    // Attached twice, r is called twice for one notify; detach removes one of the two entries, so
    // the next notify adds one call, three in all.
    EXPECT_EQ(r.events.size(), 2u);
    subject.detach(&r);
    subject.notify(1);
    EXPECT_EQ(r.events.size(), 3u);
    subject.detach(&other); // not attached: nothing changes
    EXPECT_EQ(subject.getObservers().size(), 1u);
}

// An observer that detaches itself must not make the next one miss the event.
TEST(Observable, SelfDetachDuringNotifyStillReachesEveryRemainingObserver)
{
    Observable subject;
    Recorder a, b, c;
    // a detaches itself from inside its own update, while notify is still walking the list.
    a.onUpdate = [&] { subject.detach(&a); };
    subject.attach(&a);
    subject.attach(&b);
    subject.attach(&c);
    subject.notify(1);
    EXPECT_EQ(a.events.size(), 1u);
    EXPECT_EQ(b.events.size(), 1u);
    EXPECT_EQ(c.events.size(), 1u);
    // The second walk no longer reaches a but still reaches b.
    subject.notify(1);
    EXPECT_EQ(a.events.size(), 1u);
    EXPECT_EQ(b.events.size(), 2u);
}

TEST(Observable, DetachOfAnEarlierObserverAndAttachDuringTheWalk)
{
    Observable subject;
    Recorder a, b, c, late;
    // b removes a, which has already been called, and attaches late once; the check on late.events
    // keeps any later walk from attaching it again.
    b.onUpdate = [&]
    {
        subject.detach(&a); // before the cursor
        if (late.events.empty())
            subject.attach(&late); // joins this walk
    };
    subject.attach(&a);
    subject.attach(&b);
    subject.attach(&c);
    subject.notify(1);
    EXPECT_EQ(a.events.size(), 1u);
    EXPECT_EQ(b.events.size(), 1u);
    EXPECT_EQ(c.events.size(), 1u);
    // late, attached in the middle of the walk, gets this same event once, and a is not called a
    // second time.
    EXPECT_EQ(late.events.size(), 1u);
}

TEST(Changeable, CountsEveryMark)
{
    // The count starts at zero and each markChanged adds one.
    Changeable c;
    EXPECT_EQ(c.getChangeCount(), 0u);
    c.markChanged();
    c.markChanged();
    EXPECT_EQ(c.getChangeCount(), 2u);
}

} // namespace

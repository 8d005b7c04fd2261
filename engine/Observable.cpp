// Observers and change counters.
#include "engine/Observable.h"

#include <algorithm>

void Observable::attach(Observer* observer)
{
    mObservers.push_back(observer);
}

void Observable::detach(Observer* observer)
{
    auto it = std::find(mObservers.begin(), mObservers.end(), observer);
    if (it == mObservers.end())
        return;
    const long removed = static_cast<long>(it - mObservers.begin());
    mObservers.erase(it);
    // A walk in progress must not skip the observer that moved into the
    // freed slot: step its cursor back when the removal was at or before it.
    for (Walk* w = mWalks; w; w = w->outer)
        if (removed <= w->index)
            --w->index;
}

void Observable::notify(int event)
{
    if (mHold)
    {
        mPending = true;
        mPendingEvent = event;
        return;
    }
    Walk walk{0, mWalks};
    mWalks = &walk;
    while (walk.index < static_cast<long>(mObservers.size()))
    {
        Observer* o = mObservers[static_cast<size_t>(walk.index)];
        o->update(this, event);
        ++walk.index;
    }
    mWalks = walk.outer;
    mPending = false;
}

void Observable::setHold(bool hold)
{
    mHold = hold;
    if (!hold && mPending)
        notify(mPendingEvent);
}

// Observers and change counters: how views and effects hear about edits.
//
// Every engine object a view may watch (modules, pins, parameters, panel
// records) is an Observable. Notifications are synchronous and run on the
// thread that causes them: a parameter moved by smoothing or modulation
// notifies on the audio thread, so an Observer must only mark state there
// and leave widget work to the GUI thread's timers. Nothing here locks or
// allocates while notifying.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

class Observable;

// Event codes carried by a notification (codes 3 and 6 are not used).
enum ObservableEvent : int32_t
{
    EventNameChanged = 0,        // a pin or parameter was renamed
    EventValueChanged = 1,       // a parameter's value was set, smoothed or modulated
    EventPresetsChanged = 2,     // an effect's list of presets changed (not while it loads)
    EventExportedChanged = 4,    // a parameter's "Show in plugin" flag changed
    EventEffectReloaded = 5,     // an effect was read from a file or an undo snapshot
    EventDestroyed = 7,          // a module or parameter is being destroyed
    EventPresetApplied = 8,      // an effect applied a preset
    EventMidiLearnCompleted = 9, // the armed parameter learned a controller number
};

// Whoever watches an Observable. May be called on any thread (see above).
class Observer
{
  public:
    virtual ~Observer() = default;
    virtual void update(Observable* subject, int event) = 0;
};

// A subject: keeps its observers (not owned) in attachment order.
class Observable
{
  public:
    Observable() = default;
    virtual ~Observable() = default; // sends nothing, detaches from nothing
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    // Appends the observer; attaching twice means being called twice.
    void attach(Observer* observer);
    // Removes the first entry equal to the observer; nothing when absent.
    // Safe during a notification: every observer still attached is called once.
    void detach(Observer* observer);
    const std::vector<Observer*>& getObservers() const { return mObservers; }

    // Delivers the event to every observer, or remembers it while held.
    void notify(int event);
    // Holds notifications (only the last one is kept) or releases them,
    // delivering the remembered event once.
    void setHold(bool hold);
    bool isHeld() const { return mHold; }

  private:
    struct Walk // one notification in progress (they can nest)
    {
        long index;
        Walk* outer;
    };
    std::vector<Observer*> mObservers;
    Walk* mWalks = nullptr;
    bool mHold = false;
    bool mPending = false;
    int32_t mPendingEvent = 0;
};

// An edit counter: views compare it with the value they drew last time.
// Bumped from any thread (smoothing bumps it on the audio thread).
class Changeable
{
  public:
    Changeable() = default;
    virtual ~Changeable() = default;
    Changeable(const Changeable&) = delete;
    Changeable& operator=(const Changeable&) = delete;

    uint32_t getChangeCount() const { return mChangeCount.load(std::memory_order_relaxed); }
    // A locked add: a view that has seen one thread's mark must still see
    // another's made at the same time.
    void markChanged() { mChangeCount.fetch_add(1, std::memory_order_relaxed); }

  private:
    std::atomic<uint32_t> mChangeCount{0};
};

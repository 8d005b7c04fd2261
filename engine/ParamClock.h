// The parameter clock: the per-block heartbeat of a top-level effect.
//
// Before every 32-sample block it first advances each gliding parameter by
// one smoothing step, then lets every registered module read its parameters
// and recompute what it derives from them (gains, coefficients, lengths).
// Only a top-level effect owns one; nested effects use their root's.
#pragma once

#include <atomic>
#include <vector>

class ADspModule;
class ADspParam;
class EditLock;

// A module's per-block parameter update (a base of ADspModule).
class ParamClockObserver
{
  public:
    virtual ~ParamClockObserver() = default;
    // Audio thread, once per block after smoothing and before any audio.
    virtual void paramClockTick(int frames) = 0;
};

// A parameter's smoothing step (a base of ADspParam).
class ParamClockSmoothable
{
  public:
    virtual ~ParamClockSmoothable() = default;
    virtual void smooth(int frames) = 0;
};

class ParamClock
{
  public:
    // The rate is not kept (the top-level effect passes 44100). The lock,
    // when given, guards registrations against a tick on the audio thread.
    explicit ParamClock(double sampleRate, EditLock* lock = nullptr);
    virtual ~ParamClock() = default;

    // Registration: GUI thread (module constructors and destructors).
    void addObserver(ADspModule* module);    // appends; no duplicate check
    void removeObserver(ADspModule* module); // last occurrence; nothing when absent
    void addSmoothable(ADspParam* param);
    void removeSmoothable(ADspParam* param);

    // Counts the registered parameters whose smoothing is on (any thread;
    // the parameter calls it as its smoothing is switched). With none, a
    // tick passes over the parameters without visiting them.
    void smoothingSwitched(bool on) { mSmoothingOn.fetch_add(on ? 1 : -1, std::memory_order_release); }

    // Smooths every parameter, then updates every module, in list order.
    // Audio thread; allocates nothing.
    void tick(int frames);

    // A module updated on change has asked for an update (any thread; the
    // module's own request is made first).
    void updateRequested() { mUpdateDue.store(true, std::memory_order_release); }

    const std::vector<ParamClockObserver*>& getObservers() const { return mModules; }
    const std::vector<ParamClockSmoothable*>& getSmoothables() const { return mSmoothables; }

  private:
    std::vector<ParamClockObserver*> mModules;
    // The modules updated every block (not on change), in list order: while
    // no module has asked for an update, a tick walks these alone and leaves
    // the memory of the rest untouched.
    std::vector<ParamClockObserver*> mEveryBlock;
    std::atomic<bool> mUpdateDue{false};
    std::vector<ParamClockSmoothable*> mSmoothables;
    std::atomic<int> mSmoothingOn{0};
    EditLock* mLock;
};

// ADspModule: the abstract DSP module every module type is built on.
//
// A module owns the pins and parameters its constructor creates, keeps them
// in six registration-ordered lists (which number them in effect files), and
// does its work in one receive routine per input pin. Three moments are kept
// apart: setSampleRate (prepare; GUI thread, may allocate), the parameter
// update and receive routines (audio thread: no allocation, no locks, no
// I/O), and reset (clear signal state).
//
// Writing a module (the shape every module type follows):
//
//   class Gain : public ADspModule
//   {
//   public:
//       Gain(int typeId, std::string name, double rate, CompoundModule* owner)
//           : ADspModule(typeId, std::move(name), toSampleRateHz(rate), owner, true, true)
//       {
//           mIn = makeMonoInput("In", MonoRoutine::bind<&Gain::receiveIn>(this));
//           mOut = makeMonoOutput("Out");
//           mLevel = makeParam<VolParam>("Level", -96.0f, 12.0f, 0.0f);
//           paramClockTick(kBlockSize);          // working values up to date
//           getParamClock()->addObserver(this);  // per-block update from now on
//           setHelpKey("Gain");
//           mIn->setHelpKey("GainA");
//       }
//       void paramClockTick(int) override { mGain = dbToGain(mLevel->getValue(0)); }
//       void reset() override {}
//   private:
//       int receiveIn(const float* in, int frames, int latency)
//       {
//           if (isBypassed())                       // pass on, latency too
//               return mOut->push(in, frames, latency);
//           float out[kBlockSize];
//           for (int i = 0; i < frames; ++i)
//               out[i] = in[i] * mGain;
//           // Nothing reads out after this: the next module may work in it.
//           return mOut->pushScratch(out, frames, latency); // + own delay for probes
//       }
//       InputPinM* mIn;  OutputPinM* mOut;  VolParam* mLevel;  float mGain = 1.0f;
//   };
//
// A module that can work where its input lies also binds a routine for
// blocks it may overwrite (see MonoRoutine), and skips the copy there:
//
//       mIn = makeMonoInput("In", MonoRoutine::bind<&Gain::receiveIn, &Gain::receiveInPlace>(this));
//       ...
//       int receiveInPlace(float* block, int frames, int latency)
//       {
//           if (!isBypassed())
//               for (int i = 0; i < frames; ++i)
//                   block[i] *= mGain;
//           return mOut->pushScratch(block, frames, latency);
//       }
//
// What the receiver of a block in place promises:
//   - receiveInPlace gives exactly what receiveIn gives for the same block:
//     the same samples, the same latency answer (its own delay included),
//     bypassed or not, in every setting. It only saves the copy.
//   - The block it is handed is its own until it returns: it may write it
//     and pass it on with pushScratch, but must not keep it.
//   - Its work is right when input and output are the same memory (each
//     sample read before it is written, history kept apart).
//   - Only a block that is the module's to give away goes on with
//     pushScratch: a block of its own on the stack, or one it was handed in
//     place. What receiveIn is given (the host's input, a block others still
//     read), a ring or any other memory the module keeps, and a block it
//     also sends elsewhere go on with push.
//   - A block handed on with pushScratch is gone: never read, kept or handed
//     on again. The sanitizer build spoils it with NaN once its receivers
//     return, and the engine tests try every type whose input binds an
//     in-place routine against its copying twin in every state.
//
// The destructor needs nothing: the base leaves the parameter clock,
// disconnects every pin and frees the pins and parameters.
#pragma once

#include "engine/EffectContext.h"
#include "engine/ModuleTypes.h"
#include "engine/Observable.h"
#include "engine/ParamClock.h"
#include "engine/Params.h"
#include "engine/Pins.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CompoundModule;
class EditLock;

constexpr ModuleTypeId kCompoundTypeId = moduletype::kCompoundModule; // a nested effect
constexpr ModuleTypeId kNoModuleTypeId = 20003;                       // library folders: no module

// Samples per processing block.
constexpr int kBlockSize = 32;

// A sample rate in Hz as the unsigned count modules keep (saturating: a
// negative, NaN or huge rate cannot overflow the conversion).
unsigned toSampleRateHz(double rate);

class ADspModule : public Observable, public ParamClockObserver, public Changeable
{
  public:
    // The parent (owning effect) must be given at construction: pins,
    // parameters and the parameter clock are reached through it.
    ADspModule(int typeId, std::string name, unsigned sampleRate, CompoundModule* parent, bool canBypass,
               bool visible);
    // Sends EventDestroyed, leaves the parameter clock, disconnects every
    // pin and parameter, then frees them.
    ~ADspModule() override;

    // Stores the rate, then resets. GUI thread (may allocate).
    virtual void setSampleRate(unsigned rate);
    // Source modules produce one block and push it. Audio thread.
    virtual void generate(int frames);
    // True for modules that produce signal without input.
    virtual bool isSource();
    virtual void monoInputConnected(InputPinM* pin);
    virtual void monoInputDisconnected(InputPinM* pin);
    virtual void stereoInputConnected(InputPinS* pin);
    virtual void stereoInputDisconnected(InputPinS* pin);
    // Clears the module's signal state.
    virtual void reset() = 0;
    // Re-arms modules that wait for several inputs before a latency probe.
    virtual void prepareLatencyProbe();
    // The per-block parameter update (most modules override it).
    void paramClockTick(int frames) override;

    // Registration, in creation order (also the file order). Each bumps the
    // change counter; parameters also count among all mono inputs.
    void addMonoInput(InputPinM* pin);
    void addParam(ADspParam* param);
    void addStereoInput(InputPinS* pin);
    void addMonoOutput(OutputPinM* pin);
    void addStereoOutput(OutputPinS* pin);
    // Empties the six lists (the export rebuild of an effect).
    void clearPinLists();

    // Creates a pin or parameter owned by this module (freed with it).
    template <class T, class... Args> T* own(Args&&... args)
    {
        auto object = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = object.get();
        mOwned.push_back(std::move(object));
        return raw;
    }
    // Creates, owns and registers in one step.
    InputPinM* makeMonoInput(std::string name, MonoRoutine routine, bool hidden = false);
    InputPinS* makeStereoInput(std::string name, StereoRoutine routine, bool hidden = false);
    OutputPinM* makeMonoOutput(std::string name, bool hidden = false);
    OutputPinS* makeStereoOutput(std::string name, bool hidden = false);
    template <class P, class... Args> P* makeParam(std::string name, Args&&... args)
    {
        P* p = own<P>(this, std::move(name), std::forward<Args>(args)...);
        addParam(p);
        return p;
    }

    const std::vector<ADspParam*>& getParams() const { return mParams; }
    const std::vector<InputPinM*>& getAllMonoInputs() const { return mAllMonoInputs; }
    const std::vector<InputPinM*>& getMonoInputs() const { return mMonoInputs; }
    const std::vector<InputPinS*>& getStereoInputs() const { return mStereoInputs; }
    const std::vector<OutputPinM*>& getMonoOutputs() const { return mMonoOutputs; }
    const std::vector<OutputPinS*>& getStereoOutputs() const { return mStereoOutputs; }
    ADspParam* getParam(int i) const; // null outside the list
    InputPinM* getMonoInput(int i) const;
    InputPinS* getStereoInput(int i) const;
    OutputPinM* getMonoOutput(int i) const;
    OutputPinS* getStereoOutput(int i) const;

    // Every input and parameter leaves its source, every output its inputs.
    void disconnectAll();

    const std::string& getName() const { return mName; }
    void setName(const std::string& name) { mName = name; } // no notification
    const std::string& getHelpKey() const { return mHelpKey; }
    void setHelpKey(const std::string& key) { mHelpKey = key; }
    int getTypeId() const { return mTypeId; }
    bool isVisible() const { return mVisible; }
    double getSampleRate() const { return static_cast<double>(mSampleRate); }
    unsigned getSampleRateHz() const { return mSampleRate; }

    // Canvas position.
    int getX() const { return mX; }
    int getY() const { return mY; }
    void setX(int x) { mX = x; }
    void setY(int y) { mY = y; }
    void setPosition(int x, int y) { mX = x, mY = y; }

    // Bypass of a single module (toggled on the canvas); a bypassable
    // module's receive routine then forwards its input and latency as is.
    bool canBypass() const { return mCanBypass; }
    bool isBypassed() const { return mBypassed.load(std::memory_order_relaxed); }
    void setBypassed(bool bypassed) { mBypassed.store(bypassed, std::memory_order_relaxed); }

    // A module whose paramClockTick reads nothing but its parameters and
    // its rate is updated only after something changed: one of its
    // parameters (a value, a glide step, modulation, a range), a reset, a new
    // rate. Until then the clock passes it over. Set in the constructor.
    void tickOnParamChange() { mTickOnChange = true; }
    bool ticksOnParamChange() const { return mTickOnChange; }
    // Something the module's update reads has changed (any thread).
    void paramChanged()
    {
        mTickDue.store(true, std::memory_order_release);
        if (mClock)
            mClock->updateRequested();
    }
    // The clock that hears the module's requests (set as it joins one).
    void joinClock(ParamClock* clock) { mClock = clock; }
    // Clock: an update is due; takes the request.
    bool takeTickDue()
    {
        return mTickDue.load(std::memory_order_relaxed) &&
               mTickDue.exchange(false, std::memory_order_acq_rel);
    }

    CompoundModule* getParent() const { return mParent; }
    // The effect at the top (this module when it is a parentless effect;
    // null for a parentless module that is not an effect).
    CompoundModule* getRoot();
    bool isTopLevel() const { return mParent == nullptr; }
    // What the module may ask of the effect it runs in (null without an
    // effect): the parent hands on its own, so that modules at any depth
    // reach the top-level effect, which answers for itself.
    virtual EffectContext* getContext();
    // The parameters the module's own effect exports (its parent's list,
    // which a nested effect keeps apart from the top-level one's); null
    // without a parent.
    const std::vector<ADspParam*>* getEffectParams() const;
    // The root effect's parameter clock (null without an effect).
    ParamClock* getParamClock();
    // The root effect's edit lock (null without an effect).
    EditLock* getEditLock();

  private:
    int mTypeId;
    std::string mName;
    std::string mHelpKey = "nohelp";
    CompoundModule* mParent;
    int mX = 0, mY = 0;
    bool mVisible;
    std::vector<ADspParam*> mParams;
    std::vector<InputPinM*> mAllMonoInputs;
    std::vector<InputPinM*> mMonoInputs;
    std::vector<InputPinS*> mStereoInputs;
    std::vector<OutputPinM*> mMonoOutputs;
    std::vector<OutputPinS*> mStereoOutputs;
    // After the lists: pins and parameters die after the lists are emptied,
    // while the parent link is still valid (parameters leave the clock).
    std::vector<std::unique_ptr<ADspConnectable>> mOwned;
    // What every block reads of the base, at its end: in the same cache line
    // as the first members of the module's own class, which its receive
    // routine reads too. In an effect larger than the caches, a module then
    // costs a line less per block.
    ParamClock* mClock = nullptr;
    bool mCanBypass;
    std::atomic<bool> mBypassed{false};
    bool mTickOnChange = false;
    std::atomic<bool> mTickDue{true};

  protected:
    unsigned mSampleRate;
};

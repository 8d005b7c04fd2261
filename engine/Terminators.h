// The terminals of an effect: "Audio In" and "Audio Out" (mono Terminator,
// stereo TerminatorS), and DestBus, the effect's hidden output sink.
//
// Outside meets the graph at the hidden input pin of "Audio In" (where
// processing pushes the host's input) and at the hidden output pin of
// "Audio Out" (wired to the sink). On the canvas the designer sees only the
// output of "Audio In" and the input of "Audio Out"; inside a nested effect
// they become the nested module's own pins.
#pragma once

#include "engine/DspModule.h"

// Type ids of the terminals.
constexpr ModuleTypeId kStereoAudioInTypeId = moduletype::kStereoAudioIn;
constexpr ModuleTypeId kStereoAudioOutTypeId = moduletype::kStereoAudioOut;
constexpr ModuleTypeId kMonoAudioInTypeId = moduletype::kMonoAudioIn;
constexpr ModuleTypeId kMonoAudioOutTypeId = moduletype::kMonoAudioOut;

// Mono "Audio In" (input flag 1) or "Audio Out" (input flag 0).
class Terminator : public ADspModule
{
  public:
    Terminator(int typeId, std::string name, double sampleRate, int isInput, CompoundModule* owner);

    // The "IsInput" parameter reads exactly 1.
    bool isInput() const;
    void reset() override {}
    void paramClockTick(int) override {}

    InputPinM* getInputPin() const { return mIn; }    // "Mono In"
    OutputPinM* getOutputPin() const { return mOut; } // "Mono Out"

  private:
    int receive(const float* samples, int frames, int latency);
    InputPinM* mIn;
    OutputPinM* mOut;
    ADspParam* mIsInput;
};

// Stereo "Audio In" / "Audio Out".
class TerminatorS : public ADspModule
{
  public:
    TerminatorS(int typeId, std::string name, double sampleRate, int isInput, CompoundModule* owner);

    bool isInput() const;
    void reset() override {}
    void paramClockTick(int) override {}

    InputPinS* getInputPin() const { return mIn; }    // "St In"
    OutputPinS* getOutputPin() const { return mOut; } // "St Out"

  private:
    int receive(const float* left, const float* right, int frames, int latency);
    InputPinS* mIn;
    OutputPinS* mOut;
    ADspParam* mIsInput;
};

// The effect's output sink: writes what reaches it into the output buffers
// that block processing gives it, and ends every latency probe by answering
// the latency it received. Not a child of the effect: never on the canvas,
// never in files.
class DestBus : public ADspModule
{
  public:
    // Stereo: one input "In"; mono: "In L" and "In R".
    DestBus(int typeId, std::string name, unsigned sampleRate, CompoundModule* parent, bool stereo);

    // Sets both destinations and zeroes both write positions. At most
    // capacity samples are written per destination until the next call;
    // with mixing set, blocks are added to what the destination holds.
    void setOutputBuffers(float* left, float* right, int capacity = kBlockSize, bool mixing = false);
    // Without mixing: silences what the graph left unwritten of both
    // destinations since setOutputBuffers (nothing, or a short delivery).
    void silenceUnwritten();
    // Whether a block written since the last call held a NaN or an
    // infinity (or added up to one while mixing); clears the mark. Each
    // block is tested as it is written, so the output stage need not look
    // at clean blocks again.
    bool takeNonFiniteMark()
    {
        const bool seen = mNonFinite;
        mNonFinite = false;
        return seen;
    }
    bool isStereo() const { return mStereo; }
    InputPinS* getStereoIn() const { return mIn; }
    InputPinM* getMonoInL() const { return mInL; }
    InputPinM* getMonoInR() const { return mInR; }
    void reset() override {}
    void paramClockTick(int) override {}

  private:
    int receiveStereo(const float* left, const float* right, int frames, int latency);
    int receiveLeft(const float* samples, int frames, int latency);
    int receiveRight(const float* samples, int frames, int latency);
    void write(float* dest, int pos, const float* samples, int frames);

    bool mStereo;
    bool mMixing = false;
    bool mNonFinite = false;
    int mCapacity = 0;
    float* mLeft = nullptr;
    float* mRight = nullptr;
    int mLeftPos = 0;
    int mRightPos = 0;
    // The block the left side wrote last (tested as it was written).
    const float* mLeftBlock = nullptr;
    InputPinS* mIn = nullptr;
    InputPinM* mInL = nullptr;
    InputPinM* mInR = nullptr;
};

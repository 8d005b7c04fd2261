// Sample player: a source that loops a WAV file held in memory, forwards or
// backwards, at a pitch in semitones, and restarts it from the beginning
// when "Trig" rises above "TrigLvl". The file is named by the "Load File"
// parameter; choosing a file loads it.
//
// Threads: the file is read on the side that chose it (the GUI thread, or
// the thread loading the effect), never on the audio thread. The finished
// sample replaces the old one while no block is being processed (the
// effect's edit lock), so generate() never sees a half-made or freed sample.
#pragma once

#include "engine/DspModule.h"
#include "engine/Observable.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CompoundModule;

// A loaded sample as the player plays it.
struct PlayerSample
{
    int channels = 1;
    int frames = 0;
    std::vector<float> mono;        // a one-channel file (more channels: interleaved, never played)
    std::vector<float> left, right; // the two channels of a two-channel file
};

class SamplePlayer : public ADspModule, public Observer
{
  public:
    SamplePlayer(int typeId, std::string name, double sampleRate, int stereo, CompoundModule* owner);
    ~SamplePlayer() override;

    bool isSource() override { return true; }
    // Plays one block from the play position. Audio thread.
    void generate(int frames) override;
    // The parameters are read in generate.
    void paramClockTick(int) override {}
    // Trigger idle, play position back to the start.
    void reset() override;
    // "Load File" reports a value change: loads the file when its name is
    // new (see the file comment). Any other event is ignored.
    void update(Observable* subject, int event) override;

    // The sample being played (null when none). For tests and views.
    const PlayerSample* getSample() const { return mLive.load(std::memory_order_acquire); }
    double getPlayPosition() const { return mPosition; }
    FilenameParam* getFileParam() const { return mFile; }

  private:
    int receiveTrig(const float* in, int frames, int latency);
    // Puts a finished sample in place of the old one; the old one is freed.
    void install(std::unique_ptr<PlayerSample> sample);

    OutputPinM* mOutM = nullptr;
    OutputPinS* mOutS = nullptr;
    FilenameParam* mFile = nullptr;
    ADspParam* mPitch = nullptr;
    ADspParam* mTrigLvl = nullptr;
    EnumParam* mDirection = nullptr;
    bool mStereo;

    // Owned here; generate reads it through mLive.
    std::unique_ptr<PlayerSample> mSample;
    std::atomic<const PlayerSample*> mLive{nullptr};
    // The name last tried (GUI side only): the same name is not read again.
    std::string mLastName;

    // Audio-side state.
    double mPosition = 0.0;
    bool mHigh = false;
};

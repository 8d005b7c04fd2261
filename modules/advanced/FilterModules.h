// The recursive filter modules: low pass, high pass, band pass, notch, a
// multimode filter that switches between the four, and a fixed DC blocker.
// All but the DC blocker are Chebyshev filters whose pass-band ripple is set
// by "Q", whose order is chosen by "Type" ("1-pole", "2-pole") and whose
// corners follow "Freq" (and "Width").
#pragma once

#include "engine/DspModule.h"
#include "modules/dsp/IirFilter.h"

#include <optional>
#include <string>

class CompoundModule;

// ---------------------------------------------------------------- FilterModule
// What the five Chebyshev modules share. The filter is kept by value, so a
// "Type" or "Filter" change replaces it on the audio thread without allocating.
class FilterModule : public ADspModule
{
  public:
    // The filter in use (empty only before the first update of a multimode).
    const IirFilter* getFilter() const { return mFilter ? &*mFilter : nullptr; }
    // The z-domain pole count of the current design (what a probe adds).
    int poleCount() const;
    // Clears the histories and brings the filter to the module's rate.
    void reset() override;

  protected:
    FilterModule(int typeId, std::string name, float sampleRate, CompoundModule* owner, bool canBypass);
    // Pins "In" and "Out" (mono or stereo), bound to this class's routines.
    void makePins(bool stereo);
    // A new filter of this band and order ("Type" index + 1), zero history.
    void replaceFilter(int band, int order);
    // Makes the filter in place (the optional's own mark lies behind the
    // whole record, so the blocks read hasFilter instead).
    void emplaceFilter(int band, int order);
    // The ripple from "Q"; then a filter just replaced is designed even when
    // no setter saw a change (its corners may equal a fresh filter's).
    void finishUpdate(ADspParam* q);

    int receiveMono(const float* samples, int frames, int latency);
    int receiveStereo(const float* left, const float* right, int frames, int latency);
    int receiveMonoInPlace(float* block, int frames, int latency);
    int receiveStereoInPlace(float* left, float* right, int frames, int latency);
    void run(float* buffer, int n);
    void run(float* left, float* right, int n);

    // The pins first: with the front of the filter record, what a block reads.
    OutputPinM* mMonoOut = nullptr;
    OutputPinS* mStereoOut = nullptr;
    bool mHasFilter = false;
    std::optional<IirFilter> mFilter;
    int mCurrentType = 1;
    bool mReplaced = false;
};

// What the low pass and the high pass share ("Freq", "Q", "Type").
class LpHpModule : public FilterModule
{
  public:
    void paramClockTick(int frames) override;

  protected:
    LpHpModule(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner, int band,
               const char* moduleKey, const char* freqKey);
    int mBand;
    FreqParam* mFreq;
    ADspParam* mQ;
    EnumParam* mType;
};

// Low pass.
class LpModule : public LpHpModule
{
  public:
    LpModule(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner);
};

// High pass.
class HpModule : public LpHpModule
{
  public:
    HpModule(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner);
};

// What the band pass and the notch share ("Freq", "Width", "Q", "Type").
class BandModule : public FilterModule
{
  public:
    void paramClockTick(int frames) override;

  protected:
    BandModule(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner, int band);
    int mBand;
    FreqParam* mFreq;
    ADspParam* mWidth;
    ADspParam* mQ;
    EnumParam* mType;
};

// Band pass, from Freq - Width/2 to Freq + Width.
class BpModule : public BandModule
{
  public:
    BpModule(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner);
};

// Notch (band stop), from Freq to Freq + Width.
class BsModule : public BandModule
{
  public:
    BsModule(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner);
};

// Multimode: "Filter" chooses LP, HP, BP or BS; corners Freq and Freq + Width.
class MultimodeModule : public FilterModule
{
  public:
    MultimodeModule(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner);
    void paramClockTick(int frames) override;

  private:
    EnumParam* mBandParam;
    FreqParam* mFreq;
    ADspParam* mWidth;
    ADspParam* mQ;
    EnumParam* mType;
    int mCurrentBand = -1;
};

// ---------------------------------------------------------------- DcFilter
// Removes DC: a fixed 2nd-order high pass at 20 Hz, nearly flat above.
class DcFilter : public ADspModule
{
  public:
    DcFilter(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner);
    // Nothing to follow.
    void paramClockTick(int) override {}
    void reset() override;
    const IirFilter& getFilter() const { return mFilter; }

  private:
    int receiveMono(const float* samples, int frames, int latency);
    int receiveStereo(const float* left, const float* right, int frames, int latency);
    int receiveMonoInPlace(float* block, int frames, int latency);
    int receiveStereoInPlace(float* left, float* right, int frames, int latency);
    IirFilter mFilter;
    OutputPinM* mMonoOut = nullptr;
    OutputPinS* mStereoOut = nullptr;
};

// Stereo and mono routing: fold to mono, spread to stereo, split and join
// the sides, and mid/side encoding and decoding. No delay, no parameters,
// no bypass.
#pragma once

#include "engine/DspModule.h"

#include <string>

class CompoundModule;

// ---------------------------------------------------------------- StereoMono
// Stereo to mono: the mean of the two sides.
class StereoMono : public ADspModule
{
  public:
    StereoMono(int typeId, std::string name, double sampleRate, CompoundModule* owner);
    void reset() override {}

  private:
    int receiveIn(const float* left, const float* right, int frames, int latency);
    OutputPinM* mOut;
};

// ---------------------------------------------------------------- MonoStereo
// Mono to stereo: the same signal on both sides.
class MonoStereo : public ADspModule
{
  public:
    MonoStereo(int typeId, std::string name, double sampleRate, CompoundModule* owner);
    void reset() override {}

  private:
    int receiveIn(const float* in, int frames, int latency);
    OutputPinS* mOut;
};

// ---------------------------------------------------------------- StereoSplitter
// A stereo signal as two mono signals "Out L" and "Out R".
class StereoSplitter : public ADspModule
{
  public:
    StereoSplitter(int typeId, std::string name, double sampleRate, CompoundModule* owner);
    void reset() override {}

  private:
    int receiveIn(const float* left, const float* right, int frames, int latency);
    OutputPinM* mOutL;
    OutputPinM* mOutR;
};

// ---------------------------------------------------------------- MonoCombiner
// Two mono signals as the sides of one stereo signal; the block goes out
// when both sides of it have arrived.
class MonoCombiner : public ADspModule
{
  public:
    MonoCombiner(int typeId, std::string name, double sampleRate, CompoundModule* owner);
    // Clears the held samples (the arrival flags stay).
    void reset() override;

  private:
    int receiveLeft(const float* in, int frames, int latency);
    int receiveRight(const float* in, int frames, int latency);
    OutputPinS* mOut;
    float mLeft[kBlockSize] = {};
    float mRight[kBlockSize] = {};
    bool mHasLeft = false;
    bool mHasRight = false;
};

// ---------------------------------------------------------------- MSEncoder
// Left/right to mid/side: mid = (L + R) / 2, side = (L - R) / 2.
class MSEncoder : public ADspModule
{
  public:
    MSEncoder(int typeId, std::string name, double sampleRate, CompoundModule* owner);
    void reset() override {}

  private:
    int receiveIn(const float* left, const float* right, int frames, int latency);
    OutputPinM* mMid;
    OutputPinM* mSide;
};

// ---------------------------------------------------------------- MSDecoder
// Mid/side back to left/right: L = mid + side, R = mid - side.
class MSDecoder : public ADspModule
{
  public:
    MSDecoder(int typeId, std::string name, double sampleRate, CompoundModule* owner);
    void reset() override;

  private:
    int receiveMid(const float* in, int frames, int latency);
    int receiveSide(const float* in, int frames, int latency);
    void emit(int frames);
    OutputPinS* mOut;
    float mMidBuf[kBlockSize] = {};
    float mSideBuf[kBlockSize] = {};
    float mLeft[kBlockSize] = {};
    float mRight[kBlockSize] = {};
    bool mHasMid = false;
    bool mHasSide = false;
};

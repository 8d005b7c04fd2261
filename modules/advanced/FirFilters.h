// Linear-phase FIR filters: a low pass ("Linear Phase LP"), a high pass
// ("Linear Phase HP") and a 2-way crossover whose high band is the delayed
// input minus the low band. Each designs its own symmetric filter from a
// corner frequency and a size by a frequency-sampling fit: K equally spaced
// points from 0 Hz to the Nyquist frequency get a wanted amplitude (pass
// band, raised-cosine transition, stop band) and a zero-phase cosine series
// is solved to pass through them exactly. The filter has 2K - 1 taps and
// delays the signal by K - 1 samples, which the modules report to latency
// probes. A new design runs alongside the old one until its delay line is
// full, then takes over, so parameter changes never click.
#pragma once

#include "engine/DspModule.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class CompoundModule;

// ---------------------------------------------------------------- linear algebra

// A vector of doubles.
class DoubleVector
{
  public:
    explicit DoubleVector(int size = 0) : mData(static_cast<size_t>(size > 0 ? size : 0), 0.0) {}
    int size() const { return static_cast<int>(mData.size()); }
    double& operator[](int i) { return mData[static_cast<size_t>(i)]; }
    double operator[](int i) const { return mData[static_cast<size_t>(i)]; }
    double* data() { return mData.data(); }
    const double* data() const { return mData.data(); }

  private:
    std::vector<double> mData;
};

// A matrix of doubles, zero-filled at construction.
class DoubleMatrix
{
  public:
    DoubleMatrix(int rows, int columns);
    int rows() const { return mRows; }
    int columns() const { return mColumns; }
    double& at(int r, int c) { return mData[static_cast<size_t>(r * mColumns + c)]; }
    double at(int r, int c) const { return mData[static_cast<size_t>(r * mColumns + c)]; }
    // A copy of row r.
    DoubleVector getRow(int r) const;
    void swapRows(int a, int b);
    // Among rows k..rows-1 the first with the largest |A[r][k]|.
    int pivotRow(int k) const;
    double* data() { return mData.data(); }
    const double* data() const { return mData.data(); }

  private:
    int mRows;
    int mColumns;
    std::vector<double> mData;
};

// Solves A x = b for square A by Gaussian elimination with partial pivoting
// (A and b are left unchanged). Throws std::runtime_error("Singular matrix
// solving set of linear equations") when a pivot is below 1e-50.
void solveLinearSystem(const DoubleMatrix& a, DoubleVector& x, const DoubleVector& b);

// The same on caller-owned storage: a is n x n row-major and b has n
// entries; both are overwritten. False (x untouched) for a singular matrix.
// Allocates nothing, so a module can design on the audio thread.
bool solveLinearSystemInPlace(double* a, double* b, double* x, int n);

// One frequency point of a design: radians per sample (0..pi) and the
// wanted amplitude.
struct FirPoint
{
    double frequency = 0.0;
    double amplitude = 0.0;
};

// ---------------------------------------------------------------- FirFilter

// One designed filter: coefficients and two delay lines (left, right).
class FirFilter
{
  public:
    static constexpr int kMaxPoints = 100; // K
    static constexpr int kMaxTaps = 2 * kMaxPoints - 1;

    // Scratch space of one design (the K x K solve), kept by the module so
    // that designing never allocates.
    struct Workspace
    {
        std::array<double, kMaxPoints * kMaxPoints> matrix{};
        std::array<double, kMaxPoints> rhs{};
        std::array<double, kMaxPoints> solution{};
        std::array<FirPoint, kMaxPoints> points{};
    };

    FirFilter();

    // Designs this record (K is kept within 2 .. 100). False when the fit
    // cannot be solved; the record is then unchanged.
    bool designLowpass(double cutoff, double sampleRate, int k, double amplitude, Workspace& work);
    bool designHighpass(double cutoff, double sampleRate, int k, double amplitude, Workspace& work);
    // The common step: solve for the cosine series through the K points
    // and lay it out as a symmetric impulse response.
    bool fitCoefficients(const FirPoint* points, int k, Workspace& work);
    // Zeroes both delay lines.
    void clear();

    // One sample (or frame) in place.
    void processMono(float* sample);
    // A block of up to 32 samples in place, the same as processMono on each
    // in turn (the outputs are worked out side by side, each summed in the
    // same order).
    void processBlockMono(float* samples, int count);
    void processBlockStereo(float* left, float* right, int count);
    void processStereo(float* left, float* right);
    // Low band in place, the complementary high band (delayed input minus
    // low band) to the extra argument.
    void splitMono(float* sample, float* high);
    void splitStereo(float* left, float* highLeft, float* right, float* highRight);
    // A block of up to 32 samples split in place, the same as splitMono (or
    // splitStereo) on each in turn.
    void splitBlockMono(float* samples, float* high, int count);
    void splitBlockStereo(float* left, float* highLeft, float* right, float* highRight, int count);

    int taps() const { return mTaps; }
    int centre() const { return mCentre; }
    float coefficient(int i) const { return mCoefficients[static_cast<size_t>(i)]; }

  private:
    struct Line
    {
        // Each sample is written twice (at pos and pos + N), so the last N
        // samples always lie contiguous from pos + 1.
        std::array<float, 2 * kMaxTaps> d{};
        int pos = 0;
    };
    bool design(double cutoff, double sampleRate, int k, double amplitude, bool high, Workspace& work);
    float run(Line& line, float x, float* delayed);
    // With delayed given, each input delayed by the centre goes there too
    // (what run() gives per sample for the split).
    void runBlock(Line& line, float* samples, int count, float* delayed = nullptr);
    void splitBlock(Line& line, float* samples, float* high, int count);

    std::array<float, kMaxTaps> mCoefficients{};
    Line mLeft;
    Line mRight;
    int mTaps = 3;
    int mTapsMinusOne = 2;
    int mCentre = 1;
};

// ---------------------------------------------------------------- modules

// What the three modules share: parameters, the active and pending designs,
// the per-block check and the warm-up.
class FirModuleBase : public ADspModule
{
  public:
    void paramClockTick(int frames) override;
    // Zeroes the delay lines of the active design; after a rate change it
    // is first designed anew at the new rate.
    void reset() override;

    // The size (K) and corner of the newest design; the latency it reports is K - 1.
    int getDesignPoints() const { return mDesignK; }
    float getDesignFrequency() const { return mDesignFreq; }
    unsigned getDesignRate() const { return mDesignRate; }
    bool hasPendingDesign() const { return mPending != nullptr; }
    const FirFilter& getActiveDesign() const { return *mActive; }

  protected:
    enum class Kind
    {
        LowPass,
        HighPass,
        Crossover
    };
    FirModuleBase(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner,
                  Kind kind);
    // Creates the parameters (after the pins) and makes the first design.
    void finishConstruction(const char* helpKey);
    // Designs the active record from the parameters at the module's rate
    // and starts the checks afresh (a pending design is dropped).
    void designAtRate();
    bool designInto(FirFilter& f, float freq, int k);
    // A latency probe: the check runs first, then the probe carries K - 1 more.
    int probeLatency(int latency);
    // Warm-up: a copy of the sample feeds the pending design.
    void warmUp(float x);
    void warmUp(float l, float r);
    // After a sample went through the active design: a warmed-up pending
    // design takes over.
    void takeOverWhenWarm();

    Kind mKind;
    bool mStereo;
    FreqParam* mFreq = nullptr;
    IntegerParam* mTaps = nullptr;
    std::unique_ptr<FirFilter::Workspace> mWork;
    std::unique_ptr<FirFilter> mRecords[2];
    FirFilter* mActive = nullptr;
    FirFilter* mPending = nullptr;
    int mWarmUp = 0;
    int mCheckCounter = 0;
    int mCheckReload = 0;
    float mDesignFreq = 0.0f;
    int mDesignK = 0;
    unsigned mDesignRate = 0;
};

// What the low pass and the high pass share: one input, one output and
// the receive routines (the two classes are siblings, not one another's kind).
class FirFilterModule : public FirModuleBase
{
  protected:
    FirFilterModule(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner,
                    Kind kind, const char* helpKey);
    int receiveMono(const float* samples, int frames, int latency);
    int receiveStereo(const float* left, const float* right, int frames, int latency);
    OutputPinM* mMonoOut = nullptr;
    OutputPinS* mStereoOut = nullptr;
};

// Linear-phase low pass.
class LpFir : public FirFilterModule
{
  public:
    LpFir(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner);
};

// Linear-phase high pass.
class HpFir : public FirFilterModule
{
  public:
    HpFir(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner);
};

// Linear-phase 2-way crossover: "Out L" the low band, "Out H" the rest.
class FirCrossover : public FirModuleBase
{
  public:
    FirCrossover(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner);

  private:
    int receiveMono(const float* samples, int frames, int latency);
    int receiveStereo(const float* left, const float* right, int frames, int latency);
    OutputPinM* mLowOut = nullptr;
    OutputPinM* mHighOut = nullptr;
    OutputPinS* mLowOutS = nullptr;
    OutputPinS* mHighOutS = nullptr;
    std::array<float, kBlockSize> mLowL{}, mHighL{}, mLowR{}, mHighR{};
};

// Linear-phase FIR filters: the design, the filter record and the three
// modules built on it.
#include "modules/advanced/FirFilters.h"

#include "modules/advanced/AnalysisRegistration.h"
#include "modules/basic/ModuleCommon.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace
{
// Used for the frequency grid (0 to pi) and the angular cutoff in FirFilter::design.
constexpr double kPi = std::numbers::pi;
// Pivots smaller than this count as zero.
constexpr double kSingularPivot = 1e-50;
// Thrown by solveLinearSystem when elimination meets a pivot below kSingularPivot.
constexpr const char* kSingularMessage = "Singular matrix solving set of linear equations";
// Added to every output so that silence decays into zeros, not denormals.
constexpr float kDenormalGuard = 1e-20f;
// How often the modules look at their parameters, in milliseconds.
constexpr int kCheckIntervalMs = 50;
// The starting "Freq" in Hz.
constexpr float kDefaultFreq = 1000.0f;
// The starting "Taps" value, used as the point count k. The filter then has 2k - 1 = 99 taps, and
// a probe adds k - 1 = 49 samples.
constexpr float kDefaultPoints = 50.0f;
} // namespace

// ---------------------------------------------------------------- linear algebra

DoubleMatrix::DoubleMatrix(int rows, int columns)
    : mRows(std::max(rows, 0)), mColumns(std::max(columns, 0)),
      mData(static_cast<size_t>(mRows * mColumns), 0.0)
{
}

// A copy of row r, one entry per column. The row index is not range-checked here.
DoubleVector DoubleMatrix::getRow(int r) const
{
    DoubleVector row(mColumns);
    for (int c = 0; c < mColumns; ++c)
        row[c] = at(r, c);
    return row;
}

// Swaps two whole rows entry by entry; swapping a row with itself leaves it unchanged.
void DoubleMatrix::swapRows(int a, int b)
{
    for (int c = 0; c < mColumns; ++c)
        std::swap(at(a, c), at(b, c));
}

// Returns the row at or below k with the largest magnitude in column k. The comparison is strict,
// so on a tie the earliest row wins and k itself is kept.
int DoubleMatrix::pivotRow(int k) const
{
    int best = k;
    for (int r = k + 1; r < mRows; ++r)
        if (std::fabs(at(r, k)) > std::fabs(at(best, k)))
            best = r;
    return best;
}

// Gaussian elimination with partial pivoting on a row-major n×n matrix. Both a and b are
// overwritten. It returns false when n is below 1 or any pivot is smaller than kSingularPivot, and
// x is only partly written on failure. For n = 1 the elimination loop is skipped and x[0] = b[0] /
// a[0].
bool solveLinearSystemInPlace(double* a, double* b, double* x, int n)
{
    if (n < 1)
        return false;
    auto A = [a, n](int r, int c) -> double& { return a[r * n + c]; };
    for (int k = 0; k < n - 1; ++k)
    {
        int p = k;
        for (int r = k + 1; r < n; ++r)
            if (std::fabs(A(r, k)) > std::fabs(A(p, k)))
                p = r;
        // After the row with the largest entry is chosen, a tiny pivot means the column is
        // effectively zero below the diagonal, so the system counts as singular.
        if (std::fabs(A(p, k)) < kSingularPivot)
            return false;
        if (p != k)
        {
            for (int c = 0; c < n; ++c)
                std::swap(A(p, c), A(k, c));
            std::swap(b[p], b[k]);
        }
        for (int i = k + 1; i < n; ++i)
        {
            // Rows that already have a zero in the pivot column need no elimination step.
            if (A(i, k) == 0.0)
                continue;
            const double f = A(i, k) / A(k, k);
            // The eliminated entry is set to exactly zero rather than computed, because rounding
            // could leave a small remainder. Back substitution never reads it.
            A(i, k) = 0.0;
            for (int j = k + 1; j < n; ++j)
                A(i, j) -= f * A(k, j);
            b[i] -= f * b[k];
        }
    }
    // The last pivot is checked too: dividing by it would fill the solution
    // with infinities.
    if (std::fabs(A(n - 1, n - 1)) < kSingularPivot)
        return false;
    // Back substitution from the last row upwards; each x[i] uses the x[j] already found for j >
    // i.
    x[n - 1] = b[n - 1] / A(n - 1, n - 1);
    for (int i = n - 2; i >= 0; --i)
    {
        double sum = b[i];
        for (int j = i + 1; j < n; ++j)
            sum -= A(i, j) * x[j];
        x[i] = sum / A(i, i);
    }
    return true;
}

// The matrix and right-hand side are copied, so the caller's values are untouched. It throws
// invalid_argument for a non-square matrix or a short right-hand side, and runtime_error when the
// matrix is singular. x is assigned only after a successful solve.
void solveLinearSystem(const DoubleMatrix& a, DoubleVector& x, const DoubleVector& b)
{
    const int n = a.columns();
    if (a.rows() != n || b.size() < n)
        throw std::invalid_argument(
            "solveLinearSystem needs a square matrix and a right-hand side of its size");
    DoubleMatrix work = a;
    DoubleVector rhs = b;
    DoubleVector result(n);
    if (!solveLinearSystemInPlace(work.data(), rhs.data(), result.data(), n))
        throw std::runtime_error(kSingularMessage);
    x = result;
}

// ---------------------------------------------------------------- FirFilter

FirFilter::FirFilter()
{
    mCoefficients[1] = 1.0f; // a 3-tap pass-through until designed
}

// Runs the shared design with a pass band below the cutoff; see design.
bool FirFilter::designLowpass(double cutoff, double sampleRate, int k, double amplitude, Workspace& work)
{
    return design(cutoff, sampleRate, k, amplitude, false, work);
}

// Runs the shared design with the pass band above the cutoff.
bool FirFilter::designHighpass(double cutoff, double sampleRate, int k, double amplitude, Workspace& work)
{
    return design(cutoff, sampleRate, k, amplitude, true, work);
}

// k is clamped to 2..kMaxPoints. A non-finite cutoff or a non-positive or non-finite rate returns
// false before anything is touched. The target response is sampled at k points evenly spaced from
// 0 to pi. Below lo it holds the amplitude, above hi it holds zero (mirrored for the high pass),
// and in between it follows a raised cosine.
bool FirFilter::design(double cutoff, double sampleRate, int k, double amplitude, bool high, Workspace& work)
{
    k = std::clamp(k, 2, kMaxPoints);
    if (!std::isfinite(cutoff) || !(sampleRate > 0.0) || !std::isfinite(sampleRate))
        return false;
    const double wc = 2.0 * kPi * cutoff / sampleRate;
    const double delta = kPi / static_cast<double>(k - 1);
    // The transition spans four grid steps, centred on the cutoff.
    const double lo = wc - 2.0 * delta;
    // For cutoff 1000 Hz at 48000 Hz with k = 50: wc = pi/24 ≈ 0.131 and delta = pi/49 ≈ 0.064.
    // That gives lo ≈ 0.003 and hi ≈ 0.259, so grid points 1 to 4 fall in the transition.
    const double hi = wc + 2.0 * delta;
    for (int i = 0; i < k; ++i)
    {
        FirPoint& p = work.points[static_cast<size_t>(i)];
        p.frequency = static_cast<double>(i) * delta;
        const double w = p.frequency;
        // c runs from cos(0) = 1 at lo to cos(pi) = -1 at hi, so the low pass falls smoothly from
        // the amplitude to 0 and the high pass rises from 0 to it.
        const double c = std::cos(kPi * (w - lo) / (4.0 * delta));
        if (!high)
            p.amplitude = w <= lo ? amplitude : w >= hi ? 0.0 : amplitude * (1.0 + c) / 2.0;
        else
            p.amplitude = w <= lo ? 0.0 : w >= hi ? amplitude : amplitude * (1.0 - c) / 2.0;
    }
    // fitCoefficients returns before changing any coefficient, so a failed design leaves the
    // filter as it was, history included.
    if (!fitCoefficients(work.points.data(), k, work))
        return false;
    // The delay lines are cleared only on success, because the tap count may have changed.
    clear();
    return true;
}

// Builds row i as [1, 2cos(w), 2cos(2w), …] at grid point w, so that h0 + 2·Σ hj·cos(jw) meets the
// target amplitude there. That sum is the response of a symmetric filter. The k solved values are
// mirrored about the centre: k = 50 gives 99 taps centred on index 49.
bool FirFilter::fitCoefficients(const FirPoint* points, int k, Workspace& work)
{
    k = std::clamp(k, 2, kMaxPoints);
    for (int i = 0; i < k; ++i)
    {
        const double w = points[i].frequency;
        work.matrix[static_cast<size_t>(i * k)] = 1.0;
        for (int j = 1; j < k; ++j)
            work.matrix[static_cast<size_t>(i * k + j)] = 2.0 * std::cos(static_cast<double>(j) * w);
        work.rhs[static_cast<size_t>(i)] = points[i].amplitude;
    }
    // On failure mTaps, mCentre and the coefficients keep their previous values.
    if (!solveLinearSystemInPlace(work.matrix.data(), work.rhs.data(), work.solution.data(), k))
        return false;
    mTaps = 2 * k - 1;
    mTapsMinusOne = 2 * k - 2;
    mCentre = k - 1;
    // Zeroing the whole array leaves nothing from a longer earlier design beyond the new taps.
    mCoefficients.fill(0.0f);
    mCoefficients[static_cast<size_t>(mCentre)] = static_cast<float>(work.solution[0]);
    for (int j = 1; j < k; ++j)
    {
        const auto h = static_cast<float>(work.solution[static_cast<size_t>(j)]);
        mCoefficients[static_cast<size_t>(mCentre + j)] = h;
        mCoefficients[static_cast<size_t>(mCentre - j)] = h;
    }
    return true;
}

// Both channels' lines go back to their default state, so the next outputs start from an empty
// history.
void FirFilter::clear()
{
    mLeft = Line{};
    mRight = Line{};
}

// Each sample is written at pos and at pos + n, so the last n samples always lie contiguously from
// the new pos and no wrap-around is needed. With n = 3 and pos = 2, x goes to slots 2 and 5, pos
// becomes 0, and w[2] = d[2] = x.
float FirFilter::run(Line& line, float x, float* delayed)
{
    const int n = mTaps;
    line.d[static_cast<size_t>(line.pos)] = x;
    line.d[static_cast<size_t>(line.pos + n)] = x;
    line.pos = line.pos + 1 == n ? 0 : line.pos + 1;
    // w[0] is the oldest of the last n samples, w[n - 1] the newest.
    const float* w = line.d.data() + line.pos;
    const float* h = mCoefficients.data();
    const int m = mCentre;
    float y = h[m] * w[m];
    for (int k = 0; k < m; ++k)
        y = h[k] * w[n - 1 - k] + h[k] * w[k] + y;
    // w[m] is the input from m = k - 1 samples ago, the same delay the filter applies to its
    // output. The crossover subtracts the low band from it to get the high band.
    if (delayed)
        *delayed = w[m];
    // The guard is added after the sum, so the filtered value the caller receives is offset by
    // 1e-20.
    return y + kDenormalGuard;
}

namespace
{
// A short copy of floats in registers: a call into the C library's copy
// costs more than the copy itself at these sizes.
void copyFloats(float* to, const float* from, int n)
{
    // Four floats per step while at least four remain, then one at a time; with n = 7 that is one
    // vector step and three scalar copies.
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(to + i, _mm_loadu_ps(from + i));
#endif
    for (; i < n; ++i)
        to[i] = from[i];
}
} // namespace

// Blocks longer than 32 frames go through run() one sample at a time. Shorter blocks build one
// contiguous window holding the n - 1 past samples and the block, and each output is computed from
// it. The results match run()'s per-sample outputs and line updates.
void FirFilter::runBlock(Line& line, float* samples, int count, float* delayed)
{
    constexpr int kMaxBlock = 32;
    if (count <= 0)
        return;
    if (count > kMaxBlock)
    {
        for (int i = 0; i < count; ++i)
            samples[i] = run(line, samples[i], delayed ? delayed + i : nullptr);
        return;
    }
    const int n = mTaps;
    const int m = mCentre;
    // The n - 1 samples before the block, then the block: output i sees
    // x[i] (oldest) .. x[i + n - 1] (its own input), as run()'s window.
    float x[kMaxTaps - 1 + kMaxBlock];
    const float* w = line.d.data() + line.pos;
    // w[0] is the oldest of the last n samples; the newest n - 1 of them (w[1] onward) precede the
    // block, so x[i] .. x[i + n - 1] is output i's window.
    copyFloats(x, w + 1, n - 1);
    copyFloats(x + n - 1, samples, count);
    // x[i + m] is the same centre sample run() gives as w[m] for output i.
    if (delayed)
        for (int i = 0; i < count; ++i)
            delayed[i] = x[i + m];
    const float* h = mCoefficients.data();
    float y[kMaxBlock];
#if defined(__SSE2__)
    // Only a full 32-frame block uses the vector path; shorter ones use the scalar loops, which
    // form the sums in the same order.
    if (count == kMaxBlock)
    {
        // A whole block: its 32 sums stay in eight registers over all taps.
        constexpr int kLanes = kMaxBlock / 4;
        __m128 acc[kLanes];
        const __m128 centre = _mm_set1_ps(h[m]);
#pragma GCC unroll 8
        // Each register holds four neighbouring outputs. The centre tap is applied first and each
        // mirrored pair is added afterwards, in the same order as run().
        for (int t = 0; t < kLanes; ++t)
            acc[t] = _mm_mul_ps(centre, _mm_loadu_ps(x + m + 4 * t));
        for (int k = 0; k < m; ++k)
        {
            const __m128 hk = _mm_set1_ps(h[k]);
            const float* newer = x + (n - 1 - k);
            const float* older = x + k;
#pragma GCC unroll 8
            for (int t = 0; t < kLanes; ++t)
                acc[t] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(hk, _mm_loadu_ps(newer + 4 * t)),
                                               _mm_mul_ps(hk, _mm_loadu_ps(older + 4 * t))),
                                    acc[t]);
        }
#pragma GCC unroll 8
        for (int t = 0; t < kLanes; ++t)
            _mm_storeu_ps(y + 4 * t, acc[t]);
    }
    else
#endif
    {
        for (int i = 0; i < count; ++i)
            y[i] = h[m] * x[i + m];
        for (int k = 0; k < m; ++k)
        {
            const float hk = h[k];
            const float* newer = x + (n - 1 - k);
            const float* older = x + k;
            for (int i = 0; i < count; ++i)
                y[i] = hk * newer[i] + hk * older[i] + y[i];
        }
    }
    // The line takes the block as run() would have, one sample at a time.
    int pos = line.pos;
    // This runs after x was copied, because the copy reads the line's old contents. It writes each
    // sample twice, at pos and pos + n, as run() does.
    for (int i = 0; i < count; ++i)
    {
        line.d[static_cast<size_t>(pos)] = samples[i];
        line.d[static_cast<size_t>(pos + n)] = samples[i];
        pos = pos + 1 == n ? 0 : pos + 1;
    }
    line.pos = pos;
    // The same guard run() adds is added here.
    for (int i = 0; i < count; ++i)
        samples[i] = y[i] + kDenormalGuard;
}

// Mono audio uses the left line only.
void FirFilter::processBlockMono(float* samples, int count)
{
    runBlock(mLeft, samples, count);
}

// Each channel has its own line but shares the coefficients, so both are filtered identically.
void FirFilter::processBlockStereo(float* left, float* right, int count)
{
    runBlock(mLeft, left, count);
    runBlock(mRight, right, count);
}

void FirFilter::processMono(float* sample)
{
    *sample = run(mLeft, *sample, nullptr);
}

void FirFilter::processStereo(float* left, float* right)
{
    *left = run(mLeft, *left, nullptr);
    *right = run(mRight, *right, nullptr);
}

// low is the filtered sample and delayed is the input from k - 1 samples ago. So low + high equals
// the delayed input, apart from the 1e-20 guard and rounding.
void FirFilter::splitMono(float* sample, float* high)
{
    float delayed = 0.0f;
    const float low = run(mLeft, *sample, &delayed);
    *sample = low;
    *high = delayed - low;
}

// runBlock writes the delayed inputs into high; subtracting the low band in place turns them into
// the high band.
void FirFilter::splitBlock(Line& line, float* samples, float* high, int count)
{
    runBlock(line, samples, count, high);
    for (int i = 0; i < count; ++i)
        high[i] = high[i] - samples[i];
}

void FirFilter::splitBlockMono(float* samples, float* high, int count)
{
    splitBlock(mLeft, samples, high, count);
}

// Each channel is split on its own line, using the same coefficients.
void FirFilter::splitBlockStereo(float* left, float* highLeft, float* right, float* highRight, int count)
{
    splitBlock(mLeft, left, highLeft, count);
    splitBlock(mRight, right, highRight, count);
}

// The left channel goes through splitMono on mLeft, and the right is split the same way on mRight.
void FirFilter::splitStereo(float* left, float* highLeft, float* right, float* highRight)
{
    splitMono(left, highLeft);
    float delayed = 0.0f;
    const float low = run(mRight, *right, &delayed);
    *right = low;
    *highRight = delayed - low;
}

// ---------------------------------------------------------------- FirModuleBase

FirModuleBase::FirModuleBase(int typeId, std::string name, float sampleRate, bool stereo,
                             CompoundModule* owner, Kind kind)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, kind != Kind::Crossover, true),
      mKind(kind), mStereo(stereo),
      mWork(std::make_unique<FirFilter::Workspace>()), mRecords{std::make_unique<FirFilter>(),
                                                                std::make_unique<FirFilter>()}
{
    // Two records allow a new design to warm up in one while the other plays. The modules start on
    // record 0. The crossover has no bypass (the canBypass argument is false for it).
    mActive = mRecords[0].get();
}

// Derived constructors call this after making their pins. It creates "Freq" and "Taps", designs at
// once, and only then observes the param clock, so the first tick finds a design in place.
void FirModuleBase::finishConstruction(const char* helpKey)
{
    mFreq = makeParam<FreqParam>("Freq", 20.0f, 20000.0f, kDefaultFreq, false, false);
    mTaps = makeParam<IntegerParam>("Taps", 2.0f, 100.0f, kDefaultPoints, false, false);

    designAtRate();
    getParamClock()->addObserver(this);

    const std::string key = helpKey;
    setHelpKey(key);
    mFreq->setHelpKey(key + "A");
    mTaps->setHelpKey(key + "B");
}

// Designs straight into the active record and drops any pending one. The counter is set to 0 so
// the next tick checks at once. The reload is the 50 ms interval in frames: 2400 at 48000 Hz.
void FirModuleBase::designAtRate()
{
    mDesignFreq = mFreq->getValue(0);
    mDesignK = std::clamp(static_cast<int>(mTaps->getValue(0)), 2, FirFilter::kMaxPoints);
    mDesignRate = mSampleRate;
    designInto(*mActive, mDesignFreq, mDesignK);
    mPending = nullptr;
    mWarmUp = 0;
    mCheckCounter = 0;
    mCheckReload =
        static_cast<int>(basic::truncToInt32(static_cast<double>(mSampleRate) * kCheckIntervalMs / 1000.0));
}

// Only HighPass gets a high-pass design. LowPass and Crossover both get a low pass, and the
// crossover derives its high band from the split.
bool FirModuleBase::designInto(FirFilter& f, float freq, int k)
{
    const double rate = static_cast<double>(mSampleRate);
    if (mKind == Kind::HighPass)
        return f.designHighpass(freq, rate, k, 1.0, *mWork);
    return f.designLowpass(freq, rate, k, 1.0, *mWork);
}

// Each block's frame count is subtracted, and the parameters are read only when the counter
// reaches zero or below. A probe (0 frames) therefore checks only when a check is already due. At
// 48000 Hz, a check happens once 2400 frames have passed since the last one.
void FirModuleBase::paramClockTick(int frames)
{
    mCheckCounter -= frames;
    if (mCheckCounter > 0)
        return;
    mCheckCounter = mCheckReload;
    const float freq = mFreq->getValue(0);
    const int k =
        std::clamp(static_cast<int>(basic::truncToInt32(mTaps->getValue(0))), 2, FirFilter::kMaxPoints);
    // Exact comparison: unchanged values, including a "Taps" value that truncates and clamps to
    // the same k, cause no redesign.
    if (freq == mDesignFreq && k == mDesignK && mSampleRate == mDesignRate)
        return;
    // The new design goes into the record the active one is not using (a
    // pending design that has not taken over yet is replaced).
    FirFilter* target = mActive == mRecords[0].get() ? mRecords[1].get() : mRecords[0].get();
    if (!designInto(*target, freq, k))
        return; // no usable design: the active one stays
    mDesignFreq = freq;
    mDesignK = k;
    mDesignRate = mSampleRate;
    mPending = target;
    // The new record has 2k - 1 taps, so 2k warm-up samples fill its line with real input before
    // it takes over. For k = 50 that is 100 samples.
    mWarmUp = 2 * k;
}

void FirModuleBase::reset()
{
    // After a rate change, or values changed since the active design was
    // made, the old design would keep playing until the next check and then
    // need a warm-up: the lines are empty now anyway, so the design of the
    // current values at the current rate takes over at once, as it does in
    // a module built with them (designing allocates nothing). The checks
    // start afresh either way, so that every start checks at the same times.
    const float freq = mFreq->getValue(0);
    const int k =
        std::clamp(static_cast<int>(basic::truncToInt32(mTaps->getValue(0))), 2, FirFilter::kMaxPoints);
    // A pending design counts as a change too, because designAtRate then replaces it and restarts
    // on the active record.
    if (mPending || mSampleRate != mDesignRate || freq != mDesignFreq || k != mDesignK)
        designAtRate();
    mCheckCounter = 0;
    // Only the active record is cleared, which is enough because designAtRate has dropped any
    // pending one.
    mActive->clear();
}

// The tick runs first so that a due change is picked up. The answer adds k - 1 samples, the centre
// delay of the most recently made design, even while that design is still warming up.
int FirModuleBase::probeLatency(int latency)
{
    paramClockTick(0);
    return latency + mDesignK - 1;
}

// The pending record filters a copy of the input and its output is discarded; only its line and
// the countdown matter.
void FirModuleBase::warmUp(float x)
{
    if (!mPending)
        return;
    mPending->processMono(&x);
    --mWarmUp;
}

void FirModuleBase::warmUp(float l, float r)
{
    if (!mPending)
        return;
    mPending->processStereo(&l, &r);
    --mWarmUp;
}

// The switch happens only once the countdown is spent, so the new record starts with a line
// already full of recent input.
void FirModuleBase::takeOverWhenWarm()
{
    if (mPending && mWarmUp <= 0)
    {
        mActive = mPending;
        mPending = nullptr;
    }
}

// ---------------------------------------------------------------- LpFir, HpFir

FirFilterModule::FirFilterModule(int typeId, std::string name, float sampleRate, bool stereo,
                                 CompoundModule* owner, Kind kind, const char* helpKey)
    : FirModuleBase(typeId, std::move(name), sampleRate, stereo, owner, kind)
{
    // Only the copying routines are bound, so the engine never hands these modules a buffer to
    // filter in place.
    if (stereo)
    {
        makeStereoInput("In", StereoRoutine::bind<&FirFilterModule::receiveStereo>(this));
        mStereoOut = makeStereoOutput("Out");
    }
    else
    {
        makeMonoInput("In", MonoRoutine::bind<&FirFilterModule::receiveMono>(this));
        mMonoOut = makeMonoOutput("Out");
    }
    finishConstruction(helpKey);
}

// A probe reports the FIR delay, and bypass passes the input untouched. With no design pending,
// the block path is used. Otherwise each sample is fed to the pending record, filtered by the
// active one, and then the switch is tried, so the first sample after the switch is the first one
// filtered by the new design.
int FirFilterModule::receiveMono(const float* samples, int frames, int latency)
{
    if (frames == 0)
        return mMonoOut->push(samples, 0, probeLatency(latency));
    if (isBypassed())
        return mMonoOut->push(samples, frames, latency);
    float block[kBlockSize];
    const int n = std::min(frames, kBlockSize);
    std::copy_n(samples, n, block);
    if (!mPending)
    {
        mActive->processBlockMono(block, n);
        return mMonoOut->pushScratch(block, n, latency);
    }
    for (int i = 0; i < n; ++i)
    {
        warmUp(block[i]);
        mActive->processMono(&block[i]);
        takeOverWhenWarm();
    }
    return mMonoOut->pushScratch(block, n, latency);
}

int FirFilterModule::receiveStereo(const float* left, const float* right, int frames, int latency)
{
    if (frames == 0)
        return mStereoOut->push(left, right, 0, probeLatency(latency));
    if (isBypassed())
        return mStereoOut->push(left, right, frames, latency);
    float l[kBlockSize], r[kBlockSize];
    const int n = std::min(frames, kBlockSize);
    std::copy_n(left, n, l);
    std::copy_n(right, n, r);
    // Same paths as receiveMono, with both channels warming up and filtering together.
    if (!mPending)
    {
        mActive->processBlockStereo(l, r, n);
        return mStereoOut->pushScratch(l, r, n, latency);
    }
    for (int i = 0; i < n; ++i)
    {
        warmUp(l[i], r[i]);
        mActive->processStereo(&l[i], &r[i]);
        takeOverWhenWarm();
    }
    return mStereoOut->pushScratch(l, r, n, latency);
}

LpFir::LpFir(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner)
    : FirFilterModule(typeId, std::move(name), sampleRate, stereo, owner, Kind::LowPass, "LpFir")
{
}

HpFir::HpFir(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner)
    : FirFilterModule(typeId, std::move(name), sampleRate, stereo, owner, Kind::HighPass, "HpFir")
{
}

// ---------------------------------------------------------------- FirCrossover

FirCrossover::FirCrossover(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner)
    : FirModuleBase(typeId, std::move(name), sampleRate, stereo, owner, Kind::Crossover)
{
    // Two outputs of the same layout: "Out L" carries the low band and "Out H" the high band.
    if (stereo)
    {
        makeStereoInput("In", StereoRoutine::bind<&FirCrossover::receiveStereo>(this));
        mLowOutS = makeStereoOutput("Out L");
        mHighOutS = makeStereoOutput("Out H");
    }
    else
    {
        makeMonoInput("In", MonoRoutine::bind<&FirCrossover::receiveMono>(this));
        mLowOut = makeMonoOutput("Out L");
        mHighOut = makeMonoOutput("Out H");
    }
    finishConstruction("FirCrossover");
}

// The probe sends the same latency to both outputs and returns their combined answers. The block
// is split in the member buffers, and each output is pushed its own band.
int FirCrossover::receiveMono(const float* samples, int frames, int latency)
{
    if (frames == 0)
    {
        const int probe = probeLatency(latency);
        const int low = mLowOut->push(samples, 0, probe);
        const int high = mHighOut->push(samples, 0, probe);
        return combineLatencyAnswers({low, high});
    }
    const int n = std::min(frames, kBlockSize);
    std::copy_n(samples, n, mLowL.data());
    // No design warming up: the whole block at once.
    const bool whole = mPending == nullptr;
    if (whole)
        mActive->splitBlockMono(mLowL.data(), mHighL.data(), n);
    // The loop runs only while a design is warming up. Each sample is warmed, split by the active
    // record, and then the switch is tried, as in FirFilterModule.
    for (int i = 0; !whole && i < n; ++i)
    {
        warmUp(mLowL[static_cast<size_t>(i)]);
        mActive->splitMono(&mLowL[static_cast<size_t>(i)], &mHighL[static_cast<size_t>(i)]);
        takeOverWhenWarm();
    }
    const int low = mLowOut->push(mLowL.data(), n, latency);
    const int high = mHighOut->push(mHighL.data(), n, latency);
    return combineLatencyAnswers({low, high});
}

// Stereo form of receiveMono: both channels are copied into the member buffers and split, then
// each band is pushed as a stereo pair.
int FirCrossover::receiveStereo(const float* left, const float* right, int frames, int latency)
{
    if (frames == 0)
    {
        const int probe = probeLatency(latency);
        const int low = mLowOutS->push(left, right, 0, probe);
        const int high = mHighOutS->push(left, right, 0, probe);
        return combineLatencyAnswers({low, high});
    }
    const int n = std::min(frames, kBlockSize);
    std::copy_n(left, n, mLowL.data());
    std::copy_n(right, n, mLowR.data());
    const bool whole = mPending == nullptr;
    if (whole)
        mActive->splitBlockStereo(mLowL.data(), mHighL.data(), mLowR.data(), mHighR.data(), n);
    for (int i = 0; !whole && i < n; ++i)
    {
        const auto s = static_cast<size_t>(i);
        warmUp(mLowL[s], mLowR[s]);
        mActive->splitStereo(&mLowL[s], &mHighL[s], &mLowR[s], &mHighR[s]);
        takeOverWhenWarm();
    }
    const int low = mLowOutS->push(mLowL.data(), mLowR.data(), n, latency);
    const int high = mHighOutS->push(mHighL.data(), mHighR.data(), n, latency);
    return combineLatencyAnswers({low, high});
}

// ---------------------------------------------------------------- factory

void registerFirFilterModules()
{
    // As for the recursive filters, the template flag gives the mono (0) and stereo (1) type of
    // each FIR module.
    creators::joinFactory({
        {moduletype::kLpFirMono, creators::flagThenOwner<LpFir, 0, float>()},
        {moduletype::kLpFirStereo, creators::flagThenOwner<LpFir, 1, float>()},
        {moduletype::kHpFirMono, creators::flagThenOwner<HpFir, 0, float>()},
        {moduletype::kHpFirStereo, creators::flagThenOwner<HpFir, 1, float>()},
        {moduletype::kFirCrossoverMono, creators::flagThenOwner<FirCrossover, 0, float>()},
        {moduletype::kFirCrossoverStereo, creators::flagThenOwner<FirCrossover, 1, float>()},
    });
}

// Maths modules: "1-Op Math" and "2-Op Math".
#include "modules/advanced/Maths.h"

#include "modules/advanced/ControlsCommon.h"
#include "modules/advanced/ControlsRegistration.h"

#include <algorithm>
#include <type_traits>

namespace
{
// Label order matches the cases in operate: choice 0 is case 0 (addition), choice 2 is case 2 (Val
// minus A), and so on; "Val" names the constant operand of the one-input module.
constexpr const char* kOneOpItems[] = {"A+Val", "A-Val", "Val-A", "A*Val", "A/Val", "Val/A"};
constexpr const char* kTwoOpItems[] = {"A+B", "A-B", "B-A", "A*B", "A/B", "B/A"};
// Both label lists pass this as their item count, and it matches the six cases of the switch in
// operate.
constexpr int kOperationCount = 6;

// B is either const float* (a second signal, read per sample) or float (a constant); the at lambda
// picks between them at compile time, so both overloads share one loop per operation.
template <class B> void operate(int operation, const float* a, B b, float* out, int n)
{
    // The output starts as a copy of "A": an unknown operation passes it.
    std::copy_n(a, n, out);
    auto at = [&](int i) -> float
    {
        if constexpr (std::is_pointer_v<B>)
            return b[i];
        else
            return b;
    };
    switch (operation)
    {
    case 0:
        for (int i = 0; i < n; ++i)
            out[i] = a[i] + at(i);
        break;
    case 1:
        for (int i = 0; i < n; ++i)
            out[i] = a[i] - at(i);
        break;
    // Operand order is reversed here and in case 5: with A = 3 and B = 5, case 1 gives -2 and case
    // 2 gives 2; with a constant Val of 1, case 5 gives the reciprocal of A.
    case 2:
        for (int i = 0; i < n; ++i)
            out[i] = at(i) - a[i];
        break;
    case 3:
        for (int i = 0; i < n; ++i)
            out[i] = a[i] * at(i);
        break;
    case 4:
        for (int i = 0; i < n; ++i)
            out[i] = a[i] / at(i);
        break;
    case 5:
        for (int i = 0; i < n; ++i)
            out[i] = at(i) / a[i];
        break;
    default:
        break;
    }
}
} // namespace

// B is deduced as const float*, so b must hold at least frames samples.
void applyMathOperation(int operation, const float* a, const float* b, float* out, int frames)
{
    operate(operation, a, b, out, frames);
}

// B is deduced as float, so every sample uses the same b.
void applyMathOperation(int operation, const float* a, float b, float* out, int frames)
{
    operate(operation, a, b, out, frames);
}

// ---------------------------------------------------------------- MathModule1

MathModule1::MathModule1(int typeId, std::string name, float sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true)
{
    makeMonoInput("A", MonoRoutine::bind<&MathModule1::receiveA>(this));
    mOut = makeMonoOutput("Out");
    mOperationParam = makeParam<EnumParam>("Operation", kOneOpItems, kOperationCount);
    mVal = makeParam<ADspParam>("Val", -controls::kFloatMax, controls::kFloatMax, 1.0f);
    mVal->setRange(-10000.0f, 10000.0f);
    // One tick by hand fills mOperation and mValue from the parameters before the clock starts
    // calling this observer.
    paramClockTick(kBlockSize);
    getParamClock()->addObserver(this);
    setHelpKey("MathModule1");
    mOperationParam->setHelpKey("MathModule1A");
    mVal->setHelpKey("MathModule1B");
}

void MathModule1::paramClockTick(int)
{
    mOperation = mOperationParam->getIndex();
    // Val is sampled once per tick at sample 0, so the constant stays the same across each block
    // that follows.
    mValue = mVal->getValue(0);
}

int MathModule1::receiveA(const float* in, int frames, int latency)
{
    const int n = controls::blockFrames(frames);
    float out[kBlockSize];
    applyMathOperation(mOperation, in, mValue, out, n);
    // The result of pushScratch is handed back as this input's result.
    return mOut->pushScratch(out, n, latency);
}

// ---------------------------------------------------------------- MathModule2

MathModule2::MathModule2(int typeId, std::string name, float sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true)
{
    makeMonoInput("A", MonoRoutine::bind<&MathModule2::receiveA>(this));
    makeMonoInput("B", MonoRoutine::bind<&MathModule2::receiveB>(this));
    mOut = makeMonoOutput("Out");
    mOperationParam = makeParam<EnumParam>("Operation", kTwoOpItems, kOperationCount);
    paramClockTick(kBlockSize);
    getParamClock()->addObserver(this);
    setHelpKey("MathModule2");
    mOperationParam->setHelpKey("MathModule2A");
}

void MathModule2::paramClockTick(int)
{
    mOperation = mOperationParam->getIndex();
}

void MathModule2::reset()
{
    // Only the flags are cleared; stale samples in mBlocks are never read, because a slot is
    // overwritten before its flag is set again.
    mArrived = {false, false};
}

int MathModule2::receiveA(const float* in, int frames, int latency)
{
    return arrive(0, in, frames, latency);
}

int MathModule2::receiveB(const float* in, int frames, int latency)
{
    return arrive(1, in, frames, latency);
}

int MathModule2::arrive(int input, const float* in, int frames, int latency)
{
    // Each input forwards its own probe; waiting blocks stay waiting.
    if (frames == 0)
        return mOut->push(controls::kSilentBlock, 0, latency);
    const int n = controls::blockFrames(frames);
    auto& mine = mBlocks[static_cast<size_t>(input)];
    // If the same input delivers twice before the other one does, the later block replaces the
    // earlier one in its slot.
    std::copy_n(in, n, mine.begin());
    mArrived[static_cast<size_t>(input)] = true;
    if (mArrived[0] && mArrived[1])
    {
        float out[kBlockSize];
        // The frame count n and the latency come from whichever input arrived second.
        applyMathOperation(mOperation, mBlocks[0].data(), mBlocks[1].data(), out, n);
        mOut->push(out, n, latency);
        mArrived = {false, false};
    }
    return 0;
}

// ---------------------------------------------------------------- factory

void registerMathModules()
{
    controls::joinFactory({
        {moduletype::kMathModule1, controls::ownerOnly<MathModule1, float>()},
        {moduletype::kMathModule2, controls::ownerOnly<MathModule2, float>()},
    });
}

// Modules that work on a block in place where they are its only reader.
#include "engine/CompoundModule.h"
#include "engine/DspModuleFactory.h"
#include "engine/ModuleTypes.h"
#include "engine/Terminators.h"
#include "modules/ModuleLibraries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

void setParam(ADspModule* m, const std::string& name, float value)
{
    for (ADspParam* p : m->getParams())
        if (p->getName() == name)
        {
            p->setValue(value);
            return;
        }
    FAIL() << "no parameter " << name;
}

struct Step
{
    ModuleTypeId type;
    const char* param; // set before the run (null: none)
    float value;
    bool bypassed;
};

// Mono and stereo chains through every module that works in place, with
// the blocks that must never be written: a bypassed module and a zero-drive
// saturation hand on the block they were given, here the host's input.
const Step kMono[] = {
    {moduletype::kVolume, nullptr, 0.0f, true},
    {moduletype::kVolume, "Vol", -6.0f, false},
    {moduletype::kLpModuleMono, "Freq", 2000.0f, false},
    {moduletype::kSaturateMono, "Amount", 0.4f, false},
    {moduletype::kVolume, "Vol", 3.0f, true},
    {moduletype::kSaturateMono, nullptr, 0.0f, false},
    {moduletype::kHpModuleMono, "Freq", 300.0f, false},
    {moduletype::kLpModuleMono, "Freq", 500.0f, true},
    {moduletype::kVolume, "Vol", -1.0f, false},
    {moduletype::kInvertPhaseMono, nullptr, 0.0f, false},
    {moduletype::kBitCrusherMono, "Bits", 6.0f, false},
    {moduletype::kPeakFilterMono, "Gain", 6.0f, false},
    {moduletype::kDcFilterMono, nullptr, 0.0f, false},
};
const Step kStereo[] = {
    {moduletype::kSaturateStereo, nullptr, 0.0f, false},
    {moduletype::kLpModuleStereo, "Freq", 900.0f, false},
    {moduletype::kSaturateStereo, "Amount", 0.7f, false},
    {moduletype::kHpModuleStereo, "Freq", 100.0f, true},
    {moduletype::kHpModuleStereo, "Freq", 2500.0f, false},
    {moduletype::kVolumeSt, "Vol", -4.0f, false},
    {moduletype::kInvertPhaseStereo, "Invert", 1.0f, false},
    {moduletype::kBitCrusherStereo, "Bits", 5.0f, false},
    {moduletype::kLowShelfStereo, "Gain", -5.0f, false},
    {moduletype::kDcFilterStereo, nullptr, 0.0f, false},
};

struct Chain
{
    std::unique_ptr<CompoundModule> fx;
    std::vector<ADspModule*> modules;
};

// fanned: every output also feeds a second input, so that no module is the
// only reader of a block and each copies.
Chain makeChain(bool stereo, bool fanned)
{
    registerAllModules();
    Chain c;
    c.fx = std::make_unique<CompoundModule>(kCompoundTypeId, "InPlace", 44100, nullptr);
    CompoundModule& fx = *c.fx;
    ADspModule* in = fx.addModule(stereo ? moduletype::kStereoAudioIn : moduletype::kMonoAudioIn);
    ADspModule* prev = in;
    const auto link = [&](ADspModule* from, ADspModule* to)
    {
        if (stereo)
            from->getStereoOutput(0)->connect(to->getStereoInput(0));
        else
            from->getMonoOutput(0)->connect(to->getMonoInput(0));
        if (fanned)
        {
            ADspModule* extra = fx.addModule(stereo ? moduletype::kSaturateStereo : moduletype::kVolume);
            if (stereo)
                from->getStereoOutput(0)->connect(extra->getStereoInput(0));
            else
                from->getMonoOutput(0)->connect(extra->getMonoInput(0));
        }
    };
    const auto& steps = stereo ? std::vector<Step>(std::begin(kStereo), std::end(kStereo))
                               : std::vector<Step>(std::begin(kMono), std::end(kMono));
    for (const Step& s : steps)
    {
        ADspModule* m = fx.addModule(s.type);
        if (s.param)
            setParam(m, s.param, s.value);
        m->setBypassed(s.bypassed);
        link(prev, m);
        c.modules.push_back(m);
        prev = m;
    }
    link(prev, fx.addModule(stereo ? moduletype::kStereoAudioOut : moduletype::kMonoAudioOut));
    fx.setRunning(true);
    return c;
}

struct Heard
{
    std::vector<float> left, right;
    bool inputUntouched = true;
};

// Buffers of 100 frames (blocks cut short at their ends); halfway, a volume
// ramps to a new level and a bypass is switched off.
Heard run(Chain& c, bool stereo)
{
    constexpr int kFrames = 100;
    constexpr int kBuffers = 24;
    Heard r;
    std::vector<float> inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames);
    for (int b = 0; b < kBuffers; ++b)
    {
        for (int i = 0; i < kFrames; ++i)
        {
            const double t = (b * kFrames + i) / 44100.0;
            inL[i] = static_cast<float>(0.9 * std::sin(2 * M_PI * 220.0 * t) +
                                        0.3 * std::sin(2 * M_PI * 5100.0 * t));
            inR[i] = static_cast<float>(0.8 * std::cos(2 * M_PI * 330.0 * t));
        }
        const std::vector<float> keptL = inL, keptR = inR;
        if (b == kBuffers / 2)
        {
            if (!stereo)
                setParam(c.modules[1], "Vol", 2.0f);
            c.modules[stereo ? 3 : 4]->setBypassed(false);
        }
        c.fx->process(inL.data(), inR.data(), outL.data(), outR.data(), kFrames, false);
        r.inputUntouched = r.inputUntouched && inL == keptL && inR == keptR;
        r.left.insert(r.left.end(), outL.begin(), outL.end());
        r.right.insert(r.right.end(), outR.begin(), outR.end());
    }
    return r;
}

TEST(InPlaceChain, SoundsAsTheCopyingChainAndWritesNoBlockItDoesNotOwn)
{
    for (bool stereo : {false, true})
    {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        Chain lone = makeChain(stereo, false);
        Chain fanned = makeChain(stereo, true);
        const Heard a = run(lone, stereo);
        const Heard b = run(fanned, stereo);
        EXPECT_TRUE(a.inputUntouched);
        EXPECT_TRUE(b.inputUntouched);
        ASSERT_EQ(a.left.size(), b.left.size());
        int differ = 0;
        double energy = 0.0;
        for (size_t i = 0; i < a.left.size(); ++i)
        {
            differ += a.left[i] != b.left[i] || a.right[i] != b.right[i];
            energy += double(a.left[i]) * a.left[i];
        }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(energy, 1.0); // the chain passes signal
    }
}

} // namespace

// ---------------------------------------------------------------- the in-place contract, type by type

namespace
{

// A module that hands on a block of its own as scratch, the way a module
// working in place passes its block on: a lone receiver that works in place
// is given it to overwrite.
class Hander : public ADspModule
{
  public:
    Hander(CompoundModule* owner, bool stereo) : ADspModule(30101, "Hander", 44100, owner, false, true)
    {
        if (stereo)
            mOutS = makeStereoOutput("Out");
        else
            mOutM = makeMonoOutput("Out");
    }
    void reset() override {}
    void send(const float* left, const float* right, int frames)
    {
        std::copy_n(left, frames, mLeft);
        std::copy_n(right, frames, mRight);
        if (mOutS)
            mOutS->pushScratch(mLeft, mRight, frames, 0);
        else
            mOutM->pushScratch(mLeft, frames, 0);
    }
    int probe() { return mOutS ? mOutS->pushScratch(mLeft, mRight, 0, 0) : mOutM->pushScratch(mLeft, 0, 0); }
    OutputPinM* mOutM = nullptr;
    OutputPinS* mOutS = nullptr;

  private:
    float mLeft[kBlockSize] = {};
    float mRight[kBlockSize] = {};
};

// A second reader of a block: keeps what it read, and knows no path to the
// effect's output (a probe is answered with -1), so that the module beside
// it answers for the probe alone.
class Bystander : public ADspModule
{
  public:
    Bystander(CompoundModule* owner, bool stereo) : ADspModule(30102, "Bystander", 44100, owner, false, true)
    {
        if (stereo)
            makeStereoInput("In", StereoRoutine::bind<&Bystander::receiveS>(this));
        else
            makeMonoInput("In", MonoRoutine::bind<&Bystander::receiveM>(this));
    }
    void reset() override {}
    std::vector<float> left, right;

  private:
    int receiveM(const float* in, int frames, int)
    {
        left.insert(left.end(), in, in + frames);
        return -1;
    }
    int receiveS(const float* l, const float* r, int frames, int)
    {
        left.insert(left.end(), l, l + frames);
        right.insert(right.end(), r, r + frames);
        return -1;
    }
};

// Keeps every block that reaches it; answers a probe with what it brought.
class Recorder : public ADspModule
{
  public:
    Recorder(CompoundModule* owner, bool stereo) : ADspModule(30103, "Recorder", 44100, owner, false, true)
    {
        if (stereo)
            makeStereoInput("In", StereoRoutine::bind<&Recorder::receiveS>(this));
        else
            makeMonoInput("In", MonoRoutine::bind<&Recorder::receiveM>(this));
    }
    void reset() override {}
    std::vector<float> heard;

  private:
    int receiveM(const float* in, int frames, int latency)
    {
        heard.insert(heard.end(), in, in + frames);
        return latency;
    }
    int receiveS(const float* l, const float* r, int frames, int latency)
    {
        for (int i = 0; i < frames; ++i)
            heard.push_back(l[i]), heard.push_back(r[i]);
        return latency;
    }
};

// Where a type's in-place routine is bound: its first input that binds one.
struct InPlaceInput
{
    InputPinM* mono = nullptr;
    InputPinS* stereo = nullptr;
    explicit operator bool() const { return mono || stereo; }
};

InPlaceInput inPlaceInputOf(ADspModule* m)
{
    for (InputPinM* in : m->getMonoInputs())
        if (in->getRoutine().inPlace)
            return {in, nullptr};
    for (InputPinS* in : m->getStereoInputs())
        if (in->getRoutine().inPlace)
            return {nullptr, in};
    return {};
}

ADspModule* addTyped(CompoundModule& fx, ModuleTypeId id)
{
    return fx.adoptModule(DspModuleFactory::instance().create(&fx, id, fx.getSampleRateHz()));
}

// Every type of the table whose module binds an in-place routine.
std::vector<ModuleTypeId> inPlaceTypes()
{
    registerAllModules();
    auto fx = std::make_unique<CompoundModule>(kCompoundTypeId, "Types", 44100, nullptr);
    std::vector<ModuleTypeId> ids;
    for (const ModuleTypeRow& row : kModuleTypeTable)
        for (int k = 0; k < row.idCount; ++k)
            if (row.firstId + k != moduletype::kCompoundModule &&
                DspModuleFactory::instance().hasCreator(row.firstId + k))
                if (ADspModule* m = addTyped(*fx, row.firstId + k); m && inPlaceInputOf(m))
                    ids.push_back(row.firstId + k);
    return ids;
}

// One state of a module: every parameter at its default but one, set to a
// value (none: all at their defaults), and the module bypassed or not.
struct Setting
{
    int param = -1;
    float value = 0.0f;
    bool bypassed = false;
};

// The defaults, then each parameter at both ends of its range (a choice at
// each of its items), each bypassed and not.
std::vector<Setting> settingsOf(ADspModule* m)
{
    std::vector<Setting> values{{}};
    const auto& params = m->getParams();
    for (size_t p = 0; p < params.size(); ++p)
    {
        const int index = static_cast<int>(p);
        if (auto* choice = dynamic_cast<EnumParam*>(params[p]))
            for (int i = 0; i < choice->getCount(); ++i)
                values.push_back({index, choice->indexToValue(i)});
        else
        {
            values.push_back({index, params[p]->getMin()});
            values.push_back({index, params[p]->getMax()});
        }
    }
    std::vector<Setting> all;
    for (bool bypassed : {false, true})
        for (Setting s : values)
        {
            s.bypassed = bypassed;
            all.push_back(s);
        }
    return all;
}

void apply(ADspModule* m, const Setting& s)
{
    if (s.param >= 0)
        m->getParams()[static_cast<size_t>(s.param)]->setValue(s.value);
    m->setBypassed(s.bypassed);
}

std::string describe(ModuleTypeId id, ADspModule* m, const Setting& s)
{
    std::string text = std::to_string(id) + " " + findModuleType(id)->displayName;
    if (s.param >= 0)
        text +=
            ", " + m->getParams()[static_cast<size_t>(s.param)]->getName() + " = " + std::to_string(s.value);
    return text + (s.bypassed ? ", bypassed" : "");
}

constexpr int kContractBlocks = 24;

// The signal: left and right unlike, loud enough to drive a saturation past
// its knee, an infinity in one late block (a curve at zero drive turns it
// into a NaN on either path).
float contractSignal(int t, int side)
{
    if (t == 20 * kBlockSize + 5 && side == 0)
        return std::numeric_limits<float>::infinity();
    return static_cast<float>(1.6 * std::sin(0.031 * t + side) + 0.4 * std::sin(0.47 * t * (side + 1)));
}

// Every output of the module goes through a volume (which works in place
// on whatever block it is handed as scratch) to a recorder.
std::vector<Recorder*> recordOutputs(CompoundModule& fx, ADspModule* m)
{
    std::vector<Recorder*> recorders;
    for (OutputPinM* out : m->getMonoOutputs())
    {
        ADspModule* vol = addTyped(fx, moduletype::kVolume);
        setParam(vol, "Vol", -6.0f);
        out->connect(vol->getMonoInput(0));
        recorders.push_back(static_cast<Recorder*>(fx.adoptModule(std::make_unique<Recorder>(&fx, false))));
        vol->getMonoOutput(0)->connect(recorders.back()->getMonoInput(0));
    }
    for (OutputPinS* out : m->getStereoOutputs())
    {
        ADspModule* vol = addTyped(fx, moduletype::kVolumeSt);
        setParam(vol, "Vol", -6.0f);
        out->connect(vol->getStereoInput(0));
        recorders.push_back(static_cast<Recorder*>(fx.adoptModule(std::make_unique<Recorder>(&fx, true))));
        vol->getStereoOutput(0)->connect(recorders.back()->getStereoInput(0));
    }
    return recorders;
}

// The module behind a hander: alone (it is handed the block to work on in
// place) or beside a bystander (it copies).
struct Behind
{
    std::unique_ptr<CompoundModule> fx;
    ADspModule* module = nullptr;
    Hander* hander = nullptr;
    Bystander* bystander = nullptr;
    std::vector<Recorder*> recorders;
    int probe = 0;
    bool stereo = false;

    Behind(ModuleTypeId id, const Setting& s, bool alone)
        : fx(std::make_unique<CompoundModule>(kCompoundTypeId, "Contract", 44100, nullptr))
    {
        module = addTyped(*fx, id);
        const InPlaceInput input = inPlaceInputOf(module);
        stereo = input.stereo != nullptr;
        hander = static_cast<Hander*>(fx->adoptModule(std::make_unique<Hander>(fx.get(), stereo)));
        if (stereo)
            hander->mOutS->connect(input.stereo);
        else
            hander->mOutM->connect(input.mono);
        if (!alone)
        {
            bystander =
                static_cast<Bystander*>(fx->adoptModule(std::make_unique<Bystander>(fx.get(), stereo)));
            if (stereo)
                hander->mOutS->connect(bystander->getStereoInput(0));
            else
                hander->mOutM->connect(bystander->getMonoInput(0));
        }
        recorders = recordOutputs(*fx, module);
        apply(module, s);
    }

    void run()
    {
        fx->reset();
        fx->prepareLatencyProbe();
        probe = hander->probe();
        float l[kBlockSize], r[kBlockSize];
        for (int b = 0; b < kContractBlocks; ++b)
        {
            for (int i = 0; i < kBlockSize; ++i)
            {
                l[i] = contractSignal(b * kBlockSize + i, 0);
                r[i] = contractSignal(b * kBlockSize + i, 1);
            }
            fx->getParamClock()->tick(kBlockSize);
            fx->generate(kBlockSize);
            hander->send(l, r, kBlockSize);
        }
    }
};

// Bit for bit, so that NaNs in the same places compare equal.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](float x, float y)
                      { return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y); });
}

} // namespace

// The type table names every module that works in place; the known ones are
// among them, so that the search itself cannot come up empty.
TEST(InPlaceContract, TheTypeTableNamesEveryModuleThatWorksInPlace)
{
    const std::vector<ModuleTypeId> ids = inPlaceTypes();
    for (ModuleTypeId known :
         {moduletype::kVolume, moduletype::kVolumeSt, moduletype::kSaturateMono,
          moduletype::kInvertPhaseStereo, moduletype::kLpModuleStereo, moduletype::kDcFilterMono})
        EXPECT_NE(std::find(ids.begin(), ids.end(), known), ids.end()) << "type " << known;
}

// Each in-place routine gives exactly what its copying twin gives, in every
// state: the parameters at their ends and each choice, bypassed and not, a
// latency probe through it. Behind a module that hands on its own block the
// module works in place; beside a second reader of that block it copies, and
// the second reader must get the block as it was sent.
TEST(InPlaceContract, EveryInPlaceRoutineSoundsAndAnswersAsItsCopyingTwin)
{
    for (ModuleTypeId id : inPlaceTypes())
    {
        Behind probeOnly(id, {}, true);
        for (const Setting& s : settingsOf(probeOnly.module))
        {
            Behind alone(id, s, true);
            Behind beside(id, s, false);
            SCOPED_TRACE(describe(id, alone.module, s));
            alone.run();
            beside.run();
            EXPECT_EQ(alone.probe, beside.probe) << "latency answer";
            ASSERT_EQ(alone.recorders.size(), beside.recorders.size());
            size_t heard = 0;
            for (size_t k = 0; k < alone.recorders.size(); ++k)
            {
                heard += alone.recorders[k]->heard.size();
                EXPECT_TRUE(sameBits(alone.recorders[k]->heard, beside.recorders[k]->heard))
                    << "output " << k;
            }
            EXPECT_GT(heard, 0u) << "the module passes nothing on";
            std::vector<float> sentL, sentR;
            for (int t = 0; t < kContractBlocks * kBlockSize; ++t)
            {
                sentL.push_back(contractSignal(t, 0));
                sentR.push_back(contractSignal(t, 1));
            }
            EXPECT_TRUE(sameBits(beside.bystander->left, sentL)) << "the second reader's block was written";
            if (beside.stereo)
            {
                EXPECT_TRUE(sameBits(beside.bystander->right, sentR))
                    << "the second reader's block was written";
            }
        }
    }
}

// Straight after Audio In a module is handed the host's input, which is not
// its to write nor to hand on as scratch: a volume behind it would write into
// the host's buffer.
TEST(InPlaceContract, NoModuleHandsOnTheHostsInputStraightAfterAudioIn)
{
    for (ModuleTypeId id : inPlaceTypes())
    {
        auto probeOnly = std::make_unique<CompoundModule>(kCompoundTypeId, "Settings", 44100, nullptr);
        for (const Setting& s : settingsOf(addTyped(*probeOnly, id)))
        {
            auto fx = std::make_unique<CompoundModule>(kCompoundTypeId, "Host", 44100, nullptr);
            ADspModule* m = addTyped(*fx, id);
            SCOPED_TRACE(describe(id, m, s));
            const InPlaceInput input = inPlaceInputOf(m);
            if (input.stereo)
            {
                fx->addModule(moduletype::kStereoAudioOut);
                static_cast<TerminatorS*>(fx->addModule(moduletype::kStereoAudioIn))
                    ->getOutputPin()
                    ->connect(input.stereo);
            }
            else
            {
                fx->addModule(moduletype::kMonoAudioOut);
                static_cast<Terminator*>(fx->addModule(moduletype::kMonoAudioIn))
                    ->getOutputPin()
                    ->connect(input.mono);
            }
            recordOutputs(*fx, m);
            apply(m, s);
            fx->setRunning(true);
            constexpr int kFrames = 100;
            std::vector<float> inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames);
            for (int call = 0; call < 8; ++call)
            {
                for (int i = 0; i < kFrames; ++i)
                {
                    inL[static_cast<size_t>(i)] = contractSignal(call * kFrames + i, 0);
                    inR[static_cast<size_t>(i)] = contractSignal(call * kFrames + i, 1);
                }
                const std::vector<float> keptL = inL, keptR = inR;
                ASSERT_TRUE(fx->process(inL.data(), inR.data(), outL.data(), outR.data(), kFrames, false));
                ASSERT_TRUE(sameBits(inL, keptL) && sameBits(inR, keptR)) << "call " << call;
            }
        }
    }
}

// An effect made of every module of the basic library, wired into one
// signal path with non-default settings: it saves, loads back to the same
// text, and the loaded copy processes sample for sample like the original.
#include "engine/CompoundModule.h"
#include "engine/DspModuleFactory.h"
#include "engine/Terminators.h"
#include "modules/ModuleLibraries.h"
#include "modules/basic/Noise.h"
#include "services/GlobalClock.h"
#include "support/AllocationCounter.h"
#include "support/RecordingMessages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <unistd.h>

namespace
{

constexpr unsigned kRate = 44100;
const char* const kName = "Every Basic Module";

// Stereo in, then the stereo modules, a split into two mono paths, the mono
// modules and mixers, back to stereo through the mid/side pair and a
// panner, the stereo mixers, a crossfader, stereo out. Sources feed the
// mixers' other inputs and modulate a few parameters.
const int kStereoChain[] = {3, 135, 50, 139, 116, 117, 141, 143, 56, 22, 45, 85};
const int kMonoChain[] = {2, 134, 49, 18, 19, 140, 142, 55, 5, 20, 84, 65, 10001};
const int kMonoMixers[] = {4, 14, 15, 86, 16, 17, 71, 72, 73, 88, 74, 75};
const int kStereoMixers[] = {41, 30, 42, 87, 43, 44, 76, 77, 78, 89, 79, 80};
const int kSources[] = {10000, 10003, 10007, 10008, 10002, 10004, 10005, 10006};

class EffectBuilder
{
  public:
    explicit EffectBuilder(CompoundModule& fx) : mFx(fx) {}

    ADspModule* add(int id)
    {
        ADspModule* m = mFx.addModule(id);
        EXPECT_NE(m, nullptr) << id;
        mIds.push_back(id);
        return m;
    }

    void build()
    {
        ADspModule* in = add(kStereoAudioInTypeId);
        ADspModule* out = add(kStereoAudioOutTypeId);
        std::vector<OutputPinM*> sources;
        for (int id : kSources)
        {
            ADspModule* s = add(id);
            sources.push_back(s->getMonoOutput(0));
        }
        OutputPinS* st = in->getStereoOutput(0);
        for (int id : kStereoChain)
            st = through(add(id), st);

        ADspModule* split = add(31);
        st->connect(split->getStereoInput(0));
        OutputPinM* mono = split->getMonoOutput(0);
        OutputPinM* monoR = split->getMonoOutput(1);
        for (int id : kMonoChain)
        {
            ADspModule* m = add(id);
            mono->connect(m->getMonoInput(0));
            mono = m->getMonoOutput(0);
        }
        ADspModule* xf = add(6);
        mono->connect(xf->getMonoInput(0));
        monoR->connect(xf->getMonoInput(1));
        mono = xf->getMonoOutput(0);
        size_t next = 0;
        for (int id : kMonoMixers)
        {
            ADspModule* m = add(id);
            mono->connect(m->getMonoInput(0));
            for (size_t k = 1; k < m->getMonoInputs().size(); ++k)
                sources[next++ % sources.size()]->connect(m->getMonoInput(static_cast<int>(k)));
            mono = m->getMonoOutput(0);
        }
        ADspModule* join = add(32);
        mono->connect(join->getMonoInput(0));
        monoR->connect(join->getMonoInput(1));
        ADspModule* enc = add(98);
        join->getStereoOutput(0)->connect(enc->getStereoInput(0));
        ADspModule* dec = add(99);
        enc->getMonoOutput(0)->connect(dec->getMonoInput(0));
        enc->getMonoOutput(1)->connect(dec->getMonoInput(1));
        ADspModule* fold = add(47);
        dec->getStereoOutput(0)->connect(fold->getStereoInput(0));
        ADspModule* pan = add(11);
        fold->getMonoOutput(0)->connect(pan->getMonoInput(0));
        st = pan->getStereoOutput(0);
        for (int id : kStereoMixers)
        {
            ADspModule* m = add(id);
            for (InputPinS* pin : m->getStereoInputs())
                st->connect(pin);
            st = m->getStereoOutput(0);
        }
        ADspModule* spread = add(48);
        sources[0]->connect(spread->getMonoInput(0));
        ADspModule* xfs = add(21);
        st->connect(xfs->getStereoInput(0));
        spread->getStereoOutput(0)->connect(xfs->getStereoInput(1));
        xfs->getStereoOutput(0)->connect(out->getStereoInput(0));

        // Modulation: the noise retriggers the period oscillator, the Hz
        // oscillator moves the stereo panner.
        for (auto& child : mFx.getChildren())
        {
            if (child->getTypeId() == 10007)
                sources[3]->connect(child->getMonoInput(0));
            if (child->getTypeId() == 139)
                sources[0]->connectParam(child->getParams()[0]);
        }

        for (auto& child : mFx.getChildren())
            setOwnValues(child.get());
    }

    const std::vector<int>& ids() const { return mIds; }

  private:
    OutputPinS* through(ADspModule* m, OutputPinS* st)
    {
        st->connect(m->getStereoInput(0));
        return m->getStereoOutput(0);
    }

    // A value of its own for every parameter: a third into its range, the
    // second choice of every list (whole numbers stay whole).
    static void setOwnValues(ADspModule* m)
    {
        if (dynamic_cast<Terminator*>(m) || dynamic_cast<TerminatorS*>(m))
            return;
        for (ADspParam* p : m->getParams())
        {
            if (auto* e = dynamic_cast<EnumParam*>(p))
            {
                e->setIndex(1);
                continue;
            }
            const float lo = std::max(p->getMin(), -1000.0f), hi = std::min(p->getMax(), 1000.0f);
            p->setValue(lo + (hi - lo) * 0.3f);
        }
    }

    CompoundModule& mFx;
    std::vector<int> mIds;
};

std::string textOf(CompoundModule& fx)
{
    std::string text;
    fx.serialize(text);
    return text;
}

// Runs the effect from a fresh start of the clock and the noise sequence.
std::vector<float> render(CompoundModule& fx)
{
    GlobalClock::instance().reset();
    gNoiseSeed = kNoiseSeedStart;
    fx.setRunning(true);
    std::vector<float> all;
    std::vector<float> inL(256), inR(256), outL(256), outR(256);
    for (int call = 0; call < 40; ++call)
    {
        for (size_t i = 0; i < inL.size(); ++i)
        {
            const double t = static_cast<double>(call * 256 + static_cast<int>(i));
            inL[i] = static_cast<float>(0.5 * std::sin(t * 0.031));
            inR[i] = static_cast<float>(0.4 * std::sin(t * 0.017 + 1.0));
        }
        bool processed = false;
        {
            // The audio thread may not allocate.
            AllocationCountingScope counting;
            processed = fx.process(inL.data(), inR.data(), outL.data(), outR.data(), 256, false);
        }
        EXPECT_TRUE(processed);
        all.insert(all.end(), outL.begin(), outL.end());
        all.insert(all.end(), outR.begin(), outR.end());
    }
    fx.setRunning(false);
    return all;
}

class EffectFile : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/sdx-basic-fileXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        mDir = tmpl;
        setenv("XDG_CONFIG_HOME", (mDir + "/config").c_str(), 1);
        registerBasicModules();
    }
    void TearDown() override { std::filesystem::remove_all(mDir); }

    std::string mDir;
    RecordingMessages mMessages;
};

TEST_F(EffectFile, EveryModuleLoadsProcessesAndSavesIdentically)
{
    auto fx = std::make_unique<CompoundModule>(kCompoundTypeId, kName, kRate, nullptr);
    EffectBuilder builder(*fx);
    builder.build();
    // Every id of the library is in the effect.
    std::set<int> ids(builder.ids().begin(), builder.ids().end());
    EXPECT_EQ(ids.size(), 66u + 2u); // 66 type ids, and the two terminals
    const std::string text = textOf(*fx);

    // Through a file, and back.
    const std::string path = mDir + "/" + kName + ".pub";
    ASSERT_TRUE(fx->saveToFile(path, false));
    auto copy = std::make_unique<CompoundModule>(kCompoundTypeId, "", kRate, nullptr);
    ASSERT_TRUE(copy->loadFromFile(path));
    EXPECT_EQ(copy->getName(), kName);
    EXPECT_EQ(copy->getChildren().size(), fx->getChildren().size());
    EXPECT_EQ(textOf(*copy), text);
    EXPECT_TRUE(mMessages.requests.empty());

    // Saved again, the file holds the same bytes.
    const std::string again = mDir + "/again/" + kName + ".pub";
    std::filesystem::create_directories(mDir + "/again");
    ASSERT_TRUE(copy->saveToFile(again, false));
    std::ifstream a(path, std::ios::binary), b(again, std::ios::binary);
    const std::string bytesA((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
    const std::string bytesB((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytesA, bytesB);

    // The same sound, sample for sample, and not silence; nothing allocated
    // while processing.
    resetCountedAllocations();
    std::unique_ptr<int> probe;
    {
        AllocationCountingScope counting;
        probe = std::make_unique<int>(1); // the counter itself works
    }
    ASSERT_EQ(countedAllocations(), 1);
    resetCountedAllocations();
    const std::vector<float> original = render(*fx);
    const std::vector<float> loaded = render(*copy);
    EXPECT_EQ(countedAllocations(), 0);
    ASSERT_EQ(original.size(), loaded.size());
    EXPECT_EQ(original, loaded);
    size_t sounding = 0;
    for (float v : original)
    {
        ASSERT_TRUE(std::isfinite(v));
        sounding += std::fabs(v) > 1e-6f;
    }
    EXPECT_GT(sounding, original.size() / 2);
}

} // namespace

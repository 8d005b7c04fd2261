// The module factory's table, and numbers written and read the same under
// any locale.
#include "FilesTestSupport.h"

#include "engine/NumberFormat.h"
#include "engine/Terminators.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <sys/wait.h>

using namespace filestest;

namespace
{

class Factory : public FilesTest
{
};

// Scans ids from -5 to 20010, past both ends of every run of known ids, so any id the factory
// knows outside those runs would raise the count above the expected total.
TEST_F(Factory, TheTableHoldsEveryIdAndNoOther)
{
    DspModuleFactory& f = DspModuleFactory::instance();
    EXPECT_EQ(&f, &DspModuleFactory::instance());
    int known = 0;
    for (int id = -5; id <= 20010; ++id)
        known += f.isKnownId(id);
    // 0..161 less five gaps, 10000..10008, 20002.
    EXPECT_EQ(known, 162 - 5 + 9 + 1);
    // The list holds the five gaps (12, 149, 150, 153, 154), the first id past each run (162,
    // 10009, 20003), the id just before a run (9999, 20001) and -1; for each of them, create,
    // registerCreator and displayName all refuse it.
    for (int id : {12, 149, 150, 153, 154, 162, 9999, 10009, 20001, 20003, -1})
    {
        EXPECT_FALSE(f.isKnownId(id)) << id;
        EXPECT_EQ(f.create(nullptr, id, 44100), nullptr) << id;
        EXPECT_FALSE(f.registerCreator(id, nullptr)) << id;
        EXPECT_EQ(f.displayName(id), "");
    }
    // Display names are not unique: 7 and 33, 10 and 46, 102 and 133 each share a name, so a name
    // cannot stand in for an id.
    const std::pair<int, const char*> names[] = {
        {0, "Audio In"},
        {1, "Audio Out"},
        {7, "Low Pass"},
        {33, "Low Pass"},
        {10, "Limiter"},
        {46, "Limiter"},
        {57, "High shelf"},
        {62, "Peak filter"},
        {102, "Switch"},
        {133, "Switch"},
        {136, "8 Step Sequencer"},
        {138, "32 Step Sequencer"},
        {141, "Allpass Bank"},
        {152, "MIDI Notes"},
        {160, "Scope module"},
        {161, "FFT Collector"},
        {10003, "Oscillator"},
        {10008, "Noise Generator"},
        {20002, "Compound module"},
    };
    for (const auto& [id, name] : names)
        EXPECT_EQ(f.displayName(id), name) << id;
}

TEST_F(Factory, IdsWhoseClassIsNotBuiltGiveNoModule)
{
    DspModuleFactory& f = DspModuleFactory::instance();
    // A real owner is passed so that the null result comes from the missing creator; addModule
    // then also gives null and leaves the effect with no children.
    auto fx = newEffect();
    EXPECT_TRUE(f.isKnownId(moduletype::kLpModuleMono));
    EXPECT_FALSE(f.hasCreator(moduletype::kLpModuleMono));
    EXPECT_EQ(f.create(fx.get(), moduletype::kLpModuleMono, 44100), nullptr);
    EXPECT_EQ(fx->addModule(moduletype::kLpModuleMono, nullptr), nullptr);
    EXPECT_TRUE(fx->getChildren().empty());
}

TEST_F(Factory, TerminalsAndNestedEffects)
{
    auto fx = newEffect();
    DspModuleFactory& f = DspModuleFactory::instance();
    struct Case
    {
        int id;
        bool stereo, input;
        const char* name;
    };
    // Ids 0 and 1 are the stereo terminals and 25 and 26 the mono ones; both widths carry the same
    // names, so only the dynamic_cast to TerminatorS or Terminator tells the classes apart.
    const Case cases[] = {{0, true, true, "Audio In"},
                          {1, true, false, "Audio Out"},
                          {25, false, true, "Audio In"},
                          {26, false, false, "Audio Out"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        std::unique_ptr<ADspModule> m = f.create(fx.get(), c.id, 48000);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->getTypeId(), c.id);
        EXPECT_EQ(m->getName(), c.name);
        EXPECT_EQ(m->getSampleRateHz(), 48000u);
        EXPECT_EQ(m->getParent(), fx.get());
        // The cast is taken on the class the case names, so a module built from the wrong class
        // gives a null pointer here.
        if (c.stereo)
            EXPECT_EQ(dynamic_cast<TerminatorS*>(m.get())->isInput(), c.input);
        else
            EXPECT_EQ(dynamic_cast<Terminator*>(m.get())->isInput(), c.input);
    }
    // 3000000000 is above INT_MAX (2147483647) but fits an unsigned 32-bit value, so reading it
    // back unchanged shows the rate is never narrowed to int between the factory and the module.
    std::unique_ptr<ADspModule> nested = f.create(fx.get(), kCompoundTypeId, 3000000000u);
    auto* c = dynamic_cast<CompoundModule*>(nested.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getName(), "Compound module");
    EXPECT_EQ(c->getParent(), fx.get());
    EXPECT_TRUE(c->getChildren().empty());
    EXPECT_EQ(c->getSampleRateHz(), 3000000000u); // passed on as an unsigned number
}

TEST_F(Factory, LibrariesJoinByRegistering)
{
    DspModuleFactory& f = DspModuleFactory::instance();
    auto fx = newEffect();
    // Ids that share a class keep the id they were created with.
    for (int id : {moduletype::kModDelay, moduletype::kModDelayAlt})
        ASSERT_TRUE(f.registerCreator(
            id, [](CompoundModule* owner, ModuleTypeId t, std::string n, unsigned r)
            { return std::unique_ptr<ADspModule>(std::make_unique<ParamZoo>(t, std::move(n), r, owner)); }));
    std::unique_ptr<ADspModule> a = f.create(fx.get(), moduletype::kModDelay, 44100);
    std::unique_ptr<ADspModule> b = f.create(fx.get(), moduletype::kModDelayAlt, 44100);
    EXPECT_EQ(a->getTypeId(), moduletype::kModDelay);
    EXPECT_EQ(b->getTypeId(), moduletype::kModDelayAlt);
    // The name "Delay" is not set by the creator; it arrives as the argument n that the factory
    // hands over.
    EXPECT_EQ(a->getName(), "Delay");
    // Registering nullptr takes the creator away again; the factory is one instance for the whole
    // process, so without this later tests would still find ParamZoo under these ids.
    f.registerCreator(moduletype::kModDelay, nullptr);
    f.registerCreator(moduletype::kModDelayAlt, nullptr);
    EXPECT_FALSE(f.hasCreator(moduletype::kModDelay));
}

// ---------------------------------------------------------------- numbers

TEST(NumberFormat, FormatsAsTheCLibraryDoes)
{
    // formatFixed gives six decimals with rounding: 1e-7 becomes 0.000000 and 2.5e-6 becomes
    // 0.000003. 19999.123f is widened from float, which shows as 19999.123047. The sign of -0.0 is
    // kept.
    const std::pair<double, const char*> fixed[] = {
        {0.5, "0.500000"},
        {-12.0, "-12.000000"},
        {1e-7, "0.000000"},
        {2.5e-6, "0.000003"},
        {19999.123f, "19999.123047"},
        {-0.0, "-0.000000"},
        {3.4e10, "34000000000.000000"},
    };
    for (const auto& [v, text] : fixed)
        EXPECT_EQ(formatFixed(v), text);
    // formatGeneral drops trailing zeros and turns to exponent form once the exponent reaches 6 or
    // falls below -4: 1e6 is "1e+06" and 1e-5 is "1e-05", while 123456 and 0.0001 stay plain.
    const std::pair<double, const char*> general[] = {
        {0.5, "0.5"},         {-12.0, "-12"},     {1e6, "1e+06"},
        {123456.0, "123456"}, {0.0001, "0.0001"}, {1e-5, "1e-05"},
    };
    for (const auto& [v, text] : general)
        EXPECT_EQ(formatGeneral(v), text);
}

TEST(NumberFormat, ScansFieldsAsAFormatWould)
{
    struct Case
    {
        const char* line;
        int converted;
    };
    // "%d|%f|%[^|\n]|%d"
    const Case cases[] = {
        {"12|0.5|name|3", 4},
        {" -4| 1e3|x|+7", 4},
        {"12|0.5||3", 4},
        {"12|0.5", 2},
        {"12abc|0.5|n|1", 1},
        {"|0.5|n|1", 0},
        {"9999999999|inf|n|-9999999999", 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        FieldScanner s(c.line);
        int a = 0, d = 0;
        float b = 0;
        std::string t;
        // The && chain stops at the first step that fails, so later fields are not tried once one
        // fails.
        s.integer(a) && s.literal('|') && s.real(b) && s.literal('|') && s.text(t) && s.literal('|') &&
            s.integer(d);
        EXPECT_EQ(s.converted(), c.converted);
    }
    // Integers beyond the int range come back clamped to INT_MAX and INT_MIN, not wrapped.
    FieldScanner big("9999999999|-9999999999");
    int x = 0, y = 0;
    big.integer(x) && big.literal('|') && big.integer(y);
    EXPECT_EQ(x, 2147483647);
    EXPECT_EQ(y, -2147483647 - 1);
    // 1e50 is beyond the float range; the scanner still reports success and stores infinity.
    FieldScanner huge("1e50");
    float h = 0;
    EXPECT_TRUE(huge.real(h));
    EXPECT_TRUE(std::isinf(h));
}

// A locale with a decimal comma: the installed one, or one built for this
// test alone; empty when there is none to be had.
std::string makeCommaLocale(const std::string& folder)
{
    // Installed with the build's dependencies, usually.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8"})
        if (std::setlocale(LC_ALL, name))
        {
            // setlocale switches the whole process, so the probe goes back to "C" at once and
            // leaves the switch to the caller.
            std::setlocale(LC_ALL, "C");
            return name;
        }
    std::filesystem::create_directories(folder);
    // localedef builds the de_DE locale with the UTF-8 character map into the given folder; its
    // output is thrown away.
    const std::string cmd = "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
    // std::system returns -1 when no shell could run; otherwise the result is a wait status,
    // decoded by WIFEXITED and WEXITSTATUS.
    const int rc = std::system(cmd.c_str());
    // localedef warns with exit code 1 and still writes the locale.
    if (rc == -1 || !WIFEXITED(rc) || WEXITSTATUS(rc) > 1)
        return {};
    // LOCPATH makes setlocale look in the built folder; the caller must unset it again, as the
    // test does both when skipping and when done.
    setenv("LOCPATH", folder.c_str(), 1);
    return "de_DE.UTF-8";
}

class CommaLocale : public FilesTest
{
};

TEST_F(CommaLocale, EffectFilesReadAndWriteAlikeUnderADecimalComma)
{
    // Written in the C locale first.
    auto fx = newEffect("Subject");
    buildThru(*fx);
    ADspModule* zoo = fx->addModule(ParamZoo::kTypeId, nullptr);
    zoo->getParams()[5]->setValue(-6.5f);
    fx->setParamExported(zoo->getParams()[5], true);
    CmPreset p = fx->captureCurrentPreset();
    p.setName("Half");
    fx->appendPreset(p);
    // The expected text and chunk are taken while the C locale is still in force, before any
    // switch.
    const std::string expected = textOf(*fx);
    const std::string chunk = fx->presetToText(p);

    const std::string locale = makeCommaLocale(root + "/locale");
    if (locale.empty() || !std::setlocale(LC_ALL, locale.c_str()))
    {
        unsetenv("LOCPATH");
        GTEST_SKIP() << "no locale with a decimal comma can be made here";
    }
    char probe[32];
    // Checks that the chosen locale really writes 0.5 with a decimal comma; the result is only
    // tested after the locale is put back.
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    const bool comma = std::string(probe) == "0,5";

    const std::string written = textOf(*fx);
    auto copy = newEffect("Subject");
    const bool read = copy->loadFromText(expected);
    const std::string reread = textOf(*copy);
    const std::string chunkThere = fx->presetToText(p);
    // The chunk written under "C" is read under the comma locale; getting -6.5 back shows the
    // reader does not follow the locale's decimal point.
    const CmPreset back = fx->presetFromText(chunk.data(), static_cast<int>(chunk.size()));
    // Everything under the comma locale is held in locals first, so the locale and LOCPATH are
    // restored before any check runs.
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");

    EXPECT_TRUE(comma) << "the test locale does not use a decimal comma";
    EXPECT_EQ(written, expected);
    EXPECT_TRUE(read);
    EXPECT_EQ(reread, expected);
    EXPECT_EQ(chunkThere, chunk);
    ASSERT_EQ(back.getEntries().size(), 1u);
    EXPECT_FLOAT_EQ(back.getEntries()[0].value, -6.5f);
}

} // namespace

// The plug-in's parts without a host: how it names itself after its file,
// how host parameters show their values, and the effect object's answers
// and programs.
#include "plugin/HostParams.h"
#include "plugin/MyPlug.h"
#include "plugin/PluginLibrary.h"
#include "services/Preferences.h"
#include "services/ProcessRole.h"
#include "support/RecordingMessages.h"
#include "tests/plugin/PluginTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

TEST(PluginFileName, TheEffectNameIsTheFileNameWithoutFolderAndExtension)
{
    // The cases show that only the last extension is dropped ("Warm Delay.so.bak" keeps ".so"), a
    // dot inside the name stays ("Echo v1.2"), a name that is nothing but an extension stays
    // whole, backslashes separate folders too, and an empty path gives an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/me/.vst/Sonadrix 2/Warm Delay.so", "Warm Delay"},
        {"Warm Delay.so", "Warm Delay"},
        {"/vst/Warm Delay.so.bak", "Warm Delay.so"},
        {"/vst/Echo v1.2.so", "Echo v1.2"},
        {"/vst/NoExtension", "NoExtension"},
        {"/vst/.so", ".so"},
        {"C:\\VST\\Fuzz.dll", "Fuzz"},
        {"", ""},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(effectNameFromLibraryPath(path), name) << path;
    // A 2000-character file name is cut to exactly kMaxEffectNameLength characters.
    EXPECT_EQ(effectNameFromLibraryPath("/x/" + std::string(2000, 'a') + ".so").size(), kMaxEffectNameLength);
    // The code knows the file it was loaded from (here: the test program).
    EXPECT_NE(ownLibraryPath().find("plugin_parts_test"), std::string::npos);
}

namespace
{

// A Param whose toDsp only counts its calls, so a test can see when a value reaches the effect;
// fromDsp does nothing.
class CountingParam final : public Param
{
  public:
    CountingParam(float min, float max, float value) : Param(min, max, value, "Level", "Level") {}
    void toDsp() override { ++applied; }
    void fromDsp() override {}
    int applied = 0;
};

} // namespace

TEST(HostParamDisplay, ShowsTheValueInTheEffectsUnitsWithTwoOneOrNoDecimals)
{
    struct Case
    {
        float min, max, normalised;
        const char* display;
    };
    // The expected texts show the rule: a negative value or one below 10 keeps two decimals
    // (-1000.00, 9.99, 5.00), 10 up to 100 keeps one (10.0, 50.0), and 100 or more keeps none
    // (100, 10000).
    const Case cases[] = {
        {-60.0f, 0.0f, 0.5f, "-30.00"},     {0.0f, 20000.0f, 0.5f, "10000"}, {0.0f, 1.0f, 0.25f, "0.25"},
        {0.0f, 100.0f, 0.5f, "50.0"},       {0.0f, 10.0f, 0.999f, "9.99"},   {0.0f, 100.0f, 1.0f, "100"},
        {-1000.0f, 0.0f, 0.0f, "-1000.00"}, {5.0f, 5.0f, 0.5f, "5.00"},      {0.0f, 20.0f, 0.5f, "10.0"},
        {0.0f, 10.0f, 1.0f, "10.0"},        {0.0f, 200.0f, 0.5f, "100"},
    };
    // A host's locale with a decimal comma changes nothing.
    const char* old = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const Case& c : cases)
    {
        CountingParam p(c.min, c.max, c.normalised);
        EXPECT_EQ(p.getDisplay(), c.display) << c.min << ".." << c.max << " at " << c.normalised;
    }
    // When the German locale is missing, setlocale returned null and left the locale alone, so the
    // cases above ran in the C locale only.
    if (!old)
        GTEST_SKIP() << "no German locale installed (shown in the C locale alone)";
    // Puts the C locale back so later tests do not read or write numbers with a decimal comma.
    std::setlocale(LC_NUMERIC, "C");
}

TEST(HostParamValue, AppliesOnlyChangesAndStaysInRange)
{
    CountingParam p(-60.0f, 0.0f, 0.5f);
    p.setValue(0.5f, true); // first apply always reaches the effect
    EXPECT_EQ(p.applied, 1);
    p.setValue(0.5f, true); // unchanged: nothing to do
    EXPECT_EQ(p.applied, 1);
    // With false the value is stored but toDsp is not called, so the count stays at 1.
    p.setValue(0.7f, false);
    EXPECT_EQ(p.applied, 1);
    // Normalised values are clamped to 0..1; NaN becomes 0 and infinity becomes 1.
    const std::pair<float, float> clamps[] = {{2.0f, 1.0f}, {-1.0f, 0.0f}, {NAN, 0.0f}, {INFINITY, 1.0f}};
    for (const auto& [in, out] : clamps)
    {
        p.setValue(in, true);
        EXPECT_EQ(p.value, out) << in;
    }
    // An effect value maps into the range: (-15 - -60) / (0 - -60) = 0.75; a value beyond max is
    // clamped to 1.
    p.setDspValue(-15.0f, false);
    EXPECT_FLOAT_EQ(p.value, 0.75f);
    p.setDspValue(100.0f, false);
    EXPECT_FLOAT_EQ(p.value, 1.0f);
    // A range of no width gives 0, never NaN.
    CountingParam flat(3.0f, 3.0f, 0.0f);
    flat.setDspValue(3.0f, false);
    EXPECT_EQ(flat.value, 0.0f);
    EXPECT_EQ(flat.normalise(7.0f), 0.0f);
}

// An effect's value is taken into the range the parameter runs over, upward
// or downward (a range may run from its larger end), and shown again as
// that value.
TEST(HostParamValue, EffectValuesLandInRangesRunningEitherWay)
{
    struct Case
    {
        float min, max, dsp, normalised;
        const char* display;
    };
    // In a range that runs downward the fraction counts from min: 100..0 given 25 gives (25 - 100)
    // / (0 - 100) = 0.75, and 0..-60 given -15 gives 0.25. Values outside the range are clamped to
    // the nearer end.
    const Case cases[] = {
        {0.0f, 100.0f, 25.0f, 0.25f, "25.0"},    {0.0f, 100.0f, 150.0f, 1.0f, "100"},
        {0.0f, 100.0f, -5.0f, 0.0f, "0.00"},     {100.0f, 0.0f, 25.0f, 0.75f, "25.0"},
        {100.0f, 0.0f, 150.0f, 0.0f, "100"},     {100.0f, 0.0f, -5.0f, 1.0f, "0.00"},
        {0.0f, -60.0f, -15.0f, 0.25f, "-15.00"}, {0.0f, -60.0f, 6.0f, 0.0f, "0.00"},
        {0.0f, -60.0f, -90.0f, 1.0f, "-60.00"},  {-60.0f, 0.0f, -90.0f, 0.0f, "-60.00"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " given " << c.dsp);
        CountingParam p(c.min, c.max, 0.5f);
        p.setDspValue(c.dsp, false);
        EXPECT_FLOAT_EQ(p.value, c.normalised);
        EXPECT_EQ(p.getDisplay(), c.display);
    }
}

TEST(HostPrograms, NamesAreCutAndInitReadsWithItsNumber)
{
    MyPlugProgram p;
    EXPECT_EQ(p.displayName(0), "Default");
    // Program names are cut to 24 characters.
    p.setName(std::string(30, 'x'));
    EXPECT_EQ(p.name, std::string(24, 'x'));
    // Only the exact name "Init" gets the one-based program number appended (index 2 reads "Init
    // 3"); "Init " and "init" are shown unchanged.
    p.setName("Init");
    EXPECT_EQ(p.displayName(2), "Init 3");
    p.setName("Init ");
    EXPECT_EQ(p.displayName(2), "Init ");
    p.setName("init");
    EXPECT_EQ(p.displayName(2), "init");
}

namespace
{

// The plug-in library is started once for the whole suite. The Sandbox member is built before
// SetUp runs, so the preferences are reset inside its private settings folder.
class PluginParts : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(startPluginLibrary()); }
    void SetUp() override
    {
        setInitialPreferences();
        clearInstallationBroken();
    }

    plugtest::Sandbox box;
    RecordingMessages messages;
};

} // namespace

TEST_F(PluginParts, AnswersTheHostsQueriesWithoutAnEffect)
{
    // Not published, and no default effect to fall back on.
    std::filesystem::remove(box.install / "default.pub");
    // With a null host, an unpublished path and no default effect, there is no effect object.
    // Name, vendor, version, programs and pins still come from the plug-in itself.
    MyPlug plug(nullptr, "/somewhere/Warm Delay.so");
    ASSERT_EQ(plug.getEffect(), nullptr);
    std::string text;
    EXPECT_TRUE(plug.getEffectName(text));
    EXPECT_EQ(text, "Warm Delay");
    EXPECT_TRUE(plug.getVendorString(text));
    EXPECT_EQ(text, "orbenic");
    EXPECT_EQ(plug.getVendorVersion(), 0x2320000);
    EXPECT_EQ(plug.getAeffect()->numPrograms, 16);
    EXPECT_EQ(plug.getAeffect()->numParams, 0);
    EXPECT_EQ(plug.getAeffect()->numInputs, 2);
    EXPECT_EQ(plug.getAeffect()->numOutputs, 2);
    EXPECT_EQ(plug.getAeffect()->flags,
              vst::effFlagsCanReplacing | vst::effFlagsProgramChunks | vst::effFlagsHasVu);
    EXPECT_EQ(plug.getPanelWidth(), 100);
    EXPECT_EQ(plug.getPanelHeight(), 100);

    // Out-of-range parameter indexes answer the placeholders and change nothing.
    for (int32_t index : {0, 5, -1, 1 << 30})
    {
        plug.getParameterName(index, text);
        // The index is widened before adding 1 so 1 << 30 does not overflow; -1 reads "Unused 0".
        EXPECT_EQ(text, "Unused " + std::to_string(static_cast<long long>(index) + 1));
        plug.getParameterLabel(index, text);
        EXPECT_EQ(text, "---");
        plug.getParameterDisplay(index, text);
        EXPECT_EQ(text, "---");
        plug.setParameter(index, 0.5f);
        // A set on an unknown index is ignored, and a get answers 0.
        EXPECT_EQ(plug.getParameter(index), 0.0f);
    }
}

TEST_F(PluginParts, KeepsSixteenProgramsAndIgnoresIndexesOutsideThem)
{
    MyPlug plug(nullptr, "/x/Warm Delay.so");
    plug.setProgram(2);
    plug.setProgramName("Init");
    std::string text;
    plug.getProgramName(text);
    EXPECT_EQ(text, "Init 3");
    plug.setProgramName(std::string(30, 'p').c_str());
    EXPECT_EQ(plug.getProgramAt(2).name, std::string(24, 'p'));
    // Indexes outside 0..15 leave the current program at 2, and asking for their name fails; 15 is
    // the last valid one.
    for (int32_t bad : {-1, 16, 1000})
    {
        plug.setProgram(bad);
        EXPECT_EQ(plug.getCurrentProgram(), 2);
        EXPECT_FALSE(plug.getProgramNameIndexed(0, bad, text));
    }
    EXPECT_TRUE(plug.getProgramNameIndexed(0, 15, text));
    EXPECT_EQ(text, "Default");
}

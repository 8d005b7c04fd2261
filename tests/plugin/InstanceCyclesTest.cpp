// Instances of the plug-in created and closed over and over, as a host's
// session does: nothing is left behind (the sanitizer build's leak checker
// runs over this program at its end) and the process's memory levels off.
#include "plugin/MyPlug.h"
#include "plugin/PluginLibrary.h"
#include "services/Preferences.h"
#include "support/RecordingMessages.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/vsthost/host/VstHost.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace plugtest;

namespace
{

// The library file the next instance believes it was loaded from.
std::string gLibraryPath;

vst::AEffect* inProcessEntry(vst::HostCallback host)
{
    return (new MyPlugEdit(host, gLibraryPath))->getAeffect();
}

// The process's resident memory in bytes.
long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

class InstanceCycles : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(startPluginLibrary()); }
    void SetUp() override
    {
        setInitialPreferences();
        clearInstallationBroken();
    }

    // A factory effect published as a user effect of that name.
    void publishFactory(const std::string& file)
    {
        const fs::path from = fs::path(SDX_SOURCE_DIR) / "data/install/Factory Effects" / file;
        const std::string name = from.stem().string();
        fs::copy_file(from, box.userEffect(name + ".pub"));
        record(name, box.userEffect(name + ".pub").string());
        names.push_back(name);
    }
    void publishBuilt(CompoundModule& fx, const std::string& name)
    {
        ASSERT_TRUE(fx.saveToFile(box.userEffect(name + ".pub").string(), false));
        record(name, box.userEffect(name + ".pub").string());
        names.push_back(name);
    }
    static void record(const std::string& name, const std::string& path)
    {
        setProcessRole(ProcessRole::Workbench);
        int auid = 0, id = 0;
        assignVstId(name, path, false, auid, id);
        setProcessRole(ProcessRole::Plugin);
    }

    // One instance of every effect: created, run a little, closed.
    void cycle()
    {
        const std::vector<std::vector<float>> in(2, std::vector<float>(2048, 0.25f));
        for (const std::string& name : names)
        {
            gLibraryPath = "/somewhere/vst/" + name + ".so";
            std::string error;
            auto host = VstTestHost::fromEntry(&inProcessEntry, &error);
            ASSERT_TRUE(host) << error;
            ASSERT_NE(static_cast<MyPlug*>(vst::VstEffect::fromAeffect(host->effect()))->getEffect(), nullptr)
                << name;
            host->startUp();
            host->run(in, {512, 333});
        }
    }

    Sandbox box;
    RecordingMessages messages;
    std::vector<std::string> names;
};

TEST_F(InstanceCycles, CreatingAndClosingInstancesLeavesNothingBehind)
{
    for (const char* file : {"Delays/Dub Echo.pub", "Dynamics/Compressor.pub", "Reverbs/Large Hall.pub",
                             "Modulation/Chorus.pub", "MIDI/Step Filter.pub", "Filters and EQ/Auto-Wah.pub"})
        publishFactory(file);
    auto showcase = buildShowcase(300);
    publishBuilt(*showcase, "Showcase");
    auto levels = buildLevels({7, -1, 9});
    publishBuilt(*levels, "Levels");

    // Allocations made once per process (first instance of each kind, the
    // allocator's own pools) settle in the first cycles; after that every
    // cycle gives back what it took.
    for (int c = 0; c < 10; ++c)
        cycle();
    const long settled = residentBytes();
    for (int c = 10; c < 50; ++c)
        cycle();
    const long growth = residentBytes() - settled;
    EXPECT_LT(growth, 8L << 20) << "grew " << (growth >> 10) << " KiB over 40 cycles of " << names.size()
                                << " instances";
    EXPECT_TRUE(messages.requests.empty());
}

} // namespace

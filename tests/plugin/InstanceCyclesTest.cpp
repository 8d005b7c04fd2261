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

#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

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

    void SetUpEffects()
    {
        for (const char* file :
             {"Delays/Dub Echo.pub", "Dynamics/Compressor.pub", "Reverbs/Large Hall.pub",
              "Modulation/Chorus.pub", "MIDI/Step Filter.pub", "Filters and EQ/Auto-Wah.pub"})
            publishFactory(file);
        auto showcase = buildShowcase(300);
        publishBuilt(*showcase, "Showcase");
        auto levels = buildLevels({7, -1, 9});
        publishBuilt(*levels, "Levels");
    }

    // count instances, taking the effects in turn, open at once; each runs a
    // few blocks on an audio thread of its own, as a host's engine does.
    std::vector<std::unique_ptr<VstTestHost>> openInstances(size_t count)
    {
        std::vector<std::unique_ptr<VstTestHost>> hosts;
        for (size_t k = 0; k < count; ++k)
        {
            gLibraryPath = "/somewhere/vst/" + names[k % names.size()] + ".so";
            std::string error;
            hosts.push_back(VstTestHost::fromEntry(&inProcessEntry, &error));
            EXPECT_TRUE(hosts.back()) << error;
            EXPECT_NE(static_cast<MyPlug*>(vst::VstEffect::fromAeffect(hosts.back()->effect()))->getEffect(),
                      nullptr)
                << names[k % names.size()];
            hosts.back()->startUp();
        }
        std::thread audio(
            [&]
            {
                const std::vector<std::vector<float>> in(2, std::vector<float>(2048, 0.25f));
                for (auto& host : hosts)
                    host->run(in, {512, 333});
            });
        audio.join();
        return hosts;
    }
    // One instance of every effect: created, run, closed.
    void cycle() { openInstances(names.size()); }

    Sandbox box;
    RecordingMessages messages;
    std::vector<std::string> names;
};

TEST_F(InstanceCycles, CreatingAndClosingInstancesLeavesNothingBehind)
{
    SetUpEffects();
    for (int c = 0; c < 50; ++c)
        cycle();
    openInstances(64);
    EXPECT_TRUE(messages.requests.empty());
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0)
        << "the leak checker found memory nothing holds any more";
#endif
}

// The memory of closed instances goes back to the system: the process does
// not grow from cycle to cycle, and after 64 instances open at once are
// closed it is back near its size before them.
TEST_F(InstanceCycles, MemoryLevelsOffAndComesBackAfterInstancesClose)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in quarantine";
#endif
    SetUpEffects();
    // Allocations made once per process (the first instance of each kind,
    // the allocator's own pools) settle in the first cycles.
    for (int c = 0; c < 10; ++c)
        cycle();
    const long settled = residentBytes();
    for (int c = 10; c < 50; ++c)
        cycle();
    const long growth = residentBytes() - settled;
    EXPECT_LT(growth, 8L << 20) << "grew " << (growth >> 10) << " KiB over 40 cycles of " << names.size()
                                << " instances";

    long open = 0;
    {
        auto hosts = openInstances(64);
        open = residentBytes();
    }
    const long left = residentBytes() - settled;
    EXPECT_LT(left, 16L << 20) << "64 instances took " << ((open - settled) >> 10) << " KiB; " << (left >> 10)
                               << " KiB stayed after they closed";
}

} // namespace

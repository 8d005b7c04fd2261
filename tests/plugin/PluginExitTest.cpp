// A process that ends with published copies of the plug-in loaded: every
// order a host may take (unloading or not, effects closed or still open,
// two published effects) ends the process normally, and a file loaded and
// unloaded leaves nothing behind (in the sanitizer build the leak check of
// the unloading orders says so too). Each order runs in a process of its
// own, so that a crash is an exit status, not a lost test.
#include "PluginTestSupport.h"
#include "ProbeProcess.h"

#include <gtest/gtest.h>

namespace
{

struct ExitOrder
{
    const char* order;
    int files;
    const char* name;
    // Orders that end with files still loaded leave the system to free
    // them; a leak check there would only list what the exit skips.
    bool unloads = false;
};

// How the probe ended: its exit code, or 128 + the signal that ended it.
int runProbe(const std::vector<std::string>& args, bool checkLeaks)
{
    return plugtest::runProcess(args, {"ASAN_OPTIONS"},
                                {checkLeaks ? "ASAN_OPTIONS=detect_leaks=1" : "ASAN_OPTIONS=detect_leaks=0"});
}

class PluginExit : public ::testing::TestWithParam<ExitOrder>
{
};

TEST_P(PluginExit, EndsTheProcessNormally)
{
    plugtest::Sandbox sandbox;
    std::vector<std::string> args{SDX_EXIT_PROBE_PATH, GetParam().order};
    for (int k = 0; k < GetParam().files; ++k)
    {
        // Published copies: the library under two effect names.
        const auto copy = sandbox.root / "vst" / ("Effect " + std::to_string(k + 1) + ".so");
        plugtest::fs::create_directories(copy.parent_path());
        plugtest::fs::copy_file(SDX_PLUGCASE_PATH, copy);
        args.push_back(copy.string());
    }
    EXPECT_EQ(runProbe(args, GetParam().unloads), 0) << GetParam().order;
}

INSTANTIATE_TEST_SUITE_P(Orders, PluginExit,
                         ::testing::Values(ExitOrder{"load", 1, "LoadThenExit"},
                                           ExitOrder{"load-unload", 1, "LoadUnloadThenExit", true},
                                           ExitOrder{"rescan", 1, "RescannedManyTimes", true},
                                           ExitOrder{"open-close", 1, "EffectClosedFileLoaded"},
                                           ExitOrder{"open-exit", 1, "EffectStillOpen"},
                                           ExitOrder{"two-effects", 2, "TwoPublishedEffects"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

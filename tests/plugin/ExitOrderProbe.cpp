// sdx-exit-probe: one way a host may end with plug-in files loaded, run as
// its own process so that the test can read how the process ended.
//
//   sdx-exit-probe ORDER plugin.so [other.so]
//     load         load the file and return from main
//     load-unload  load and unload it, then return
//     rescan       load and unload it many times, as a host rescanning its
//                  plug-ins does: the heap must not grow with each round
//     open-close   an effect opened, run and closed; the file stays loaded
//     open-exit    an effect opened and run, then exit with it still open
//     two-effects  one effect of each of two published files; neither unloaded
//   and, on a display, for a published effect whose effect file is missing
//   (its message box, titled "Error", open at the end):
//     message-exit    the effect open, exit without closing or unloading it
//     message-close   the effect closed, the file still loaded
//     message-unload  the effect closed and the file unloaded: the box closes
// Exits 0 when every step did what a host expects; anything else is a fault.
#include "tests/vsthost/host/VstHost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

#include "tests/plugin/MessageBoxQuery.h"

namespace
{

constexpr const char* kMissingEffectTitle = "Error";

void* loadFile(const char* path)
{
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library)
    {
        std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        std::exit(3);
    }
    return library;
}

// An instance of the loaded file, started and run for a few blocks.
std::unique_ptr<VstTestHost> runEffect(void* library)
{
    auto entry = reinterpret_cast<vst::PluginEntryProc>(dlsym(library, "VSTPluginMain"));
    std::string why;
    std::unique_ptr<VstTestHost> host = VstTestHost::fromEntry(entry, &why);
    if (!host)
    {
        std::fprintf(stderr, "no effect: %s\n", why.c_str());
        std::exit(4);
    }
    host->startUp();
    std::vector<std::vector<float>> in(2, std::vector<float>(512, 0.25f));
    std::vector<std::vector<float>> out(2, std::vector<float>(512, 0.0f));
    for (int block = 0; block < 4; ++block)
        host->process(in, out, 512);
    return host;
}

// Loads and unloads the file `rounds` times; answers the heap's growth in bytes.
long long rescan(const char* path, int rounds)
{
    const auto inUse = [] { return static_cast<long long>(mallinfo2().uordblks); };
    dlclose(loadFile(path)); // the first round may set up what the process keeps
    const long long before = inUse();
    for (int k = 0; k < rounds; ++k)
        dlclose(loadFile(path));
    return inUse() - before;
}

// Waits for the box of the missing effect file; exits 8 when none appears.
void awaitMessageBox(Display* display)
{
    if (boxquery::waitForCount(display, kMissingEffectTitle, 1) != 1)
    {
        std::fprintf(stderr, "no message box\n");
        std::exit(8);
    }
}

int messageOrder(const std::string& order, const char* path)
{
    Display* display = boxquery::openServer();
    if (!display)
        return 9;
    void* library = loadFile(path);
    std::unique_ptr<VstTestHost> host = runEffect(library);
    awaitMessageBox(display);
    if (order == "message-exit")
    {
        (void)host.release();
        std::exit(0);
    }
    host->close();
    host.reset();
    if (order == "message-unload")
    {
        if (dlclose(library) != 0)
            return 5;
        // The box went with the file.
        if (!boxquery::windowsTitled(display, kMissingEffectTitle).empty())
            return 7;
    }
    XCloseDisplay(display);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string order = argv[1];
    if (order == "load")
    {
        loadFile(argv[2]);
        return 0;
    }
    if (order == "load-unload")
        return dlclose(loadFile(argv[2])) == 0 ? 0 : 5;
    if (order == "rescan")
    {
        // The loader and the C library keep some bookkeeping per round
        // (link maps, exit-handler slots for the library's static objects):
        // a few hundred bytes. What a round of the library itself would lose
        // is kilobytes.
        constexpr int kRounds = 20;
        const long long growth = rescan(argv[2], kRounds);
        if (growth > kRounds * 1024LL)
        {
            std::fprintf(stderr, "the heap grew by %lld bytes over %d rounds\n", growth, kRounds);
            return 6;
        }
        return 0;
    }
    if (order == "open-close")
    {
        runEffect(loadFile(argv[2]))->close();
        return 0;
    }
    if (order == "open-exit")
    {
        // The host forgets its instance: nothing closes it before the exit.
        (void)runEffect(loadFile(argv[2])).release();
        std::exit(0);
    }
    if (order.rfind("message-", 0) == 0)
        return messageOrder(order, argv[2]);
    if (order == "two-effects" && argc > 3)
    {
        auto first = runEffect(loadFile(argv[2]));
        auto second = runEffect(loadFile(argv[3]));
        first->close();
        second->close();
        return 0;
    }
    return 2;
}

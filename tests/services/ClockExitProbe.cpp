// A host's process that ends while its audio thread still runs an effect, as
// hosts that never stop their audio before exiting do: the thread keeps
// processing (block runner, mixer, global sample clock) through the exit.
// Exits 0 when that went by without fault; under the sanitizers a use of an
// object the exit already destroyed ends it with an error report.
#include "engine/CompoundModule.h"
#include "modules/ModuleLibraries.h"

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{

std::atomic<long> gCalls{0};
// Never freed: a host that exits does not close its plug-in first.
CompoundModule* gEffect = nullptr;

// Registered before the engine makes any object of its own, so it runs after
// every one of them has been destroyed: the audio thread runs on meanwhile.
void lingerAtExit()
{
    const long from = gCalls.load();
    while (gCalls.load() < from + 200)
        std::this_thread::yield();
}

void audioThread()
{
    std::vector<float> left(256, 0.25f), right(256, -0.25f);
    for (;;)
    {
        gEffect->process(left.data(), right.data(), left.data(), right.data(), 256, false);
        gCalls.fetch_add(1);
    }
}

} // namespace

int main()
{
    std::atexit(&lingerAtExit);
    registerBasicModules();
    gEffect = new CompoundModule(kCompoundTypeId, "Exit", 44100u, nullptr, 0);
    ADspModule* in = gEffect->addModule(moduletype::kStereoAudioIn);
    ADspModule* mixer = gEffect->addModule(moduletype::kMixer2S);
    ADspModule* out = gEffect->addModule(moduletype::kStereoAudioOut);
    in->getStereoOutput(0)->connect(mixer->getStereoInput(0));
    in->getStereoOutput(0)->connect(mixer->getStereoInput(1));
    mixer->getStereoOutput(0)->connect(out->getStereoInput(0));
    std::thread(&audioThread).detach();
    while (gCalls.load() < 10)
        std::this_thread::yield();
    return 0; // the audio thread still processes
}

// The library's entry: what the system runs when a host loads or unloads
// this file, and the one function a host calls to create an instance,
// exported as "VSTPluginMain" and, for hosts that look for the older name,
// as "main". Nothing else of the library is visible outside it.
#include "plugin/MyPlug.h"
#include "plugin/PluginLibrary.h"

#include <cstdlib>

#define SDX_EXPORT __attribute__((visibility("default")))

extern "C" SDX_EXPORT vst::AEffect* VSTPluginMain(vst::HostCallback host);
// The same entry under the name older hosts look for.
extern "C" SDX_EXPORT vst::AEffect* sdxLegacyEntry(vst::HostCallback host) __asm__("main");

namespace
{

// Set when the process is ending rather than the host unloading the file.
bool gProcessExiting = false;

void noteProcessExit()
{
    gProcessExiting = true;
}

// Loading the file starts the toolkit; a failed start refuses every instance.
__attribute__((constructor)) void onLibraryLoad()
{
    startPluginLibrary();
    // A handler registered from this file runs at exit before the library's
    // destructor, but at unload after it: that order tells the two apart.
    std::atexit(noteProcessExit);
}

// On unload the toolkit is stopped while it is whole. A host that exits
// without unloading its plug-ins reaches here after the process's static
// objects (the toolkit's among them) are gone: the toolkit's clean-up would
// run over freed objects, and the system frees everything anyway.
__attribute__((destructor)) void onLibraryUnload()
{
    if (!gProcessExiting)
        stopPluginLibrary();
}

} // namespace

extern "C" vst::AEffect* VSTPluginMain(vst::HostCallback host)
{
    if (!host)
        return nullptr;
    // A host that cannot answer the version query is too old for us.
    if (host(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    if (!pluginLibraryStarted())
        return nullptr;
    try
    {
        MyPlug* plug = createEffectInstance(host);
        return plug ? plug->getAeffect() : nullptr;
    }
    catch (...)
    {
        // Nothing may be thrown into the host.
        return nullptr;
    }
}

extern "C" vst::AEffect* sdxLegacyEntry(vst::HostCallback host)
{
    return VSTPluginMain(host);
}

#include "plugin/PluginLibrary.h"

#include "modules/ModuleLibraries.h"
#include "plugin/HostMessages.h"
#include "services/ConfigStore.h"
#include "services/ProcessRole.h"

#include <dlfcn.h>
#include <wx/app.h>
#include <wx/init.h>

namespace
{

// Whether this copy of the library holds one reference on wxBase.
bool gWxStarted = false;
bool gLibraryReady = false;

// The class name of the application object a copy of this library made
// when it found no toolkit running. A later copy joins that start through
// the toolkit's count; an application object without it is the host's
// (the workbench, or a host built on wx), whose toolkit is its own to
// start and end: a copy uses it as it is.
const char* const kOwnAppClass = "sonadrix-plugcase";

bool isOwnApp(const wxAppConsole* app)
{
    return app && app->GetClassName() == kOwnAppClass;
}

// Starts wxBase when no one runs it, or joins a start made by another copy.
bool startToolkit()
{
    const wxAppConsole* running = wxAppConsole::GetInstance();
    if (running && !isOwnApp(running))
        return true;
    if (!wxInitialize())
        return false;
    gWxStarted = true;
    if (wxAppConsole* app = wxAppConsole::GetInstance(); app && !running)
        app->SetClassName(kOwnAppClass);
    return true;
}

// Any object of this library: dladdr names the file it lies in.
const char kSelfAnchor = 0;

// The drawing library that the panel uses (cairo, and the pixel and font
// libraries below it) sets up caches and tables when it is loaded and never
// frees them; freeing them by hand is unsafe while a host draws with them
// too. Unloaded with this copy, a host that rescans its plug-ins would lose
// them at every load: they stay loaded once for the process instead.
void keepDrawingLibrariesLoaded()
{
    if (void* cairo = dlopen("libcairo.so.2", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
        dlclose(cairo);
}

} // namespace

bool wxSdx::OnInit()
{
    // The toolkit's application names those of the workbench, as far as
    // it is ours to name (the configuration store names its folder itself).
    if (wxAppConsole* app = wxAppConsole::GetInstance(); isOwnApp(app))
    {
        app->SetVendorName("Orbenic");
        app->SetAppName("Sonadrix 2");
    }
    // Inside a host's process a broken installation must never end the host.
    setProcessRole(ProcessRole::Plugin);
    // Messages never hold up the host's call: a window of our own shows
    // them later, or standard error when there is no display.
    hostMessages().restart();
    setMessageService(&hostMessages());
    configStore();
    // This copy's own factory knows every module class before an effect loads.
    registerAllModules();
    return true;
}

bool startPluginLibrary()
{
    if (gLibraryReady)
        return true;
    keepDrawingLibrariesLoaded();
    if (!gWxStarted && !startToolkit())
        return false;
    wxSdx start;
    gLibraryReady = start.OnInit();
    return gLibraryReady;
}

void stopPluginLibrary()
{
    gLibraryReady = false;
    // Open message boxes close and their thread ends before the code they
    // run is unloaded.
    hostMessages().stop();
    if (&messageService() == &hostMessages())
        setMessageService(nullptr);
    // What this copy made of the toolkit goes before the toolkit does: a
    // host that rescans its plug-ins loads and unloads each many times.
    closeConfigStore();
    if (gWxStarted)
    {
        gWxStarted = false;
        wxUninitialize();
    }
}

bool pluginLibraryStarted()
{
    return gLibraryReady;
}

std::string ownLibraryPath()
{
    Dl_info info{};
    if (dladdr(&kSelfAnchor, &info) == 0 || !info.dli_fname)
        return {};
    return info.dli_fname;
}

std::string effectNameFromLibraryPath(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // A name that is nothing but its extension (".so") keeps it: the
    // extension is what follows the name, not the whole of it.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    if (name.size() > kMaxEffectNameLength)
        name.resize(kMaxEffectNameLength);
    return name;
}

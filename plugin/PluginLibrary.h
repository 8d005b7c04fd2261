// The plug-in library's own start and stop, and what it knows of itself.
//
// Every published effect is a copy of this library under the effect's name;
// a host may load several copies, and each keeps its own process-wide
// objects (clock, factory, settings). When it is loaded into a process
// where no toolkit runs, the library starts wxBase itself (the ref-counted
// wxInitialize, so that copies share it) and stops it when it is unloaded;
// a host's running toolkit (the workbench, a wx-based host) is used as it
// is and left to its host. No wxApp class is defined here: its code would
// vanish with the first copy unloaded.
#pragma once

#include <string>

// The library's start-up object: names the vendor and the application so
// that the configuration store is the workbench's, and opens it.
class wxSdx
{
  public:
    // True when the plug-in can run; false refuses every instance.
    bool OnInit();
};

// Starts wxBase and runs wxSdx::OnInit (library load). Safe to call again.
bool startPluginLibrary();
// Ends what startPluginLibrary began (library unload).
void stopPluginLibrary();
// True between a successful start and the stop.
bool pluginLibraryStarted();

// The full path of the file this code was loaded from (empty when the
// system cannot tell).
std::string ownLibraryPath();

// The effect a library file stands for: its file name without the folder
// and without the extension ("/vst/Sonadrix 2/Warm Delay.so" gives
// "Warm Delay"; "Warm Delay.so.bak" gives "Warm Delay.so"), at most
// kMaxEffectNameLength characters.
std::string effectNameFromLibraryPath(const std::string& path);
constexpr size_t kMaxEffectNameLength = 999;

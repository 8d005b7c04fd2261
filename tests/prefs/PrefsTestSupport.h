// Shared set-up of the preferences and plug-in manager tests: the toolkit
// (asserts fail the test), an ALSA test device chosen before PortAudio starts,
// an installation folder of our own, a fresh settings folder per test, and a
// MIDI library that lists a table of devices.
#pragma once

#include "audio/AudioTestSupport.h"
#include "audio/MidiPort.h"
#include "support/WxTestSupport.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace prefstest
{

// The folder everything of the run lives in (device files, installation).
audiotest::TempDir& runDir();
// The installation folder: "Factory Effects", "User Effects", "plugcase.so".
std::string installDir();
using wxtest::guiReady;

// Points XDG_CONFIG_HOME at a fresh folder and forgets every setting read.
void freshSettings();

// A stored text or number value of machine.conf ("" / -999 when absent).
std::string storedText(const std::string& name);
int storedNumber(const std::string& name);

// A MIDI library with these devices (interface, name, input).
struct FakeMidiDevice
{
    std::string interfaceName;
    std::string name;
    bool input = true;
};
std::unique_ptr<MidiPort> makeFakeMidiPort(std::vector<FakeMidiDevice> devices);

// Sends a button click / a choice / a check box / a slider event to a control.
inline void click(wxWindow* root, int id)
{
    wxtest::click(*root, id);
}
inline void choose(wxWindow* root, int id, int selection)
{
    wxtest::choose(*root, id, selection);
}
inline void tick(wxWindow* root, int id, bool on)
{
    wxtest::tick(*root, id, on);
}
inline void slide(wxWindow* root, int id, int value)
{
    wxtest::slide(*root, id, value);
}

// Runs an action on the first modal dialog that shows, from inside its modal loop.
using wxtest::WhenShown;

} // namespace prefstest

// Audio and MIDI handlers with a fixed list of devices, behaving as the
// workbench's handlers do when the settings select devices: a name that is
// not in the list leaves the default device in use and marks the device
// missing, and the audio handler then answers the requested name.
#pragma once

#include "services/DeviceHooks.h"

#include <algorithm>
#include <string>
#include <vector>

// Each instance registers itself as the audio hooks when built and clears them when destroyed. A
// second instance replaces the first, and destroying either one leaves no hooks set. A copy would
// not register itself, yet its destructor would clear the hooks the original set.
class FakeAudio final : public AudioDeviceHooks
{
  public:
    FakeAudio() { setAudioDeviceHooks(this); }
    ~FakeAudio() override { setAudioDeviceHooks(nullptr); }
    FakeAudio(const FakeAudio&) = delete;
    FakeAudio& operator=(const FakeAudio&) = delete;

    bool initLibrary() override
    {
        calls.push_back("initLibrary");
        return true;
    }
    bool selectOutputDevice(const std::string& name) override
    {
        calls.push_back("selectOutputDevice " + name);
        // A name outside outputs returns false and marks the output missing, so outputDeviceName
        // then answers that name.
        return choose(outputs, name, output);
    }
    bool selectInputDevice(const std::string& name) override
    {
        calls.push_back("selectInputDevice " + name);
        return choose(inputs, name, input);
    }
    // The assignment yields the stored value, so setBufferMs(256) both keeps 256 and logs
    // "setBufferMs 256".
    void setBufferMs(int ms) override { note("setBufferMs", bufferMs = ms); }
    void setOutputChLeft(int ch) override { note("setOutputChLeft", outLeft = ch); }
    void setOutputChRight(int ch) override { note("setOutputChRight", outRight = ch); }
    void setInputChLeft(int ch) override { note("setInputChLeft", inLeft = ch); }
    void setInputChRight(int ch) override { note("setInputChRight", inRight = ch); }
    void getBufferMs(int& ms) override { ms = bufferMs; }
    int getOutputChLeft() override { return outLeft; }
    int getOutputChRight() override { return outRight; }
    int getInputChLeft() override { return inLeft; }
    int getInputChRight() override { return inRight; }
    // Before any selection this answers defaultOutput. After a miss it answers the requested name,
    // even when an earlier selection succeeded.
    std::string outputDeviceName() override { return output.name(defaultOutput); }
    std::string inputDeviceName() override { return input.name(defaultInput); }
    std::string defaultOutputDeviceName() override { return defaultOutput; }
    std::string defaultInputDeviceName() override { return defaultInput; }

    // Public, so a test can change the lists and defaults before the handlers run and read calls
    // afterwards in call order.
    std::vector<std::string> outputs{"[ALSA] Speakers", "[JACK] system"};
    std::vector<std::string> inputs{"[ALSA] Microphone", "[JACK] system"};
    std::string defaultOutput = "[ALSA] Speakers";
    std::string defaultInput = "[ALSA] Microphone";
    std::vector<std::string> calls;
    int bufferMs = 100, outLeft = 0, outRight = 1, inLeft = 0, inRight = 1;

  private:
    // One direction's selection: the last name found in the list, the last name asked for that was
    // not found, and whether that miss is current.
    struct Choice
    {
        std::string chosen;
        std::string requested;
        bool missing = false;
        std::string name(const std::string& fallback) const
        {
            // Example: selecting "USB" when it is not listed sets missing and requested "USB", so
            // "USB" is returned. With nothing chosen and no miss, the fallback is returned.
            return missing ? requested : chosen.empty() ? fallback : chosen;
        }
    };
    static bool choose(const std::vector<std::string>& list, const std::string& name, Choice& c)
    {
        if (std::find(list.begin(), list.end(), name) != list.end())
        {
            // Replacing the whole Choice clears an earlier miss and its requested name.
            c = Choice{name, "", false};
            return true;
        }
        // chosen keeps the last name that was found, but missing makes name() answer the request
        // instead.
        c.missing = true;
        c.requested = name;
        return false;
    }
    void note(const char* what, int v) { calls.push_back(std::string(what) + " " + std::to_string(v)); }

    Choice output;
    Choice input;
};

// Registers and unregisters itself as the MIDI hooks, just as FakeAudio does with the audio hooks.
class FakeMidi final : public MidiDeviceHooks
{
  public:
    FakeMidi() { setMidiDeviceHooks(this); }
    ~FakeMidi() override { setMidiDeviceHooks(nullptr); }
    FakeMidi(const FakeMidi&) = delete;
    FakeMidi& operator=(const FakeMidi&) = delete;

    bool init() override
    {
        calls.push_back("init");
        // chosen stays empty until init runs, and stays empty when devices is empty.
        chosen = devices.empty() ? std::string() : devices.front();
        return true;
    }
    bool hasInputDevices() override { return !devices.empty(); }
    // Unlike the audio fake, an unknown name marks nothing missing, so getDeviceName keeps
    // answering the device already chosen.
    bool selectInputDevice(const std::string& name) override
    {
        calls.push_back("selectInputDevice " + name);
        if (std::find(devices.begin(), devices.end(), name) == devices.end())
            return false; // the default input stays chosen
        chosen = name;
        return true;
    }
    std::string getDeviceName() override { return chosen; }

    std::vector<std::string> devices{"[ALSA] Keys", "[ALSA] Pads"};
    std::string chosen;
    std::vector<std::string> calls;
};

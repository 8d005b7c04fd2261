// The machine settings: installation and VST folders, audio and MIDI devices
// and channels, buffer length, sample rate, the last sound-file folder and the
// workbench's options. One process-wide global per value.
//
// The workbench reads them once at start-up (readPreferences, which also
// starts the MIDI and audio libraries and applies the stored devices) and
// stores them all whenever one changes (writePreferences). The plug-in reads a
// subset with loadPluginSettings and never writes. GUI thread only.
#pragma once

#include "services/SettingsStore.h"

#include <string>

// Text settings.
extern std::string gInstallDir;          // "InstallDir": required, never written
extern std::string gVstDir;              // "VstDir"
extern std::string gOutputDeviceName;    // "OutputDeviceName": "[host API] device"
extern std::string gMidiInputDeviceName; // "MidiInputDeviceName": "[interface] device"
extern std::string gInputDeviceName;     // "InputDeviceName"
extern std::string gLastWaveDir;         // "LastWaveDir": folder of the last sound file opened

// Number settings.
extern int gOutputDeviceChLeft;
extern int gOutputDeviceChRight;
extern int gInputDeviceChLeft;
extern int gInputDeviceChRight;
extern int gOutputBufferMs;  // buffer length in milliseconds
extern int gTipsActive;      // carried through reads and writes only
extern int gSnapToGrid;      // canvas: snap modules to the grid
extern int gBugOff;          // bit n set: one-time hint n is not shown again
extern int gSampleRate;      // Hz
extern int gAutoSaveTime;    // minutes; 0 or less: no auto-save
extern int gDoFileBackups;   // Save first copies the old file to ".bak"
extern int gAlgoCurvyPref;   // canvas wires drawn as curves
extern int gAlgoSpacingPref; // pixels kept between backward wires and the modules they pass
extern int gVstPdcMin;       // milliseconds
extern int gVstPdcActive;
extern int gVstPdcStatic;
extern int gDxPdcActive;
extern int gToolbarSmall; // 24-pixel toolbar images
extern int gToolbarText;  // labels under the toolbar images
extern int gMaxPluginWidth;
extern int gMaxPluginHeight;

// The buffer lengths the audio stream is opened with, in milliseconds.
// Shorter buffers than 5 ms do not play reliably. Past a second the delay
// between a change and hearing it is too long to work with, and a device
// may take any length asked: ALSA's devices without limits of their own (a
// file, the null device) hold a buffer of minutes, and a stream that long
// does not start (the audio library waits for it, then gives up).
constexpr int kShortestBufferMs = 5;
constexpr int kLongestBufferMs = 1000;

// Set by readPreferences when no "SampleRate" is stored (a first run): the main
// frame then shows the hardware page and opens the preferences dialog.
extern bool gChooseHardware;
// Set by the first readPreferences; later calls read nothing.
extern bool gPreferencesRead;

// The workbench's start-up read (only the first call has an effect). A missing
// installation folder is fatal.
void readPreferences();
// Stores every setting but "InstallDir", taking the current devices from the
// audio and MIDI handlers first.
void writePreferences();
// The plug-in's read: "InstallDir" (required), "VstDir" and, when "SampleRate"
// is stored, the sample-rate group. Once per process; never writes.
void loadPluginSettings();

// The VST folder when the settings name none: the first entry of $VST_PATH,
// else ~/.vst (made when an effect is first published to it).
std::string defaultVstDir();

// Sets out to def, then to the stored value when it is present and of the
// right type; true when it was.
bool readRegLong(const SettingsKey& key, const std::string& name, int& out, int def);
bool readRegString(const SettingsKey& key, const std::string& name, std::string& out, const std::string& def);

// One-time hints: hint n (taken modulo 32) is switched off by bit n of gBugOff.
bool isHintSuppressed(int n);
// Sets or clears the hint's bit and stores the settings at once.
void setHintSuppressed(int n, bool suppressed);

// Puts every setting back to its initial value and forgets that they were read
// (a fresh start; tests use it).
void setInitialPreferences();

// The machine settings file: a small store of named text and number values.
//
// The file is $XDG_CONFIG_HOME/Orbenic/Sonadrix 2/machine.conf (XDG_CONFIG_HOME
// defaults to ~/.config and is looked up at every open, so tests can move it).
// One value a line:
//     text InstallDir=/usr/share/sonadrix2
//     number SampleRate=48000
// A line without a type ("VstDir=/home/me/.vst") is a text value, so the
// installation folder can be set by hand. Blank lines and lines starting with
// "#" are ignored; so is anything else that does not read as a value. In text
// values a backslash escapes "\\", "\n" and "\r". Numbers are signed 32-bit
// decimals. Value names are compared without regard to letter case: "MidiInputDeviceName"
// and "MidiInputDevicename" are one value.
//
// Every write goes to disk at once: the file is read again, the value changed,
// and the whole text written to a temporary file that is renamed over the old
// one, so a crash never leaves half a settings file and a write never loses a
// value another workbench stored meanwhile.
#pragma once

#include <string>
#include <vector>

class SettingsKey
{
  public:
    // Opens the settings: creates their folder when missing and reads the file.
    // A missing, unreadable or damaged file reads as holding no values (or the values it still has).
    static SettingsKey open();

    // The folder and file of the settings, from the environment at the time of the call.
    static std::string folderPath();
    static std::string filePath();

    // True when a value of that name is stored, of whatever type.
    bool has(const std::string& name) const;
    // The number stored under name; false (out unchanged) when absent or not a number.
    bool readNumber(const std::string& name, int& out) const;
    // The text stored under name; false (out unchanged) when absent or not text.
    // "InstallDir", when the file has none, answers the folder the build or the
    // installation put the data in.
    bool readText(const std::string& name, std::string& out) const;

    // Store a value at once; false when the file could not be written (the value
    // is then not stored, and the other values are as they were).
    bool writeNumber(const std::string& name, int value);
    bool writeText(const std::string& name, const std::string& value);

    enum class Type
    {
        Text,
        Number,
    };
    struct Entry
    {
        Type type = Type::Text;
        std::string name;
        std::string value; // text unescaped; a number as written in the file
    };

  private:
    const Entry* find(const std::string& name) const;
    bool write(Entry entry);

    std::vector<Entry> mEntries;
};

// The installation folder used when the settings name none: compiled in by the
// build (the build tree's data folder; the installed one once that is gone).
// The workbench program replaces it by the folder found beside itself;
// tests replace it (an empty folder means "none").
const std::string& builtInInstallDir();
void setBuiltInInstallDir(const std::string& folder);

// The data folder of an installed program, found from the program's own
// place (/proc/self/exe), so that an installation may be moved: the
// installation's data folder relative to its program folder, when it holds
// the default effect; empty otherwise (a program run from the build tree).
// Only a program of the installation asks: a plug-in runs inside a host.
std::string dataFolderBesideProgram();

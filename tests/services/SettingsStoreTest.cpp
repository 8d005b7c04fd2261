// The machine settings file: where it lives, what reads back, what a damaged file gives.
#include "ServicesTestSupport.h"

#include "services/SettingsStore.h"

#include <filesystem>

using sdxtest::readFile;
using sdxtest::ServicesTest;
using sdxtest::writeFile;

namespace
{

class SettingsStoreTest : public ServicesTest
{
};

// The store works out its file path from XDG_CONFIG_HOME on each call rather than keeping the
// first answer, so a test can move the folder between calls without reopening anything.
TEST_F(SettingsStoreTest, FileFollowsXdgConfigHomeAtEachCall)
{
    EXPECT_EQ(SettingsKey::filePath(), configHome + "/Orbenic/Sonadrix 2/machine.conf");
    SettingsKey::open().writeNumber("SampleRate", 48000);
    EXPECT_TRUE(std::filesystem::exists(configHome + "/Orbenic/Sonadrix 2/machine.conf"));

    std::string other = root + "/elsewhere";
    setenv("XDG_CONFIG_HOME", other.c_str(), 1);
    EXPECT_EQ(SettingsKey::filePath(), other + "/Orbenic/Sonadrix 2/machine.conf");
    int rate = 0;
    // The value written under the first folder is not found here, because the new folder holds no
    // file yet; a read of a missing file fails rather than erroring.
    EXPECT_FALSE(SettingsKey::open().readNumber("SampleRate", rate));

    // A relative XDG_CONFIG_HOME is ignored: the home folder's .config holds the settings.
    setenv("XDG_CONFIG_HOME", "relative/path", 1);
    // HOME points into the temporary root, so the fallback path also falls inside the folder
    // TearDown removes.
    setenv("HOME", root.c_str(), 1);
    EXPECT_EQ(SettingsKey::filePath(), root + "/.config/Orbenic/Sonadrix 2/machine.conf");
}

TEST_F(SettingsStoreTest, ValuesReadBackAsWritten)
{
    // Each part is a trap for a line-based file: backslashes, an '=' after the name, a real
    // newline and carriage return, a literal backslash-n and trailing spaces must all come back
    // byte for byte.
    const std::string awkward = "C:\\Sounds\\ and /home/me/a=b\nsecond line\r with \\n inside  ";
    {
        // The inner scope ends this key before the reads, so the values below must come from the
        // file rather than from the object that wrote them.
        SettingsKey key = SettingsKey::open();
        ASSERT_TRUE(key.writeText("LastWaveDir", awkward));
        // Written as -2147483647 - 1 because 2147483648 does not fit an int; with the next line
        // this covers both ends of the int range.
        ASSERT_TRUE(key.writeNumber("BugOff", -2147483647 - 1));
        ASSERT_TRUE(key.writeNumber("SampleRate", 2147483647));
        ASSERT_TRUE(key.writeText("VstDir", ""));
    }
    SettingsKey key = SettingsKey::open();
    std::string text = "unchanged";
    int number = 0;
    EXPECT_TRUE(key.readText("LastWaveDir", text));
    EXPECT_EQ(text, awkward);
    EXPECT_TRUE(key.readNumber("BugOff", number));
    EXPECT_EQ(number, -2147483647 - 1);
    EXPECT_TRUE(key.readNumber("SampleRate", number));
    EXPECT_EQ(number, 2147483647);
    EXPECT_TRUE(key.readText("VstDir", text));
    // An empty text is stored and reads as present, unlike a name that was never written.
    EXPECT_EQ(text, "");
}

TEST_F(SettingsStoreTest, NamesMatchInAnyLetterCaseAndKeepTheirFirstSpelling)
{
    SettingsKey key = SettingsKey::open();
    ASSERT_TRUE(key.writeText("MidiInputDeviceName", "[ALSA] Keys"));
    std::string name;
    EXPECT_TRUE(SettingsKey::open().readText("MidiInputDevicename", name));
    EXPECT_EQ(name, "[ALSA] Keys");

    // A write under another spelling replaces the value but keeps the spelling already in the
    // file, as the next two checks on the raw file show.
    ASSERT_TRUE(key.writeText("MIDIINPUTDEVICENAME", "[ALSA] Pads"));
    std::string file = readFile(SettingsKey::filePath());
    EXPECT_NE(file.find("text MidiInputDeviceName=[ALSA] Pads\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("MIDIINPUTDEVICENAME"), std::string::npos) << file;
    EXPECT_TRUE(SettingsKey::open().has("midiinputdevicename"));
}

// A hand-edited or damaged file: each line on its own reads as a value or is ignored.
TEST_F(SettingsStoreTest, DamagedLinesAreIgnoredAndWrongTypesReadAsAbsent)
{
    struct Case
    {
        std::string line;
        std::string name;
        bool present;  // has(name)
        bool isNumber; // readNumber succeeds
        int number;    // when isNumber
        bool isText;   // readText succeeds
        std::string text;
    };
    // A number out of int range, with a suffix or with nothing after '=' is present but
    // unreadable; a line with no type word reads as text, and no type converts to the other;
    // "blob", '#' and a missing '=' make the line ignored. The last line is built with its length
    // so the leading NUL stays in.
    const Case cases[] = {
        {"number SampleRate=48000", "SampleRate", true, true, 48000, false, ""},
        {"number SampleRate=48000\r", "SampleRate", true, true, 48000, false, ""},
        {"number SampleRate=99999999999", "SampleRate", true, false, 0, false, ""},
        {"number SampleRate=-2147483649", "SampleRate", true, false, 0, false, ""},
        {"number SampleRate=48k", "SampleRate", true, false, 0, false, ""},
        {"number SampleRate=", "SampleRate", true, false, 0, false, ""},
        {"text SampleRate=48000", "SampleRate", true, false, 0, true, "48000"},
        {"VstDir=/home/me/.vst", "VstDir", true, false, 0, true, "/home/me/.vst"},
        {"   text VstDir=/v", "VstDir", true, false, 0, true, "/v"},
        {"blob VstDir=/v", "VstDir", false, false, 0, false, ""},
        {"# text VstDir=/v", "VstDir", false, false, 0, false, ""},
        {"VstDir /v", "VstDir", false, false, 0, false, ""},
        {"=nameless", "", false, false, 0, false, ""},
        {std::string("\0\xff\xfe garbage", 11), "VstDir", false, false, 0, false, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        // Garbage lines around the case show that one bad line does not spoil the line beside it.
        writeSettings({"garbage before", c.line, "more garbage ===="});
        SettingsKey key = SettingsKey::open();
        // The sentinels -7 and "untouched" prove that a failed read leaves its output as it was.
        int number = -7;
        std::string text = "untouched";
        EXPECT_EQ(key.has(c.name), c.present);
        EXPECT_EQ(key.readNumber(c.name, number), c.isNumber);
        EXPECT_EQ(number, c.isNumber ? c.number : -7);
        EXPECT_EQ(key.readText(c.name, text), c.isText);
        EXPECT_EQ(text, c.isText ? c.text : "untouched");
    }
}

TEST_F(SettingsStoreTest, HugeFileIsReadOnlyAsFarAsALimitWithoutTrouble)
{
    // 3 << 20 is 3 MiB of 'x', so BugOff lies past the read limit while SampleRate, before it,
    // still reads.
    std::string text = "number SampleRate=96000\n" + std::string(3 << 20, 'x') + "\nnumber BugOff=3\n";
    writeFile(SettingsKey::filePath(), text);
    SettingsKey key = SettingsKey::open();
    int rate = 0, bugs = 0;
    EXPECT_TRUE(key.readNumber("SampleRate", rate));
    EXPECT_EQ(rate, 96000);
    EXPECT_FALSE(key.readNumber("BugOff", bugs));
    EXPECT_TRUE(key.writeNumber("BugOff", 1));
    // The write rewrites the file from what was read plus the new value, so the junk line and
    // everything past the limit are gone.
    EXPECT_LT(readFile(SettingsKey::filePath()).size(), 1000u);
}

// A file filled to the size cap with distinct values, some named a second
// time in other letters further on: every value reads, and the first line holds.
TEST_F(SettingsStoreTest, AFileAtTheSizeCapReadsEveryValueOnceInTheFirstSpelling)
{
    std::string text;
    int count = 0;
    // The loop stops within 4096 bytes of 1 MiB, and the insert below is under 4096 bytes, so the
    // whole file stays under 1 << 20.
    while (text.size() < (1u << 20) - 4096)
    {
        text += "number Value" + std::to_string(count) + "=" + std::to_string(count + 1) + "\n";
        ++count;
    }
    std::string again; // the first quarter's names once more, in capitals
    for (int i = 0; i < count / 4; i += 97)
        again += "number VALUE" + std::to_string(i) + "=-1\n";
    ASSERT_LT(again.size(), 4096u);
    // Inserted at the middle, every duplicate comes after its first-quarter original, so the
    // original line with value i + 1 must win over -1.
    text.insert(text.size() / 2, again);
    writeFile(SettingsKey::filePath(), text);
    SettingsKey key = SettingsKey::open();
    // Indices 0 and 97 are duplicated, count / 2 sits by the insert and count - 1 is the last line
    // near the cap.
    for (int i : {0, 1, 97, count / 2, count - 1})
    {
        int v = 0;
        EXPECT_TRUE(key.readNumber("value" + std::to_string(i), v)) << i;
        EXPECT_EQ(v, i + 1) << i;
    }
}

TEST_F(SettingsStoreTest, AWriteKeepsValuesStoredMeanwhileAndLeavesNoTemporaryFile)
{
    SettingsKey early = SettingsKey::open();
    SettingsKey::open().writeNumber("SnapToGrid", 1); // another workbench, say
    // This key was opened before SnapToGrid was stored, so its write has to merge with the file as
    // it stands now rather than write back what it saw at open.
    ASSERT_TRUE(early.writeNumber("BugOff", 4));
    SettingsKey key = SettingsKey::open();
    int snap = 0, bugs = 0;
    EXPECT_TRUE(key.readNumber("SnapToGrid", snap));
    EXPECT_TRUE(key.readNumber("BugOff", bugs));
    EXPECT_EQ(snap, 1);
    EXPECT_EQ(bugs, 4);
    int files = 0;
    // Counting every entry in the folder proves no side file is left behind by the write.
    for (const auto& e : std::filesystem::directory_iterator(SettingsKey::folderPath()))
    {
        ++files;
        EXPECT_EQ(e.path().filename(), "machine.conf");
    }
    EXPECT_EQ(files, 1);
}

TEST_F(SettingsStoreTest, AnUnwritableFolderFailsTheWriteAndChangesNothing)
{
    // The settings folder cannot be made: a plain file stands where it would go.
    writeFile(configHome, "not a folder");
    SettingsKey key = SettingsKey::open();
    EXPECT_FALSE(key.writeNumber("SampleRate", 48000));
    int rate = 0;
    EXPECT_FALSE(SettingsKey::open().readNumber("SampleRate", rate));
    // The failed write leaves the blocking file's content as it was.
    EXPECT_EQ(readFile(configHome), "not a folder");
}

TEST_F(SettingsStoreTest, InstallDirFallsBackToTheBuiltInFolder)
{
    const std::string builtIn = builtInInstallDir();
    // The built-in folder is the compile-time SDX_DATA_STAGE_DIR, and with no settings file a read
    // of InstallDir returns it.
    EXPECT_EQ(builtIn, SDX_DATA_STAGE_DIR);
    std::string dir;
    EXPECT_TRUE(SettingsKey::open().readText("InstallDir", dir));
    EXPECT_EQ(dir, builtIn);

    // The lower-case spelling still matches InstallDir.
    writeSettings({"text installdir=/opt/sonadrix"});
    EXPECT_TRUE(SettingsKey::open().readText("InstallDir", dir));
    EXPECT_EQ(dir, "/opt/sonadrix");

    writeSettings({"number InstallDir=3"}); // present but unreadable: no fallback
    dir = "unchanged";
    EXPECT_FALSE(SettingsKey::open().readText("InstallDir", dir));
    EXPECT_EQ(dir, "unchanged");

    writeSettings({});
    // With an empty built-in folder there is nothing to fall back on, so the read fails.
    setBuiltInInstallDir("");
    EXPECT_FALSE(SettingsKey::open().readText("InstallDir", dir));
    // The built-in folder is put back so the tests that follow see the value they started with.
    setBuiltInInstallDir(builtIn);
}

} // namespace

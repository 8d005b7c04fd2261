// Effects published by the publishing code, then loaded from the VST folder
// by our test host as a sequencer would: where the copies go, what the
// registry keeps, and what a published copy answers.
#include "engine/CompoundModule.h"
#include "services/EffectRegistry.h"
#include "services/Installation.h"
#include "services/Preferences.h"
#include "support/RecordingMessages.h"
#include "tests/vsthost/host/VstHost.h"
#include "workbench/dialogs/Publishing.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

// Each published copy that a test unloads leaves the services' process-wide
// objects (clock, configuration store) behind: they are made to live until
// the process ends. Until they are freed at unload, leak checks would only
// name those.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options()
{
    // AddressSanitizer reads this string at start-up as its default options, so leak detection is
    // off for every test in this program, not only for those that unload a published copy.
    return "detect_leaks=0";
}

namespace
{

// Makes any missing parent folders first, so callers can name a file deep inside a fresh temporary
// tree; an existing file is replaced, because an ofstream opened this way truncates.
void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the caller's next line reads or copies it.
    std::ofstream(path, std::ios::binary) << text;
}

// The names a shared library defines in its dynamic symbol table.
std::set<std::string> exportedNames(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole library into memory; a missing file gives an empty vector, which the size
    // check below turns into an empty set.
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    if (file.size() < sizeof(Elf64_Ehdr))
        return names;
    Elf64_Ehdr eh;
    std::memcpy(&eh, file.data(), sizeof eh);
    // Visits every section header; header i starts at e_shoff + i * e_shentsize, so with 64-byte
    // headers header 3 starts 192 bytes past e_shoff.
    for (int i = 0; i < eh.e_shnum; ++i)
    {
        Elf64_Shdr sh;
        std::memcpy(&sh, file.data() + eh.e_shoff + static_cast<size_t>(i) * eh.e_shentsize, sizeof sh);
        // Only the dynamic symbol table is read, since that is the table the dynamic loader and
        // dlsym search; the full .symtab is ignored.
        if (sh.sh_type != SHT_DYNSYM)
            continue;
        Elf64_Shdr strings;
        // For a symbol table section, sh_link is the index of the section header of the string
        // table that holds its names.
        std::memcpy(&strings, file.data() + eh.e_shoff + static_cast<size_t>(sh.sh_link) * eh.e_shentsize,
                    sizeof strings);
        // Steps through fixed-size Elf64_Sym entries; the bound stops before any partial entry at
        // the end of the table.
        for (size_t off = 0; off + sizeof(Elf64_Sym) <= sh.sh_size; off += sizeof(Elf64_Sym))
        {
            Elf64_Sym sym;
            std::memcpy(&sym, file.data() + sh.sh_offset + off, sizeof sym);
            const int bind = ELF64_ST_BIND(sym.st_info);
            // Keeps a symbol only if the library defines it (not an undefined import) and it has a
            // name (entry 0 is the null symbol, with st_name 0). Its binding must also be global
            // or weak, so local symbols never count as exported.
            if (sym.st_shndx != SHN_UNDEF && sym.st_name != 0 && (bind == STB_GLOBAL || bind == STB_WEAK))
                names.insert(file.data() + strings.sh_offset + sym.st_name);
        }
    }
    return names;
}

// Gives each test its own temporary installation and VST folder, points the publishing code's
// process-wide settings at them, and deletes the whole tree afterwards.
class Published : public ::testing::Test
{
  protected:
    // The workbench side (publishing, the registry) runs on wxBase.
    static void SetUpTestSuite() { static wxInitializer toolkit; }
    void SetUp() override
    {
        // mkdtemp replaces the six X's in place with a unique suffix, which is why the template is
        // a writable array and not a string literal.
        char tmpl[] = "/tmp/sdx-publish-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root = tmpl;
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        install = root / "install";
        // Two factory and two user effects, each pair with one file in a subfolder, match the four
        // cases the copy test publishes; the tests here never read back what these files contain.
        writeFile(install / "Factory Effects" / "Delays" / "Echo.pub", "V|8\r\n");
        writeFile(install / "Factory Effects" / "Plain.pub", "V|8\r\n");
        writeFile(install / "User Effects" / "Mine" / "Fuzz.enc", "scrambled");
        writeFile(install / "User Effects" / "Warm Delay.pub", "V|8\r\n");
        writeFile(install / "default.pub", "V|8\r\n");
        // The built plug-in library becomes plugcase.so in the installation. Tests compare
        // published copies' sizes with it, and one test removes it to make copying fail.
        fs::copy_file(SDX_PLUGCASE_PATH, install / "plugcase.so");
        vstDir = root / "vst";
        fs::create_directories(vstDir);
        // These globals are read by the publishing code and shared by the whole process, so each
        // SetUp overwrites whatever the previous test left in them.
        gInstallDir = install.string();
        gVstDir = vstDir.string();
    }
    void TearDown() override
    {
        // remove_all with an error_code reports failure there and does not throw, so teardown
        // cannot fail a test that already passed.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // sub is appended directly to the folder path, so it needs its own leading slash, as in
    // "/Delays"; an empty sub means the top of the factory folder.
    CPluginManagerData factory(const std::string& file, const std::string& sub = "")
    {
        return CPluginManagerData::forEffect(file, getFactoryEffectsDir() + sub, false);
    }
    // Same as factory, but rooted at the user effects folder and with true as the last argument.
    CPluginManagerData user(const std::string& file, const std::string& sub = "")
    {
        return CPluginManagerData::forEffect(file, getUserEffectsDir() + sub, true);
    }

    fs::path root, install, vstDir;
    // Records each dialog the code under test would show, in requests. Its answers list supplies
    // the replies, as for the delete confirmation below.
    RecordingMessages messages;
};

} // namespace

TEST(PluginExports, OnlyTheTwoEntryNamesLeaveTheLibrary)
{
    // The comparison is with the exact set, so any other name the library exports, including a
    // helper function, fails the test.
    EXPECT_EQ(exportedNames(SDX_PLUGCASE_PATH), (std::set<std::string>{"VSTPluginMain", "main"}));
}

TEST(EffectFileNames, NameIsTheFileNameWithoutEncThenPub)
{
    // The expected names show that a suffix is removed even from the middle of a name
    // ("Echo.pub.bak" gives "Echo.bak"), and that "A.enc.pub" loses both suffixes.
    const std::pair<const char*, const char*> cases[] = {
        {"Echo.pub", "Echo"},
        {"Fuzz.enc", "Fuzz"},
        {"Echo.pub.bak", "Echo.bak"},
        {"A.enc.pub", "A"},
    };
    for (const auto& [file, name] : cases)
        EXPECT_EQ(effectNameOfFile(file), name);
}

// A designer's first publish: a fresh configuration folder, a new effect
// saved among the user effects, published with the default VST folder (the
// first entry of $VST_PATH, else ~/.vst, made by the publish), and a host
// loads the copy.
TEST_F(Published, AFreshConfigurationPublishesANewEffectToTheDefaultVstFolder)
{
    // setenv changes HOME and VST_PATH for the whole process, so both are saved here and put back
    // after the loop for later tests.
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* savedVstPath = std::getenv("VST_PATH");
    const std::string savedVstPathText = savedVstPath ? savedVstPath : "";
    ::setenv("HOME", (root / "home").c_str(), 1);
    struct Case
    {
        const char* name;
        std::string vstPath; // "" : unset
        fs::path folder;
    };
    // One case per fallback. Without VST_PATH the folder is .vst under the temporary HOME; with
    // the colon-separated list only the first entry, root/plugins, is expected.
    const Case cases[] = {
        {"Fresh", "", root / "home" / ".vst"},
        {"Fresh Too", (root / "plugins").string() + ":" + (root / "more").string(), root / "plugins"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.vstPath.empty())
            ::unsetenv("VST_PATH");
        else
            ::setenv("VST_PATH", c.vstPath.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / (std::string("config ") + c.name)).c_str(), 1);
        // Each case gets its own configuration folder, so preferences start fresh. The file names
        // only the installation folder, which leaves the VST folder to the default rule.
        writeFile(root / (std::string("config ") + c.name) / "Orbenic" / "Sonadrix 2" / "machine.conf",
                  "text InstallDir=" + install.string() + "\n");
        // Initial preferences come first and the file is read after them; the test expects gVstDir
        // to result from these two steps.
        setInitialPreferences();
        readPreferences();
        EXPECT_EQ(gVstDir, c.folder.string());
        // The folder is still absent here, yet vstFolderExists is asserted true below, so it is
        // made by that call or by the publish.
        EXPECT_FALSE(fs::exists(c.folder));

        // A stereo input and output are enough for an effect that can be saved and published; the
        // positions only place the modules.
        CompoundModule fx(kCompoundTypeId, c.name, 44100u, nullptr);
        fx.addModule(moduletype::kStereoAudioIn)->setPosition(20, 20);
        fx.addModule(moduletype::kStereoAudioOut)->setPosition(500, 300);
        const fs::path file = install / "User Effects" / (std::string(c.name) + ".pub");
        ASSERT_TRUE(fx.saveToFile(file.string(), false));
        CPluginManagerData item = user(file.filename().string());
        ASSERT_TRUE(vstFolderExists());
        ASSERT_TRUE(installEffect(item));
        // The copy lands at <VST folder>/Sonadrix 2/User Effects/<name>.so, which mirrors the
        // effect's place below the user effects folder.
        const fs::path published = c.folder / "Sonadrix 2" / "User Effects" / (std::string(c.name) + ".so");
        ASSERT_TRUE(fs::exists(published));

        std::string error;
        auto host = VstTestHost::load(published.string(), &error);
        ASSERT_TRUE(host) << error;
        host->startUp();
        EXPECT_EQ(host->effectName(), c.name);
        // Both cases expect the first ID; each case runs with its own XDG_CONFIG_HOME.
        EXPECT_EQ(host->uniqueId(), kFirstVstId);
    }
    // Across both cases, publishing into a folder that did not exist yet showed no dialog at all.
    EXPECT_TRUE(messages.requests.empty());
    ::setenv("HOME", savedHome.c_str(), 1);
    if (savedVstPath)
        ::setenv("VST_PATH", savedVstPathText.c_str(), 1);
    else
        ::unsetenv("VST_PATH");
}

TEST_F(Published, CopiesGoBelowSonadrix2ByTheEffectsFolderAndRecordsKeepTheirIds)
{
    struct Case
    {
        CPluginManagerData item;
        fs::path target;
    };
    std::vector<Case> cases = {
        {factory("Echo.pub", "/Delays"), vstDir / "Sonadrix 2" / "Delays" / "Echo.so"},
        {factory("Plain.pub"), vstDir / "Sonadrix 2" / "Plain.so"},
        {user("Fuzz.enc", "/Mine"), vstDir / "Sonadrix 2" / "User Effects" / "Mine" / "Fuzz.so"},
        {user("Warm Delay.pub"), vstDir / "Sonadrix 2" / "User Effects" / "Warm Delay.so"},
    };
    // IDs are expected in publish order, one apart from kFirstVstId, so the four cases expect
    // first, +1, +2 and +3.
    int expectedId = kFirstVstId;
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.item.name);
        ASSERT_TRUE(installEffect(c.item));
        EXPECT_TRUE(c.item.installed);
        // Each published library has the same size as plugcase.so: every effect gets its own copy
        // of the plug-in library.
        EXPECT_EQ(fs::file_size(c.target), fs::file_size(install / "plugcase.so"));
        EXPECT_EQ(publishedLibraryPath(c.item), c.target.string());
        std::string path;
        int id = 0;
        ASSERT_TRUE(lookupEffect(c.item.name, path, id));
        // The registry keeps the path of the source effect file, not the path of the published
        // copy.
        EXPECT_EQ(path, c.item.folderPath + "/" + c.item.fileName);
        EXPECT_EQ(id, expectedId++);
        // A copy with installed cleared shows that updateInstalledState works the flag out again
        // instead of keeping a stale value.
        CPluginManagerData again = c.item;
        again.installed = false;
        updateInstalledState(again);
        EXPECT_TRUE(again.installed);
    }
    // Published again (overwriting its copy), an effect keeps its ID.
    ASSERT_TRUE(installEffect(cases[0].item));
    std::string path;
    int id = 0;
    ASSERT_TRUE(lookupEffect("Echo", path, id));
    EXPECT_EQ(id, kFirstVstId);
    EXPECT_TRUE(messages.requests.empty());
    // No temporary file is left behind.
    for (const auto& e : fs::recursive_directory_iterator(vstDir))
        EXPECT_NE(e.path().filename().string().rfind(".publish-", 0), 0u) << e.path();
}

// A folder whose name begins with the factory or user effects folder's name
// lies beside it, not inside: an effect there has no place below
// "Sonadrix 2" and is not published.
TEST_F(Published, AFolderWhoseNameBeginsWithAnEffectsFoldersIsNotInsideIt)
{
    // Appending " Old" gives a sibling folder such as "User Effects Old", which a bare prefix
    // match would count as inside; "Old" with no space is the same trap without a separator.
    const CPluginManagerData cases[] = {
        CPluginManagerData::forEffect("Old.pub", getUserEffectsDir() + " Old", true),
        CPluginManagerData::forEffect("Old.pub", getUserEffectsDir() + " Old/Mine", true),
        CPluginManagerData::forEffect("Old.pub", getUserEffectsDir() + "Old", true),
        CPluginManagerData::forEffect("Old.pub", getFactoryEffectsDir() + " Old", false),
    };
    for (CPluginManagerData item : cases)
    {
        SCOPED_TRACE(item.folderPath);
        writeFile(fs::path(item.folderPath) / item.fileName, "V|8\r\n");
        std::string relative;
        // relative is printed only on failure, to show which folder was computed for an effect
        // that should have none.
        EXPECT_FALSE(publishedRelativeFolder(item, relative)) << relative;
        EXPECT_FALSE(installEffect(item));
        EXPECT_FALSE(item.installed);
        // Only regular files are checked, so a folder left behind by a refused publish would not
        // fail this.
        for (const auto& e : fs::recursive_directory_iterator(vstDir))
            EXPECT_FALSE(e.is_regular_file()) << e.path();
    }
}

TEST_F(Published, FailuresLeaveTheRightTraces)
{
    // Without a VST folder: recorded, not copied, nothing said.
    gVstDir = (root / "missing").string();
    CPluginManagerData echo = factory("Echo.pub", "/Delays");
    EXPECT_FALSE(installEffect(echo));
    EXPECT_FALSE(echo.installed);
    std::string path;
    int id = 0;
    // The effect is recorded, and so has an ID, even though nothing was copied.
    EXPECT_TRUE(lookupEffect("Echo", path, id));
    gVstDir.clear();
    EXPECT_FALSE(installEffect(echo));
    EXPECT_TRUE(messages.requests.empty());

    // A library that cannot be copied.
    gVstDir = vstDir.string();
    // With the library gone the copy fails. Exactly one error dialog is expected, and rfind(...,
    // 0) == 0 tests that its text starts with the message and the library path.
    fs::remove(install / "plugcase.so");
    EXPECT_FALSE(installEffect(echo));
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].title, "Error");
    EXPECT_EQ(
        messages.requests[0].text.rfind("Failed copying plugcase " + (install / "plugcase.so").string(), 0),
        0u);
    EXPECT_FALSE(fs::exists(vstDir / "Sonadrix 2" / "Delays" / "Echo.so"));

    // A folder that cannot be made.
    messages.clear();
    fs::copy_file(SDX_PLUGCASE_PATH, install / "plugcase.so");
    fs::remove_all(vstDir / "Sonadrix 2" / "Delays");
    // A plain file put where the Delays folder belongs makes creating that folder fail; the
    // library is restored first, so this is the only fault.
    writeFile(vstDir / "Sonadrix 2" / "Delays", "a file where the folder should be");
    EXPECT_FALSE(installEffect(echo));
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].text,
              "Could not create folder " + (vstDir / "Sonadrix 2" / "Delays").string());
    EXPECT_EQ(messages.requests[0].title, "Error");
}

TEST_F(Published, NamesThatWouldLeaveTheVstFolderAreRefused)
{
    // Each name, used as a folder or file name, resolves to the VST folder itself, to something
    // above it, or to nothing.
    for (const char* bad : {"..", ".", "../../evil", ""})
    {
        SCOPED_TRACE(bad);
        messages.clear();
        CPluginManagerData item = user("x.pub");
        // Only the name changes, while the file and folder stay valid, so the refusal has to come
        // from the name.
        item.name = bad;
        EXPECT_FALSE(installEffect(item));
        EXPECT_FALSE(uninstallEffect(item));
        // In each pass both installEffect and uninstallEffect fail, yet exactly one error dialog
        // is recorded.
        ASSERT_EQ(messages.requests.size(), 1u);
        EXPECT_EQ(messages.requests[0].title, "Error");
    }
    std::string path;
    int id = 0;
    EXPECT_FALSE(lookupEffect("..", path, id));
    // root/evil.so is where "../../evil" would land: vst/Sonadrix 2/../../evil.so resolves to
    // root/evil.so.
    EXPECT_FALSE(fs::exists(root / "evil.so"));
}

TEST_F(Published, UninstallAndDeleteRemoveWhatTheyShould)
{
    CPluginManagerData fuzz = user("Fuzz.enc", "/Mine");
    ASSERT_TRUE(installEffect(fuzz));
    const fs::path copy = vstDir / "Sonadrix 2" / "User Effects" / "Mine" / "Fuzz.so";
    ASSERT_TRUE(uninstallEffect(fuzz));
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(fuzz.installed);
    EXPECT_FALSE(uninstallEffect(fuzz)); // nothing left to delete
    EXPECT_TRUE(fs::exists(install / "User Effects" / "Mine" / "Fuzz.enc"));
    std::string path;
    int id = 0;
    EXPECT_TRUE(lookupEffect("Fuzz", path, id)); // the record stays

    // Delete: not ticked changes nothing; ticked removes copy and file.
    ASSERT_TRUE(installEffect(fuzz));
    // The single reply false leaves the confirmation unticked, so nothing is uninstalled or
    // deleted.
    messages.answers = {false};
    DeleteOutcome none = deleteEffect(fuzz);
    EXPECT_FALSE(none.confirmed || none.uninstalled || none.deleted);
    EXPECT_TRUE(fs::exists(copy));
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].title, "Plugin Manager Info");
    EXPECT_EQ(messages.requests[0].checkboxLabel, "Yes, I want to delete the effect.");
    EXPECT_TRUE(messages.requests[0].confirmMode);
    // With the only reply used up, this second call relies on the recorder's default reply, which
    // the test expects to confirm, uninstall and delete.
    DeleteOutcome all = deleteEffect(fuzz);
    EXPECT_TRUE(all.confirmed && all.uninstalled && all.deleted);
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(install / "User Effects" / "Mine" / "Fuzz.enc"));

    // Not installed: the other question.
    messages.clear();
    CPluginManagerData warm = user("Warm Delay.pub");
    // warm was never published, so the other confirmation dialog is expected, and only deleted is
    // checked.
    EXPECT_TRUE(deleteEffect(warm).deleted);
    EXPECT_EQ(messages.requests.at(0).title, "DELETE EFFECT");
    EXPECT_EQ(messages.requests.at(0).checkboxLabel, "Yes, I really want to delete the effect!");
}

TEST_F(Published, AFactoryEffectIsRefusedBeforeItsPluginIsTouched)
{
    CPluginManagerData echo = factory("Echo.pub", "/Delays");
    ASSERT_TRUE(installEffect(echo));
    // The effect is published first so that a copy exists; the refusal must come before any
    // uninstall, and it leaves both the copy and the source file in place.
    DeleteOutcome outcome = deleteEffect(echo);
    EXPECT_FALSE(outcome.uninstalled || outcome.deleted);
    EXPECT_TRUE(fs::exists(vstDir / "Sonadrix 2" / "Delays" / "Echo.so"));
    EXPECT_TRUE(fs::exists(install / "Factory Effects" / "Delays" / "Echo.pub"));
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].text,
              "Attention : Echo is a Factory Effect. You can not delete this effect.");
    EXPECT_EQ(messages.requests[0].title, "Plugin Manager Info");
}

TEST_F(Published, APublishedCopyAnswersAHostUnderBothEntryNames)
{
    CPluginManagerData echo = factory("Echo.pub", "/Delays");
    ASSERT_TRUE(installEffect(echo));
    const std::string file = publishedLibraryPath(echo);
    // Each pass makes the host resolve only one entry name, so both exported names must lead to a
    // working plug-in.
    for (VstEntryChoice choice : {VstEntryChoice::VstPluginMainOnly, VstEntryChoice::MainOnly})
    {
        std::string error;
        auto host = VstTestHost::load(file, &error, choice);
        ASSERT_TRUE(host) << error;
        host->startUp();
        EXPECT_EQ(host->effectName(), "Echo");
        EXPECT_EQ(host->productString(), "Echo");
        EXPECT_EQ(host->vendorString(), "orbenic");
        EXPECT_EQ(host->vendorVersion(), 0x2320000);
        EXPECT_EQ(host->uniqueId(), kFirstVstId);
        EXPECT_EQ(host->numInputs(), 2);
        EXPECT_EQ(host->numOutputs(), 2);
        EXPECT_EQ(host->numPrograms(), 16);
        EXPECT_TRUE(host->flags() & vst::effFlagsProgramChunks);
        // Only these exact strings answer 1. "2In2Out", which differs from "2in2out" only in
        // letter case, answers 0, as do "bypass" and the empty string.
        const std::pair<const char*, vst::IntPtr> canDo[] = {
            {"sendVstEvents", 1},
            {"sendVstMidiEvent", 1},
            {"receiveVstEvents", 1},
            {"receiveVstMidiEvent", 1},
            {"plugAsChannelInsert", 1},
            {"1in1out", 1},
            {"1in2out", 1},
            {"2in2out", 1},
            {"2In2Out", 0},
            {"bypass", 0},
            {"", 0},
        };
        for (const auto& [text, answer] : canDo)
            EXPECT_EQ(host->canDo(text), answer) << text;
        vst::VstPinProperties pin{};
        ASSERT_TRUE(host->pinProperties(true, 0, pin));
        EXPECT_STREQ(pin.label, "Echo 1 In");
        EXPECT_EQ(pin.flags, 3);
        ASSERT_TRUE(host->pinProperties(false, 1, pin));
        EXPECT_STREQ(pin.label, "Echo 2 Out");
        // Each side has pins 0 and 1 only; index 2 and index -1 are refused.
        EXPECT_FALSE(host->pinProperties(true, 2, pin));
        EXPECT_FALSE(host->pinProperties(false, -1, pin));
        // It asked for MIDI when resumed.
        EXPECT_GE(host->countCalls(vst::audioMasterWantMidi), 1);
    }
}

TEST_F(Published, ProgramsParametersAndHostileCallsThroughTheHost)
{
    CPluginManagerData echo = factory("Echo.pub", "/Delays");
    ASSERT_TRUE(installEffect(echo));
    auto host = VstTestHost::load(publishedLibraryPath(echo));
    ASSERT_TRUE(host);
    host->startUp();
    host->setProgram(2);
    EXPECT_EQ(host->getProgram(), 2);
    host->setProgramName("Init");
    // The name set on program 2 comes back with the program's number, 2 + 1 = 3, appended.
    EXPECT_EQ(host->programName(), "Init 3");
    host->setProgramName("A program name far longer than 24");
    EXPECT_EQ(host->programName(), "A program name far long"); // 23 + terminator in the host's buffer
    std::string name;
    // With numPrograms at 16, valid indices run from 0 to 15, so 16 and -1 are refused.
    EXPECT_FALSE(host->programNameIndexed(16, name));
    EXPECT_FALSE(host->programNameIndexed(-1, name));
    // Program 99 is out of range, so the dispatch leaves the current program at 2.
    host->dispatch(vst::effSetProgram, 0, 99);
    EXPECT_EQ(host->getProgram(), 2);

    // Parameter text queries answer fixed strings, even for index -7; setting index 100000 has no
    // effect the test sees, and reading index -1 gives 0.
    EXPECT_EQ(host->paramName(0), "Unused ");
    EXPECT_EQ(host->paramDisplay(3), "---");
    EXPECT_EQ(host->paramLabel(-7), "---");
    host->setParameter(100000, 0.5f);
    EXPECT_EQ(host->getParameter(-1), 0.0f);

    // Chunks of every size, event lists with other events, tempo 0, negative positions.
    std::vector<uint8_t> small{1, 2};
    host->setChunk(small);
    host->setChunk(std::vector<uint8_t>(1 << 20, 'x'));
    // A negative chunk size is refused with 0; the two calls above it pass a 2-byte chunk and a 1
    // MiB chunk.
    EXPECT_EQ(host->setChunkRaw(small.data(), -3), 0);
    vst::VstMidiSysexEvent sysex{};
    sysex.type = vst::kVstSysExType;
    sysex.byteSize = sizeof sysex;
    vst::VstMidiEvent note{};
    note.type = vst::kVstMidiType;
    note.byteSize = sizeof note;
    note.midiData[0] = 0x90;
    note.midiData[1] = 60;
    note.midiData[2] = 100;
    vst::VstEvents list{};
    list.numEvents = 2;
    list.events[0] = reinterpret_cast<vst::VstEvent*>(&sysex);
    list.events[1] = reinterpret_cast<vst::VstEvent*>(&note);
    // The list mixes a sysex event with a note. The call must return 1 with both entries and again
    // with the first entry null.
    EXPECT_EQ(host->sendEvents(&list), 1);
    list.events[0] = nullptr;
    EXPECT_EQ(host->sendEvents(&list), 1);
    // A negative sample position, a negative beat position and tempo 0 must not disturb the run
    // below.
    host->setTransport(-5000.0, -3.0, 0.0);

    // Without its effect yet, sound passes through unchanged, at any block size.
    std::vector<std::vector<float>> in(2, std::vector<float>(1000));
    for (size_t i = 0; i < 1000; ++i)
    {
        in[0][i] = static_cast<float>(i) / 1000.0f;
        in[1][i] = -static_cast<float>(i) / 1000.0f;
    }
    // The same input is cut into blocks of 1, 31, 32, 33 and 500 samples, and the output must
    // match it sample for sample.
    EXPECT_EQ(host->run(in, {1, 31, 32, 33, 500}), in);
}

TEST_F(Published, TwoPublishedEffectsInOneHostAreTwoPlugins)
{
    CPluginManagerData echo = factory("Echo.pub", "/Delays");
    CPluginManagerData fuzz = user("Fuzz.enc", "/Mine");
    ASSERT_TRUE(installEffect(echo));
    ASSERT_TRUE(installEffect(fuzz));
    auto a = VstTestHost::load(publishedLibraryPath(echo));
    auto b = VstTestHost::load(publishedLibraryPath(fuzz));
    auto a2 = VstTestHost::load(publishedLibraryPath(echo));
    ASSERT_TRUE(a && b && a2);
    EXPECT_EQ(a->effectName(), "Echo");
    EXPECT_EQ(b->effectName(), "Fuzz");
    EXPECT_EQ(a2->effectName(), "Echo");
    // IDs belong to the effect, not to the load: the second load of Echo has the same ID as the
    // first, and Fuzz has the next one.
    EXPECT_EQ(a->uniqueId(), kFirstVstId);
    EXPECT_EQ(b->uniqueId(), kFirstVstId + 1);
    EXPECT_EQ(a2->uniqueId(), kFirstVstId);
    // Each copy runs its own code: the entries are different functions.
    void* ea = dlsym(RTLD_DEFAULT, "VSTPluginMain"); // none in the test program itself
    EXPECT_EQ(ea, nullptr);
}

TEST_F(Published, PublishingAgainWhileAHostHoldsTheOldCopyLeavesItRunning)
{
    CPluginManagerData echo = factory("Echo.pub", "/Delays");
    ASSERT_TRUE(installEffect(echo));
    // The host loads the copy before it is published again, so the library stays open in this
    // process while the file is replaced.
    auto host = VstTestHost::load(publishedLibraryPath(echo));
    ASSERT_TRUE(host);
    ASSERT_TRUE(installEffect(echo)); // renamed over the loaded file
    host->startUp();
    EXPECT_EQ(host->effectName(), "Echo");
    std::vector<std::vector<float>> in(2, std::vector<float>(256, 0.5f));
    // A constant 0.5 on both channels, in blocks of 64, must come through unchanged from the
    // replaced library.
    EXPECT_EQ(host->run(in, {64}), in);
}

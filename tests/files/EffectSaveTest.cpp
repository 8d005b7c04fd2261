// Saving and opening effects: names from paths, encrypted files, the
// default effect, failed saves, backups, nested effects from files, and the
// file wrapper underneath.
#include "FilesTestSupport.h"

#include "engine/EffectFileWrapper.h"
#include "services/SettingsStore.h"

#include <csignal>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace filestest;

namespace
{

// The Thru text with every module line at the encrypted position.
std::string scrambledThruText(const std::string& name)
{
    // Starts from the plain Thru text and swaps in only the searched pieces: 6, 16 and 19 are the
    // exact lengths of "N|Thru", "0|20|20|Audio In" and "1|500|300|Audio Out". Both modules'
    // positions become -100|-100, which is what an encrypted save writes.
    std::string text = kThruText;
    text.replace(text.find("N|Thru"), 6, "N|" + name);
    text.replace(text.find("0|20|20|Audio In"), 16, "0|-100|-100|Audio In");
    text.replace(text.find("1|500|300|Audio Out"), 19, "1|-100|-100|Audio Out");
    return text;
}

// Runs f in a child process and answers its exit code (-1 on a signal).
template <class F> int inChild(F f)
{
    // The child runs f and leaves through _exit, so it runs no atexit handlers and never returns
    // into the test runner.
    const pid_t pid = fork();
    if (pid == 0)
        _exit(f());
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal answers -1; a normal exit answers f's result.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Sorted so a folder's listing can be compared with a literal vector whatever order the directory
// gives.
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class EffectSave : public FilesTest
{
};

// The effect's name is the file name with its last four characters removed, whether or not they
// form an extension.
TEST_F(EffectSave, TheFileNameNamesTheEffect)
{
    const std::pair<std::string, std::string> cases[] = {
        {"My Effect.pub", "My Effect"},
        {"Reverb", "Re"}, // no extension: the last four characters go all the same
        {"Echo.pri", "Echo"},
    };
    for (const auto& [file, name] : cases)
    {
        SCOPED_TRACE(file);
        auto fx = newEffect();
        buildThru(*fx);
        ASSERT_TRUE(fx->saveToFile(path(file), false));
        EXPECT_EQ(fx->getName(), name);
        // "V|8\r\nN|" is seven bytes, so this takes the header plus exactly the name.
        EXPECT_EQ(readFile(path(file)).substr(0, 7 + name.size()), "V|8\r\nN|" + name);
        auto opened = newEffect("");
        ASSERT_TRUE(opened->loadFromFile(path(file)));
        EXPECT_EQ(opened->getName(), name);
        EXPECT_EQ(opened->getFilePath(), path(file));
        // Thru holds two modules, the audio input and output.
        EXPECT_EQ(opened->getChildren().size(), 2u);
    }
    EXPECT_TRUE(messages.requests.empty());
}

TEST_F(EffectSave, OpeningClearsModifiedAndTellsObservers)
{
    struct Counter : Observer
    {
        int reloads = 0;
        // Adds one only for a reload event; other events count as zero.
        void update(Observable*, int event) override { reloads += event == EventEffectReloaded; }
    } counter;
    auto fx = newEffect("");
    fx->attach(&counter);
    ASSERT_TRUE(fx->loadFromFile(fixturePath("Thru.pub")));
    EXPECT_FALSE(fx->isModified());
    EXPECT_FALSE(fx->isLoading());
    // One load must report exactly one reload.
    EXPECT_EQ(counter.reloads, 1);
    // Detaches so fx keeps no pointer to a counter that is about to go.
    fx->detach(&counter);
}

TEST_F(EffectSave, EncryptedSavingIsDeterministicAndUnscrambles)
{
    auto fx = newEffect();
    buildThru(*fx);
    ASSERT_TRUE(fx->saveToFile(path("Warm Delay.enc"), true));
    // The second save writes over the first, and the copy goes to another folder. Equal bytes show
    // the output depends on neither the earlier file nor the folder.
    ASSERT_TRUE(fx->saveToFile(path("Warm Delay.enc"), true));
    const std::string first = readFile(path("Warm Delay.enc"));
    std::filesystem::create_directories(root + "/copy");
    ASSERT_TRUE(fx->saveToFile(path("copy/Warm Delay.enc"), true));
    EXPECT_EQ(readFile(path("copy/Warm Delay.enc")), first);

    const std::string text = scrambledThruText("Warm Delay");
    // Scrambling keeps the length, byte for byte.
    EXPECT_EQ(first.size(), text.size());
    EXPECT_EQ(unscrambleEffectText(first, kDefaultScrambleKey), text);
    EXPECT_EQ(first, scrambleEffectText(text, kDefaultScrambleKey));
    // The effect keeps its own positions.
    EXPECT_EQ(fx->getChildren()[0]->getX(), 20);
    EXPECT_EQ(fx->getChildren()[1]->getY(), 300);
    EXPECT_TRUE(messages.requests.empty());
}

TEST_F(EffectSave, ScrambleFormula)
{
    // Byte i becomes NOT((byte + key[i mod 20]) mod 256); 21 bytes use key
    // byte 0 for the first and the last.
    const std::string key = "ABCDEFGHIJKLMNOPQRST";
    const std::string text = std::string(21, 'x');
    const std::string scrambled = scrambleEffectText(text, key);
    ASSERT_EQ(scrambled.size(), 21u);
    // 'x' (120) plus 'A' (65) is 185, whose complement in one byte is 70.
    EXPECT_EQ(static_cast<unsigned char>(scrambled[0]), static_cast<unsigned char>(~('x' + 'A')));
    // Index 20 mod 20 is 0, so the same key byte on the same input gives the same result.
    EXPECT_EQ(scrambled[20], scrambled[0]);
    EXPECT_EQ(static_cast<unsigned char>(scrambled[19]), static_cast<unsigned char>(~('x' + 'T')));
    const std::string wrap = scrambleEffectText("\xff", key);
    // 255 plus 65 is 320, which wraps to 64, and its byte complement is 191.
    EXPECT_EQ(static_cast<unsigned char>(wrap[0]), static_cast<unsigned char>(~(0xFF + 'A') & 0xFF));
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    // All 256 byte values round-trip, so scrambling loses nothing at any position.
    EXPECT_EQ(unscrambleEffectText(scrambleEffectText(all, key), key), all);
}

TEST_F(EffectSave, TheScrambleKeyIsASetting)
{
    // With nothing stored, the built-in key is used.
    EXPECT_EQ(effectScrambleKey(), kDefaultScrambleKey);
    EXPECT_EQ(std::string(kDefaultScrambleKey).size(), kScrambleKeyLength);
    const std::string mine = "0123456789abcdefghij";
    ASSERT_TRUE(SettingsKey::open().writeText(kScrambleKeySetting, mine));
    EXPECT_EQ(effectScrambleKey(), mine);
    auto fx = newEffect();
    buildThru(*fx);
    ASSERT_TRUE(fx->saveToFile(path("K.enc"), true));
    EXPECT_EQ(unscrambleEffectText(readFile(path("K.enc")), mine), scrambledThruText("K"));
    // A key of the wrong length is not used.
    ASSERT_TRUE(SettingsKey::open().writeText(kScrambleKeySetting, "short"));
    // A five-character key fails the length check, and the default comes back.
    EXPECT_EQ(effectScrambleKey(), kDefaultScrambleKey);
}

TEST_F(EffectSave, TheWorkbenchRefusesEncryptedFilesAndThePluginReadsThem)
{
    auto fx = newEffect();
    buildThru(*fx);
    ASSERT_TRUE(fx->saveToFile(path("Warm Delay.enc"), true));

    auto bench = newEffect("");
    buildThru(*bench);
    // The workbench role refuses any .enc file and shows why.
    EXPECT_FALSE(bench->loadFromFile(path("Warm Delay.enc")));
    EXPECT_EQ(messages.shown(), (std::vector<std::pair<std::string, std::string>>{
                                    {"You cannot load encrypted effects back into the workbench!\n"
                                     "To edit the effect, please load the original .pub file",
                                     "Oops"}}));
    EXPECT_EQ(bench->getChildren().size(), 2u); // keeps its modules
    // A refused load still leaves the loading flag cleared.
    EXPECT_FALSE(bench->isLoading());

    messages.clear();
    setProcessRole(ProcessRole::Plugin);
    auto plugin = newEffect("");
    // The plug-in role reads the same file without a word and keeps the stored -100 positions.
    ASSERT_TRUE(plugin->loadFromFile(path("Warm Delay.enc")));
    EXPECT_TRUE(messages.requests.empty());
    EXPECT_EQ(plugin->getName(), "Warm Delay");
    ASSERT_EQ(plugin->getChildren().size(), 2u);
    EXPECT_EQ(plugin->getChildren()[0]->getX(), -100);
    // The same effect saved plain reads alike.
    ASSERT_TRUE(fx->saveToFile(path("Warm Delay.pub"), false));
    auto plain = newEffect("");
    ASSERT_TRUE(plain->loadFromFile(path("Warm Delay.pub")));
    EXPECT_EQ(plain->getChildren().size(), plugin->getChildren().size());
    // A wrong key gives no header: false without a message.
    ASSERT_TRUE(SettingsKey::open().writeText(kScrambleKeySetting, "0123456789abcdefghij"));
    auto wrong = newEffect("");
    // The file was scrambled with the default key. Unscrambling it with another key yields no
    // valid header, and the load fails silently.
    EXPECT_FALSE(wrong->loadFromFile(path("Warm Delay.enc")));
    EXPECT_TRUE(messages.requests.empty());
}

TEST_F(EffectSave, OnlyTheExtensionMakesAFileEncrypted)
{
    // A folder whose name holds ".enc" does not make its effects encrypted.
    std::filesystem::create_directories(root + "/backup.enc.d");
    std::filesystem::create_directories(root + "/x.enc");
    const std::string file = path("backup.enc.d/Thru.pub");
    writeFile(file, readFile(fixturePath("Thru.pub")));
    auto fx = newEffect("");
    EXPECT_TRUE(fx->loadFromFile(file));
    EXPECT_TRUE(messages.requests.empty());
    // Only the last path component's extension counts: a trailing slash or a later ".pub" makes it
    // plain.
    EXPECT_TRUE(isEncryptedEffectPath("a/b/Warm Delay.enc"));
    EXPECT_FALSE(isEncryptedEffectPath("a/x.enc/Thru.pub"));
    EXPECT_FALSE(isEncryptedEffectPath("a/x.enc/"));
    EXPECT_FALSE(isEncryptedEffectPath("Thru.enc.pub"));
}

TEST_F(EffectSave, AFileThatCannotBeOpenedFallsBackToTheDefaultEffect)
{
    auto fx = newEffect("");
    // A missing file still answers true, because the default effect loads in its place after a
    // centred error.
    EXPECT_TRUE(fx->loadFromFile(path("missing.pub")));
    EXPECT_EQ(messages.shown(), (std::vector<std::pair<std::string, std::string>>{
                                    {"Could not open effect [" + path("missing.pub") +
                                         "]\nLoading empty Sonadrix effect instead",
                                     "Error"}}));
    EXPECT_TRUE(messages.requests[0].centred);
    EXPECT_EQ(fx->getName(), "default");
    EXPECT_EQ(fx->getChildren().size(), 2u);

    // An empty path opens the default effect at once.
    messages.clear();
    auto blank = newEffect("");
    EXPECT_TRUE(blank->loadFromFile(""));
    EXPECT_TRUE(messages.requests.empty());
    // An empty path goes straight to default.pub in the install folder, without a message.
    EXPECT_EQ(blank->getFilePath(), installDir + "/default.pub");

    // A folder is no effect file.
    messages.clear();
    auto folder = newEffect("");
    EXPECT_TRUE(folder->loadFromFile(root));
    // A folder fails to open like a missing file: one message, then the default.
    EXPECT_EQ(messages.shown().size(), 1u);
}

TEST_F(EffectSave, ThePluginSurvivesAMissingDefaultEffect)
{
    setProcessRole(ProcessRole::Plugin);
    std::filesystem::remove(installDir + "/default.pub");
    auto fx = newEffect("");
    // With no default.pub, the load answers false and shows both messages in order.
    EXPECT_FALSE(fx->loadFromFile(path("missing.enc")));
    EXPECT_EQ(messages.shown(), (std::vector<std::pair<std::string, std::string>>{
                                    {"Could not open effect [" + path("missing.enc") +
                                         "]\nLoading empty Sonadrix effect instead",
                                     "Error"},
                                    {"Could not find default effect! Please reinstall Sonadrix!", "Error"}}));
    EXPECT_FALSE(fx->isLoading());
}

TEST_F(EffectSave, ADefaultEffectThatCannotBeReadIsReported)
{
    // The default file holds an effect named "elsewhere", not "default", so its own load fails
    // too.
    writeFile(installDir + "/default.pub", "V|8\r\nN|elsewhere\r\n0\r\n");
    auto fx = newEffect("");
    EXPECT_FALSE(fx->loadFromFile(path("missing.pub")));
    // Three messages: the missing file, the name mismatch, then the missing default.
    ASSERT_EQ(messages.shown().size(), 3u);
    EXPECT_EQ(
        messages.shown()[1].first,
        "Could not find module [default] in file\nThe file holds the effect [elsewhere]. An effect file's "
        "name must match the effect it holds: rename the file to elsewhere, keeping its extension.");
    EXPECT_EQ(messages.shown()[2],
              (std::pair<std::string, std::string>{
                  "Could not find default effect! Please reinstall Sonadrix!", "Error"}));
}

TEST_F(EffectSave, ATargetThatCannotBeCreatedIsReported)
{
    auto fx = newEffect("Before");
    buildThru(*fx);
    const std::string file = path("no folder/Thru.pub");
    EXPECT_FALSE(fx->saveToFile(file, false));
    EXPECT_EQ(messages.shown(), (std::vector<std::pair<std::string, std::string>>{
                                    {"Could not create file [" + file + "]", ""}}));
    EXPECT_TRUE(messages.requests[0].centred);
    // A failed save keeps the old name, so a name is taken from the path only on success.
    EXPECT_EQ(fx->getName(), "Before");
    // The save creates no missing folders.
    EXPECT_FALSE(std::filesystem::exists(root + "/no folder"));
}

TEST_F(EffectSave, AFolderThatCannotBeWrittenFailsTheSave)
{
    const std::string folder = root + "/locked";
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/Thru.pub";
    writeFile(file, "old contents");
    chmod(file.c_str(), 0444);
    chmod(folder.c_str(), 0555);
    // mkdtemp makes the root readable by its owner only; opening it lets the unprivileged user
    // reach the locked folder.
    chmod(root.c_str(), 0755);
    // Root writes anywhere: the save runs as an ordinary user.
    const passwd* nobody = getpwnam("nobody");
    // nobody is looked up only when running as root, so it is never read while null.
    if (geteuid() == 0 && !nobody)
        GTEST_SKIP() << "no unprivileged user to run as";
    const int code = inChild(
        [&]
        {
            if (geteuid() == 0 && setuid(nobody->pw_uid) != 0)
                return 3;
            RecordingMessages quiet;
            auto fx = newEffect("Before");
            buildThru(*fx);
            const bool ok = fx->saveToFile(file, false);
            const bool told = quiet.shown() == std::vector<std::pair<std::string, std::string>>{
                                                   {"Could not create file [" + file + "]", ""}};
            // The codes are 1 when the save succeeded, 0 when it failed with the name kept and
            // exactly the expected message, 2 when it failed any other way, and 3 when privileges
            // could not be dropped.
            return ok ? 1 : (fx->getName() == "Before" && told ? 0 : 2);
        });
    if (code == 3)
        GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readFile(file), "old contents");
    // No temporary or backup file is left beside the original.
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"Thru.pub"});
}

TEST_F(EffectSave, AFullDiskFailsTheSaveAndKeepsTheOldFile)
{
    const std::string file = path("Big.pub");
    writeFile(file, "old contents");
    const int code = inChild(
        [&]
        {
            // Ignoring SIGXFSZ makes a write past the size limit fail with an error instead of
            // killing the child.
            std::signal(SIGXFSZ, SIG_IGN);
            // Files may grow to 200 bytes in the child only; "old contents" was written before the
            // limit.
            rlimit limit{200, 200};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 3;
            RecordingMessages quiet;
            auto fx = newEffect("Before");
            buildThru(*fx);
            const bool ok = fx->saveToFile(file, false);
            const bool told =
                quiet.shown().size() == 1 &&
                quiet.shown()[0].first == "Could not write file [" + file + "]\nThe file was left as it was";
            return ok ? 1 : (fx->getName() == "Before" && told ? 0 : 2);
        });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readFile(file), "old contents");
    // Any leftover temporary file would start with a dot.
    for (const std::string& name : filesIn(root))
        EXPECT_NE(name[0], '.') << "a temporary file was left: " << name;
}

TEST_F(EffectSave, ASaveKeepsTheFilesPermissions)
{
    const std::string file = path("Thru.pub");
    writeFile(file, "old");
    chmod(file.c_str(), 0640);
    auto fx = newEffect();
    buildThru(*fx);
    ASSERT_TRUE(fx->saveToFile(file, false));
    struct stat st
    {
    };
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The save must not reset the 0640 mode.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(EffectSave, Backups)
{
    EXPECT_EQ(backupPathFor("/fx/Echo.pub"), "/fx/Echo.bak");
    EXPECT_EQ(backupPathFor("/fx/Old.pri"), "/fx/Old.bak");
    // ".pub" becomes ".bak" in folder names as well as in the file name.
    EXPECT_EQ(backupPathFor("/a.pub/Echo.pub"), "/a.bak/Echo.bak");
    // Other extensions come back unchanged, which marks "no backup name".
    EXPECT_EQ(backupPathFor("/fx/Echo.txt"), "/fx/Echo.txt");

    const std::string file = path("Echo.pub");
    writeFile(file, "first");
    writeFile(path("Echo.bak"), "older backup");
    // An existing backup is overwritten with the file's current contents.
    EXPECT_TRUE(makeBackupCopy(file));
    EXPECT_EQ(readFile(path("Echo.bak")), "first");
    // A name that gives no backup name is never copied onto itself.
    writeFile(path("Echo.txt"), "keep");
    // The backup name equals the file, so nothing is copied.
    EXPECT_FALSE(makeBackupCopy(path("Echo.txt")));
    EXPECT_EQ(readFile(path("Echo.txt")), "keep");
    // A missing file makes no backup at all.
    EXPECT_FALSE(makeBackupCopy(path("none.pub")));
    EXPECT_FALSE(std::filesystem::exists(path("none.bak")));
}

TEST_F(EffectSave, NestedEffectsFromFilesGetFreeNames)
{
    // An effect file holding a nested effect "Echo".
    auto source = newEffect("Echo");
    buildThru(*source);
    // The source file then holds three modules: Thru's two plus the nested "Inner".
    auto* inner = dynamic_cast<CompoundModule*>(source->addModule(kCompoundTypeId, nullptr));
    inner->setName("Inner");
    inner->addModule(moduletype::kStereoAudioIn, nullptr);
    ASSERT_TRUE(source->saveToFile(path("Echo.pub"), false));

    auto fx = newEffect("Echo");
    buildThru(*fx);
    fx->pushUndo(true);
    // The baseline is one undo snapshot and no modifications.
    fx->clearModified();
    auto* first = dynamic_cast<CompoundModule*>(fx->addModule(kCompoundTypeId, path("Echo.pub").c_str()));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getName(), "Echo:2"); // the top-level effect bears "Echo"
    EXPECT_EQ(first->getChildren().size(), 3u);
    EXPECT_TRUE(fx->isModified());
    // Adding from a file pushes one undo snapshot.
    EXPECT_EQ(fx->getUndoSnapshots().size(), 2u);
    auto* second = dynamic_cast<CompoundModule*>(fx->addModule(kCompoundTypeId, path("Echo.pub").c_str()));
    // Each further copy takes the next free number.
    EXPECT_EQ(second->getName(), "Echo:3");
    // The nested effect inside keeps one name per content: the second
    // copy's "Inner" would share the first's section, so it gets a new one.
    auto* secondInner = dynamic_cast<CompoundModule*>(second->getChildren()[2].get());
    EXPECT_EQ(secondInner->getName(), "Inner:2");
    EXPECT_EQ(fx->getUndoSnapshots().size(), 3u);

    // Everything reads back as it was.
    const std::string text = textOf(*fx);
    auto copy = newEffect("Echo");
    ASSERT_TRUE(copy->loadFromText(text));
    EXPECT_EQ(textOf(*copy), text);
    EXPECT_TRUE(messages.requests.empty());

    // The plug-in keeps the name a nested effect comes with.
    setProcessRole(ProcessRole::Plugin);
    auto* third = dynamic_cast<CompoundModule*>(fx->addModule(kCompoundTypeId, path("Echo.pub").c_str()));
    EXPECT_EQ(third->getName(), "Echo");
    // The role goes back to the workbench before the plug-in copy is removed, leaving Thru's two
    // modules plus first and second.
    setProcessRole(ProcessRole::Workbench);
    fx->deleteModule(third);

    // A file that cannot be read gives no module.
    writeFile(path("Bad.pub"), "V|8\nN|Other\n");
    messages.clear();
    EXPECT_EQ(fx->addModule(kCompoundTypeId, path("Bad.pub").c_str()), nullptr);
    EXPECT_EQ(fx->getChildren().size(), 4u);
    // Ids outside the table give none.
    EXPECT_EQ(fx->addModule(12, nullptr), nullptr);
    // Neither id yields a module.
    EXPECT_EQ(fx->addModule(20003, nullptr), nullptr);
}

TEST_F(EffectSave, EffectsOpenFromMemoryImages)
{
    // The image exists only in memory under this path, not on disk.
    DiskImageStore::instance()->addImage("memory/Thru.pub", readFile(fixturePath("Thru.pub")));
    auto fx = newEffect("");
    EXPECT_TRUE(fx->loadFromFile("memory/Thru.pub"));
    EXPECT_EQ(fx->getName(), "Thru");
    // The loaded effect serialises back to the fixture text exactly.
    EXPECT_EQ(textOf(*fx), kThruText);
    // Removed so later tests cannot open it.
    DiskImageStore::instance()->removeImage("memory/Thru.pub");
}

TEST_F(EffectSave, FileWrapperReadsLinesAndBlocks)
{
    const std::string bytes = "V|8\r\nab\ncd";
    writeFile(path("w.pub"), bytes);
    auto disk = DiskImageStore::instance()->open(path("w.pub"));
    auto memory = DiskImageStore::instance()->openMemory("m", bytes.data(), bytes.size());
    for (ObFileWrapper* w : {disk.get(), memory.get()})
    {
        SCOPED_TRACE(w->isMemory() ? "memory" : "disk");
        EXPECT_TRUE(w->isOpened());
        EXPECT_EQ(w->getSize(), bytes.size());
        if (!w->isMemory())
        {
            EXPECT_EQ(w->eof(), -1); // nothing open yet
        }
        w->rewind("rb");
        char buf[4];
        ASSERT_NE(w->readLine(buf, sizeof buf), nullptr);
        // A four-byte buffer holds three bytes plus the terminator, so the line is cut before
        // "\r\n".
        EXPECT_STREQ(buf, "V|8"); // capacity - 1 bytes
        ASSERT_NE(w->readLine(buf, sizeof buf), nullptr);
        // The rest of the first line, up to and including its '\n'.
        EXPECT_STREQ(buf, "\r\n");
        char block[16] = {};
        // Asks for 16 one-byte items but only the last five bytes remain. The zeroed block ends
        // the string after them.
        EXPECT_EQ(w->readBlock(block, 1, 16), 5);
        EXPECT_EQ(std::string(block), "ab\ncd");
        EXPECT_EQ(w->readLine(buf, sizeof buf), nullptr);
        EXPECT_NE(w->eof(), 0);
        w->close();
        // After close, eof answers -1 again, as before rewind for the disk file.
        EXPECT_EQ(w->eof(), -1);
        EXPECT_EQ(w->readBlock(block, 1, 1), -1);
    }
    auto missing = DiskImageStore::instance()->open(path("nothing.pub"));
    EXPECT_FALSE(missing->isOpened());
    // A file that does not exist gives an unopened wrapper of size zero instead of no wrapper.
    EXPECT_EQ(missing->getSize(), 0u);
}

} // namespace

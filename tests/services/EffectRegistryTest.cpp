// The record of published effects: VST IDs given out, reused and renewed.
#include "ServicesTestSupport.h"

#include "services/ConfigStore.h"
#include "services/EffectRegistry.h"
#include "support/RecordingMessages.h"

#include <wx/fileconf.h>
#include <wx/init.h>

using sdxtest::readFile;
using sdxtest::ServicesTest;
using sdxtest::writeFile;

namespace
{

// A toolkit assertion would reach a user as a dialog: here it fails the test.
void failOnToolkitAssertion(const wxString& file, int line, const wxString& func, const wxString& cond,
                            const wxString& msg)
{
    ADD_FAILURE() << "toolkit assertion in " << func.utf8_string() << " (" << file.utf8_string() << ":"
                  << line << "): " << cond.utf8_string() << " " << msg.utf8_string();
}

class WxBase : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        mInit = std::make_unique<wxInitializer>();
        wxSetAssertHandler(&failOnToolkitAssertion);
    }
    void TearDown() override { mInit.reset(); }

  private:
    std::unique_ptr<wxInitializer> mInit;
};
[[maybe_unused]] auto* const gWxBase = ::testing::AddGlobalTestEnvironment(new WxBase);

class EffectRegistryTest : public ServicesTest
{
  protected:
    // Opens the store again from its file, as the next start of the workbench does.
    void reopenStore()
    {
        setenv("XDG_CONFIG_HOME", (root + "/elsewhere").c_str(), 1);
        configStore();
        setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        configStore();
    }

    // A publish into a store that cannot be saved: no ID, one message naming
    // the file and why, and the file left as it was written.
    void expectPublishRefusedAndFileKept(RecordingMessages& messages, const std::string& file,
                                         const char* why)
    {
        messages.clear();
        int auid = 0, vstid = -1;
        bool saved = true;
        EXPECT_FALSE(assignVstId("Fuzz", "/fx/Fuzz.pub", false, auid, vstid, &saved));
        EXPECT_FALSE(saved);
        EXPECT_EQ(vstid, -1);
        ASSERT_EQ(messages.requests.size(), 1u);
        const std::string& text = messages.requests[0].text;
        EXPECT_NE(text.find(configStoreLocalFile()), std::string::npos) << text;
        EXPECT_NE(text.find(why), std::string::npos) << text;
        EXPECT_FALSE(flushConfigStore());
        reopenStore();
        EXPECT_EQ(readFile(configStoreLocalFile()), file);
    }
};

TEST_F(EffectRegistryTest, IdsAreGivenReusedAndRenewed)
{
    struct Step
    {
        const char* name;
        const char* path;
        bool forceNew;
        bool expectedResult;
        int expectedId;
        long expectedNext; // "/Effects/nextFreeID" afterwards
    };
    const Step steps[] = {
        {"Echo", "/fx/Echo.pub", false, true, 1402937344, 1402937345},     // the first ID
        {"Echo", "/fx/Echo v2.pub", false, false, 1402937344, 1402937345}, // reused, path rewritten
        {"Fuzz", "/fx/Fuzz.enc", false, true, 1402937345, 1402937346},     // the next one
        {"Echo", "/fx/Echo v3.pub", true, true, 1402937346, 1402937347},   // forced: a fresh one
        {"Echo", "/fx/Echo v3.pub", false, false, 1402937346, 1402937347},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(std::string(s.name) + " " + s.path);
        int auid = -5;
        int vstid = -6;
        EXPECT_EQ(assignVstId(s.name, s.path, s.forceNew, auid, vstid), s.expectedResult);
        EXPECT_EQ(vstid, s.expectedId);
        EXPECT_EQ(auid, -5); // nothing writes an auid
        std::string path;
        int id = 0;
        EXPECT_TRUE(lookupEffect(s.name, path, id));
        EXPECT_EQ(path, s.path);
        EXPECT_EQ(id, s.expectedId);
        EXPECT_EQ(configStore().ReadLong("/Effects/nextFreeID", 0), s.expectedNext);
    }
    // Every change is on disk at once, where a plug-in in another process reads it.
    std::string file = readFile(configStoreLocalFile());
    EXPECT_NE(file.find("vstid=1402937346"), std::string::npos) << file;
    EXPECT_EQ(file.find("auid"), std::string::npos) << file;
}

TEST_F(EffectRegistryTest, RecordWithoutIdGetsANewOne)
{
    configStore().Write("/Effects/Chorus/pub", "/fx/Chorus.pub");
    configStore().Write("/Effects/Chorus/auid", 77L);
    int auid = 0;
    int vstid = 123;
    EXPECT_TRUE(assignVstId("Chorus", "/fx/Chorus.pub", false, auid, vstid));
    EXPECT_EQ(vstid, kFirstVstId);
    std::string path;
    int id = 0;
    EXPECT_TRUE(lookupEffect("Chorus", path, id));
    EXPECT_EQ(id, kFirstVstId);

    // On the reuse path the stored auid is handed back.
    EXPECT_FALSE(assignVstId("Chorus", "/fx/Chorus.pub", false, auid, vstid));
    EXPECT_EQ(auid, 77);
}

TEST_F(EffectRegistryTest, NamesThatLeaveTheRecordsAreRefused)
{
    for (const char* name : {"", ".", "..", "../Other", "a/b", "/Effects"})
    {
        int auid = 1, vstid = 2;
        EXPECT_FALSE(assignVstId(name, "/fx/x.pub", false, auid, vstid)) << name;
        EXPECT_EQ(vstid, 2);
        std::string path;
        EXPECT_FALSE(lookupEffect(name, path, vstid));
    }
    EXPECT_FALSE(configStore().HasEntry("/Effects/nextFreeID"));
    EXPECT_TRUE(isValidEffectName("Warm Delay [v2] = good"));
}

TEST_F(EffectRegistryTest, LookupNeedsBothPathAndId)
{
    configStore().Write("/Effects/NoId/pub", "/fx/NoId.pub");
    std::string path = "kept";
    int id = 9;
    EXPECT_FALSE(lookupEffect("NoId", path, id));
    EXPECT_FALSE(lookupEffect("Unknown", path, id));
    EXPECT_EQ(id, 9);
}

TEST_F(EffectRegistryTest, PluginOnlyReadsTheStore)
{
    int auid = 0, vstid = 0;
    ASSERT_TRUE(assignVstId("Echo", "/fx/Echo.pub", false, auid, vstid));
    const std::string before = readFile(configStoreLocalFile());

    // The plug-in, in a host's process, opens the same records.
    setProcessRole(ProcessRole::Plugin);
    const std::string pluginHome = root + "/plugin";
    setenv("XDG_CONFIG_HOME", pluginHome.c_str(), 1);
    writeFile(pluginHome + "/Orbenic/Sonadrix 2/config.ini", before);
    std::string path;
    int id = 0;
    EXPECT_TRUE(lookupEffect("Echo", path, id));
    EXPECT_EQ(id, kFirstVstId);
    EXPECT_FALSE(assignVstId("Other", "/fx/Other.pub", false, auid, vstid));
    configStore().Read("/Recent/file1", "a default that must not be recorded");
    EXPECT_EQ(readFile(root + "/plugin/Orbenic/Sonadrix 2/config.ini"), before);
}

TEST_F(EffectRegistryTest, WorkbenchRecordsDefaults)
{
    configStore().Read("/Recent/file1", "");
    configStore().Read("/Settings/zoom", 3L);
    flushConfigStore();
    EXPECT_TRUE(configStore().HasEntry("/Settings/zoom"));
    EXPECT_NE(readFile(configStoreLocalFile()).find("zoom=3"), std::string::npos);
}

TEST_F(EffectRegistryTest, DamagedStoreStillReads)
{
    writeFile(configStoreLocalFile(), "[Effects/Echo]\npub=/fx/Echo.pub\nvstid=oops\n[[[garbage\n\x01\x02\n");
    std::string path;
    int id = 0;
    EXPECT_FALSE(lookupEffect("Echo", path, id)); // an ID that is no number is no ID
    int auid = 0, vstid = 0;
    EXPECT_TRUE(assignVstId("Echo", "/fx/Echo.pub", false, auid, vstid));
    EXPECT_EQ(vstid, kFirstVstId);
}

// The counter of IDs lost, unreadable, moved by a damaged group header or
// behind the records: the next ID is still one no record holds, nor one the
// record of a deleted effect held (the highest, Echo's, forgotten first and
// the store opened again, as after a restart).
TEST_F(EffectRegistryTest, ANewIdIsNeverOneARecordHolds)
{
    const std::string records = "[Effects/Echo]\npub=/fx/Echo.pub\nvstid=1402937349\n"
                                "[Effects/Fuzz]\npub=/fx/Fuzz.pub\nvstid=1402937345\n";
    struct Case
    {
        const char* what;
        std::string file;
        int expectedId;
        bool forgetEcho = false;
    };
    const Case cases[] = {
        {"no counter", records, 1402937350},
        {"a counter that is no number", "[Effects]\nnextFreeID=oops\n" + records, 1402937350},
        {"a damaged group header", "[Ef[Effects]\nnextFreeID=1402937350\n" + records, 1402937350},
        {"a counter behind the records", "[Effects]\nnextFreeID=1402937346\n" + records, 1402937350},
        {"a counter ahead of the records", "[Effects]\nnextFreeID=1402937360\n" + records, 1402937360},
        {"no records", "[Effects]\n", kFirstVstId},
        {"no counter, Echo forgotten", records, 1402937350, true},
        {"a counter that is no number, Echo forgotten", "[Effects]\nnextFreeID=oops\n" + records, 1402937350,
         true},
        {"a counter behind the records, Echo forgotten", "[Effects]\nnextFreeID=1402937346\n" + records,
         1402937350, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeFile(configStoreLocalFile(), c.file);
        reopenStore();
        if (c.forgetEcho)
        {
            EXPECT_TRUE(forgetEffect("Echo", "/fx/Echo.pub"));
            reopenStore();
            std::string path;
            int id = 0;
            EXPECT_FALSE(lookupEffect("Echo", path, id));
        }
        int auid = 0, vstid = 0;
        EXPECT_TRUE(assignVstId("Chorus", "/fx/Chorus.pub", false, auid, vstid));
        EXPECT_EQ(vstid, c.expectedId);
        EXPECT_TRUE(assignVstId("Flanger", "/fx/Flanger.pub", false, auid, vstid));
        EXPECT_EQ(vstid, c.expectedId + 1);
        std::string path;
        int id = 0;
        if (c.file != "[Effects]\n" && !c.forgetEcho)
        {
            EXPECT_TRUE(lookupEffect("Echo", path, id));
            EXPECT_EQ(id, 1402937349);
        }
    }
}

// At either end of the ID space the next ID is one no record holds: past
// the highest held, and once the top is held, the first free one from the
// first ID on.
TEST_F(EffectRegistryTest, ANewIdIsNeverOneARecordHoldsAtEitherEndOfTheRange)
{
    struct Case
    {
        const char* what;
        const char* counter; // "/Effects/nextFreeID", or null for none
        std::vector<int> held;
        int expectedId;
    };
    const Case cases[] = {
        {"the top held, the counter at the top", "-1", {-1}, kFirstVstId},
        {"the top held, the counter wrapped to 0", "0", {-1}, kFirstVstId},
        {"the top and the first IDs held", "-1", {-1, kFirstVstId, kFirstVstId + 1}, kFirstVstId + 2},
        {"the top held, no counter", nullptr, {-1, 5}, kFirstVstId},
        {"the one below the top held", "-1", {-2}, -1},
        {"the top of the signed half held", nullptr, {0x7FFFFFFF}, INT32_MIN},
        {"the bottom held, the counter at the bottom", "0", {0}, 1},
        {"the counter in the held IDs after a wrap", "1402937344", {-1, kFirstVstId}, kFirstVstId + 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string file = c.counter ? std::string("[Effects]\nnextFreeID=") + c.counter + "\n" : "";
        for (size_t i = 0; i < c.held.size(); ++i)
            file += "[Effects/Held " + std::to_string(i) + "]\npub=/fx/" + std::to_string(i) +
                    ".pub\nvstid=" + std::to_string(c.held[i]) + "\n";
        writeFile(configStoreLocalFile(), file);
        reopenStore();
        int auid = 0, vstid = 0;
        EXPECT_TRUE(assignVstId("Chorus", "/fx/Chorus.pub", false, auid, vstid));
        EXPECT_EQ(vstid, c.expectedId);
        std::vector<int> held = c.held;
        held.push_back(vstid);
        EXPECT_TRUE(assignVstId("Flanger", "/fx/Flanger.pub", false, auid, vstid));
        for (int id : held)
            EXPECT_NE(vstid, id);
    }
}

// A hand-edited store that names a group twice or holds a value with no
// name is read around those lines like any other unreadable line: what the
// rest says still reads (records in either part of a group given twice),
// nothing is written over the file, and a publish says which line and why.
// The toolkit never fails on it (a host must never see that).
TEST_F(EffectRegistryTest, AGroupGivenTwiceOrAValueWithNoNameIsReadAroundAndNamed)
{
    const std::string echo = "[Effects/Echo]\npub=/fx/Echo.pub\nvstid=1402937349\n";
    struct Case
    {
        const char* what;
        std::string file;
        const char* why;
    };
    const Case cases[] = {
        {"a value with no name", "[Effects]\n=1402937344\nnextFreeID=1402937350\n" + echo,
         "line 2 holds a value with no name"},
        {"a value whose name is only spaces and an escape",
         "[Effects]\nnextFreeID=1402937350\n  \\ =7\n" + echo, "line 3 holds a value with no name"},
        {"a group given twice", "[Effects]\nnextFreeID=1402937350\n" + echo + "[Effects]\nx=1\n",
         "line 6 gives the group [Effects] a second time (it began at line 1)"},
        {"a record's group given twice", echo + "[Effects]\nnextFreeID=1402937350\n[Effects/Echo]\nx=1\n",
         "line 6 gives the group [Effects/Echo] a second time (it began at line 1)"},
        {"a group given again in other letters", "[Effects]\nnextFreeID=1402937350\n" + echo + "[effects]\n",
         "line 6 gives the group [effects] a second time"},
        {"a group given again by a roundabout path",
         "[Effects]\nnextFreeID=1402937350\n" + echo + "[Effects/Echo/..]\n",
         "line 6 gives the group [Effects/Echo/..] a second time"},
    };
    RecordingMessages messages;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeFile(configStoreLocalFile(), c.file);
        reopenStore();
        EXPECT_NE(configStoreProblem().find(c.why), std::string::npos) << configStoreProblem();
        std::string path;
        int id = 0;
        EXPECT_TRUE(lookupEffect("Echo", path, id));
        EXPECT_EQ(path, "/fx/Echo.pub");
        EXPECT_EQ(id, 1402937349);
        EXPECT_EQ(configStore().ReadLong("/Effects/nextFreeID", 0), 1402937350);

        expectPublishRefusedAndFileKept(messages, c.file, c.why);

        // The plug-in reads the same records from it.
        setProcessRole(ProcessRole::Plugin);
        reopenStore();
        EXPECT_TRUE(lookupEffect("Echo", path, id));
        EXPECT_EQ(id, 1402937349);
        setProcessRole(ProcessRole::Workbench);
    }
    // A group that one part of its path names before its own header, and
    // names given once, are no fault.
    writeFile(configStoreLocalFile(), "[Effects/Echo]\npub=/fx/Echo.pub\nvstid=1402937349\n[Effects]\n"
                                      "nextFreeID=1402937350\n[]\na=1\n[/]\nb=2\n");
    reopenStore();
    EXPECT_EQ(configStoreProblem(), "");
    int auid = 0, vstid = 0;
    EXPECT_TRUE(assignVstId("Fuzz", "/fx/Fuzz.pub", false, auid, vstid));
    EXPECT_EQ(vstid, 1402937350);
}

// A store holding what cannot be written back as it was read (bytes that are
// not UTF-8, a character code beyond Unicode that the toolkit's reader lets
// through) is never saved: the message names the file, why and where, and the
// toolkit never gets to fail inside its own write.
TEST_F(EffectRegistryTest, AStoreThatCannotBeWrittenBackSaysWhyAndWhere)
{
    const std::string head = "[Effects]\nnextFreeID=1402937350\n[Effects/Echo]\npub=/fx/";
    const std::string tail = ".pub\nvstid=1402937349\n";
    struct Case
    {
        const char* what;
        std::string file;
        const char* why;
    };
    const Case cases[] = {
        {"bytes that are not UTF-8", head + "\xc3\x28" + tail,
         "line 4 is not text (its bytes are not UTF-8)"},
        {"a code beyond Unicode", head + "\xf4\x90\x80\x80" + tail,
         "line 4 is not text (it holds a character code"},
        {"a code beyond Unicode on the first line", "\xf4\x90\x80\x80\n" + head + tail, "line 1 is not text"},
    };
    RecordingMessages messages;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeFile(configStoreLocalFile(), c.file);
        reopenStore();
        expectPublishRefusedAndFileKept(messages, c.file, c.why);
    }
}

// A store another editor saved with a byte-order mark, in either byte order,
// keeps its records: it is read, and written back as UTF-8 that reads again.
TEST_F(EffectRegistryTest, StoreWithAByteOrderMarkKeepsItsRecordsAndIsWrittenAsUtf8)
{
    const std::string text =
        "[Effects]\nnextFreeID=1402937350\n[Effects/Echo]\npub=/fx/\u00c9cho.pub\nvstid=1402937349\n";
    const wxString wide = wxString::FromUTF8(text);
    struct Case
    {
        const char* what;
        std::string mark;
        int unitBytes; // 0: the text as UTF-8
        bool bigEndian;
    };
    const Case cases[] = {
        {"UTF-16, little-endian", "\xff\xfe", 2, false},
        {"UTF-16, big-endian", "\xfe\xff", 2, true},
        {"UTF-32, little-endian", std::string("\xff\xfe\0\0", 4), 4, false},
        {"UTF-32, big-endian", std::string("\0\0\xfe\xff", 4), 4, true},
        {"UTF-8", "\xef\xbb\xbf", 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string marked = c.mark;
        if (c.unitBytes == 0)
            marked += text;
        for (wxUniChar ch : wide)
            for (int k = 0; k < c.unitBytes; ++k)
            {
                const int shift = 8 * (c.bigEndian ? c.unitBytes - 1 - k : k);
                marked += char((ch.GetValue() >> shift) & 0xFF);
            }
        // Written while the store is open elsewhere, as by another editor between two starts.
        const std::string local = configStoreLocalFile();
        setenv("XDG_CONFIG_HOME", (root + "/elsewhere").c_str(), 1);
        configStore();
        writeFile(local, marked);
        setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        int auid = 0, vstid = 0;
        EXPECT_TRUE(assignVstId("Fuzz", "/fx/Fuzz.pub", false, auid, vstid));
        EXPECT_EQ(vstid, 1402937350);

        reopenStore();
        const std::string file = readFile(configStoreLocalFile());
        EXPECT_TRUE(wxString::FromUTF8(file.data(), file.size()).length() > 0) << "not UTF-8";
        EXPECT_EQ(file.find('\0'), std::string::npos);
        EXPECT_NE(static_cast<unsigned char>(file[0]), 0xEFu) << "the mark is not written back";
        std::string path;
        int id = 0;
        EXPECT_TRUE(lookupEffect("Echo", path, id));
        EXPECT_EQ(path, "/fx/\u00c9cho.pub");
        EXPECT_EQ(id, 1402937349);
        EXPECT_TRUE(lookupEffect("Fuzz", path, id));
        EXPECT_EQ(id, 1402937350);
        EXPECT_TRUE(assignVstId("Chorus", "/fx/Chorus.pub", false, auid, vstid));
        EXPECT_EQ(vstid, 1402937351); // never an ID given out before
    }
}

// A store that cannot be read as text is never overwritten: a registration is
// reported as failed and leaves no ID behind that a restart would give out again.
TEST_F(EffectRegistryTest, AFailedSaveIsReportedAndGivesNoId)
{
    const std::string damaged =
        "[Effects]\nnextFreeID=1402937350\n[Effects/Echo]\npub=/fx/\xc3\x28.pub\nvstid=1402937349\n";
    writeFile(configStoreLocalFile(), damaged);
    RecordingMessages messages;
    for (bool forceNew : {false, true})
    {
        SCOPED_TRACE(forceNew);
        messages.clear();
        int auid = 0, vstid = -1;
        bool saved = true;
        EXPECT_FALSE(assignVstId("Fuzz", "/fx/Fuzz.pub", forceNew, auid, vstid, &saved));
        EXPECT_FALSE(saved);
        EXPECT_EQ(vstid, -1);
        ASSERT_EQ(messages.requests.size(), 1u);
        EXPECT_EQ(messages.requests[0].title, "Error");
        EXPECT_NE(messages.requests[0].text.find("config.ini"), std::string::npos);
        std::string path;
        int id = 0;
        EXPECT_FALSE(lookupEffect("Fuzz", path, id));
        EXPECT_FALSE(configStore().HasEntry("/Effects/nextFreeID"));
    }
    EXPECT_FALSE(flushConfigStore());
    EXPECT_EQ(readFile(configStoreLocalFile()), damaged);

    // A store that saves answers so.
    writeFile(configStoreLocalFile(), "");
    reopenStore();
    int auid = 0, vstid = 0;
    bool saved = false;
    EXPECT_TRUE(assignVstId("Fuzz", "/fx/Fuzz.pub", false, auid, vstid, &saved));
    EXPECT_TRUE(saved);
    EXPECT_FALSE(assignVstId("Fuzz", "/fx/Fuzz.pub", false, auid, vstid, &saved));
    EXPECT_TRUE(saved);
}

} // namespace

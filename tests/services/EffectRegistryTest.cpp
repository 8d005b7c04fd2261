// The record of published effects: VST IDs given out, reused and renewed.
#include "ServicesTestSupport.h"

#include "services/ConfigStore.h"
#include "services/EffectRegistry.h"

#include <wx/fileconf.h>
#include <wx/init.h>

using sdxtest::readFile;
using sdxtest::ServicesTest;
using sdxtest::writeFile;

namespace
{

class WxBase : public ::testing::Environment
{
  public:
    void SetUp() override { mInit = std::make_unique<wxInitializer>(); }
    void TearDown() override { mInit.reset(); }

  private:
    std::unique_ptr<wxInitializer> mInit;
};
[[maybe_unused]] auto* const gWxBase = ::testing::AddGlobalTestEnvironment(new WxBase);

class EffectRegistryTest : public ServicesTest
{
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

} // namespace

// A wx program (the workbench, or a host built on wx) that loads published
// copies of the plug-in, runs and closes their effects and unloads them:
// its own application object, its names and its windows outlive every copy.
#include "modules/ModuleLibraries.h"
#include "services/Installation.h"
#include "services/Preferences.h"
#include "support/PublishedPluginFixture.h"
#include "support/RecordingMessages.h"
#include "support/WxTestSupport.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/vsthost/host/VstHost.h"
#include "workbench/dialogs/Publishing.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

using namespace plugtest;

namespace
{

[[maybe_unused]] auto* const gGui = wxtest::addGuiEnvironment("plugin_wxhost_test");

// What the host's toolkit looked like before any copy was loaded.
struct HostApp
{
    wxAppConsole* app = wxAppConsole::GetInstance();
    wxString vendor = app ? app->GetVendorName() : wxString();
    wxString name = app ? app->GetAppName() : wxString();
};

class PluginInWxHost : public PublishedPluginFixture
{
  protected:
    // The toolkit is the GUI environment's here: only the modules to register.
    static void SetUpTestSuite() { registerAllModules(); }
    void SetUp() override
    {
        if (!wxtest::guiReady())
            GTEST_SKIP() << "no display";
        PublishedPluginFixture::SetUp();
    }

    // Saves a pass-through effect as a user effect, publishes it and
    // answers its library file.
    std::string publish(const std::string& name)
    {
        auto fx = buildShowcase(10);
        return PublishedPluginFixture::publish(*fx, name + ".pub");
    }

    // Loads the copy and runs its effect for a few blocks, then closes it
    // when asked; the library stays loaded until the host is gone.
    static std::unique_ptr<VstTestHost> loadAndRun(const std::string& library, bool closeEffect = true)
    {
        std::string error;
        auto host = VstTestHost::load(library, &error);
        EXPECT_TRUE(host) << error;
        if (!host)
            return host;
        host->startUp();
        const auto out =
            host->run(std::vector<std::vector<float>>(2, std::vector<float>(2048, 0.25f)), {512});
        EXPECT_EQ(out.size(), 2u);
        if (closeEffect)
            host->close();
        return host;
    }

    static void expectAppIntact(const HostApp& before)
    {
        ASSERT_NE(wxTheApp, nullptr);
        EXPECT_EQ(wxAppConsole::GetInstance(), before.app);
        EXPECT_EQ(wxTheApp->GetVendorName(), before.vendor);
        EXPECT_EQ(wxTheApp->GetAppName(), before.name);
        // The toolkit still makes, shows and ends windows.
        auto* frame = new wxFrame(nullptr, wxID_ANY, "After the plug-in");
        frame->Show();
        wxtest::pump();
        EXPECT_TRUE(frame->IsShown());
        frame->Destroy();
        wxtest::pump();
    }
};

TEST_F(PluginInWxHost, UnloadingACopyLeavesTheHostsApplicationAndWindows)
{
    const HostApp before;
    const std::string library = publish("Alpha");
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round == 0 ? "first load" : "loaded again");
        auto host = loadAndRun(library);
        ASSERT_TRUE(host);
        EXPECT_EQ(wxAppConsole::GetInstance(), before.app); // no application object of its own
        host.reset();                                       // unloads the file
        expectAppIntact(before);
    }
}

TEST_F(PluginInWxHost, TwoPublishedEffectsUnloadedInEitherOrder)
{
    const HostApp before;
    const std::string alpha = publish("Alpha");
    const std::string beta = publish("Beta");
    for (bool alphaFirst : {true, false})
    {
        SCOPED_TRACE(alphaFirst ? "Alpha unloaded first" : "Beta unloaded first");
        auto a = loadAndRun(alpha, false);
        auto b = loadAndRun(beta, false);
        ASSERT_TRUE(a && b);
        (alphaFirst ? a : b).reset(); // closes its effect and unloads the file
        expectAppIntact(before);
        // The copy still loaded runs on.
        auto& other = alphaFirst ? b : a;
        EXPECT_EQ(other->run(std::vector<std::vector<float>>(2, std::vector<float>(512, 0.5f)), {512}).size(),
                  2u);
        other->close();
        other.reset();
        expectAppIntact(before);
    }
}

} // namespace

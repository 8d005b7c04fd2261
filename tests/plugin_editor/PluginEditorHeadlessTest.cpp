// The plug-in without any display: it loads, runs and answers the host's
// editor calls; opening the editor answers false and leaves nothing behind.
#include "plugin/MyPlugEditor.h"
#include "tests/plugin_editor/EditorTestSupport.h"

#include <cstdlib>

using namespace edtest;

TEST_F(PublishedEditor, WithoutADisplayTheEditorRefusesToOpenAndThePluginKeepsWorking)
{
    ::unsetenv("DISPLAY");
    auto fx = buildPanelEffect();
    auto host = load(publish(*fx, "Panel.pub"));
    ASSERT_TRUE(host);
    EXPECT_TRUE(host->flags() & vst::effFlagsHasEditor);

    vst::ERect rect{};
    ASSERT_TRUE(host->editorRect(rect));
    EXPECT_EQ(rect.right - rect.left, kPanelW);
    EXPECT_EQ(rect.bottom - rect.top, kPanelH);

    // Any window id: there is no server to ask.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        EXPECT_FALSE(host->openEditor(reinterpret_cast<void*>(uintptr_t{0x400001})));
        host->editorIdle();
        host->closeEditor();
        host->editorIdle();
    }

    // Audio still runs through.
    std::vector<std::vector<float>> in(2, std::vector<float>(512, 0.25f));
    auto out = host->run(in, {128});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].size(), 512u);
    host->close();
}

TEST(EffectlessEditor, WithoutADisplayAnswersItsSizeAndKnobModeAndRefusesToOpen)
{
    ::unsetenv("DISPLAY");
    MyPlugEditor editor(nullptr);
    vst::ERect* rect = nullptr;
    ASSERT_TRUE(editor.getRect(&rect));
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 100);
    EXPECT_EQ(rect->bottom - rect->top, 100);
    for (int mode : {0, 1, 2, -7})
        EXPECT_TRUE(editor.setKnobMode(mode)) << mode;
    EXPECT_FALSE(editor.open(reinterpret_cast<void*>(uintptr_t{0x400001})));
    EXPECT_FALSE(editor.isOpen());
    EXPECT_EQ(editor.getMeterTimer(), nullptr);
    editor.idle();
    editor.close();
}

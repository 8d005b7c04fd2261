// The algorithm frames as a new user meets them: a file that could not be
// read, Save As renaming the frame, closing a frame, the main timer drawing
// every open canvas, and what a canvas asks of its frame and its views of it.
#include "CanvasTestSupport.h"

#include "services/wx/SdxHelpWindow.h"
#include "workbench/shell/CommandIds.h"
#include "workbench/shell/MainFrame.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <wx/stattext.h>

using namespace canvastest;

namespace
{

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every static text inside a window.
void collectTexts(wxWindow* w, std::vector<std::string>& out)
{
    for (wxWindow* child : w->GetChildren())
    {
        if (auto* text = dynamic_cast<wxStaticText*>(child))
            out.push_back(text->GetLabel().utf8_string());
        collectTexts(child, out);
    }
}

} // namespace

TEST_F(CanvasTest, AFileThatCannotBeReadLeavesNoPathASaveCouldOverwrite)
{
    shelltest::TempFolder files;
    const std::string path = files.file("damaged.pub");
    {
        CompoundModule fx(kCompoundTypeId, "Damaged", 44100u, nullptr);
        fx.addModule(moduletype::kStereoAudioIn)->setPosition(20, 20);
        fx.addModule(moduletype::kVolumeSt)->setPosition(200, 20);
        fx.addModule(moduletype::kStereoAudioOut)->setPosition(400, 20);
        ASSERT_TRUE(fx.saveToFile(path, false));
    }
    std::string text = readAll(path);
    text.resize(text.size() / 3); // truncated
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;

    wb->script.saveAnswers = {SaveAnswer::No};
    wb->script.openPath = path;
    wb->command(ID_OPEN);
    ASSERT_NE(gRootAlgorithmFrame, nullptr);
    EXPECT_EQ(gRootAlgorithmFrame->GetFilePath()->path(), "");
    EXPECT_EQ(wb->frame()->GetFilePath().path(), "");

    // Ctrl+S now asks for a new name; cancelled, nothing is written.
    wb->messages.clear();
    wb->script.savePath = "";
    wb->command(ID_SAVE);
    EXPECT_EQ(readAll(path), text);
    for (const auto& r : wb->messages.requests)
        EXPECT_NE(r.text, "Save completed");
    EXPECT_FALSE(std::filesystem::exists(files.file("damaged.bak")));
}

TEST_F(CanvasTest, SaveAsNamesTheFrameEverywhere)
{
    shelltest::TempFolder files;
    wb->script.savePath = files.file("first");
    wb->command(ID_SAVE_AS);
    EXPECT_EQ(gRootAlgorithmFrame->GetTitle().utf8_string(), "first");
    wb->script.savePath = files.file("second");
    wb->command(ID_SAVE_AS);
    EXPECT_EQ(gRootAlgorithmFrame->GetTitle().utf8_string(), "second");
    // A name from disk that is not UTF-8 shows in the title as in a
    // message, written out (it left the title empty).
    wb->script.savePath = files.file("caf\xE9\x1B");
    wb->command(ID_SAVE_AS);
    EXPECT_EQ(gRootAlgorithmFrame->GetTitle().utf8_string(), "caf\\xE9\\x1B");
    wb->script.savePath = files.file("second");
    wb->command(ID_SAVE_AS);
    EXPECT_EQ(wb->frame()->GetFilePath().path(), files.file("second.pub"));
    std::vector<std::string> texts;
    collectTexts(gRootAlgorithmFrame, texts);
    for (const std::string& t : texts)
        EXPECT_EQ(t.find("first"), std::string::npos) << t;

    // Save As calls the library's refresh so that the new file shows there.
    int refreshed = 0;
    wb->frame()->SetLibraryRefresh([&] { ++refreshed; });
    wb->script.savePath = files.file("third");
    wb->command(ID_SAVE_AS);
    EXPECT_EQ(refreshed, 1);
    wb->frame()->SetLibraryRefresh({});
}

TEST_F(CanvasTest, FramesCloseWithTheSaveQuestion)
{
    effect()->setModified();
    // Ctrl+W (and Ctrl+F4) close the active frame: Cancel keeps it.
    wb->script.saveAnswers = {SaveAnswer::Cancel};
    wb->command(wxID_CLOSE);
    shelltest::pump();
    EXPECT_EQ(wb->script.saveQuestions, 1);
    ASSERT_NE(gRootAlgorithmFrame, nullptr);
    EXPECT_NE(effect(), nullptr);

    // Its close box: No closes it and the effect.
    wb->script.saveAnswers = {SaveAnswer::No};
    gRootAlgorithmFrame->Close();
    shelltest::pump();
    EXPECT_EQ(wb->script.saveQuestions, 2);
    EXPECT_EQ(gRootAlgorithmFrame, nullptr);
    EXPECT_EQ(gActiveAlgorithmFrame, nullptr);
    EXPECT_TRUE(gAlgorithmFrames.empty());
    EXPECT_EQ(wb->frame()->GetRootEffect(), nullptr);
    wb->command(wxID_CLOSE); // nothing left to close
}

TEST_F(CanvasTest, ClosingANestedFrameLeavesTheRootFrame)
{
    shelltest::TempFolder files;
    const std::string inner = files.file("inner.pub");
    {
        CompoundModule fx(kCompoundTypeId, "Inner", 44100u, nullptr);
        fx.addModule(moduletype::kStereoAudioIn)->setPosition(20, 20);
        fx.addModule(moduletype::kStereoAudioOut)->setPosition(300, 20);
        ASSERT_TRUE(fx.saveToFile(inner, false));
    }
    CompoundModule* nested = gRootAlgorithmFrame->AddEffectAt(inner, 200, 200);
    ASSERT_NE(nested, nullptr);
    CChildFrame* sub = wb->frame()->OpenSubAlgorithm(nested);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetTitle().utf8_string(), "New Algorithm -> " + nested->getName());
    EXPECT_EQ(gActiveAlgorithmFrame, sub);
    const int questions = wb->script.saveQuestions;
    wb->command(wxID_CLOSE);
    shelltest::pump();
    EXPECT_EQ(wb->script.saveQuestions, questions); // a nested frame closes without the question
    EXPECT_EQ(gAlgorithmFrames.size(), 1u);
    EXPECT_NE(gRootAlgorithmFrame, nullptr);
    EXPECT_EQ(gActiveAlgorithmFrame, gRootAlgorithmFrame);
}

// Every open canvas, nested ones too, draws what changed in its effect on the
// main timer's every other tick: the canvases run no timer of their own.
TEST_F(CanvasTest, TheMainTimerDrawsEveryOpenCanvas)
{
    shelltest::TempFolder files;
    const std::string inner = files.file("inner.pub");
    {
        CompoundModule fx(kCompoundTypeId, "Inner", 44100u, nullptr);
        fx.addModule(0)->setPosition(20, 20);
        fx.addModule(2)->setPosition(200, 20); // a mono volume
        ASSERT_TRUE(fx.saveToFile(inner, false));
    }
    ADspModule* outer = add(2, 100, 150);
    CompoundModule* nested = gRootAlgorithmFrame->AddEffectAt(inner, 200, 300);
    ASSERT_NE(nested, nullptr);
    CChildFrame* sub = wb->frame()->OpenSubAlgorithm(nested);
    ASSERT_NE(sub, nullptr);
    ADspModule* innerVolume = nullptr;
    for (const auto& m : nested->getChildren())
        if (m->getTypeId() == 2)
            innerVolume = m.get();
    ASSERT_NE(innerVolume, nullptr);
    // Settled: the nested effect's own rebuild has come and gone.
    for (int i = 0; i < 5; ++i)
    {
        wb->ticks(2);
        shelltest::pump();
    }
    ASSERT_FALSE(canvas()->HasChanges());
    ASSERT_FALSE(sub->GetCanvas()->HasChanges());

    for (ADspModule* m : {outer, innerVolume})
        m->getParams().front()->setValue(50.0f);
    EXPECT_TRUE(canvas()->HasChanges());
    EXPECT_TRUE(sub->GetCanvas()->HasChanges());
    wb->ticks(2);
    EXPECT_FALSE(canvas()->HasChanges()) << "the root canvas missed the tick";
    EXPECT_FALSE(sub->GetCanvas()->HasChanges()) << "the nested canvas missed the tick";
}

// A click on the canvas shows the help of what lies under the pointer in the
// main frame's help pane; the pane empties when the canvas loses the focus.
TEST_F(CanvasTest, ClicksShowTheHelpOfWhatIsUnderThePointer)
{
    shelltest::TempFolder files;
    const std::string inner = files.file("inner.pub");
    {
        CompoundModule fx(kCompoundTypeId, "Inner", 44100u, nullptr);
        fx.setDescription("Two terminals, nothing between");
        fx.addModule(moduletype::kStereoAudioIn)->setPosition(20, 20);
        fx.addModule(moduletype::kStereoAudioOut)->setPosition(300, 20);
        ASSERT_TRUE(fx.saveToFile(inner, false));
    }
    ADspModule* volume = add(moduletype::kVolumeSt, 200, 60);
    CompoundModule* nested = gRootAlgorithmFrame->AddEffectAt(inner, 200, 300);
    ASSERT_NE(nested, nullptr);
    canvas()->Render();
    SdxHelpWindow* pane = wb->frame()->ContextHelp();
    ASSERT_NE(pane, nullptr);
    const ModuleView& v = *viewOf(volume);

    struct Case
    {
        const char* what;
        wxPoint at;
        std::string page; // the end of the page shown, or "" for a text
        std::string text; // a part of the text shown
    };
    const Case cases[] = {
        {"a parameter row", centre(*v.paramViews[0]), "/Help/Mods/" + v.paramViews[0]->name + ".html", ""},
        {"an input row", centre(*v.stereoInViews[0]), "/Help/Mods/" + v.stereoInViews[0]->name + ".html", ""},
        {"the title", title(v), "/Help/Mods/" + v.name + ".html", ""},
        {"a nested effect", title(*viewOf(nested)), "", "Two terminals, nothing between"},
        {"the empty canvas",
         {700, 500},
         "",
         "Click the mouse on any object (module, pin or parameter) for help"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        click(c.at);
        const std::string opened = pane->GetOpenedPage().utf8_string();
        if (!c.page.empty())
            EXPECT_TRUE(opened.size() >= c.page.size() &&
                        opened.compare(opened.size() - c.page.size(), std::string::npos, c.page) == 0)
                << opened;
        else
            EXPECT_NE(pane->ToText().utf8_string().find(c.text), std::string::npos) << pane->ToText();
    }

    wxFocusEvent lost(wxEVT_KILL_FOCUS, canvas()->GetId());
    lost.SetEventObject(canvas());
    canvas()->GetEventHandler()->ProcessEvent(lost);
    EXPECT_EQ(pane->GetOpenedPage(), "");
    EXPECT_EQ(pane->ToText(), "");
}

// A rebuilt view tree marks the outputs of the modules the taps probe, as
// the canvas knows them; a parameter shown in the plug-in inside a nested
// effect becomes a row of the nested effect's box at the next tick.
TEST_F(CanvasTest, RebuiltViewsKeepTheProbeMarksAndShowANestedEffectsNewRows)
{
    ADspModule* in = ofType(moduletype::kStereoAudioIn);
    ADspModule* volume = add(moduletype::kVolumeSt, 200, 60);
    in->getStereoOutput(0)->connect(volume->getStereoInput(0));
    canvas()->Render();
    click(centre(*viewOf(volume)->stereoOutViews[0]), kShift);
    click(centre(*viewOf(in)->stereoOutViews[0]), kAlt);
    canvas()->SetAlgorithm(effect(), -1, -1);
    EXPECT_EQ(viewOf(volume)->stereoOutViews[0]->marks, kMarkBase | kMarkScope);
    EXPECT_EQ(viewOf(in)->stereoOutViews[0]->marks, kMarkBase | kMarkAnalyser);

    shelltest::TempFolder files;
    const std::string inner = files.file("inner.pub");
    {
        CompoundModule fx(kCompoundTypeId, "Inner", 44100u, nullptr);
        fx.addModule(moduletype::kStereoAudioIn)->setPosition(20, 20);
        fx.addModule(moduletype::kVolumeSt)->setPosition(150, 20);
        fx.addModule(moduletype::kStereoAudioOut)->setPosition(300, 20);
        ASSERT_TRUE(fx.saveToFile(inner, false));
    }
    CompoundModule* nested = gRootAlgorithmFrame->AddEffectAt(inner, 200, 300);
    ASSERT_NE(nested, nullptr);
    ASSERT_EQ(viewOf(nested)->paramCount(), 0);
    ADspModule* innerVolume = nullptr;
    for (const auto& m : nested->getChildren())
        if (m->getTypeId() == moduletype::kVolumeSt)
            innerVolume = m.get();
    ASSERT_NE(innerVolume, nullptr);
    nested->setParamExported(innerVolume->getParams().front(), true);
    EXPECT_EQ(viewOf(nested)->paramCount(), 0) << "rebuilt before the tick";
    canvas()->Tick();
    EXPECT_EQ(viewOf(nested)->paramCount(), 1);
}

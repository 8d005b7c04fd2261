// The GUI toolkit for the dialog tests, the test effect and the helpers.
#include "DialogTestSupport.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/log.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

namespace dialogtest
{

namespace
{

bool gGuiReady = false;

void failOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg)
{
    ADD_FAILURE() << "wx assertion " << cond << " in " << func << " (" << file << ":" << line << "): " << msg;
}

class GuiEnvironment : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        wxSetAssertHandler(failOnAssert); // an assert dialog would hang the run
        wxApp::SetInstance(new wxApp);
        static char arg0[] = "dialogs_test";
        static char* argv[] = {arg0, nullptr};
        int argc = 1;
        gGuiReady = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
        if (gGuiReady)
            delete wxLog::SetActiveTarget(new wxLogStderr); // no log windows
    }
    void TearDown() override
    {
        if (!gGuiReady)
            return;
        deletePendingWindows();
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
};
[[maybe_unused]] auto* const gGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

const char* const kModes[] = {"Soft", "Hard", "Fold"};

template <class T> T* find(wxWindow& dialog, int id)
{
    auto* w = dynamic_cast<T*>(dialog.FindWindow(id));
    EXPECT_NE(w, nullptr) << "no control " << id << " of that kind";
    return w;
}

void send(wxWindow& control, wxEventType type, int id, int value)
{
    wxCommandEvent event(type, id);
    event.SetEventObject(&control);
    event.SetInt(value);
    control.GetEventHandler()->ProcessEvent(event);
}

} // namespace

TestModule::TestModule(CompoundModule* owner, const std::string& prefix)
    : ADspModule(kTypeId, prefix + "Test", owner->getSampleRateHz(), owner, false, true)
{
    inM = makeMonoInput(prefix + "In", MonoRoutine::bind<&TestModule::receiveM>(this));
    inS = makeStereoInput(prefix + "InS", StereoRoutine::bind<&TestModule::receiveS>(this));
    outM = makeMonoOutput(prefix + "Out");
    outS = makeStereoOutput(prefix + "OutS");
    gain = makeParam<ADspParam>(prefix + "Gain", 0.0f, 100.0f, 50.0f);
    steps = makeParam<IntegerParam>(prefix + "Steps", -10.0f, 10.0f, 2.0f, false, false);
    mode = makeParam<EnumParam>(prefix + "Mode", kModes, 3);
    sample = makeParam<FilenameParam>(prefix + "Load File");
}

TestEffect::TestEffect() : fx(std::make_unique<CompoundModule>(kCompoundTypeId, "Test", 44100, nullptr))
{
    a = static_cast<TestModule*>(fx->adoptModule(std::make_unique<TestModule>(fx.get(), "A ")));
    b = static_cast<TestModule*>(fx->adoptModule(std::make_unique<TestModule>(fx.get(), "B ")));
}

bool ScriptedPrompts::chooseFileToOpen(wxWindow*, const std::string& message, const std::string& folder,
                                       const std::string& wildcard, std::string& chosenPath)
{
    choosers.push_back({message, folder, wildcard});
    if (files.empty())
        return false;
    chosenPath = files.front();
    files.pop_front();
    return !chosenPath.empty();
}

bool ScriptedPrompts::askYesNo(wxWindow*, const std::string& text, const std::string& title)
{
    questions.emplace_back(text, title);
    if (yesNo.empty())
        return false;
    const bool answer = yesNo.front();
    yesNo.pop_front();
    return answer;
}

bool guiReady()
{
    return gGuiReady;
}

namespace
{

void runStep(wxDialog* dialog, std::shared_ptr<std::vector<std::function<void()>>> steps, std::size_t i)
{
    if (i < steps->size())
        (*steps)[i]();
    if (!dialog->IsModal())
        return;
    if (i + 1 < steps->size())
        dialog->CallAfter([dialog, steps, i] { runStep(dialog, steps, i + 1); });
    else
        dialog->EndModal(kStillOpen);
}

} // namespace

int runModal(wxDialog& dialog, std::vector<std::function<void()>> steps)
{
    auto shared = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
    wxDialog* d = &dialog;
    dialog.CallAfter([d, shared] { runStep(d, shared, 0); });
    return dialog.ShowModal();
}

void press(wxWindow& dialog, int id)
{
    auto* button = find<wxButton>(dialog, id);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->IsEnabled() && button->IsShown()) << "button " << id << " cannot be pressed";
    send(*button, wxEVT_BUTTON, id, 0);
}

void tick(wxWindow& dialog, int id, bool ticked)
{
    auto* box = find<wxCheckBox>(dialog, id);
    ASSERT_NE(box, nullptr);
    box->SetValue(ticked);
    send(*box, wxEVT_CHECKBOX, id, ticked ? 1 : 0);
}

void chooseRadio(wxWindow& dialog, int id)
{
    auto* radio = find<wxRadioButton>(dialog, id);
    ASSERT_NE(radio, nullptr);
    radio->SetValue(true);
    send(*radio, wxEVT_RADIOBUTTON, id, 1);
}

void type(wxWindow& dialog, int id, const std::string& text)
{
    auto* field = find<wxTextCtrl>(dialog, id);
    ASSERT_NE(field, nullptr);
    field->SetValue(wxString::FromUTF8(text)); // sends the text event
}

std::string textOf(wxWindow& dialog, int id)
{
    auto* field = find<wxTextCtrl>(dialog, id);
    return field ? field->GetValue().utf8_string() : std::string();
}

bool isEnabled(wxWindow& dialog, int id)
{
    wxWindow* w = dialog.FindWindow(id);
    EXPECT_NE(w, nullptr) << id;
    return w && w->IsEnabled();
}

void slide(wxWindow& dialog, int id, int value)
{
    auto* slider = find<wxSlider>(dialog, id);
    ASSERT_NE(slider, nullptr);
    slider->SetValue(value);
    send(*slider, wxEVT_SLIDER, id, value);
}

void chooseItem(wxWindow& dialog, int id, int index)
{
    auto* combo = find<wxComboBox>(dialog, id);
    ASSERT_NE(combo, nullptr);
    combo->SetSelection(index);
    send(*combo, wxEVT_COMBOBOX, id, index);
}

void deletePendingWindows()
{
    if (wxTheApp)
        wxTheApp->ProcessIdle();
}

bool windowExists(int id)
{
    for (wxWindow* w : wxTopLevelWindows)
        if (w->GetId() == id)
            return true;
    return false;
}

} // namespace dialogtest

// The GUI toolkit for the dialog tests, the test effect, the scripted
// prompts and the step-by-step modal driver.
#include "DialogTestSupport.h"

#include "support/RealKeys.h"

#include <gtest/gtest.h>

#include <wx/dialog.h>

namespace dialogtest
{

namespace
{

// The GUI environment is registered during static initialisation; the variable is never read,
// hence [[maybe_unused]].
[[maybe_unused]] auto* const gGui = wxtest::addGuiEnvironment("dialogs_test");

const char* const kModes[] = {"Soft", "Hard", "Fold"};

} // namespace

// The prefix goes in front of every pin and parameter name, so two test modules in one effect get
// distinct names.
TestModule::TestModule(CompoundModule* owner, const std::string& prefix)
    : ADspModule(kTypeId, prefix + "Test", owner->getSampleRateHz(), owner, false, true)
{
    inM = makeMonoInput(prefix + "In", MonoRoutine::bind<&TestModule::receiveM>(this));
    inS = makeStereoInput(prefix + "InS", StereoRoutine::bind<&TestModule::receiveS>(this));
    outM = makeMonoOutput(prefix + "Out");
    outS = makeStereoOutput(prefix + "OutS");
    gain = makeParam<ADspParam>(prefix + "Gain", 0.0f, 100.0f, 50.0f);
    steps = makeParam<IntegerParam>(prefix + "Steps", -10.0f, 10.0f, 2.0f, false, false);
    // kModes has three entries, which matches the count passed.
    mode = makeParam<EnumParam>(prefix + "Mode", kModes, 3);
    sample = makeParam<FilenameParam>(prefix + "Load File");
}

TestEffect::TestEffect() : fx(std::make_unique<CompoundModule>(kCompoundTypeId, "Test", 44100, nullptr))
{
    a = static_cast<TestModule*>(fx->adoptModule(std::make_unique<TestModule>(fx.get(), "A ")));
    b = static_cast<TestModule*>(fx->adoptModule(std::make_unique<TestModule>(fx.get(), "B ")));
}

// Every call is recorded, whether or not it is answered. The next scripted path is consumed, and
// an empty script or an empty path answers false, as a cancel would.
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

// Records the question, then consumes the next scripted answer; with none left the answer is No.
bool ScriptedPrompts::askYesNo(wxWindow*, const std::string& text, const std::string& title)
{
    questions.emplace_back(text, title);
    if (yesNo.empty())
        return false;
    const bool answer = yesNo.front();
    yesNo.pop_front();
    return answer;
}

namespace
{

// Runs step i, then schedules step i + 1 with CallAfter so pending events are handled between
// steps. Once a step has ended the modal loop, the remaining steps are dropped. When the last step
// leaves the dialog open, EndModal(kStillOpen) ends it. With no steps at all, nothing runs and the
// first call ends the dialog with kStillOpen.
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

void pressEscape(wxWindow& dialog, const std::function<bool()>& closed)
{
    // The key goes to the focused window, so the dialog must hold the focus first.
    ASSERT_TRUE(wxtest::focusWindow(dialog)) << "the dialog never had the keyboard";
    ASSERT_TRUE(wxtest::pressKeys("Escape"));
    EXPECT_TRUE(wxtest::runUntil(closed)) << "Escape left the dialog open";
}

void pressEscape(wxDialog& dialog)
{
    pressEscape(dialog, [&dialog] { return !dialog.IsModal(); });
}

int runModal(wxDialog& dialog, std::vector<std::function<void()>> steps)
{
    // Each queued call holds a copy of the shared pointer, which keeps the steps alive even for a
    // call still pending when ShowModal returns.
    auto shared = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
    wxDialog* d = &dialog;
    // Queued before ShowModal, the first step runs once the modal loop starts handling events.
    dialog.CallAfter([d, shared] { runStep(d, shared, 0); });
    return dialog.ShowModal();
}

} // namespace dialogtest

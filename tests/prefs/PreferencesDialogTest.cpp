// The preferences dialog on the ALSA test device and a table of MIDI devices:
// what the pages show, what Apply/OK store, what Cancel puts back.
#include "workbench/dialogs/PreferencesDialog.h"
#include "audio/AudioHandler.h"
#include "audio/MidiHandler.h"
#include "engine/CompoundModule.h"
#include "engine/Terminators.h"
#include "services/Preferences.h"
#include "services/SettingsStore.h"
#include "support/RecordingMessages.h"
#include "tests/prefs/PrefsTestSupport.h"
#include "workbench/dialogs/PreferencesFolderChooser.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

using namespace prefstest;

namespace
{

// The fixture selects this device for output. The cancel tests also choose it as an input, so it
// is listed on both sides. The loading test expects kCaptureOnly to be missing from the output
// list.
const std::string kTestOut = "[ALSA] sdxtest";
const std::string kCaptureOnly = "[ALSA] sdxcapture";

std::string selectedText(const wxChoice* list)
{
    return list->GetSelection() == wxNOT_FOUND ? std::string("<none>")
                                               : list->GetStringSelection().utf8_string();
}

// Copies every entry in list order, so a test can compare a whole list, order included, in one
// expectation.
std::vector<std::string> items(const wxChoice* list)
{
    std::vector<std::string> out;
    for (unsigned i = 0; i < list->GetCount(); ++i)
        out.push_back(list->GetString(i).utf8_string());
    return out;
}

// The true argument makes the match case-sensitive. The result is a zero-based position or
// wxNOT_FOUND, and tests pass it straight to choose().
int positionOf(const wxChoice* list, const std::string& text)
{
    return list->FindString(wxString::FromUTF8(text), true);
}

// Each test runs against the process-wide audio and MIDI handlers and the settings globals, so
// SetUp puts every value a test checks into a known state first.
class PreferencesDialogTest : public ::testing::Test
{
  protected:
    // The order matters: the MIDI handler is created and initialised before an input is selected
    // on it. The audio channels are set after the devices, and the window hooks are set last, so
    // their counters start from zero.
    void SetUp() override
    {
        // Skipping from SetUp also skips the test body, since no dialog can be built without a
        // display.
        if (!guiReady())
            GTEST_SKIP() << "no display";
        freshSettings();
        // Only the ports flagged true are expected in the dialog's MIDI list (Keys and Pads), so
        // "Synth out" checks that entries flagged false stay out of it.
        MidiHandler::createInstance(
            makeFakeMidiPort({{"ALSA", "Keys", true}, {"ALSA", "Synth out", false}, {"ALSA", "Pads", true}}));
        MidiHandler::instance()->init();
        audio = AudioHandler::instance();
        // Aborts SetUp when the test device is not there, so no test runs against whatever device
        // was selected before.
        ASSERT_TRUE(audio->selectOutputDevice(kTestOut));
        ASSERT_TRUE(audio->selectInputDevice(kCaptureOnly));
        // Channels are zero-based here and one-based in the dialog's lists, so 2 and 3 show as "3"
        // and "4".
        audio->setOutputChLeft(2);
        audio->setOutputChRight(3);
        audio->setInputChLeft(0);
        audio->setInputChRight(1);
        // A buffer of 120 ms is the "length in force" that refused buffer inputs must show again.
        audio->setBufferMs(120);
        ASSERT_TRUE(MidiHandler::instance()->selectInputDevice("[ALSA] Pads"));
        // The two hooks count canvas redraws and toolbar rebuilds. The tests use these counts to
        // check when previews and toolbar changes reach the workbench.
        setPreferencesWorkbenchHooks({[this] { ++redraws; }, [this] { ++toolbarBuilds; }});
    }
    // Clears both hooks and the folder chooser, because their lambdas capture this fixture, which
    // is destroyed after the test. The MIDI instance is destroyed so the next SetUp, or a test
    // that replaces the port, starts fresh.
    void TearDown() override
    {
        setPreferencesWorkbenchHooks({});
        setFolderChooser({});
        MidiHandler::destroyInstance();
    }

    // Points to the handler singleton; the fixture does not own it.
    AudioHandler* audio = nullptr;
    // Collects the message and help requests the dialog makes. Tests read each request's text,
    // title and kind instead of seeing a window.
    RecordingMessages messages;
    // Bumped by the hooks set in SetUp.
    int redraws = 0;
    int toolbarBuilds = 0;
};

// ---------------------------------------------------------------------------
// Loading

TEST_F(PreferencesDialogTest, PagesShowTheDevicesChannelsBufferAndOptionsInForce)
{
    // The dialog reads these globals when it is built, so they must be set before the constructor
    // runs.
    gVstDir = "/home/designer/.vst";
    gToolbarSmall = 1;
    gToolbarText = 0;
    gAlgoCurvyPref = 0;
    gAlgoSpacingPref = 12;
    gDoFileBackups = 1;
    gAutoSaveTime = 15;
    gVstPdcActive = 1;
    CPreferencesDlg dlg(nullptr, "Preferences");

    EXPECT_EQ(dlg.GetTitle(), "Preferences");
    // ASSERT stops the test before the loop, so it never reads a page index that does not exist.
    ASSERT_EQ(dlg.notebook()->GetPageCount(), 4u);
    // The first two titles end in a space, and the comparison is exact.
    const char* const pages[] = {"Audio Hardware ", "MIDI Hardware ", "VST Settings", "Workbench"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(dlg.notebook()->GetPageText(i), pages[i]);

    EXPECT_EQ(selectedText(dlg.outputDeviceList()), kTestOut);
    EXPECT_EQ(selectedText(dlg.inputDeviceList()), kCaptureOnly);
    // The capture-only device is no output; every output is listed with its host API.
    EXPECT_EQ(positionOf(dlg.outputDeviceList(), kCaptureOnly), wxNOT_FOUND);
    // rfind with position 0 checks that each entry begins with "[", the prefix before the host API
    // name.
    for (const std::string& name : items(dlg.outputDeviceList()))
        EXPECT_EQ(name.rfind("[", 0), 0u) << name;
    // Takes the channel count from the device that is actually selected. The ASSERT makes sure
    // zero-based channel 3 (the right output) exists, so the list can show it.
    const int n = audio->maxOutputChannels(*dlg.OutputDeviceAt(dlg.outputDeviceList()->GetSelection()));
    ASSERT_GT(n, 3);
    // One list entry per channel of the device.
    EXPECT_EQ(dlg.outputLeftList()->GetCount(), unsigned(n));
    // Zero-based channel 2 is shown as "3".
    EXPECT_EQ(selectedText(dlg.outputLeftList()), "3");
    EXPECT_EQ(selectedText(dlg.outputRightList()), "4");
    EXPECT_TRUE(dlg.outputLeftList()->IsEnabled());
    EXPECT_EQ(selectedText(dlg.inputLeftList()), "1");
    EXPECT_EQ(selectedText(dlg.inputRightList()), "2");
    EXPECT_EQ(dlg.bufferBox()->GetValue(), "120");
    EXPECT_TRUE(dlg.bufferBox()->IsEnabled());

    // "Synth out" was flagged false in SetUp and must not be listed. The two inputs keep the
    // port's order.
    EXPECT_EQ(items(dlg.midiList()), (std::vector<std::string>{"[ALSA] Keys", "[ALSA] Pads"}));
    EXPECT_EQ(selectedText(dlg.midiList()), "[ALSA] Pads");
    EXPECT_TRUE(dlg.midiList()->IsEnabled());

    EXPECT_EQ(dlg.vstFolderBox()->GetValue(), "/home/designer/.vst");
    // wxDynamicCast gives null if the window is not a checkbox, and the test would then crash here
    // rather than pass.
    EXPECT_TRUE(wxDynamicCast(dlg.FindWindow(kPrefsPdcActiveId), wxCheckBox)->GetValue());
    // The published plug-ins are VST plug-ins only: there are no others to name.
    EXPECT_EQ(wxDynamicCast(dlg.FindWindow(kPrefsPdcActiveId), wxCheckBox)->GetLabel(),
              "Activate PDC in VST plug-ins");
    EXPECT_TRUE(wxDynamicCast(dlg.FindWindow(kPrefsSmallIconsId), wxCheckBox)->GetValue());
    EXPECT_FALSE(wxDynamicCast(dlg.FindWindow(kPrefsLabelsId), wxCheckBox)->GetValue());
    EXPECT_FALSE(wxDynamicCast(dlg.FindWindow(kPrefsCurvyId), wxCheckBox)->GetValue());
    // The slider is expected to start at the spacing set above (12).
    EXPECT_EQ(wxDynamicCast(dlg.FindWindow(kPrefsSpacingId), wxSlider)->GetValue(), 12);
    EXPECT_EQ(wxDynamicCast(dlg.FindWindow(kPrefsAutoSaveId), wxSlider)->GetValue(), 15);
    // With the interval at 15, the label reads "every 15 minutes".
    EXPECT_EQ(dlg.autoSaveLabel()->GetLabel(), "every 15 minutes");
    // Opening changes nothing.
    EXPECT_EQ(storedText("OutputDeviceName"), "");
    EXPECT_EQ(redraws, 0);
}

// Shown, the dialog is wide enough for every page's tab: each can be hit
// along the tab row without scrolling the tabs.
TEST_F(PreferencesDialogTest, EveryPageTabShowsInTheDialog)
{
    CPreferencesDlg dlg(nullptr, "Preferences");
    // The dialog must be shown for the notebook to lay out its tabs and for HitTest to find them.
    dlg.Show();
    wxNotebook* book = dlg.notebook();
    std::vector<bool> seen;
    // The tabs are laid out once the dialog is shown, which a busy machine
    // does later: the tab row is looked at until it holds every page's tab.
    const auto look = [&]
    {
        seen.assign(book->GetPageCount(), false);
        // Scans the top 40 pixels every 4 rows, across the full client width one pixel at a time,
        // and records each tab it hits.
        for (int y = 2; y < 40; y += 4)
            for (int x = 0; x < book->GetClientSize().x; ++x)
            {
                // HitTest returns a negative value off any tab. The next line keeps only indices
                // that fit the vector.
                const int page = book->HitTest(wxPoint(x, y));
                if (page >= 0 && size_t(page) < seen.size())
                    seen[size_t(page)] = true;
            }
        // True once no page is still unseen.
        return std::find(seen.begin(), seen.end(), false) == seen.end();
    };
    // The result of the wait is not asserted. Instead, the loop below names each tab that was
    // never found, which says more when the test fails.
    wxtest::waitUntil(look);
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_TRUE(seen[i]) << book->GetPageText(i);
    // Hides the shown dialog before it goes out of scope.
    dlg.Hide();
}

TEST_F(PreferencesDialogTest, WithoutMidiInputsTheListSaysNotAvailableAndApplyLeavesMidiAlone)
{
    // Replaces the fixture's port with one whose only entry is flagged false, so no MIDI input
    // exists. TearDown destroys this instance as well.
    MidiHandler::createInstance(makeFakeMidiPort({{"ALSA", "Synth out", false}}));
    MidiHandler::instance()->init();
    CPreferencesDlg dlg(nullptr, "Preferences");
    // The placeholder is the only entry and is shown as chosen, but the list is disabled.
    EXPECT_EQ(items(dlg.midiList()), (std::vector<std::string>{"not available"}));
    EXPECT_EQ(selectedText(dlg.midiList()), "not available");
    EXPECT_FALSE(dlg.midiList()->IsEnabled());
    // Apply must not take the placeholder as a device name, so no MIDI device is selected or
    // stored.
    click(&dlg, wxID_APPLY);
    EXPECT_EQ(MidiHandler::instance()->getDeviceName(), "");
    EXPECT_EQ(storedText("MidiInputDeviceName"), "");
}

TEST_F(PreferencesDialogTest, AutoSaveLabelFollowsTheSlider)
{
    CPreferencesDlg dlg(nullptr, "Preferences");
    // 0 turns auto save off. Any other value is shown in minutes, with no singular form ("every 1
    // minutes").
    const std::pair<int, const char*> cases[] = {
        {0, "Auto save OFF"}, {1, "every 1 minutes"}, {60, "every 60 minutes"}};
    for (const auto& [minutes, label] : cases)
    {
        slide(&dlg, kPrefsAutoSaveId, minutes);
        EXPECT_EQ(dlg.autoSaveLabel()->GetLabel(), label) << minutes;
    }
    // Moving the slider only changes the label; the interval in force stays as it was before the
    // dialog opened.
    EXPECT_EQ(gAutoSaveTime, 0) << "only Apply sets the interval";
}

// ---------------------------------------------------------------------------
// Apply, OK and Cancel

TEST_F(PreferencesDialogTest, OkAppliesTheChoicesAndStoresThem)
{
    // choose() takes zero-based list positions. Position 0 is channel "1", which is stored as 0.
    CPreferencesDlg dlg(nullptr, "Preferences");
    choose(&dlg, kPrefsOutputLeftId, 0);
    choose(&dlg, kPrefsOutputRightId, 1);
    choose(&dlg, kPrefsInputLeftId, 1);
    choose(&dlg, kPrefsInputRightId, 0);
    // ChangeValue sends no text event, so the buffer is only read when OK is pressed.
    dlg.bufferBox()->ChangeValue("250");
    // Position 0 in the MIDI list is "[ALSA] Keys".
    choose(&dlg, kPrefsMidiInputId, 0);
    tick(&dlg, kPrefsSmallIconsId, true);
    tick(&dlg, kPrefsLabelsId, true);
    tick(&dlg, kPrefsBackupsId, false);
    tick(&dlg, kPrefsPdcActiveId, true);
    slide(&dlg, kPrefsAutoSaveId, 10);
    // OK applies and stores everything, then ends the dialog with wxID_OK.
    click(&dlg, wxID_OK);

    EXPECT_EQ(dlg.GetReturnCode(), wxID_OK);
    EXPECT_EQ(audio->outputDeviceName(), kTestOut);
    EXPECT_EQ(audio->getOutputChLeft(), 0);
    EXPECT_EQ(audio->getOutputChRight(), 1);
    EXPECT_EQ(audio->getInputChLeft(), 1);
    EXPECT_EQ(audio->getInputChRight(), 0);
    int ms = 0;
    audio->getBufferMs(ms);
    EXPECT_EQ(ms, 250);
    EXPECT_EQ(MidiHandler::instance()->getDeviceName(), "[ALSA] Keys");
    // The toolbar options changed, so the toolbar is rebuilt once, on OK.
    EXPECT_EQ(toolbarBuilds, 1);

    // The curvy flag and the spacing were never touched but are stored anyway, with the dialog's
    // values (1 and 5). OK writes the whole set, not only what changed.
    const std::pair<const char*, int> numbers[] = {
        {"OutputDeviceChLeft", 0}, {"OutputDeviceChRight", 1}, {"InputDeviceChLeft", 1},
        {"InputDeviceChRight", 0}, {"OutputBufferMs", 250},    {"toolbarSmall", 1},
        {"toolbarText", 1},        {"doFileBackups", 0},       {"vstPdcActive", 1},
        {"autoSaveTime", 10},      {"algoCurvyPref", 1},       {"algoSpacingPref", 5},
    };
    for (const auto& [name, value] : numbers)
        EXPECT_EQ(storedNumber(name), value) << name;
    EXPECT_EQ(storedText("OutputDeviceName"), kTestOut);
    EXPECT_EQ(storedText("InputDeviceName"), kCaptureOnly);
    EXPECT_EQ(storedText("MidiInputDeviceName"), "[ALSA] Keys");
}

// A buffer length is read as every typed number is; one below the shortest
// is raised to it.
TEST_F(PreferencesDialogTest, BufferLengthsBelowFiveAreAppliedAsFive)
{
    // Worked cases: "-20" and "4" are raised to 5. "  7ms" is read past the spaces and the unit as
    // 7. "12.6" rounds to 13 and "1000.4 ms" rounds to 1000, so the nearest whole millisecond is
    // applied.
    const std::pair<const char*, int> cases[] = {{"0", 5},       {"4", 5},           {"-20", 5},
                                                 {"  7ms", 7},   {"400", 400},       {"12.6", 13},
                                                 {"1000", 1000}, {"1000.4 ms", 1000}};
    for (const auto& [text, applied] : cases)
    {
        // A new dialog for each case, so each starts from the length applied by the case before.
        CPreferencesDlg dlg(nullptr, "Preferences");
        dlg.bufferBox()->ChangeValue(text);
        click(&dlg, wxID_APPLY);
        int ms = 0;
        audio->getBufferMs(ms);
        EXPECT_EQ(ms, applied) << text;
        EXPECT_EQ(storedNumber("OutputBufferMs"), applied) << text;
        // A raised or rounded length is applied and stored, while the box keeps the typed text.
        EXPECT_EQ(dlg.bufferBox()->GetValue(), text) << "the box is not rewritten";
    }
    // Raising a short length to 5 is silent: no message is requested.
    EXPECT_TRUE(messages.requests.empty());
}

// A length that is no number, or longer than a stream can be opened with,
// is refused as a typed number is: nothing is applied or stored (OK keeps
// the dialog open), the field shows the length in force again with its text
// selected, on the page it is on, and the message names the range.
TEST_F(PreferencesDialogTest, ABufferLengthThatIsNoNumberOrTooLongIsRefused)
{
    // All eight cases end with the same range sentence. The quoted input is HTML-escaped, so
    // quotes become &quot; and "<b>" becomes &lt;b&gt;.
    const std::string range = "Type a buffer size in milliseconds from 5 to 1000.";
    // "1001" is one past the longest length taken. "1e300" is read as a number and refused as out
    // of range, not as unreadable. "1,000" gets its own note about the decimal comma.
    const std::pair<const char*, std::string> cases[] = {
        {"abc", "&quot;abc&quot; cannot be read. " + range},
        {"", "Nothing was typed. " + range},
        {"1,000", "&quot;1,000&quot; cannot be read: decimals follow a point, not a comma. " + range},
        {"5 s", "&quot;5 s&quot; cannot be read. " + range},
        {"1001", "&quot;1001&quot; is out of range. " + range},
        {"99999999", "&quot;99999999&quot; is out of range. " + range},
        {"1e300", "&quot;1e300&quot; is out of range. " + range},
        {"<b>", "&quot;&lt;b&gt;&quot; cannot be read. " + range},
    };
    // Every case is run with both Apply and OK, since both go through the same check.
    for (const int button : {wxID_APPLY, wxID_OK})
        for (const auto& [text, why] : cases)
        {
            SCOPED_TRACE(text);
            // Cleared per case, so the size check below counts only this case's message.
            messages.clear();
            // Ticking small icons would rebuild the toolbar on a successful apply. Comparing with
            // this count shows the refused buffer stops the whole apply, not only the buffer.
            const int builds = toolbarBuilds;
            CPreferencesDlg dlg(nullptr, "Preferences");
            tick(&dlg, kPrefsSmallIconsId, true);
            dlg.bufferBox()->ChangeValue(text);
            // Page 3 (Workbench) is shown, so the test can check that the refusal switches back to
            // the audio page.
            dlg.notebook()->SetSelection(3);
            // A known return code of 0 shows whether OK ended the dialog. It stays 0 only if the
            // dialog remains open.
            dlg.SetReturnCode(0);
            click(&dlg, button);
            EXPECT_EQ(dlg.GetReturnCode(), 0) << "the dialog stays open";
            int ms = 0;
            audio->getBufferMs(ms);
            EXPECT_EQ(ms, 120);
            // -999 is the value the test reads as "nothing stored under this key".
            EXPECT_EQ(storedNumber("OutputBufferMs"), -999) << "nothing stored";
            EXPECT_EQ(storedNumber("toolbarSmall"), -999) << "nothing stored";
            EXPECT_EQ(toolbarBuilds, builds);
            ASSERT_EQ(messages.requests.size(), 1u);
            EXPECT_EQ(messages.requests[0].text, "Buffer size: " + why);
            EXPECT_EQ(messages.requests[0].title, "Oops");
            // The box shows the length in force (120) again, not the refused text.
            EXPECT_EQ(dlg.bufferBox()->GetValue(), "120");
            long from = -1, to = -1;
            dlg.bufferBox()->GetSelection(&from, &to);
            EXPECT_EQ(from, 0);
            // 0 to 3 covers all three characters of "120", so typing replaces it.
            EXPECT_EQ(to, 3) << "the text is selected";
            EXPECT_EQ(dlg.notebook()->GetSelection(), 0) << "the audio page shows";

            // Typed again as a number, it is taken.
            dlg.bufferBox()->ChangeValue("250");
            click(&dlg, wxID_APPLY);
            audio->getBufferMs(ms);
            EXPECT_EQ(ms, 250);
            EXPECT_EQ(messages.requests.size(), 1u);
            // Cancel puts back the 120 ms in force when the dialog opened, even after a successful
            // Apply.
            click(&dlg, wxID_CANCEL);
            audio->getBufferMs(ms);
            ASSERT_EQ(ms, 120);
            // The Apply and Cancel above stored values. Fresh settings make the next case's
            // "nothing stored" checks start from an empty store again.
            freshSettings();
        }
}

// The longest buffer the field takes opens and plays on the test device at
// once, and a longer one typed while the sound plays is refused without
// touching the stream (the audio library once waited on it for a minute,
// then aborted the program).
TEST_F(PreferencesDialogTest, TheLongestBufferPlaysAndALongerOneLeavesTheStreamAlone)
{
    // An effect with only a stereo output inside, so there is a stream to play while the buffer
    // changes.
    CompoundModule effect(kCompoundTypeId, "Open effect", 44100u, nullptr);
    effect.adoptModule(
        std::make_unique<TerminatorS>(kStereoAudioOutTypeId, "Audio Out", 44100.0, 0, &effect));
    audio->setEffect(&effect);
    // The playback started here must still run after every apply below.
    audio->startPlayback();
    ASSERT_TRUE(audio->isPlaying());

    CPreferencesDlg dlg(nullptr, "Preferences");
    // "1000" is the longest length taken. "99999999" and "2147483648" (one past the largest 32-bit
    // int) are refused, and 1000 stays in force.
    for (const char* text : {"1000", "99999999", "2147483648"})
    {
        SCOPED_TRACE(text);
        dlg.bufferBox()->ChangeValue(text);
        click(&dlg, wxID_APPLY);
        int ms = 0;
        audio->getBufferMs(ms);
        // The length stays 1000 for all three texts: the first applies it, and the other two leave
        // it alone.
        EXPECT_EQ(ms, 1000);
        EXPECT_TRUE(audio->isPlaying());
        EXPECT_TRUE(audio->hasStream());
        // 4410 frames is a tenth of a second at 44100 Hz, enough to show the stream keeps moving
        // after each apply.
        const uint64_t before = audio->framesProcessed();
        EXPECT_TRUE(wxtest::waitUntil([&] { return audio->framesProcessed() > before + 4410; }))
            << "the sound plays on";
    }
    // One message for each refused text, and none for "1000".
    EXPECT_EQ(messages.requests.size(), 2u);
    // Playback stops and the effect is detached before the local effect goes out of scope, so the
    // singleton keeps no pointer to it.
    audio->stop();
    audio->setEffect(nullptr);
}

// The settings file as it stands.
std::string storedFile()
{
    // Reads the whole settings file byte for byte, so two snapshots can be compared exactly.
    const std::vector<uint8_t> bytes = audiotest::readBytes(SettingsKey::filePath());
    return std::string(bytes.begin(), bytes.end());
}

// Cancel after Apply puts back what was in force, and stores it: what is
// stored is what runs, for every setting the pages hold, so the next start
// brings back nothing that was cancelled.
TEST_F(PreferencesDialogTest, CancelAfterApplyPutsBackWhatWasInForceAndStoresIt)
{
    gVstPdcStatic = 2; // no control: written as a flag, restored as it was
    gToolbarSmall = 0;
    gAlgoSpacingPref = 5;
    gDoFileBackups = 1;
    gAutoSaveTime = 0;
    gVstPdcActive = 0;
    gAlgoCurvyPref = 1;
    CPreferencesDlg dlg(nullptr, "Preferences");
    // Apply switches output to a stereo device and input to the test device. The checks below show
    // Apply took both before Cancel.
    choose(&dlg, kPrefsOutputDeviceId, positionOf(dlg.outputDeviceList(), "[ALSA] sdxstereo"));
    choose(&dlg, kPrefsInputDeviceId, positionOf(dlg.inputDeviceList(), kTestOut));
    choose(&dlg, kPrefsSampleRateId, positionOf(dlg.sampleRateList(), "48000 Hz"));
    dlg.bufferBox()->ChangeValue("300");
    choose(&dlg, kPrefsMidiInputId, 0);
    tick(&dlg, kPrefsSmallIconsId, true);
    tick(&dlg, kPrefsLabelsId, true);
    tick(&dlg, kPrefsBackupsId, false);
    tick(&dlg, kPrefsPdcActiveId, true);
    tick(&dlg, kPrefsCurvyId, false);
    slide(&dlg, kPrefsSpacingId, 20);
    slide(&dlg, kPrefsAutoSaveId, 10);
    click(&dlg, wxID_APPLY);
    // Apply writes the value 2 back as the flag 0, both in force and in the store.
    EXPECT_EQ(gVstPdcStatic, 0);
    EXPECT_EQ(storedNumber("vstPdcStatic"), 0);
    EXPECT_EQ(storedNumber("SampleRate"), 48000);
    EXPECT_EQ(storedNumber("doFileBackups"), 0);
    EXPECT_EQ(audio->outputDeviceName(), "[ALSA] sdxstereo");
    // On the two-channel device the left output becomes channel 0.
    EXPECT_EQ(audio->getOutputChLeft(), 0);
    // Redraws are counted from here, so the next check sees only what Cancel causes.
    const int redrawsBefore = redraws;

    // Cancel after Apply must bring back the values in force when the dialog opened and store
    // them, not only change the running state.
    click(&dlg, wxID_CANCEL);
    EXPECT_EQ(audio->outputDeviceName(), kTestOut);
    EXPECT_EQ(audio->inputDeviceName(), kCaptureOnly);
    EXPECT_EQ(audio->getOutputChLeft(), 2);
    EXPECT_EQ(audio->getOutputChRight(), 3);
    EXPECT_EQ(gSampleRate, 44100);
    int ms = 0;
    audio->getBufferMs(ms);
    EXPECT_EQ(ms, 120);
    EXPECT_EQ(MidiHandler::instance()->getDeviceName(), "[ALSA] Pads");
    EXPECT_EQ(gVstPdcStatic, 2);
    EXPECT_EQ(gToolbarSmall, 0);
    EXPECT_EQ(gAlgoSpacingPref, 5);
    EXPECT_EQ(gDoFileBackups, 1);
    EXPECT_EQ(gAutoSaveTime, 0);
    // The previewed spacing (20) and the straight lines are undone on the canvas.
    EXPECT_GT(redraws, redrawsBefore) << "a previewed line style is undone on screen";
    // One rebuild came from Apply and one from Cancel putting the old toolbar look back.
    EXPECT_EQ(toolbarBuilds, 2) << "the toolbar shows the look put back";

    const std::pair<const char*, int> numbers[] = {
        {"SampleRate", 44100},      {"OutputBufferMs", 120}, {"OutputDeviceChLeft", 2},
        {"OutputDeviceChRight", 3}, {"toolbarSmall", 0},     {"toolbarText", 0},
        {"doFileBackups", 1},       {"autoSaveTime", 0},     {"algoSpacingPref", 5},
        {"algoCurvyPref", 1},       {"vstPdcStatic", 2},     {"vstPdcActive", 0},
    };
    for (const auto& [name, value] : numbers)
        EXPECT_EQ(storedNumber(name), value) << name;
    EXPECT_EQ(storedText("OutputDeviceName"), kTestOut);
    EXPECT_EQ(storedText("InputDeviceName"), kCaptureOnly);
    EXPECT_EQ(storedText("MidiInputDeviceName"), "[ALSA] Pads");
    // And every other value: storing what runs now changes nothing.
    const std::string afterCancel = storedFile();
    writePreferences();
    EXPECT_EQ(storedFile(), afterCancel);
    // Neither Apply nor Cancel asked to show a message.
    EXPECT_TRUE(messages.requests.empty());
}

// Cancel after Apply puts back what was in force when the dialog opened,
// also where that is not what the dialog starts from itself: each setting in
// turn starts alone at a value unlike the dialog's own initial ones (the
// others at those), every control is moved away from what it shows, applied,
// and cancelled. What runs and what is stored are then as before the dialog.
TEST_F(PreferencesDialogTest, CancelAfterApplyPutsBackEachSettingFromAStartUnlikeTheDialogsOwn)
{
    // One named value as text, so numbers and device names compare the same way.
    struct Setting
    {
        const char* name;
        std::string value;
        bool moved; // a control of the dialog changes it
    };
    // Takes a snapshot of every setting the dialog stores, read from what runs, in a fixed order
    // so the three snapshots can be compared index by index.
    const auto running = [this]
    {
        int ms = 0;
        audio->getBufferMs(ms);
        const auto n = [](int x) { return std::to_string(x); };
        return std::vector<Setting>{
            {"toolbarSmall", n(gToolbarSmall), true},
            {"toolbarText", n(gToolbarText), true},
            {"algoCurvyPref", n(gAlgoCurvyPref), true},
            {"algoSpacingPref", n(gAlgoSpacingPref), true},
            {"vstPdcActive", n(gVstPdcActive), true},
            {"vstPdcStatic", n(gVstPdcStatic), false}, // no control: written back as a flag
            {"vstPdcMin", n(gVstPdcMin), false},       // no control: written back as it is
            {"autoSaveTime", n(gAutoSaveTime), true},
            {"doFileBackups", n(gDoFileBackups), true},
            {"SampleRate", n(gSampleRate), true},
            {"OutputBufferMs", n(ms), true},
            {"OutputDeviceName", audio->outputDeviceName(), true},
            {"OutputDeviceChLeft", n(audio->getOutputChLeft()), true},
            {"OutputDeviceChRight", n(audio->getOutputChRight()), true},
            {"InputDeviceName", audio->inputDeviceName(), true},
            {"InputDeviceChLeft", n(audio->getInputChLeft()), true},
            {"InputDeviceChRight", n(audio->getInputChRight()), true},
            {"MidiInputDeviceName", MidiHandler::instance()->getDeviceName(), true},
        };
    };
    // Each case starts exactly one setting away from the dialog's initial values. The first case
    // changes none of them and only tests the devices.
    const struct
    {
        const char* what;
        std::function<void()> unlike; // the one setting started unlike the dialog's own
    } cases[] = {
        {"only the devices", [] {}},
        {"small icons", [] { gToolbarSmall = 1; }},
        {"labels under icons", [] { gToolbarText = 1; }},
        {"straight lines", [] { gAlgoCurvyPref = 0; }},
        {"line spacing 12", [] { gAlgoSpacingPref = 12; }},
        {"delay compensation on", [] { gVstPdcActive = 1; }},
        {"static delay compensation", [] { gVstPdcStatic = 1; }},
        {"delay compensation from 40 ms", [] { gVstPdcMin = 40; }},
        {"auto-save every 7 minutes", [] { gAutoSaveTime = 7; }},
        {"no backups", [] { gDoFileBackups = 0; }},
        {"48 kHz", [this] { audio->setSampleRate(48000); }},
        {"input channels 4 and 3", [this] { audio->setInputChLeft(3), audio->setInputChRight(2); }},
    };
    // Sets a checkbox to the opposite of what it shows, so it moves whatever the case started it
    // at. static_cast expects the id to name a checkbox.
    const auto flip = [](wxDialog& dlg, int id)
    { tick(&dlg, id, !static_cast<wxCheckBox*>(dlg.FindWindow(id))->GetValue()); };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // What the dialog holds before it loads anything, for the options;
        // the devices as the fixture chose them.
        gToolbarSmall = 0, gToolbarText = 0, gAlgoCurvyPref = 1, gAlgoSpacingPref = 5;
        gVstPdcActive = 0, gVstPdcStatic = 0, gVstPdcMin = 22, gAutoSaveTime = 0, gDoFileBackups = 1;
        audio->setSampleRate(44100);
        audio->setInputChLeft(0);
        audio->setInputChRight(1);
        c.unlike();
        // Stores the starting state, so the stored file can later be compared with what Cancel
        // writes.
        writePreferences();
        const std::string storedBefore = storedFile();
        const std::vector<Setting> before = running();

        CPreferencesDlg dlg(nullptr, "Preferences");
        // Flipping rather than setting makes each option differ from its start in every case.
        for (int id : {kPrefsSmallIconsId, kPrefsLabelsId, kPrefsCurvyId, kPrefsPdcActiveId, kPrefsBackupsId})
            flip(dlg, id);
        slide(&dlg, kPrefsSpacingId, 20);
        slide(&dlg, kPrefsAutoSaveId, 10);
        choose(&dlg, kPrefsSampleRateId, positionOf(dlg.sampleRateList(), "96000 Hz"));
        dlg.bufferBox()->ChangeValue("300");
        choose(&dlg, kPrefsOutputDeviceId, positionOf(dlg.outputDeviceList(), "[ALSA] sdxstereo"));
        choose(&dlg, kPrefsInputDeviceId, positionOf(dlg.inputDeviceList(), kTestOut));
        // Position 1 then 0 puts the input channels at 1 and 0, unlike the default 0 and 1 and
        // unlike the case's 3 and 2.
        choose(&dlg, kPrefsInputLeftId, 1);
        choose(&dlg, kPrefsInputRightId, 0);
        choose(&dlg, kPrefsMidiInputId, 0);
        click(&dlg, wxID_APPLY);
        const std::vector<Setting> applied = running();
        ASSERT_EQ(applied.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i)
        {
            // Only moved settings must change. The two settings without a control are checked only
            // after Cancel.
            if (before[i].moved)
            {
                // Makes sure Apply really changed every setting that has a control, so the Cancel
                // check below is not passing on values that never moved.
                EXPECT_NE(applied[i].value, before[i].value) << before[i].name << " not moved by the dialog";
            }
        }

        click(&dlg, wxID_CANCEL);
        const std::vector<Setting> after = running();
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(after[i].value, before[i].value) << before[i].name;
        // The store must be byte-identical to the file written before the dialog opened.
        EXPECT_EQ(storedFile(), storedBefore) << "what runs is stored";
    }
    EXPECT_TRUE(messages.requests.empty());
}

TEST_F(PreferencesDialogTest, CancelWithoutApplyStoresNothingAndChangesNothing)
{
    {
        CPreferencesDlg dlg(nullptr, "Preferences");
        choose(&dlg, kPrefsOutputLeftId, 0);
        dlg.bufferBox()->ChangeValue("999");
        tick(&dlg, kPrefsSmallIconsId, true);
        click(&dlg, wxID_CANCEL);
    }
    EXPECT_EQ(audio->getOutputChLeft(), 2);
    int ms = 0;
    audio->getBufferMs(ms);
    EXPECT_EQ(ms, 120);
    EXPECT_EQ(gToolbarSmall, 1) << "the initial value stays";
    // Nothing about the devices was written.
    EXPECT_EQ(storedText("OutputDeviceName"), "");
    EXPECT_EQ(storedNumber("toolbarSmall"), -999);
}

TEST_F(PreferencesDialogTest, CloseBoxAndEscapeBehaveLikeCancel)
{
    for (const bool escape : {false, true})
    {
        CPreferencesDlg dlg(nullptr, "Preferences");
        // The callback receives the shown dialog. Changes are made in it and it is then closed, so
        // ShowModal returns only after the close.
        WhenShown when(
            [&](wxDialog& d)
            {
                tick(&d, kPrefsSmallIconsId, true);
                choose(&d, kPrefsOutputLeftId, 0);
                slide(&d, kPrefsSpacingId, 25);
                if (escape)
                {
                    // Escape is sent as a char-hook event, the route a real key press would take
                    // through the dialog's handler.
                    wxKeyEvent key(wxEVT_CHAR_HOOK);
                    key.m_keyCode = WXK_ESCAPE;
                    key.SetEventObject(&d);
                    d.GetEventHandler()->ProcessEvent(key);
                }
                else
                {
                    d.Close();
                }
            });
        // The close box and Escape both end the dialog with wxID_CANCEL.
        EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL) << escape;
        // The previewed spacing (25) is taken back to 5, and nothing is stored.
        EXPECT_EQ(gAlgoSpacingPref, 5) << escape;
        EXPECT_EQ(gToolbarSmall, 1) << escape;
        EXPECT_EQ(audio->getOutputChLeft(), 2) << escape;
        EXPECT_EQ(storedNumber("algoSpacingPref"), -999) << escape;
    }
}

TEST_F(PreferencesDialogTest, LineStylePreviewsAtOnce)
{
    CPreferencesDlg dlg(nullptr, "Preferences");
    // A preview sets the global at once and asks for exactly one redraw, with no Apply.
    slide(&dlg, kPrefsSpacingId, 17);
    EXPECT_EQ(gAlgoSpacingPref, 17);
    EXPECT_EQ(redraws, 1);
    tick(&dlg, kPrefsCurvyId, false);
    EXPECT_EQ(gAlgoCurvyPref, 0);
    EXPECT_EQ(redraws, 2);
    EXPECT_EQ(storedNumber("algoSpacingPref"), -999) << "a preview is not stored";
}

// ---------------------------------------------------------------------------
// Devices

TEST_F(PreferencesDialogTest, AMissingConfiguredOutputHasNoSelectionAndKeepsItsStoredName)
{
    // The device is not listed, so selecting it fails. The test expects the name to stay the
    // configured output anyway.
    EXPECT_FALSE(audio->selectOutputDevice("[ALSA] Scarlett 2i2 USB"));
    CPreferencesDlg dlg(nullptr, "Preferences");
    EXPECT_EQ(selectedText(dlg.outputDeviceList()), "<none>");
    // With no device selected, the channel lists are empty.
    EXPECT_EQ(dlg.outputLeftList()->GetCount(), 0u);
    // OK keeps the configured name in the store and leaves the output marked missing instead of
    // picking another device.
    click(&dlg, wxID_OK);
    EXPECT_EQ(storedText("OutputDeviceName"), "[ALSA] Scarlett 2i2 USB");
    EXPECT_TRUE(audio->isOutputMissing());
}

TEST_F(PreferencesDialogTest, OutputChannelListsFollowTheDevicesChannelCount)
{
    // What a device's channel lists show, whether they can be changed, and the output channels in
    // force after Apply.
    struct Case
    {
        std::string device;
        std::vector<std::string> left, right;
        bool enabled;
        int appliedLeft, appliedRight; // output channels after Apply (from 2 and 3)
    };
    // On the stereo device each list offers one channel and is disabled, and Apply sets channels 0
    // and 1. On the mono device the lists are empty but enabled, and Apply keeps 2 and 3.
    const Case cases[] = {
        {"[ALSA] sdxstereo", {"1"}, {"2"}, false, 0, 1},
        {"[ALSA] sdxmono", {}, {}, true, 2, 3},
    };
    for (const Case& c : cases)
    {
        // The Apply of the case before changed the device and channels, so both are set back
        // first.
        audio->selectOutputDevice(kTestOut);
        audio->setOutputChLeft(2);
        audio->setOutputChRight(3);
        CPreferencesDlg dlg(nullptr, "Preferences");
        const int at = positionOf(dlg.outputDeviceList(), c.device);
        ASSERT_NE(at, wxNOT_FOUND) << c.device << " is not listed";
        choose(&dlg, kPrefsOutputDeviceId, at);
        EXPECT_EQ(items(dlg.outputLeftList()), c.left) << c.device;
        EXPECT_EQ(items(dlg.outputRightList()), c.right) << c.device;
        EXPECT_EQ(dlg.outputLeftList()->IsEnabled(), c.enabled) << c.device;
        EXPECT_EQ(dlg.outputRightList()->IsEnabled(), c.enabled) << c.device;
        // Choosing a device only updates the lists. The device in force changes on Apply.
        EXPECT_EQ(audio->outputDeviceName(), kTestOut) << "choosing in the list changes nothing yet";
        click(&dlg, wxID_APPLY);
        EXPECT_EQ(audio->outputDeviceName(), c.device);
        EXPECT_EQ(audio->getOutputChLeft(), c.appliedLeft) << c.device;
        EXPECT_EQ(audio->getOutputChRight(), c.appliedRight) << c.device;
        EXPECT_EQ(storedText("OutputDeviceName"), c.device);
    }
}

TEST_F(PreferencesDialogTest, ChangingTheLeftOutputChannelGivesAnEmptyRightListItsChannel)
{
    CPreferencesDlg dlg(nullptr, "Preferences");
    // Clears the right list's choice, so choosing on the left has an empty right list to fill.
    dlg.outputRightList()->SetSelection(wxNOT_FOUND);
    // Position 4 is channel "5", and the empty right list takes the same channel.
    choose(&dlg, kPrefsOutputLeftId, 4);
    EXPECT_EQ(selectedText(dlg.outputLeftList()), "5");
    EXPECT_EQ(selectedText(dlg.outputRightList()), "5");
    // A right list with a choice keeps it.
    choose(&dlg, kPrefsOutputRightId, 1);
    choose(&dlg, kPrefsOutputLeftId, 2);
    EXPECT_EQ(selectedText(dlg.outputRightList()), "2");
    // And the same the other way round.
    dlg.outputLeftList()->SetSelection(wxNOT_FOUND);
    // Position 6 is channel "7", so this needs the test device to offer at least seven output
    // channels.
    choose(&dlg, kPrefsOutputRightId, 6);
    EXPECT_EQ(selectedText(dlg.outputLeftList()), "7");
}

TEST_F(PreferencesDialogTest, ChoosingATwoChannelInputResetsTheChannelsAtOnceAndCancelReturnsThem)
{
    // Zero-based 2 and 3 show as "3" and "4".
    audio->setInputChLeft(2);
    audio->setInputChRight(3);
    CPreferencesDlg dlg(nullptr, "Preferences");
    EXPECT_EQ(selectedText(dlg.inputLeftList()), "3");
    EXPECT_EQ(selectedText(dlg.inputRightList()), "4");
    const int at = positionOf(dlg.inputDeviceList(), "[ALSA] sdxstereo");
    ASSERT_NE(at, wxNOT_FOUND);
    // Choosing a two-channel input resets the input channels in force to 0 and 1 at once, while
    // the input device stays unchanged until Apply.
    choose(&dlg, kPrefsInputDeviceId, at);
    EXPECT_EQ(audio->getInputChLeft(), 0);
    EXPECT_EQ(audio->getInputChRight(), 1);
    EXPECT_EQ(audio->inputDeviceName(), kCaptureOnly) << "the device itself waits for Apply";
    EXPECT_EQ(items(dlg.inputLeftList()), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(selectedText(dlg.inputLeftList()), "1");
    EXPECT_EQ(selectedText(dlg.inputRightList()), "2");
    // Cancel also restores channels that were changed before any Apply.
    click(&dlg, wxID_CANCEL);
    EXPECT_EQ(audio->getInputChLeft(), 2);
    EXPECT_EQ(audio->getInputChRight(), 3);
    EXPECT_EQ(audio->inputDeviceName(), kCaptureOnly);
}

// ---------------------------------------------------------------------------
// Sample rate

TEST_F(PreferencesDialogTest, TheSampleRateListOffersTheCommonRatesWithTheRateInForceChosen)
{
    // The test device takes every common rate; a rate set by hand in the
    // settings file is shown among them.
    const std::vector<std::string> common = {"44100 Hz", "48000 Hz", "88200 Hz", "96000 Hz"};
    // The rate in force, the list the dialog is expected to show for it, and the entry shown as
    // chosen.
    const struct
    {
        int inForce;
        std::vector<std::string> listed;
        std::string chosen;
    } cases[] = {
        {44100, common, "44100 Hz"},
        {96000, common, "96000 Hz"},
        {22050, {"22050 Hz", "44100 Hz", "48000 Hz", "88200 Hz", "96000 Hz"}, "22050 Hz"},
    };
    for (const auto& c : cases)
    {
        // The dialog reads the rate in force when it is built.
        gSampleRate = c.inForce;
        CPreferencesDlg dlg(nullptr, "Preferences");
        EXPECT_EQ(items(dlg.sampleRateList()), c.listed) << c.inForce;
        EXPECT_EQ(selectedText(dlg.sampleRateList()), c.chosen) << c.inForce;
        EXPECT_TRUE(dlg.sampleRateList()->IsEnabled());
        // Another output device keeps the rate chosen, which it takes too.
        choose(&dlg, kPrefsSampleRateId, 1);
        const std::string chosen = selectedText(dlg.sampleRateList());
        choose(&dlg, kPrefsOutputDeviceId, positionOf(dlg.outputDeviceList(), "[ALSA] sdxstereo"));
        EXPECT_EQ(selectedText(dlg.sampleRateList()), chosen) << c.inForce;
        EXPECT_EQ(gSampleRate, c.inForce) << "choosing in the list changes nothing yet";
    }
}

// Apply runs the audio and the open effect at the rate chosen and stores
// it; Cancel goes back to the rate the dialog opened with.
TEST_F(PreferencesDialogTest, ApplyingAnotherSampleRateSwitchesTheAudioAndTheEffectAndStoresIt)
{
    // A playing effect with one output module, to check that both take the new rate.
    CompoundModule effect(kCompoundTypeId, "Open effect", 44100u, nullptr);
    // adoptModule returns the module it took, so the test can read that module's rate later.
    ADspModule* out = effect.adoptModule(
        std::make_unique<TerminatorS>(kStereoAudioOutTypeId, "Audio Out", 44100.0, 0, &effect));
    audio->setEffect(&effect);
    audio->startPlayback();
    ASSERT_TRUE(audio->isPlaying());

    CPreferencesDlg dlg(nullptr, "Preferences");
    choose(&dlg, kPrefsSampleRateId, positionOf(dlg.sampleRateList(), "96000 Hz"));
    click(&dlg, wxID_APPLY);
    EXPECT_EQ(gSampleRate, 96000);
    EXPECT_EQ(storedNumber("SampleRate"), 96000);
    // Both the effect and its output module run at 96000 Hz after Apply.
    EXPECT_EQ(effect.getSampleRateHz(), 96000u);
    EXPECT_EQ(out->getSampleRateHz(), 96000u);
    EXPECT_TRUE(audio->isPlaying()) << "what played plays on at the new rate";
    EXPECT_TRUE(audio->hasStream());

    // Cancel sets the effect, its module and the audio back to 44100 Hz, and playback keeps going.
    click(&dlg, wxID_CANCEL);
    EXPECT_EQ(gSampleRate, 44100);
    EXPECT_EQ(effect.getSampleRateHz(), 44100u);
    EXPECT_EQ(out->getSampleRateHz(), 44100u);
    EXPECT_TRUE(audio->isPlaying());
    EXPECT_EQ(storedNumber("SampleRate"), 44100) << "the rate put back is stored";
    audio->stop();
    audio->setEffect(nullptr);
    // Switching rates twice asked for no message.
    EXPECT_TRUE(messages.requests.empty());
}

// ---------------------------------------------------------------------------
// VST folder and help

TEST_F(PreferencesDialogTest, BrowseStoresTheVstFolderAtOnceAndCancelKeepsIt)
{
    gVstDir = "/old/vst";
    // The chooser below records the prompt it gets. It gives back the answer only when confirm is
    // set.
    std::string prompt;
    std::string answer = "/home/designer/My VST";
    bool confirm = true;
    // Stands in for the folder dialog. It returns confirm, and writes the chosen folder only when
    // confirming, so a declined browse leaves it untouched.
    setFolderChooser(
        [&](wxWindow*, const std::string& p, std::string& chosen)
        {
            prompt = p;
            if (confirm)
                chosen = answer;
            return confirm;
        });
    CPreferencesDlg dlg(nullptr, "Preferences");
    slide(&dlg, kPrefsSpacingId, 9); // a previewed line style is stored with the folder
    // Browse applies and stores the folder at once, without Apply.
    click(&dlg, kPrefsBrowseId);
    EXPECT_EQ(prompt, "Select a directory");
    EXPECT_EQ(gVstDir, answer);
    EXPECT_EQ(dlg.vstFolderBox()->GetValue(), wxString::FromUTF8(answer));
    EXPECT_EQ(storedText("VstDir"), answer);
    EXPECT_EQ(storedNumber("algoSpacingPref"), 9);

    // Declining the chooser leaves the folder chosen before in force.
    confirm = false;
    click(&dlg, kPrefsBrowseId);
    EXPECT_EQ(gVstDir, answer);

    // Cancel keeps the browsed folder but takes back the previewed spacing, and stores that too.
    click(&dlg, wxID_CANCEL);
    EXPECT_EQ(gVstDir, answer);
    EXPECT_EQ(storedText("VstDir"), answer);
    EXPECT_EQ(gAlgoSpacingPref, 5);
    EXPECT_EQ(storedNumber("algoSpacingPref"), 5) << "the line style put back is stored";
}

TEST_F(PreferencesDialogTest, HelpShowsThePreferencesPage)
{
    CPreferencesDlg dlg(nullptr, "Preferences");
    // Help asks for the preferences help page; it does not open a message.
    click(&dlg, wxID_HELP);
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].kind, MessageKind::Help);
    EXPECT_EQ(messages.requests[0].text, "Messages/prefs.html");
    EXPECT_EQ(messages.requests[0].title, "Preferences help");
    // The dialog was never shown modally here. The check holds as long as Help leaves it in no
    // modal run.
    EXPECT_TRUE(dlg.IsShown() || !dlg.IsModal());
}

} // namespace

#include "ShellTestSupport.h"

#include "services/ConfigStore.h"
#include "workbench/shell/WorkbenchApp.h"

#include <fstream>
#include <gtest/gtest.h>
#include <portaudio.h>
#include <wx/timer.h>

namespace shelltest
{

const bool& gGuiReady = wxtest::guiReadyFlag();

namespace
{
std::string gAlsaOutput;

std::string makeTempFolder(const char* stem)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + stem + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

std::string gDevice;

// A duplex ALSA device that writes to a file and reads silence, chosen
// before PortAudio starts, so no test meets the machine's sound hardware.
void makeTestDevice()
{
    gDevice = makeTempFolder("sdx-shell-alsa");
    gAlsaOutput = gDevice + "/out.raw";
    const std::string in = gDevice + "/in.raw";
    {
        std::ofstream silence(in, std::ios::binary);
        const std::vector<float> zeros(44100, 0.0f);
        silence.write(reinterpret_cast<const char*>(zeros.data()), std::streamsize(zeros.size() * 4));
    }
    const std::string conf =
        "pcm.null { type null }\n"
        "pcm.sdxtest {\n  type asym\n  playback.pcm {\n    type file\n"
        "    slave.pcm \"null\"\n    file \"" +
        gDevice +
        "/out.raw\"\n    format \"raw\"\n  }\n"
        "  capture.pcm {\n    type file\n    slave.pcm \"null\"\n    file \"/dev/null\"\n"
        "    infile \"" +
        in + "\"\n    format \"raw\"\n  }\n}\npcm.default pcm.sdxtest\n";
    std::ofstream(gDevice + "/asound.conf") << conf;
    setenv("ALSA_CONFIG_PATH", (gDevice + "/asound.conf").c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
}

// The audio library held open for the whole program, on the test device
// (chosen first). Each workbench a case starts and closes then opens and
// ends it as one run of the program does, without opening its host APIs
// again: each opening tries a JACK client, and libjack deletes the thread
// that logs its messages when a busy machine has not run it within about a
// second, so that the thread, run later, crashes the program.
bool gAudioHeld = false;

void prepareAudio()
{
    makeTestDevice();
    gAudioHeld = Pa_Initialize() == paNoError;
}

void finishAudio()
{
    if (gAudioHeld)
        Pa_Terminate();
    gAudioHeld = false;
    std::filesystem::remove_all(gDevice);
}

[[maybe_unused]] auto* const gEnvironment =
    wxtest::addGuiEnvironment("shell_test", prepareAudio, finishAudio);

} // namespace

std::string alsaOutputPath()
{
    return gAlsaOutput;
}

TempFolder::TempFolder() : mPath(makeTempFolder("sdx-shell")) {}

TempFolder::~TempFolder()
{
    if (!mPath.empty())
        std::filesystem::remove_all(mPath);
}

Workbench::Workbench()
{
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    setInitialPreferences();
    gLastEffectFolder.clear();
    gLastEffectPath.clear();
    resetShellPrompts();
    ShellPrompts& p = shellPrompts();
    p.askYesNoCancel = [this](wxWindow*, const std::string& text, const std::string& title)
    {
        ++script.saveQuestions;
        script.saveQuestionText = text;
        script.saveQuestionTitle = title;
        if (script.saveAnswers.empty())
            return SaveAnswer::Cancel;
        const SaveAnswer a = script.saveAnswers.front();
        script.saveAnswers.erase(script.saveAnswers.begin());
        return a;
    };
    p.chooseEffectType = [this](wxWindow*, const std::vector<std::string>& choices, int preselect)
    {
        script.startChoices = choices;
        script.startPreselect = preselect;
        return script.effectType;
    };
    p.chooseOpenFile =
        [this](wxWindow*, const std::string&, const std::string&, const std::string&, std::string& path)
    {
        path = script.openPath;
        return !path.empty();
    };
    p.chooseSaveFile = [this](wxWindow*, const std::string&, const std::string&, const std::string&,
                              const std::string&, std::string& path)
    {
        path = script.savePath;
        return !path.empty();
    };
    p.runPreferences = [this](wxWindow*)
    {
        ++script.preferencesRuns;
        script.messagesBeforePreferences = messages.requests.size();
    };
    p.openWithDesktop = [this](const std::string& target)
    {
        script.opened.push_back(target);
        return script.openerFound;
    };
}

Workbench::~Workbench()
{
    if (gMainFrame)
    {
        script.saveAnswers.assign(3, SaveAnswer::No);
        close(true);
    }
    resetShellPrompts();
}

void Workbench::start()
{
    startWorkbench();
    pump();
}

bool Workbench::close(bool force)
{
    if (!gMainFrame)
        return true;
    gMainFrame->Close(force);
    pump();
    return gMainFrame == nullptr;
}

void Workbench::command(int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    gMainFrame->GetEventHandler()->ProcessEvent(event);
}

void Workbench::ticks(int n)
{
    wxTimer timer;
    for (int i = 0; i < n; ++i)
    {
        wxTimerEvent event(timer);
        gMainFrame->OnTimer(event);
    }
}

} // namespace shelltest

// The main frame's commands on effect files (New, Open, recent effects, Save,
// Save As, closing) and its view, audio and help commands.
#include "audio/AudioHandler.h"
#include "audio/MidiHandler.h"
#include "engine/CompoundModule.h"
#include "engine/EffectFile.h"
#include "engine/ModuleTypes.h"
#include "modules/advanced/FftCollector.h"
#include "modules/advanced/Scope.h"
#include "services/ConfigStore.h"
#include "services/HtmlPage.h"
#include "services/Messages.h"
#include "services/Preferences.h"
#include "services/VisibleText.h"
#include "workbench/shell/AnalyserWindow.h"
#include "workbench/shell/ChildFrame.h"
#include "workbench/shell/CommandIds.h"
#include "workbench/shell/DspCanvas.h"
#include "workbench/shell/LibraryItemData.h"
#include "workbench/shell/LibraryPanel.h"
#include "workbench/shell/MainFrame.h"
#include "workbench/shell/PluginWindow.h"
#include "workbench/shell/ShellPrompts.h"

#include <wx/fileconf.h>
#include <wx/filehistory.h>
#include <wx/filename.h>
#include <wx/log.h>

namespace
{

using moduletype::kMonoAudioIn;
using moduletype::kMonoAudioOut;
using moduletype::kStereoAudioIn;
using moduletype::kStereoAudioOut;
constexpr ModuleTypeId kScopeTap = moduletype::kOscilloscopeModule;
constexpr ModuleTypeId kSpectrumTap = moduletype::kFFTCollector;
const char* const kRefusalText = "Please load an algorithm first!";
const char* const kOpenErrorTitle = "Error";

// A new, empty top-level effect: effects run at the sample rate the audio
// stream runs at.
std::unique_ptr<CompoundModule> newTopLevelEffect(const std::string& name)
{
    return std::make_unique<CompoundModule>(kCompoundTypeId, name, static_cast<unsigned>(gSampleRate),
                                            nullptr);
}

// Keeps what a reading tells the user until it is known whether the file
// opens: a file that fails is told about once, naming it.
class HeldMessages final : public MessageService
{
  public:
    HeldMessages() : mOuter(messageService()) { setMessageService(this); }
    ~HeldMessages() override { setMessageService(&mOuter); }
    HeldMessages(const HeldMessages&) = delete;
    HeldMessages& operator=(const HeldMessages&) = delete;

    bool show(const MessageRequest& request) override
    {
        mHeld.push_back(request);
        return true;
    }
    std::vector<MessageRequest> take() { return std::move(mHeld); }

  private:
    MessageService& mOuter;
    std::vector<MessageRequest> mHeld;
};

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

bool anyAlgorithmModified()
{
    return gMainFrame && gMainFrame->AnyModified();
}

void clearAlgorithmModified()
{
    if (gMainFrame)
        gMainFrame->ClearModified();
}

bool CMainFrame::AnyModified() const
{
    const std::vector<CChildFrame*> frames = gAlgorithmFrames;
    for (CChildFrame* f : frames)
        if (f->GetCanvas()->IsModified() || (f->GetAlgorithm() && f->GetAlgorithm()->isModified()))
            return true;
    if (mEffect && mEffect->isModified())
        return true;
    return gPluginEditorFrame && gPluginEditorFrame->GetPanel() &&
           gPluginEditorFrame->GetPanel()->isModified();
}

void CMainFrame::ClearModified()
{
    for (CChildFrame* f : gAlgorithmFrames)
    {
        f->GetCanvas()->ClearModified();
        if (f->GetAlgorithm())
            f->GetAlgorithm()->clearModified();
    }
    if (mEffect)
        mEffect->clearModified();
    if (gPluginEditorFrame && gPluginEditorFrame->GetPanel())
        gPluginEditorFrame->GetPanel()->setModified(false);
}

CChildFrame* CMainFrame::GetRootFrame() const
{
    return gRootAlgorithmFrame;
}

const FilePath& CMainFrame::GetFilePath() const
{
    static const FilePath none;
    return gRootAlgorithmFrame ? *gRootAlgorithmFrame->GetFilePath() : none;
}

void CMainFrame::RefuseWithoutAlgorithm()
{
    showMessage(kRefusalText, "Oops", true);
}

// ---------------------------------------------------------------------------
// Opening and closing effects

CChildFrame* CMainFrame::CreateRootEffect(const std::string& name)
{
    return CreateRootEffect(newTopLevelEffect(name));
}

CChildFrame* CMainFrame::CreateRootEffect(std::unique_ptr<CompoundModule> effect)
{
    auto* frame = new CChildFrame(this);
    gAlgorithmFrames.push_back(frame);
    mEffect = std::move(effect);
    frame->SetAlgorithm(mEffect.get()); // the root and active frame; audio and MIDI follow it
    AttachEffectWindows();
    return frame;
}

void CMainFrame::AddAnalyserModules(CChildFrame* frame, CompoundModule* effect)
{
    if (!frame || !effect)
        return;
    // A nested effect opened again, or a snapshot restored, may carry them already.
    if (!effect->findScopeModule())
        frame->AddModule(kScopeTap, 100, 100);
    if (!effect->findFFTCollector())
        frame->AddModule(kSpectrumTap, 250, 100);
    BindAnalyserWindows(frame, effect);
}

CChildFrame* CMainFrame::OpenSubAlgorithm(CompoundModule* nested)
{
    if (!nested)
        return nullptr;
    std::string title = nested->getName();
    for (const CompoundModule* p = nested->getParent(); p; p = p->getParent())
        title = p->getName() + " -> " + title;
    CChildFrame* frame = findAlgorithmFrame(nested);
    if (!frame)
    {
        frame = new CChildFrame(this);
        gAlgorithmFrames.push_back(frame);
        frame->SetAlgorithm(nested);
        AddAnalyserModules(frame, nested);
        frame->FitToCanvas();
        frame->SetTitle(wxString::FromUTF8(visibleName(title)));
    }
    frame->Show();
    frame->Raise();
    frame->Activate();
    frame->SetFocus();
    gActiveAlgorithmFrame = frame;
    return frame;
}

bool CMainFrame::AskToSaveFirst()
{
    if (!anyAlgorithmModified())
        return true;
    switch (shellPrompts().askYesNoCancel(this, "Do you want to save your changes first?", "Question"))
    {
    case SaveAnswer::Yes:
    {
        wxCommandEvent save(wxEVT_MENU, ID_SAVE);
        OnSave(save);
        // A save that wrote nothing (its file chooser cancelled, the file
        // not written) keeps the marks: the effect stays open.
        return !anyAlgorithmModified();
    }
    case SaveAnswer::No:
        clearAlgorithmModified();
        return true;
    case SaveAnswer::Cancel:
        break;
    }
    return false;
}

int CMainFrame::CloseAlgorithms()
{
    // The question comes before anything changes: Cancel leaves the effect,
    // its windows and the sound that plays as they were.
    if (!AskToSaveFirst())
        return wxID_CANCEL;
    AudioHandler::instance()->abort();
    // The analyser windows let go of the effect and its frames first.
    BindAnalyserWindows(nullptr, nullptr);
    // Every frame (nested ones too) goes before the effect, and the audio host
    // and the MIDI input let go of it first.
    gRootAlgorithmFrame = nullptr;
    for (CChildFrame* f : std::vector<CChildFrame*>(gAlgorithmFrames))
        f->Retire();
    AudioHandler::instance()->setEffect(nullptr);
    MidiHandler::instance()->setReceiver(nullptr);
    CloseEffectWindows();
    mEffect.reset();
    return wxID_YES;
}

void CMainFrame::OnNew(wxCommandEvent&)
{
    const int choice = shellPrompts().chooseEffectType(this, {"Mono", "Stereo"}, 1);
    if (choice < 0)
        return;
    if (!AskToSaveFirst())
        return; // the open effect and the audio as they were
    AudioHandler::instance()->stop();
    CloseAlgorithms(); // nothing left to ask
    CChildFrame* frame = CreateRootEffect("New Algorithm");
    frame->SetTitle(_("New Algorithm"));
    frame->AddModule(choice == 0 ? kMonoAudioIn : kStereoAudioIn, 20, 20);
    frame->AddModule(choice == 0 ? kMonoAudioOut : kStereoAudioOut, 500, 300);
    frame->FitToCanvas();
    AddAnalyserModules(frame, mEffect.get());
    // MDI children are tabs here: the frame's place is the tab, so it is not moved.
    frame->Show();
    mEffect->pushUndo(true);
    frame->Raise();
    frame->SetFocus();
    clearAlgorithmModified(); // the audio is not restarted after New
}

void CMainFrame::OpenAlgorithmFrame(const std::string& path, std::unique_ptr<CompoundModule> effect)
{
    CChildFrame* frame = CreateRootEffect(std::move(effect));
    frame->ShowEffectFile(path);
    AddAnalyserModules(frame, mEffect.get());
    mEffect->pushUndo(true);
    frame->Show();
}

std::unique_ptr<CompoundModule> CMainFrame::ReadEffectAside(const std::string& path)
{
    std::unique_ptr<CompoundModule> effect = newTopLevelEffect("");
    bool read = false;
    std::vector<MessageRequest> told;
    {
        HeldMessages held;
        read = effect->readFromFile(path);
        told = held.take();
    }
    if (read)
    {
        // What the reader noticed in an effect it read (modules of unknown
        // types left out) is still worth saying.
        for (const MessageRequest& r : told)
            messageService().show(r);
        return effect;
    }
    std::string why;
    for (const MessageRequest& r : told)
        why += "\n" + r.text;
    if (why.empty())
        why = "\nThe file cannot be read.";
    showMessage("Could not open effect [" + escapeHtml(path) + "]" + why, kOpenErrorTitle, true);
    return nullptr;
}

bool CMainFrame::LoadEffect(const std::string& path)
{
    // A file that is no effect (or holds an effect of another name) is
    // refused before anything else, with what is wrong with it.
    if (!checkEffectFileToOpen(path))
        return false;
    // The whole new effect is read before the open one is touched: a file
    // that fails to read costs the designer nothing.
    std::unique_ptr<CompoundModule> incoming = ReadEffectAside(path);
    if (!incoming)
        return false;
    if (!AskToSaveFirst())
        return false; // the open effect and the audio as they were
    AudioHandler::instance()->suspend();
    CloseAlgorithms(); // nothing left to ask
    OpenAlgorithmFrame(path, std::move(incoming));
    // A backup does not join the recent effects.
    if (!contains(path, ".bak"))
        AddToHistory(path);
    // An effect with a front panel shows it at once.
    if (gRootAlgorithmFrame && mEffect && !mEffect->getParams().empty() && !gPluginEditorFrame)
    {
        wxCommandEvent plugin(wxEVT_MENU, ID_TOGGLE_PLUGIN);
        OnTogglePlugin(plugin);
    }
    AudioHandler::instance()->resume();
    clearAlgorithmModified();
    return true;
}

void CMainFrame::RebuildLibraryTree()
{
    if (mLibraryPanel)
        mLibraryPanel->BuildTree();
}

bool CMainFrame::AddToActiveEffect(int typeId, const std::string& name, int x, int y)
{
    // The active frame may show a nested effect: the item goes there.
    CChildFrame* frame = gActiveAlgorithmFrame;
    if (!frame)
        return false;
    if (typeId == kEffectFileTypeId)
        frame->AddEffectAt(name, x, y);
    else
        frame->AddModule(typeId, x, y);
    return true;
}

void CMainFrame::AddToHistory(const std::string& path)
{
    mFileHistory->AddFileToHistory(wxString::FromUTF8(path));
    wxFileConfig& store = configStore();
    mFileHistory->Save(store);
    flushConfigStore();
}

void CMainFrame::OnOpen(wxCommandEvent&)
{
    if (gLastEffectFolder.empty())
    {
        std::string folder = getUserEffectsDir();
        const size_t at = folder.find("User Effects");
        if (at == std::string::npos)
            showMessage("Could not find " + escapeHtml(folder) + "\n Please reinstall Sonadrix", "Error");
        else
            folder.erase(at, std::string("User Effects").size());
        gLastEffectFolder = folder;
    }
    std::string chosen;
    if (!shellPrompts().chooseOpenFile(this, "Open algorithm", gLastEffectFolder,
                                       "Sonadrix effects (*.pub)|*.pub|SDX1 private effects (*.pri)|*.pri|"
                                       "SDX2 backup effects (*.bak)|*.bak",
                                       chosen))
        return;
    gLastEffectPath = chosen;
    // The next Open starts one level above the chosen file's folder.
    std::string folder = wxFileName(wxString::FromUTF8(chosen)).GetPath().utf8_string();
    const size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos)
        folder.erase(slash);
    gLastEffectFolder = folder;
    if (LoadEffect(gLastEffectPath) && contains(chosen, ".bak"))
        showMessage("You have recovered an effect from a backup file.<p>You should immediately use <i>Save "
                    "As</i>to save this to a new .pub effect.",
                    "Backup restored");
}

void CMainFrame::OnRecentEffect(wxCommandEvent& event)
{
    const size_t index = static_cast<size_t>(event.GetId() - ID_RECENT_FIRST);
    if (index >= mFileHistory->GetCount())
        return;
    const std::string entry = mFileHistory->GetHistoryFile(index).utf8_string();
    if (!entry.empty())
        LoadEffect(entry);
}

bool CMainFrame::SaveEffect(bool scramble)
{
    return gRootAlgorithmFrame && gRootAlgorithmFrame->SaveEffect(scramble);
}

void CMainFrame::OnSave(wxCommandEvent& event)
{
    if (!gRootAlgorithmFrame)
        return;
    const std::string path = GetFilePath().path();
    if (!GetFilePath().exists() || contains(path, ".bak"))
    {
        OnSaveAs(event);
        return;
    }
    if (gDoFileBackups)
    {
        std::string backup = path;
        replaceAll(backup, ".pub", ".bak");
        replaceAll(backup, ".pri", ".bak");
        wxLogNull quiet; // a failed backup copy is not reported
        if (backup != path)
            wxCopyFile(wxString::FromUTF8(path), wxString::FromUTF8(backup), true); // not checked
    }
    if (!SaveEffect(false))
        return; // the engine told the user; the marks stay
    showMessage("Save completed", "Info");
    clearAlgorithmModified();
}

void CMainFrame::OnSaveAs(wxCommandEvent&)
{
    const std::string userEffects = getUserEffectsDir();
    if (gLastEffectFolder.empty())
        gLastEffectFolder = userEffects;
    std::string chosen;
    if (!shellPrompts().chooseSaveFile(this, "Save algorithm", userEffects, GetFilePath().fileName(false),
                                       "Sonadrix effects (*.pub)|*.pub", chosen))
        return;
    if (!contains(chosen, ".pub"))
        chosen += ".pub";
    if (fileExists(chosen) &&
        !askOkCancel("That file already exists! Do you want to save anyway and overwrite the existing file?",
                     "Warning"))
        return;
    gLastEffectPath = chosen;
    if (!gRootAlgorithmFrame)
        return;
    gRootAlgorithmFrame->SetFilePath(chosen);
    if (!SaveEffect(false))
        return; // nothing joins the recent effects, the marks stay
    AddToHistory(chosen);
    if (mLibraryRefresh)
        mLibraryRefresh(); // a file saved under User Effects appears in the library
    clearAlgorithmModified();
    RebuildLibraryTree(); // the new file shows in its effect folder
}

// ---------------------------------------------------------------------------
// Edit, view, audio and help

void CMainFrame::OnUndo(wxCommandEvent&)
{
    // Acts on the top-level effect, also when a nested effect's frame is active.
    if (gRootAlgorithmFrame)
        gRootAlgorithmFrame->GetCanvas()->Undo();
}

void CMainFrame::OnDelete(wxCommandEvent&)
{
    if (gActiveAlgorithmFrame)
        gActiveAlgorithmFrame->DeleteSelection();
}

void CMainFrame::OnBypassModule(wxCommandEvent&)
{
    if (gActiveAlgorithmFrame)
        gActiveAlgorithmFrame->GetCanvas()->BypassSelection();
}

void CMainFrame::OnDisconnectModule(wxCommandEvent&)
{
    if (gActiveAlgorithmFrame)
        gActiveAlgorithmFrame->GetCanvas()->DisconnectSelection();
}

void CMainFrame::OnCloseEffectWindow(wxCommandEvent&)
{
    if (gActiveAlgorithmFrame)
        gActiveAlgorithmFrame->Close();
}

void CMainFrame::OnSnapToGrid(wxCommandEvent&)
{
    gSnapToGrid = gSnapToGrid == 0 ? 1 : 0;
    writePreferences();
}

void CMainFrame::OnOpenAudio(wxCommandEvent&)
{
    AudioHandler::instance()->openSoundFileDialog(this);
}

void CMainFrame::OnPlay(wxCommandEvent&)
{
    AudioHandler* audio = AudioHandler::instance();
    if (!audio->isPlaying() && audio->hasSoundFile())
        audio->startPlayback();
    else
        audio->stop();
}

void CMainFrame::OnLive(wxCommandEvent&)
{
    AudioHandler* audio = AudioHandler::instance();
    if (!audio->isMonitoring())
        audio->startMonitoring();
    else
        audio->stop();
}

void CMainFrame::OnPreferences(wxCommandEvent&)
{
    if (shellPrompts().runPreferences)
        shellPrompts().runPreferences(this);
}

void CMainFrame::OnManagePlugins(wxCommandEvent&)
{
    // Needs no open effect.
    if (!shellPrompts().runPluginManager)
        return;
    shellPrompts().runPluginManager(this);
    // The manager deletes effect files and writes the plug-ins beside the
    // folders: the library shows the effect folders as they are now.
    RebuildLibraryTree();
}

void CMainFrame::OnAbout(wxCommandEvent&)
{
    showHelp("Messages/about.html", "Sonadrix");
}

void CMainFrame::OnShortcuts(wxCommandEvent&)
{
    showHelp("Messages/shortcuts_pc.html", "Sonadrix - Shortcuts");
}

void CMainFrame::OnManual(wxCommandEvent&)
{
    openOnDesktopOrSay(getInstallDir() + "/Documentation/sdx2_manual.pdf");
}

void CMainFrame::OnWebsite(wxCommandEvent&)
{
    openOnDesktopOrSay(kWebsite);
}

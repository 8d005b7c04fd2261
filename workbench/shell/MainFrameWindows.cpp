// The main frame's commands on the windows around the open effect: the
// plug-in window and its layout lock, the presets and description dialogs,
// and the encrypted copy of the effect for publishing.
#include "engine/CompoundModule.h"
#include "services/Installation.h"
#include "services/Messages.h"
#include "services/wx/WindowFront.h"
#include "workbench/dialogs/DescriptionDialog.h"
#include "workbench/dialogs/ParamDialog.h"
#include "workbench/dialogs/PresetDialog.h"
#include "workbench/shell/ChildFrame.h"
#include "workbench/shell/CommandIds.h"
#include "workbench/shell/LibraryPanel.h"
#include "workbench/shell/MainFrame.h"
#include "workbench/shell/PluginWindow.h"
#include "workbench/shell/ShellPrompts.h"

#include <vector>
#include <wx/app.h>
#include <wx/dialog.h>

namespace
{
constexpr const char* kEncryptedExtension = ".enc";

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}
} // namespace

void CMainFrame::AttachEffectWindows()
{
    // The plug-in window follows through the root frame (gRebuildFrontPanel).
    if (gPresetDlg)
        gPresetDlg->SetEffect(mEffect.get());
}

void CMainFrame::CloseEffectWindows()
{
    if (gPluginEditorFrame)
        gPluginEditorFrame->Dispose();
    if (gPresetDlg)
        gPresetDlg->SetEffect(nullptr);
}

void CMainFrame::CloseOwnWindows()
{
    // Parameter Properties has no parent: nothing but this closes it, and
    // the toolkit would keep the program running for it. Unsaved edits in it
    // go as they go by its close box.
    if (gParamDlg)
        gParamDlg->CloseDialog();
    if (gPresetDlg)
        gPresetDlg->CloseDialog();
    // The windows of this frame (the analysers, hidden with the effect's
    // close) go with it; a modal window belongs to the loop that shows it.
    const auto goesWithTheFrame = [this](const wxWindow* w)
    {
        for (const wxWindow* p = w->GetParent(); p; p = p->GetParent())
            if (p == this)
                return true;
        return false;
    };
    const std::vector<wxWindow*> windows(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
    for (wxWindow* w : windows)
    {
        const auto* dialog = dynamic_cast<const wxDialog*>(w);
        if (w == this || goesWithTheFrame(w) || wxTheApp->IsScheduledForDestruction(w) ||
            (dialog && dialog->IsModal()))
            continue;
        w->Hide();
        w->Destroy();
    }
}

void CMainFrame::OnTogglePlugin(wxCommandEvent&)
{
    if (!gRootAlgorithmFrame || !mEffect)
    {
        RefuseWithoutAlgorithm();
        return;
    }
    if (gPluginEditorFrame)
    {
        gPluginEditorFrame->Dispose();
        return;
    }
    gPluginEditorFrame = new CPluginEditorFrame(this);
    RouteMenuKeys(gPluginEditorFrame);
    gPluginEditorFrame->RebuildPanel(mEffect.get());
    gPluginEditorFrame->SetTitle(_(CPluginEditorFrame::kLockedTitle));
    // The bottom-right corner of the effect windows' area.
    wxWindow* area = GetClientWindow();
    const wxRect areaRect = area ? area->GetScreenRect() : GetScreenRect();
    gPluginEditorFrame->Move(pluginWindowPlace(areaRect, gPluginEditorFrame->GetSize()));
    SetPanelTick(
        []
        {
            if (gPluginEditorFrame)
                gPluginEditorFrame->Tick();
        });
    showInFront(*gPluginEditorFrame);
}

void CMainFrame::OnToggleLock(wxCommandEvent&)
{
    // The panel retitles the window as it changes.
    if (gPluginEditorFrame)
        gPluginEditorFrame->SetLocked(!gPluginEditorFrame->IsLocked());
}

void CMainFrame::OnTogglePresets(wxCommandEvent&)
{
    if (!gRootAlgorithmFrame || !mEffect)
    {
        RefuseWithoutAlgorithm();
        return;
    }
    if (gPresetDlg)
    {
        gPresetDlg->CloseDialog();
        return;
    }
    gPresetDlg = new CPresetDlg(this, mEffect.get());
    RouteMenuKeys(gPresetDlg);
    showInFront(*gPresetDlg);
}

void CMainFrame::OnDescription(wxCommandEvent&)
{
    if (!gRootAlgorithmFrame || !mEffect)
    {
        RefuseWithoutAlgorithm();
        return;
    }
    CDescDlg dialog(this, mEffect.get());
    shellPrompts().runModal(dialog);
}

void CMainFrame::OnEncrypt(wxCommandEvent&)
{
    const std::string userEffects = getUserEffectsDir();
    const std::string proposed = GetFilePath().fileName(false);
    if (gLastEffectFolder.empty())
        gLastEffectFolder = userEffects;
    std::string chosen;
    if (!shellPrompts().chooseSaveFile(this, "Save algorithm As Encrypted File", userEffects, proposed,
                                       "Encrypted effect (*.enc)|*.enc", chosen))
        return;
    // The plug-in knows an encrypted effect by its extension alone.
    if (!endsWith(chosen, kEncryptedExtension))
        chosen += kEncryptedExtension;
    gLastEffectPath = chosen;
    CChildFrame* root = gRootAlgorithmFrame;
    if (!root)
        return;
    // The open effect keeps its own file; only the encrypted copy is written
    // (the frame's title shows the copy's name until the next save or load).
    const std::string own = root->GetFilePath()->path();
    root->SetFilePath(chosen);
    const bool saved = root->SaveEffect(true);
    root->SetFilePath(own);
    if (!saved)
        return; // the engine told the user; the marks stay
    if (mLibraryPanel)
        mLibraryPanel->BuildTree();
    clearAlgorithmModified();
}

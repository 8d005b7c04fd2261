/*
 * Builds the floating plug-in window: a frame that owns a kit frame drawn into a PluginWindow
 * child, with the CPluginEditorView panel on top. Construction installs rebuildPluginWindow in
 * gRebuildFrontPanel; the destructor and Dispose clear that hook and gPluginEditorFrame while they
 * still point here, and release the panel before the kit frame. RebuildPanel sizes the client area
 * to the effect's panel size, and OnSize turns later client sizes into a new panel size once the
 * window has matched the panel. Keys on the child window reach the panel's moveSelected through
 * HandleArrowKey.
 */
#include "workbench/shell/PluginWindow.h"

#include "engine/CompoundModule.h"
#include "platform/kit/CFrame.h"
#include "services/Preferences.h"
#include "workbench/dialogs/DialogIds.h"
#include "workbench/dialogs/GraphicObjectDialog.h"
#include "workbench/shell/ChildFrame.h"
#include "workbench/shell/ShellPrompts.h"
#include "workbench/shell/WindowIcon.h"

#include <algorithm>

// Set by the main frame when it opens the window; cleared here by the destructor or by Dispose.
CPluginEditorFrame* gPluginEditorFrame = nullptr;

namespace
{
// The root frame and the canvases rebuild the panel through this hook.
void rebuildPluginWindow(CompoundModule* effect)
{
    if (gPluginEditorFrame)
        gPluginEditorFrame->RebuildPanel(effect);
}

constexpr int kGridStep = 5;
constexpr int kShiftStep = 10;
constexpr int kPlaceMargin = 5;
} // namespace

std::optional<std::pair<int, int>> arrowKeyStep(int keyCode, bool shift, bool snapToGrid)
{
    // Shift wins over snap to grid, so with both set a key moves 10 pixels.
    const int step = shift ? kShiftStep : (snapToGrid ? kGridStep : 1);
    switch (keyCode)
    {
    case WXK_LEFT:
        return std::pair{-step, 0};
    case WXK_UP:
        return std::pair{0, -step};
    case WXK_RIGHT:
        return std::pair{step, 0};
    case WXK_DOWN:
        return std::pair{0, step};
    default:
        return std::nullopt;
    }
}

wxPoint pluginWindowPlace(const wxRect& area, const wxSize& window)
{
    // Example: an area from x 0 to 799 and a window 200 wide give x = 800 - 200 - 5 = 595; a
    // window wider than the area is clamped to the area's left edge.
    const int x = area.GetRight() + 1 - window.GetWidth() - kPlaceMargin;
    const int y = area.GetBottom() + 1 - window.GetHeight() - kPlaceMargin;
    return wxPoint(std::max(x, area.GetLeft()), std::max(y, area.GetTop()));
}

// ---------------------------------------------------------------- PluginWindow

PluginWindow::PluginWindow(CPluginEditorFrame* frame, const wxPoint& pos, const wxSize& size)
    : WxKitWindow(frame, wxID_ANY, pos, size, "PluginWindow"), mOwner(frame)
{
    Bind(wxEVT_KEY_DOWN, &PluginWindow::OnKeyDown, this);
}

void PluginWindow::OnKeyDown(wxKeyEvent& event)
{
    mOwner->HandleArrowKey(event);
}

// ---------------------------------------------------------------- CPluginEditorFrame

CPluginEditorFrame::CPluginEditorFrame(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, _("Plugin"), wxDefaultPosition, wxSize(200, 200),
              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxFRAME_FLOAT_ON_PARENT |
                  wxSTAY_ON_TOP)
{
    SetIcons(windowSDXIcon());
    // The panel is sized by the kit to the panel; this window sizes only itself.
    mWindow = new PluginWindow(this, wxDefaultPosition, wxSize(1, 1));
    mKitFrame = std::make_unique<CFrame>(CRect(0, 0, 100, 100), mWindow);
    mWindow->setFrame(mKitFrame.get());
    mKitFrame->setKnobMode(kLinearMode);
    mPanel = std::make_unique<CPluginEditorView>(this, mKitFrame.get());
    // Installed unconditionally here; it is removed only while this window is the registered one.
    gRebuildFrontPanel = &rebuildPluginWindow;
    Bind(wxEVT_SIZE, &CPluginEditorFrame::OnSize, this);
    Bind(wxEVT_CLOSE_WINDOW, &CPluginEditorFrame::OnClose, this);
}

CPluginEditorFrame::~CPluginEditorFrame()
{
    // The globals are cleared only when they still refer to this window.
    if (gPluginEditorFrame == this)
    {
        gPluginEditorFrame = nullptr;
        gRebuildFrontPanel = nullptr;
    }
    if (mWindow)
        mWindow->setFrame(nullptr);
    // The panel goes before its frame: its views take their controls off the
    // surface the frame holds.
    mPanel.reset();
    mKitFrame.reset();
}

void CPluginEditorFrame::Dispose()
{
    if (gPluginEditorFrame == this)
    {
        gPluginEditorFrame = nullptr;
        gRebuildFrontPanel = nullptr;
    }
    if (mWindow)
        mWindow->setFrame(nullptr);
    // Panel before kit frame, for the same reason as in the destructor; the later destructor then
    // finds both pointers already empty.
    mPanel.reset();
    mKitFrame.reset();
    Hide();
    // Destroy leaves deletion to the toolkit; by then the globals no longer point here.
    Destroy();
}

void CPluginEditorFrame::RebuildPanel(CompoundModule* effect)
{
    if (!effect || !mPanel)
        return;
    // mSizing makes OnSize ignore the size events SetClientSize raises, and mSizeConfirmed is
    // reset so that stale events cannot be read as a resize.
    mSizing = true;
    mPanel->rebuild(effect);
    mSizeConfirmed = false;
    SetClientSize(effect->getPanelWidth(), effect->getPanelHeight());
    // If the toolkit cannot give exactly the panel's size, for instance under a smaller maximum
    // client size, confirmation waits for an OnSize that sees the panel's size.
    mSizeConfirmed = GetClientSize() == wxSize(effect->getPanelWidth(), effect->getPanelHeight());
    mSizing = false;
}

void CPluginEditorFrame::SetMaxPanelSize(int width, int height)
{
    // The minimum stays; the outer size follows the client limit.
    SetMaxClientSize(wxSize(std::max(width, 1), std::max(height, 1)));
}

void CPluginEditorFrame::SetLocked(bool locked)
{
    if (mPanel)
        mPanel->setLocked(locked);
}

bool CPluginEditorFrame::IsLocked() const
{
    // Without a panel the window counts as locked.
    return !mPanel || mPanel->isLocked();
}

void CPluginEditorFrame::lockChanged(bool locked)
{
    SetTitle(locked ? _(kLockedTitle) : _(kUnlockedTitle));
}

void CPluginEditorFrame::HandleArrowKey(wxKeyEvent& event)
{
    // Keys that are not arrows, or any key when there is no panel, are skipped so the toolkit
    // handles them.
    const auto step = arrowKeyStep(event.GetKeyCode(), event.ShiftDown(), gSnapToGrid != 0);
    if (!step || !mPanel)
    {
        event.Skip();
        return;
    }
    mPanel->moveSelected(step->first, step->second);
}

void CPluginEditorFrame::Tick()
{
    if (!mPanel)
        return;
    mPanel->idle();
    mWindow->tick();
    mPanel->updateMeters();
}

void CPluginEditorFrame::OnSize(wxSizeEvent&)
{
    // Not passed on: the panel's window keeps the panel's size.
    CompoundModule* effect = mPanel ? mPanel->getEffect() : nullptr;
    if (mSizing || !effect)
        return;
    const wxSize client = GetClientSize();
    const wxSize panel(effect->getPanelWidth(), effect->getPanelHeight());
    if (client == panel)
    {
        mSizeConfirmed = true;
        return;
    }
    // Before confirmation, or with an empty client area, a mismatch is not taken as a resize.
    // Example: panel 400x300, window then dragged to 450x300: the effect stores 450x300, is marked
    // modified and the panel is rebuilt.
    if (!mSizeConfirmed || client.GetWidth() <= 0 || client.GetHeight() <= 0)
        return;
    // The designer resized the window: that is the effect's new panel size.
    effect->setPanelWidth(client.GetWidth());
    effect->setPanelHeight(client.GetHeight());
    mPanel->setModified(true);
    mPanel->rebuild(effect);
}

void CPluginEditorFrame::OnClose(wxCloseEvent&)
{
    // Close is not vetoed; Dispose hides and destroys the window itself.
    Dispose();
}

bool CPluginEditorFrame::editObjects(CompoundModule* effect, const std::vector<ADspParam*>& params)
{
    // Nothing to edit: no dialog is shown.
    if (!effect || params.empty())
        return false;
    // Parented here, so that the dialog stands above the floating panel.
    CEditPluginObjDlg dialog(this);
    dialog.SetObjects(effect, params);
    // True only when the dialog ends with OK.
    return shellPrompts().runModal(dialog) == kDialogResultOk;
}

std::optional<std::string> CPluginEditorFrame::chooseBackground(const std::string& folder, const std::string&)
{
    std::string path;
    if (!shellPrompts().chooseOpenFile(this, "Choose background image", folder,
                                       "Graphic files (*.bmp;*.png)|*.bmp;*.png", path))
        return std::nullopt;
    return path;
}

void CPluginEditorFrame::rebuildPanel()
{
    // Rebuilds with the effect the panel already shows, going through the same sizing as
    // RebuildPanel.
    if (mPanel)
        RebuildPanel(mPanel->getEffect());
}

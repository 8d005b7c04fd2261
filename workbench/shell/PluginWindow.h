// The plug-in window: the open effect's front panel in the workbench, the
// same panel the published plug-in shows in a host. It floats above the
// main frame as a window of its own (so no tab ever changes the effect's
// panel size), keeps its client area equal to the panel's size, turns a
// resize by the designer into a new panel size stored in the effect, never
// grows beyond the panel's background, and passes the arrow keys on to the
// panel's layout editing.
//
// GUI thread only.
#pragma once

#include "panel/PluginEditorView.h"
#include "platform/wxkit/WxKitWindow.h"

#include <memory>
#include <optional>
#include <utility>
#include <wx/frame.h>

class CFrame;
class CPluginEditorFrame;
class CompoundModule;

// How far an arrow key moves the selected panel objects: 1 pixel, 5 with
// snap to grid, 10 with Shift (also with snap to grid). None for other keys.
std::optional<std::pair<int, int>> arrowKeyStep(int keyCode, bool shift, bool snapToGrid);

// Where the plug-in window goes: the bottom-right corner of the area (screen
// coordinates) with a margin of 5 pixels, never above or left of the area.
wxPoint pluginWindowPlace(const wxRect& area, const wxSize& window);

// The child window that carries the panel kit's frame; every key goes to the
// plug-in window's arrow-key handling.
class PluginWindow : public WxKitWindow
{
  public:
    PluginWindow(CPluginEditorFrame* frame, const wxPoint& pos, const wxSize& size);

  private:
    void OnKeyDown(wxKeyEvent& event);
    CPluginEditorFrame* mOwner;
};

class CPluginEditorFrame : public wxFrame, public PanelHost
{
  public:
    static constexpr const char* kLockedTitle = "Plug-in (locked)";
    static constexpr const char* kUnlockedTitle = "Plug-in (unlocked, editing layout)";

    explicit CPluginEditorFrame(wxWindow* parent);
    ~CPluginEditorFrame() override;

    // Builds the panel for the effect and sizes the window to its panel.
    void RebuildPanel(CompoundModule* effect);
    // The window's client area never grows beyond (width, height).
    void SetMaxPanelSize(int width, int height);
    void SetLocked(bool locked);
    bool IsLocked() const;
    // Left, Up, Right, Down move the panel's selected objects; any other key
    // goes on to the toolkit.
    void HandleArrowKey(wxKeyEvent& event);
    // The main timer's step: the kit's idle work and timers, then the meters.
    void Tick();
    // Lets go of the panel at once (before its effect may go) and destroys
    // the window; gPluginEditorFrame no longer points at it.
    void Dispose();

    CPluginEditorView* GetPanel() const { return mPanel.get(); }
    PluginWindow* GetPanelWindow() const { return mWindow; }
    CFrame* GetKitFrame() const { return mKitFrame.get(); }

    // --- PanelHost ---
    bool canEditLayout() const override { return true; }
    void backgroundSizeChanged(int width, int height) override { SetMaxPanelSize(width, height); }
    void lockChanged(bool locked) override;
    bool editObjects(CompoundModule* effect, const std::vector<ADspParam*>& params) override;
    std::optional<std::string> chooseBackground(const std::string& folder,
                                                const std::string& current) override;
    void rebuildPanel() override;

  private:
    void OnSize(wxSizeEvent& event);
    void OnClose(wxCloseEvent& event);

    PluginWindow* mWindow = nullptr;
    std::unique_ptr<CFrame> mKitFrame;
    std::unique_ptr<CPluginEditorView> mPanel;
    // Set while the window sizes itself to the panel: those size events are
    // not the designer's.
    bool mSizing = false;
    // The window has had the panel's size once since the last rebuild: size
    // events before that are the toolkit catching up, not the designer.
    bool mSizeConfirmed = false;
};

// The plug-in window while it exists, else null.
extern CPluginEditorFrame* gPluginEditorFrame;

// CPluginEditorView: the controller of one effect's front panel. It builds
// the panel from the effect (background, bypass, presets and help buttons,
// one object view per exposed parameter, the MIDI-learn overlay and the
// context menu), reacts to the system controls, follows the effect's
// notifications, refreshes the meters from a timer and, in the workbench,
// switches between normal use (locked) and layout editing (unlocked).
//
// Threads: everything runs on the thread that created the controller (the
// workbench's GUI thread, the thread that opened the plug-in's editor),
// except update(), which parameters may call from the audio or a host
// thread: there it only marks views dirty and leaves rebuilds and the learn
// overlay to the next idle().
#pragma once

#include "engine/Observable.h"
#include "panel/PanelEditing.h"
#include "platform/kit/CControl.h"
#include "platform/kit/KitGeometry.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class ADspParam;
class CBitmap;
class CBitmapEx;
class CFrame;
class CKickButton;
class CMyOptionMenu;
class CMyViewContainer;
class COnOffButton;
class COptionMenu;
class CompoundModule;
class LearnSplash;
class PluginObjView;
class PluginParamView;
class PluginVuMeterView;

// What the window that carries a panel does for it: the workbench's plug-in
// window, the plug-in's editor, or a test.
class PanelHost
{
  public:
    virtual ~PanelHost() = default;
    // Layout editing, the lock and snap to grid exist (the workbench).
    virtual bool canEditLayout() const { return false; }
    // The panel's size, told before the frame is sized (the plug-in editor).
    virtual void panelSizeChanged(int /*width*/, int /*height*/) {}
    // The background's size (the workbench window sizes itself from it).
    virtual void backgroundSizeChanged(int /*width*/, int /*height*/) {}
    // The client area of the hosting window: where objects may be moved.
    // Empty: the panel's own size.
    virtual CRect clientBounds() const { return {}; }
    // The lock changed (the workbench retitles its window).
    virtual void lockChanged(bool /*locked*/) {}
    // The modal graphic object dialog for these parameters; true on OK.
    virtual bool editObjects(CompoundModule* /*effect*/, const std::vector<ADspParam*>& /*params*/)
    {
        return false;
    }
    // The file chooser "Choose background image" opened in folder with the
    // current background preselected; the chosen path, or none (cancelled).
    virtual std::optional<std::string> chooseBackground(const std::string& /*folder*/,
                                                        const std::string& /*current*/)
    {
        return std::nullopt;
    }
    // The window rebuilds the panel for its effect (a new background).
    virtual void rebuildPanel() {}
};

class CPluginEditorView : public Observer, public Observable, public CControlListener, public PanelEditing
{
  public:
    // The host and the frame are not owned; the frame may be set later
    // (setFrame) but before the first rebuild.
    CPluginEditorView(PanelHost* host, CFrame* frame);
    // Deletes the views and detaches from the effect and its parameters.
    // The controls stay on the panel surface, which the frame owns.
    ~CPluginEditorView() override;
    CPluginEditorView(const CPluginEditorView&) = delete;
    CPluginEditorView& operator=(const CPluginEditorView&) = delete;

    // Builds or rebuilds the whole panel for the effect; null does nothing.
    void rebuild(CompoundModule* effect);
    // Stops observing the effect and every parameter the panel was built on.
    void detachFromEffect();

    // Observer: the effect's and the parameters' notifications.
    void update(Observable* subject, int event) override;
    // CControlListener: the bypass, help, preset, context menu and learn overlay.
    void valueChanged(CControl* control) override;

    // Every meter view redraws when its level changed (the meter timer).
    void updateMeters();
    // The periodic work of the GUI thread: what other threads left to do
    // (rebuild, end of a learn, values a host set), then repaints of dirty
    // views.
    void idle();

    void setLocked(bool locked);
    bool isLocked() const { return mLocked; }
    // Moves every selected object by (dx, dy), snapped and kept inside.
    void moveSelected(int dx, int dy);
    // The double click of the unlocked panel (surface coordinates).
    void editObjectsAt(CPoint where) override;
    std::vector<PluginParamView*> collectSelectedParamViews() const;
    std::vector<PluginVuMeterView*> collectSelectedMeterViews() const;

    // Fills the context menu for a control's parameter and opens it at the
    // point (frame coordinates).
    void openContextMenu(ADspParam* param, CPoint frameWhere) override;
    // PanelEditing: objects moved on the unlocked panel mark the layout modified.
    void layoutChanged() override { setModified(true); }

    bool isModified() const { return mModified; }
    void setModified(bool modified) { mModified = modified; }
    CFrame* getFrame() const { return mFrame; }
    void setFrame(CFrame* frame) { mFrame = frame; }
    CompoundModule* getEffect() const { return mEffect; }
    CMyViewContainer* getSurface() const { return mSurface; }
    const std::vector<std::unique_ptr<PluginObjView>>& getViews() const { return mViews; }
    CMyOptionMenu* getContextMenu() const { return mContextMenu; }
    COptionMenu* getPresetMenu() const { return mPresetMenu; }
    CKickButton* getHelpButton() const { return mHelpButton; }
    COnOffButton* getBypassButton() const { return mBypassButton; }
    LearnSplash* getLearnSplash() const { return mLearnSplash; }
    ADspParam* getPopupParam() const { return mPopupParam; }
    PanelHost* getHost() const { return mHost; }
    // The bounds objects are kept in while they move (surface coordinates).
    CRect moveBounds() const;

    // Context menu texts.
    static constexpr const char* kLearn = "Learn";
    static constexpr const char* kForget = "Forget";
    static constexpr const char* kUnlock = "Unlock plug-in window";
    static constexpr const char* kLock = "Lock plug-in window";
    static constexpr const char* kSnap = "Snap objects to grid";
    // Tag of the learn overlay.
    static constexpr int kLearnTag = 123456;

  private:
    bool onGuiThread() const { return std::this_thread::get_id() == mGuiThread; }
    void deleteViews();
    // The steps of rebuild, in its order.
    void releaseAttachments(CompoundModule* effect);
    void loadBackground(CompoundModule* effect);
    void buildSurface(CompoundModule* effect);
    void addSystemControls(CompoundModule* effect, int panelWidth);
    void addParamControls(CompoundModule* effect, int panelWidth, int panelHeight);
    void addLearnOverlay(int panelWidth, int panelHeight);
    void attachParam(ADspParam* param);
    void learnCompleted();
    // The preset menu lists the effect's presets as they are now.
    void fillPresetMenu();
    void chooseBackground();

    PanelHost* mHost;
    CFrame* mFrame;
    CompoundModule* mEffect = nullptr;
    // What the panel observes: the effect and the parameters it was built on.
    CompoundModule* mAttachedEffect = nullptr;
    std::vector<ADspParam*> mAttachedParams;
    CMyOptionMenu* mContextMenu = nullptr;
    ADspParam* mPopupParam = nullptr;
    std::vector<std::unique_ptr<PluginObjView>> mViews;
    CMyViewContainer* mSurface = nullptr;
    LearnSplash* mLearnSplash = nullptr;
    bool mLocked = true;
    bool mModified = false;
    std::shared_ptr<CBitmapEx> mBackground;
    COptionMenu* mPresetMenu = nullptr;
    CKickButton* mHelpButton = nullptr;
    COnOffButton* mBypassButton = nullptr;
    std::thread::id mGuiThread;
    // Left by notifications from other threads for the next idle().
    std::atomic<bool> mPendingRebuild{false};
    std::atomic<int> mPendingRebuildEvent{0};
    std::atomic<bool> mPendingLearnDone{false};
};

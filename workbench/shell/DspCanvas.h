// CDspSW: the algorithm canvas. Shows one effect as module boxes with
// parameter and pin rows and the wires between pins, and is where the
// designer places, moves, wires, probes, bypasses and deletes modules.
//
// The canvas draws from its view tree (CanvasViews.h), rebuilt from the
// effect after every structural change; moves, selection, value drags and
// wiring change the views in place. A paint draws only the part of the
// window that needs it, and only what lies there; edits, drags and a 100 ms
// timer ask for the areas whose picture changed (a module's box, the wires
// that moved, the rubber band), so a large effect costs what is on screen,
// not what it holds. A module drawn once is copied from its kept picture at
// later paints (a scroll, a resize, a rebuild of the views) until it or what
// lies under it changes. Structural edits go through the engine's operations,
// which hold the effect's edit lock. What reaches past the shown effect
// (other frames, the analyser windows, the help pane, the undo history) the
// canvas asks of its host (CanvasHost.h), the frame that shows it.
//
// GUI thread only (RequestNestedRebuild may be called from any thread).
#pragma once

#include "workbench/shell/CanvasHost.h"
#include "workbench/shell/CanvasViews.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>
#include <wx/bitmap.h>
#include <wx/dnd.h>
#include <wx/scrolwin.h>
#include <wx/timer.h>

class AnalyserDialog;
class CDspSW;
class CLibraryDragObject;
class wxMenu;

enum CanvasDragMode : int
{
    kDragIdle = 0,
    kDragBand = 1,
    kDragMove = 2,
    kDragWire = 3,
    kDragValue = 4,
};

constexpr int ID_CONNECT_TO_MENU = 151;
constexpr int ID_PIN_DIALOG = 10013;
constexpr int ID_PARAM_DIALOG = 10035;

// The canvas's colours.
struct CanvasColour
{
    unsigned char r, g, b;
};
inline constexpr CanvasColour kCanvasBackground{136, 136, 197};
inline constexpr CanvasColour kMonoColour{34, 34, 221};
inline constexpr CanvasColour kStereoColour{187, 34, 34};
inline constexpr CanvasColour kParamColour{0, 153, 0};
inline constexpr CanvasColour kAnalyserMarkColour{255, 255, 0};
inline constexpr CanvasColour kScopeMarkColour{255, 128, 0};
inline constexpr CanvasColour kSelectedRowColour{136, 136, 255};
inline constexpr CanvasColour kRowColour{187, 187, 204};
inline constexpr CanvasColour kUserControlRowColour{187, 204, 187};
inline constexpr CanvasColour kExportedRowColour{187, 255, 187};
inline constexpr CanvasColour kTitleColour{187, 187, 187};
inline constexpr CanvasColour kSelectedTitleColour{238, 238, 187};

// What the window's paints keep of a module, to show it again by copying
// rather than drawing: what its drawing read, what lay under it (the wires
// and the modules drawn before it), and its paint area as it was painted.
struct ModulePicture
{
    std::string look;
    std::string under;
    canvas::Rect area;
    wxBitmap image; // none when the module was only partly painted
};

// A wire as painted: its route, colour and the area the pen covers.
struct CanvasWire
{
    std::vector<canvas::Point> route;
    CanvasColour colour;
    bool curvy;
    canvas::Rect bounds;
    std::vector<canvas::PointF> path; // the line painted (canvas::wirePath)
};

// The drop target: a library item dropped on the canvas becomes a module
// (or a nested effect) whose top-left corner is the drop point.
class DndTgt : public wxDropTarget
{
  public:
    DndTgt(CanvasHost& host, CDspSW* canvas);
    // Takes the dropped payload, then places it (below).
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult suggested) override;
    // Places the payload held by the data object at a window point: a module,
    // an effect file as a nested effect, nothing for a folder. A refused
    // (short or foreign) payload places nothing and answers wxDragNone.
    wxDragResult PlacePayload(wxCoord x, wxCoord y);

  private:
    CLibraryDragObject* mData; // owned by the base
    CanvasHost& mHost;
    CDspSW* mCanvas;
};

class CDspSW : public wxScrolledWindow, private ModuleViewHost
{
  public:
    // A canvas in the parent window (its frame), asking the host for what
    // lies past the shown effect.
    CDspSW(wxWindow* parent, CanvasHost& host, const wxPoint& pos, const wxSize& size);
    ~CDspSW() override;
    // Lets go of the effect for good: no views, no painting, no ticks. The
    // frame calls it before its (deferred) destruction.
    void Detach();

    // Rebuilds the view tree from the effect; -1 keeps the stored client size.
    void SetAlgorithm(CompoundModule* algorithm, int clientWidth, int clientHeight);
    CompoundModule* GetAlgorithm() const { return mAlgorithm; }
    void GetExtent(int* width, int* height) const;
    bool HitTest(int x, int y, APinView** monoIn, APinView** monoOut, APinView** stereoIn,
                 APinView** stereoOut, ParamView** param, ModuleView** module) const;
    void RefreshView(bool full);
    bool IsModified() const;
    void ClearModified();
    std::vector<ModuleView*> CollectSelected() const;
    const std::vector<std::unique_ptr<ModuleView>>& GetViews() const { return mViews; }
    // The view of a module (null when none).
    ModuleView* FindView(const ADspModule* module) const;
    // The wires as last painted.
    const std::vector<CanvasWire>& GetWires() const { return mWires; }

    // Probes.
    APinView* GetScopePinView() const { return mScopePinView; }
    APinView* GetAnalyserPinView() const { return mAnalyserPinView; }
    ADspModule* GetScopeModule() const { return mScopeModule; }
    ADspModule* GetAnalyserModule() const { return mAnalyserModule; }
    bool ConnectToScope(APinView* pin, bool probe);
    bool ConnectToAnalyser(APinView* pin, bool probe);
    // Marks a probed pin view (bit kMarkScope or kMarkAnalyser) and repaints;
    // a null pin only clears. Called by the analyser windows.
    void SetProbeMark(APinView* pin, int bit);
    // Clears that mark from every pin view.
    void ClearProbeMarks(int bit);

    // Commands.
    void Undo();
    void DeleteSelection();
    // Edit menu: every selected module's bypass flips; every selected module
    // is disconnected from everything (one undo step).
    void BypassSelection();
    void DisconnectSelection();
    void MoveSelected(int dx, int dy);
    bool SelectPinAt(int x, int y);
    bool SelectParamAt(int x, int y);
    bool SelectModuleAt(int x, int y);
    // Where the context menu's commands act (canvas coordinates).
    void SetPopupPoint(const wxPoint& p) { mPopupPoint = p; }
    wxMenu* GetPopupMenu() const { return mPopupMenu.get(); }

    // Takes in what changed and paints the whole canvas (not only the window's
    // part) into an image as large as the screen or the scrolled area.
    const wxBitmap& Render();
    const wxBitmap& GetBuffer() const { return mBuffer; }
    // Paints a canvas area (canvas coordinates) into a device context whose
    // logical coordinates are canvas coordinates: the background, then the
    // wires, the modules and the rubber band or wire being drawn that reach
    // into it, clipped to it.
    void PaintArea(wxDC& dc, const canvas::Rect& area);
    // Compares the views with the picture on screen and asks the window to
    // repaint the areas that differ (all of it after a full redraw request).
    void SyncPicture();
    // Something in the views is not yet on screen (what SyncPicture takes in).
    bool HasChanges() const;

    // A nested effect's module changed its pins: rebuild at the next tick.
    void RequestNestedRebuild() { mNestedRebuild.store(true, std::memory_order_release); }
    // The main timer's call every 100 ms (the canvas runs no timer of its
    // own, so an idle workbench wakes once per tick, not twice): a pending
    // nested rebuild, and a repaint when a view has something new to show.
    // The views are looked at when one heard of a change (values, names,
    // selection, moves) and every tenth tick in any case (a wire made in the
    // engine tells no view); an idle canvas costs nothing, however large.
    void Tick();

    CanvasDragMode GetDragMode() const { return mDragMode; }
    ParamView* GetCurrentParamView() const { return mCurrentParamView; }

    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnLeftDClick(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnDisconnect(wxCommandEvent& event);
    void OnProperties(wxCommandEvent& event);
    void OnConnectToScope(wxCommandEvent& event);
    void OnConnectToAnalyser(wxCommandEvent& event);

  private:
    // What the module views ask of the canvas.
    int ProbeMarksOf(const ADspModule* module) const override;
    void NestedEffectChanged() override;
    void ViewChanged() override { mViewChanged.store(true, std::memory_order_release); }

    bool connectToTap(APinView* pin, bool probe, bool scope);
    // The window showing this effect's tap (only for the top-level effect).
    AnalyserDialog* analyserWindow(bool scope) const;
    void openPinDialog(APinView* pin);
    // Makes the row current and shows its parameter in the dialog.
    void openParamDialog(ParamView* view);
    void makeCurrent(ParamView* view);
    void resolveWire(const wxPoint& at);
    void updateVirtualSize(int extraHeight);
    std::vector<CanvasWire> collectWires() const;
    // Where the wire being drawn starts and ends.
    std::pair<wxPoint, wxPoint> DrawnWireEnds() const;
    std::vector<canvas::Rect> overlayAreas() const;
    // PaintArea, for the window: modules unchanged since their last paint are
    // copied from their kept pictures.
    void paint(wxDC& dc, const canvas::Rect& area, bool keptPictures);
    // What a module's area shows before the module is drawn there: the wires
    // and the modules before it (index) that reach into it.
    std::string underlay(size_t index, const canvas::Rect& area) const;
    void invalidate(const canvas::Rect& area);
    void setModified() { mModified = true; }
    void pushUndo();
    void showContextHelp(const CanvasHit& hit);
    wxPoint canvasPoint(const wxMouseEvent& event) const;
    void releaseMouse();

    std::vector<std::unique_ptr<ModuleView>> mViews;
    bool mMouseCaptured = false;
    wxBitmap mBuffer;      // Render's whole-canvas image
    wxBitmap mPaintBuffer; // the window's part, redrawn where a paint asks
    // The kept pictures by module. They outlive a rebuild of the views: a
    // picture serves only the same look over the same underlay, whichever
    // view asks.
    std::unordered_map<const ADspModule*, ModulePicture> mPictures;
    std::vector<CanvasWire> mWires;          // as on screen
    std::vector<canvas::Rect> mOverlayAreas; // the rubber band or wire on screen
    CanvasDragMode mDragMode = kDragIdle;
    bool mModified = false;
    bool mMoved = false;
    CompoundModule* mAlgorithm = nullptr;
    APinView* mPopupPinView = nullptr;
    ParamView* mPopupParamView = nullptr;
    std::map<ModuleView*, wxPoint> mStartPositions;
    bool mNeedsFullRedraw = true;
    bool mBusy = false;
    wxPoint mPopupPoint;
    int mClientWidth = 0;
    int mClientHeight = 0;
    wxPoint mMousePoint, mDownPoint, mLastPoint;
    wxPoint mBandCorner1, mBandCorner2;
    ParamView* mDraggedParamView = nullptr;
    ParamView* mCurrentParamView = nullptr;
    float mDragStartValue = 0.0f;
    APinView* mAnalyserPinView = nullptr;
    APinView* mScopePinView = nullptr;
    ADspModule* mAnalyserModule = nullptr;
    ADspModule* mScopeModule = nullptr;
    ParamView* mTargetParamView = nullptr;
    APinView* mTargetMonoInView = nullptr;
    APinView* mTargetStereoInView = nullptr;
    std::unique_ptr<wxMenu> mPopupMenu;
    APinView* mWireSourceMonoView = nullptr;
    APinView* mWireSourceStereoView = nullptr;
    CanvasHost& mHost;
    std::atomic<bool> mNestedRebuild{false};
    // A view heard of a change since the last tick; the ticks since the
    // views were last looked at without one.
    std::atomic<bool> mViewChanged{true};
    int mTicksUnlooked = 0;

    wxDECLARE_EVENT_TABLE();
};

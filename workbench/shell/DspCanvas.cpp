/*
 * Shows one effect's modules as views, one per child module, and turns mouse, menu and drop input
 * into edits on that effect, asking its host for whatever lies outside the canvas: other frames,
 * probe windows, the parameter dialog and the top-level effect. SetAlgorithm rebuilds the whole
 * view tree and forgets every pointer into the old views, while Detach and the destructor set
 * mBusy so no later rebuild or tick touches a dying canvas. Edits mark the canvas modified and
 * push an undo snapshot on the top-level effect, or on this effect when the host reports none.
 * Undo restores a snapshot, rebuilds, re-adds the hidden analysis taps and points the parameter
 * dialog back at the same parameter by its place. Tick applies a requested nested rebuild and
 * syncs the picture when a view changed, a full redraw is due, a drag is on, or on every tenth
 * quiet tick; library drops arrive through DndTgt.
 */
#include "workbench/shell/DspCanvas.h"

#include "engine/CompoundModule.h"
#include "engine/LoadingScope.h"
#include "engine/ModuleTypes.h"
#include "modules/advanced/FftCollector.h"
#include "modules/advanced/Scope.h"
#include "panel/PanelFlags.h"
#include "services/Messages.h"
#include "services/Preferences.h"
#include "workbench/dialogs/ParamDialog.h"
#include "workbench/dialogs/PinDialog.h"
#include "workbench/shell/AnalyserDialog.h"
#include "workbench/shell/CommandIds.h"
#include "workbench/shell/LibraryDragObject.h"

#include <algorithm>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>

namespace
{

using moduletype::kMonoAudioIn;
using moduletype::kMonoAudioOut;
using moduletype::kStereoAudioIn;
using moduletype::kStereoAudioOut;

// How many quiet ticks pass before the canvas looks at its views anyway.
constexpr int kTicksBetweenLooks = 10;

// The four audio input and output module types, which DeleteSelection refuses to remove.
bool isTerminator(int typeId)
{
    return typeId == kStereoAudioIn || typeId == kStereoAudioOut || typeId == kMonoAudioIn ||
           typeId == kMonoAudioOut;
}

// Where a parameter sits below an effect: the place of each module on the
// way among its effect's shown modules (the hidden taps are not kept in
// undo snapshots), then the parameter's place among its module's. Empty when
// the parameter lies outside the effect.
std::vector<size_t> placeOf(const CompoundModule* effect, const ADspParam* param)
{
    // The path is built upward, the parameter's index first and then each module's index, and
    // reversed at the end; e.g. parameter 2 of a module with two visible siblings ahead of it,
    // inside a nested effect that is the effect's first visible child, gives [2, 2] then [2, 2,
    // 0], returned as [0, 2, 2].
    std::vector<size_t> place;
    const ADspModule* m = param ? param->getOwner() : nullptr;
    if (!m)
        return {};
    const auto& params = m->getParams();
    // A parameter its owner does not list has no place.
    const auto at = std::find(params.begin(), params.end(), param);
    if (at == params.end())
        return {};
    place.push_back(size_t(at - params.begin()));
    // Climbs from the owner toward the effect, adding one index per level, and stops on reaching
    // the effect.
    for (; m && m != effect; m = m->getParent())
    {
        const CompoundModule* parent = m->getParent();
        if (!parent)
            return {};
        size_t index = 0;
        bool found = false;
        for (const auto& child : parent->getChildren())
        {
            if (child.get() == m)
            {
                found = true;
                break;
            }
            // Only visible siblings are counted, so hidden taps ahead of a module do not shift its
            // index between the live effect and a restored snapshot.
            if (child->isVisible())
                ++index;
        }
        if (!found)
            return {};
        place.push_back(index);
    }
    // The climb ended without meeting the effect, so the parameter is not inside it.
    if (m != effect)
        return {};
    std::reverse(place.begin(), place.end());
    return place;
}

// The parameter at that place (null when the effect no longer has one there).
ADspParam* paramAt(CompoundModule* effect, const std::vector<size_t>& place)
{
    // A usable place holds at least one module index and the parameter index.
    if (place.size() < 2)
        return nullptr;
    ADspModule* m = nullptr;
    CompoundModule* within = effect;
    // Every entry but the last picks the place[step]-th visible child and descends into it; a step
    // below a module that is not an effect fails at the next check.
    for (size_t step = 0; step + 1 < place.size(); ++step)
    {
        if (!within)
            return nullptr;
        m = nullptr;
        size_t index = 0;
        for (const auto& child : within->getChildren())
            if (child->isVisible() && index++ == place[step])
            {
                m = child.get();
                break;
            }
        if (!m)
            return nullptr;
        within = dynamic_cast<CompoundModule*>(m);
    }
    const auto& params = m->getParams();
    // The last entry indexes the module's parameters; e.g. [0, 2, 5] on a module with three
    // parameters gives null.
    return place.back() < params.size() ? params[place.back()] : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Drop target

DndTgt::DndTgt(CanvasHost& host, CDspSW* canvas)
    : wxDropTarget(new CLibraryDragObject), mHost(host), mCanvas(canvas)
{
    // Keeps a typed pointer to the data object the drop target now owns, for PlacePayload to read.
    mData = static_cast<CLibraryDragObject*>(GetDataObject());
    SetDefaultAction(wxDragCopy);
}

wxDragResult DndTgt::OnData(wxCoord x, wxCoord y, wxDragResult)
{
    // GetData fills mData with the dropped data; when that fails nothing is placed.
    if (!GetData())
        return wxDragNone;
    return PlacePayload(x, y);
}

wxDragResult DndTgt::PlacePayload(wxCoord x, wxCoord y)
{
    if (!mData->LastPayloadValid())
        return wxDragNone; // a short or foreign payload is never read
    // Drop points are in scrolled client space, modules in canvas space: scrolled 100 pixels
    // right, a drop at x 20 places the module at x 120.
    const wxPoint at = mCanvas->CalcUnscrolledPosition(wxPoint(x, y));
    const CLibraryItemData& item = mData->GetItem();
    // An effect item carries its file as the name; an item with no module type, such as a folder,
    // places nothing yet still reports a copy.
    if (item.typeId == kCompoundTypeId)
        mHost.AddEffectAt(item.name, at.x, at.y);
    else if (item.typeId != kNoModuleTypeId)
        mHost.AddModule(item.typeId, at.x, at.y);
    return wxDragCopy;
}

// ---------------------------------------------------------------------------
// Construction

// clang-format off
wxBEGIN_EVENT_TABLE(CDspSW, wxScrolledWindow)
    EVT_PAINT(CDspSW::OnPaint)
    EVT_ERASE_BACKGROUND(CDspSW::OnEraseBackground)
    EVT_LEFT_DOWN(CDspSW::OnLeftDown)
    EVT_MOTION(CDspSW::OnMotion)
    EVT_LEFT_UP(CDspSW::OnLeftUp)
    EVT_LEFT_DCLICK(CDspSW::OnLeftDClick)
    EVT_KEY_DOWN(CDspSW::OnKeyDown)
    EVT_KILL_FOCUS(CDspSW::OnKillFocus)
    EVT_MOUSE_CAPTURE_LOST(CDspSW::OnCaptureLost)
    EVT_CONTEXT_MENU(CDspSW::OnContextMenu)
    EVT_MENU(ID_DISCONNECT_MODULE, CDspSW::OnDisconnect)
    EVT_MENU(ID_PROPERTIES, CDspSW::OnProperties)
    EVT_MENU(ID_CONNECT_SCOPE, CDspSW::OnConnectToScope)
    EVT_MENU(ID_CONNECT_ANALYSER, CDspSW::OnConnectToAnalyser)
wxEND_EVENT_TABLE()
    // clang-format on

    CDspSW::CDspSW(wxWindow* parent, CanvasHost& host, const wxPoint& pos, const wxSize& size)
    : wxScrolledWindow(parent, wxID_ANY, pos, size, wxHSCROLL | wxVSCROLL | wxSUNKEN_BORDER | wxWANTS_CHARS),
      mHost(host)
{
    // The paint handler covers the whole client area, so the toolkit is told not to erase it
    // first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(wxColour(136, 136, 187));
    // One scroll unit per pixel, so scroll positions and canvas coordinates convert without
    // scaling.
    SetScrollRate(1, 1);
    // A small placeholder until SetAlgorithm sizes the canvas to its content.
    SetVirtualSize(50, 50);
    SetDropTarget(new DndTgt(host, this));

    // The popup menu lives as long as the canvas; the appended submenu is owned by it.
    mPopupMenu = std::make_unique<wxMenu>();
    mPopupMenu->Append(ID_DISCONNECT_MODULE, _("&Disconnect"));
    mPopupMenu->Append(ID_DELETE, _("&Delete module"));
    mPopupMenu->Append(ID_UNDO, _("&Undo"));
    mPopupMenu->Append(ID_PROPERTIES, _("&Properties"));
    auto* connectTo = new wxMenu;
    connectTo->Append(ID_CONNECT_SCOPE, _("&Oscilloscope"));
    connectTo->Append(ID_CONNECT_ANALYSER, _("&Spectrum Analyser"));
    mPopupMenu->Append(ID_CONNECT_TO_MENU, _("&Connect to"), connectTo);
}

CDspSW::~CDspSW()
{
    // Set first so a SetAlgorithm or Tick reached during teardown returns at once.
    mBusy = true;
    mStartPositions.clear();
    mViews.clear();
}

void CDspSW::Detach()
{
    // Leaves the canvas permanently busy and nulls every pointer into views or modules, so nothing
    // on it can reach the effect once that is deleted.
    mBusy = true;
    releaseMouse();
    mStartPositions.clear();
    mViews.clear();
    mAlgorithm = nullptr;
    mScopeModule = mAnalyserModule = nullptr;
    mScopePinView = mAnalyserPinView = nullptr;
    mPopupPinView = nullptr;
    mPopupParamView = nullptr;
    mDraggedParamView = mCurrentParamView = nullptr;
    mTargetParamView = nullptr;
    mTargetMonoInView = mTargetStereoInView = nullptr;
    mWireSourceMonoView = mWireSourceStereoView = nullptr;
}

// ---------------------------------------------------------------------------
// The view tree

void CDspSW::SetAlgorithm(CompoundModule* algorithm, int clientWidth, int clientHeight)
{
    // No rebuild during teardown or while DeleteSelection removes modules, when the effect is
    // half-deleted.
    if (mBusy || gDeletingModules)
        return;
    // Pointers into the old views are dropped before those views are destroyed.
    mStartPositions.clear();
    mPopupPinView = nullptr;
    mPopupParamView = nullptr;
    mTargetParamView = nullptr;
    mTargetMonoInView = mTargetStereoInView = nullptr;
    mViews.clear();
    mAlgorithm = algorithm;
    ModuleViewHost* viewHost = this;
    if (algorithm)
        for (const auto& child : algorithm->getChildren())
            mViews.push_back(std::make_unique<ModuleView>(viewHost, algorithm, child.get()));
    mDraggedParamView = mCurrentParamView = nullptr;
    mWireSourceMonoView = mWireSourceStereoView = nullptr;
    mAnalyserPinView = mScopePinView = nullptr;
    // A drag in progress refers to the old views, so the mouse is released and the drag abandoned.
    if (mDragMode != kDragIdle)
    {
        releaseMouse();
        mDragMode = kDragIdle;
    }
    // The dialog's parameter may belong to a module the new tree no longer has.
    if (gParamDlg)
        gParamDlg->ClearParam();
    mNeedsFullRedraw = true;
    Refresh(false);
    // A rebuilt canvas starts unmodified; callers that made an edit mark it after the rebuild, as
    // openPinDialog does.
    ClearModified();
    // -1 keeps the remembered client size, as Undo passes.
    if (clientWidth != -1)
    {
        mClientWidth = clientWidth;
        mClientHeight = clientHeight;
    }
    updateVirtualSize(5);
}

void CDspSW::updateVirtualSize(int extraHeight)
{
    int w = 0, h = 0;
    GetExtent(&w, &h);
    // The virtual size never shrinks below the remembered client size: client 400x300 and content
    // 600x200 give 600x305 with the usual 5 extra.
    SetVirtualSize(std::max(mClientWidth, w), std::max(mClientHeight, h) + extraHeight);
}

void CDspSW::GetExtent(int* width, int* height) const
{
    int w = 0, h = 0;
    for (const auto& v : mViews)
    {
        const ADspModule* m = v->getModule();
        if (!m || !m->isVisible())
            continue; // the hidden taps sit far off the canvas
        w = std::max(w, v->x + v->width);
        h = std::max(h, v->y + v->height);
    }
    *width = w + canvas::kExtentMargin;
    *height = h + canvas::kExtentMargin;
}

bool CDspSW::HitTest(int x, int y, APinView** monoIn, APinView** monoOut, APinView** stereoIn,
                     APinView** stereoOut, ParamView** param, ModuleView** module) const
{
    const CanvasHit hit = hitTestViews(mViews, x, y);
    *monoIn = hit.monoIn;
    *monoOut = hit.monoOut;
    *stereoIn = hit.stereoIn;
    *stereoOut = hit.stereoOut;
    *param = hit.param;
    *module = hit.module;
    return hit.any();
}

void CDspSW::RefreshView(bool full)
{
    // A full request stays set for Tick, which then syncs even when nothing else changed.
    if (full)
        mNeedsFullRedraw = true;
    Refresh(false);
}

bool CDspSW::IsModified() const
{
    // Modified when the canvas itself or any one view was changed.
    return mModified || std::any_of(mViews.begin(), mViews.end(), [](const auto& v) { return v->modified; });
}

void CDspSW::ClearModified()
{
    mModified = false;
    for (auto& v : mViews)
        v->modified = false;
}

std::vector<ModuleView*> CDspSW::CollectSelected() const
{
    std::vector<ModuleView*> out;
    for (const auto& v : mViews)
        if (v->selected)
            out.push_back(v.get());
    return out;
}

ModuleView* CDspSW::FindView(const ADspModule* module) const
{
    for (const auto& v : mViews)
        if (v->getModule() == module)
            return v.get();
    return nullptr;
}

void CDspSW::pushUndo()
{
    // Snapshots go on the top-level effect, so one undo history covers edits in nested effects
    // too.
    if (CompoundModule* top = mHost.TopLevelEffect())
        top->pushUndo(false);
    else if (mAlgorithm)
        mAlgorithm->pushUndo(false);
}

int CDspSW::ProbeMarksOf(const ADspModule* module) const
{
    // A bit mask of the probes watching that module.
    return (mAnalyserModule == module ? kMarkAnalyser : 0) | (mScopeModule == module ? kMarkScope : 0);
}

void CDspSW::NestedEffectChanged()
{
    // An undo rebuilds every view once it is done.
    if (!gUndoInProgress)
        RequestNestedRebuild();
}

// ---------------------------------------------------------------------------
// Probes

AnalyserDialog* CDspSW::analyserWindow(bool scope) const
{
    // Probe windows belong to the top-level effect's canvas; a nested canvas gets null and marks
    // probed pins itself.
    if (!mAlgorithm || !mAlgorithm->isTopLevel())
        return nullptr;
    return mHost.AnalyserWindow(scope);
}

bool CDspSW::ConnectToScope(APinView* pin, bool probe)
{
    return connectToTap(pin, probe, true);
}

bool CDspSW::ConnectToAnalyser(APinView* pin, bool probe)
{
    return connectToTap(pin, probe, false);
}

// A probe on an input pin watches the output feeding it; the pin and its module are recorded even
// when the effect has no tap to connect.
bool CDspSW::connectToTap(APinView* pin, bool probe, bool scope)
{
    if (!pin || !mAlgorithm)
        return false;
    ADspConnectable* source = pin->pin;
    if (!pin->output)
    {
        // An input pin's view stands for the output cabled to it, or null when it has no cable.
        source = pin->stereo ? static_cast<ADspConnectable*>(static_cast<InputPinS*>(pin->pin)->getSource())
                             : static_cast<ADspConnectable*>(static_cast<InputPinM*>(pin->pin)->getSource());
        if (!source)
        {
            showMessage(std::string("You can't add an Input to the ") +
                            (scope ? "Oscilloscope" : "Stectrum Analyser") + ", if no cable is connected.",
                        "Oops", true);
            return false;
        }
    }
    ADspModule* tap = scope ? static_cast<ADspModule*>(mAlgorithm->findScopeModule())
                            : static_cast<ADspModule*>(mAlgorithm->findFFTCollector());
    if (tap)
    {
        // The source goes to the tap's first input of the same kind, mono or stereo; a tap without
        // one is left unconnected.
        if (pin->stereo && !tap->getStereoInputs().empty())
            static_cast<OutputPinS*>(source)->connect(tap->getStereoInputs().front());
        else if (!pin->stereo && !tap->getMonoInputs().empty())
            static_cast<OutputPinM*>(source)->connect(tap->getMonoInputs().front());
    }
    const int bit = scope ? kMarkScope : kMarkAnalyser;
    if (scope)
    {
        mScopePinView = pin;
        mScopeModule = pin->owner->getModule();
    }
    else
    {
        mAnalyserPinView = pin;
        mAnalyserModule = pin->owner->getModule();
    }
    // Only one pin per probe is marked: the bit is cleared from every pin before the new one may
    // get it.
    ClearProbeMarks(bit);
    // The windows show the top-level effect's taps and mark the pin while
    // they show it: a probe click shows it at once, the menu with its hint.
    if (AnalyserDialog* window = analyserWindow(scope))
    {
        if (probe)
            window->ShowProbe();
        else
            window->Show();
    }
    else if (probe)
        SetProbeMark(pin, bit);
    // The host is told in every case, window or not.
    mHost.ShowProbeWindow(scope, probe);
    return true;
}

void CDspSW::SetProbeMark(APinView* pin, int bit)
{
    if (pin)
    {
        pin->addMark(bit);
        // Setting the same selection state makes the pin draw again with its new mark.
        pin->setSelected(pin->selected); // drawn again
    }
    RefreshView(true);
}

void CDspSW::ClearProbeMarks(int bit)
{
    for (auto& v : mViews)
        for (APinView* p : v->pinViews())
            p->clearMark(bit);
    RefreshView(true);
}

// ---------------------------------------------------------------------------
// Commands

void CDspSW::Undo()
{
    if (!mAlgorithm)
        return;
    // An open parameter dialog shows the same parameter after the undo, with
    // the value the undo gave it (the snapshot replaces every parameter).
    const std::vector<size_t> shownParam =
        gParamDlg ? placeOf(mAlgorithm, gParamDlg->getParam()) : std::vector<size_t>{};
    // The snapshot replaces every module: the frames of nested effects and
    // the probe's memory go before their modules do.
    for (const auto& child : mAlgorithm->getChildren())
        if (dynamic_cast<CompoundModule*>(child.get()))
            mHost.CloseFramesInside(child.get());
    // The probed modules are replaced by the snapshot, so their pointers go.
    mScopeModule = mAnalyserModule = nullptr;
    // Views go before the undo so none outlives the module it shows.
    mViews.clear();
    // Held during the rebuild so NestedEffectChanged and Tick do not queue a nested rebuild the
    // undo makes itself.
    gUndoInProgress = true;
    mAlgorithm->undo();
    SetAlgorithm(mAlgorithm, -1, -1);
    gUndoInProgress = false;
    // Snapshots do not keep the hidden analysis taps: they come back as part
    // of the restored state, not as edits of their own for the next undo.
    {
        LoadingScope restoring(*mAlgorithm);
        mHost.AddAnalyserTaps(mAlgorithm);
    }
    mHost.RefreshAllViews();
    // The parameter at the old place gets the dialog again, with its owner's parent as the effect.
    if (gParamDlg && !shownParam.empty())
        if (ADspParam* param = paramAt(mAlgorithm, shownParam); param && param->getOwner())
            gParamDlg->SetParam(param->getOwner()->getParent(), param);
}

void CDspSW::DeleteSelection()
{
    if (!mAlgorithm)
        return;
    int refused = 0;
    // Blocks rebuilds while frames close and modules go, so no canvas shows a half-deleted effect.
    gDeletingModules = true;
    for (auto it = mViews.begin(); it != mViews.end();)
    {
        ModuleView* v = it->get();
        ADspModule* m = v->getModule();
        if (!v->selected || !m)
        {
            ++it;
            continue;
        }
        // Inputs and outputs stay in place and selected, and are only counted.
        if (isTerminator(m->getTypeId()))
        {
            ++refused;
            ++it;
            continue;
        }
        // Frames showing parts of the module close before it is deleted.
        mHost.CloseFramesInside(m);
        if (m == mScopeModule)
            mScopeModule = nullptr;
        if (m == mAnalyserModule)
            mAnalyserModule = nullptr;
        it = mViews.erase(it); // the view lets go of the module first
        mAlgorithm->deleteModule(m);
        setModified();
    }
    gDeletingModules = false;
    // After the flag is cleared, so the rebuilds this asks for can run.
    mHost.RefreshAllViews();
    // One snapshot for the whole deletion: three selected with one audio input removes two, pushes
    // one snapshot and shows one message.
    pushUndo();
    Refresh(false);
    // Told once the deletion is over, so no canvas paints a half-deleted effect.
    for (int i = 0; i < refused; ++i)
        showMessage("You can't delete input or output modules\n(Every effect needs an input & output)",
                    "Oops", true);
}

// Each bypassable selected module is toggled on its own, so a mixed selection swaps states rather
// than aligning them.
void CDspSW::BypassSelection()
{
    for (ModuleView* v : CollectSelected())
        if (ADspModule* m = v->getModule(); m && m->canBypass())
        {
            m->setBypassed(!m->isBypassed());
            m->markChanged();
            setModified();
        }
    RefreshView(true);
}

void CDspSW::DisconnectSelection()
{
    const std::vector<ModuleView*> selected = CollectSelected();
    if (selected.empty() || !mAlgorithm)
        return;
    for (ModuleView* v : selected)
        if (ADspModule* m = v->getModule())
            m->disconnectAll();
    pushUndo();
    setModified();
    RefreshView(true);
}

// Snapping rounds the moved position, not the offset, so a module that was off the grid lands on
// it.
void CDspSW::MoveSelected(int dx, int dy)
{
    const bool snap = gSnapToGrid != 0;
    for (ModuleView* v : CollectSelected())
    {
        int x = v->x + dx, y = v->y + dy;
        if (snap)
            x = canvas::snapToGrid(x), y = canvas::snapToGrid(y);
        v->setPosition(x, y);
    }
    SyncPicture();
}

// Outputs are tried before inputs and mono before stereo; the first pin containing the point
// becomes the popup pin, and a miss clears it.
bool CDspSW::SelectPinAt(int x, int y)
{
    for (auto& mv : mViews)
        for (auto* list : {&mv->monoOutViews, &mv->monoInViews, &mv->stereoOutViews, &mv->stereoInViews})
            for (auto& p : *list)
                if (p->rect().contains(x, y))
                {
                    mPopupPinView = p.get();
                    p->setSelected(true);
                    Refresh(false);
                    return true;
                }
    mPopupPinView = nullptr;
    return false;
}

bool CDspSW::SelectParamAt(int x, int y)
{
    for (auto& mv : mViews)
        for (auto& p : mv->paramViews)
            if (canvas::Rect{p->x, p->y, p->width, p->height}.contains(x, y))
            {
                mPopupParamView = p.get();
                p->setSelected(true);
                Refresh(false);
                return true;
            }
    mPopupParamView = nullptr;
    return false;
}

// Selects the module under the point without clearing other selections, so the menu commands then
// act on the whole selection.
bool CDspSW::SelectModuleAt(int x, int y)
{
    for (auto& mv : mViews)
        if (mv->rect().contains(x, y))
        {
            mv->setSelected(true);
            Refresh(false);
            return true;
        }
    return false;
}

void CDspSW::OnContextMenu(wxContextMenuEvent& event)
{
    wxPoint at = event.GetPosition();
    // A menu opened from the keyboard has no position and opens at the client centre.
    if (at == wxDefaultPosition)
    {
        const wxSize size = GetClientSize();
        at = wxPoint(size.GetWidth() / 2, size.GetHeight() / 2);
    }
    else
        at = ScreenToClient(at);
    // Kept in canvas coordinates for the menu handlers, which run after the menu closes.
    mPopupPoint = CalcUnscrolledPosition(at);
    PopupMenu(mPopupMenu.get(), at);
}

void CDspSW::OnDisconnect(wxCommandEvent&)
{
    if (!mAlgorithm)
        return;
    // A pin under the point wins over a parameter, which wins over a module.
    const int px = mPopupPoint.x, py = mPopupPoint.y;
    if (SelectPinAt(px, py))
    {
        APinView* p = mPopupPinView;
        // A probed pin's windows are hidden and its marks cleared before its cables go.
        for (int bit : {kMarkAnalyser, kMarkScope})
            if (p->marks & bit)
            {
                // Hiding the window takes its mark away.
                if (AnalyserDialog* window = analyserWindow(bit == kMarkScope))
                    window->Hide();
                ClearProbeMarks(bit);
            }
        // An input loses its single cable; an output loses every cable it drives.
        if (!p->output)
        {
            if (p->stereo)
                static_cast<InputPinS*>(p->pin)->disconnect();
            else
                static_cast<InputPinM*>(p->pin)->disconnect();
        }
        else if (p->stereo)
            static_cast<OutputPinS*>(p->pin)->disconnectAll();
        else
            static_cast<OutputPinM*>(p->pin)->disconnectAll();
        pushUndo();
        setModified();
        p->setSelected(false);
        mPopupPinView = nullptr;
    }
    else if (SelectParamAt(px, py))
    {
        ParamView* p = mPopupParamView;
        if (ADspParam* param = p->param.load())
            param->disconnect();
        pushUndo();
        setModified();
        p->setSelected(false);
        mPopupParamView = nullptr;
    }
    else if (SelectModuleAt(px, py))
    {
        for (ModuleView* v : CollectSelected())
            if (ADspModule* m = v->getModule())
                m->disconnectAll();
        pushUndo();
    }
    RefreshView(true);
}

void CDspSW::OnProperties(wxCommandEvent&)
{
    const int px = mPopupPoint.x, py = mPopupPoint.y;
    if (SelectPinAt(px, py))
    {
        APinView* p = mPopupPinView;
        // The dialog's view rebuild clears mPopupPinView, and p then points into destroyed views,
        // so only the member is checked afterwards.
        openPinDialog(p);
        if (mPopupPinView)
            mPopupPinView->setSelected(false);
    }
    else if (SelectParamAt(px, py))
    {
        ParamView* p = mPopupParamView;
        if (ADspParam* param = p->param.load())
            mHost.ShowParamDialog(mAlgorithm, param);
        if (mPopupParamView)
            mPopupParamView->setSelected(false);
    }
    else if (SelectModuleAt(px, py))
    {
        // Properties on a module opens each selected nested effect in its own frame.
        for (ModuleView* v : CollectSelected())
            if (auto* nested = dynamic_cast<CompoundModule*>(v->getModule()))
                mHost.OpenNestedEffect(nested);
    }
    mPopupPinView = nullptr;
    mPopupParamView = nullptr;
    RefreshView(true);
}

void CDspSW::OnConnectToScope(wxCommandEvent&)
{
    if (SelectPinAt(mPopupPoint.x, mPopupPoint.y))
        ConnectToScope(mPopupPinView, false);
    RefreshView(true);
}

void CDspSW::OnConnectToAnalyser(wxCommandEvent&)
{
    if (SelectPinAt(mPopupPoint.x, mPopupPoint.y))
        ConnectToAnalyser(mPopupPinView, false);
    RefreshView(true);
}

void CDspSW::openPinDialog(APinView* pin)
{
    if (!pin || !mAlgorithm)
        return;
    CEditPinDlg dialog(this);
    dialog.SetPin(mAlgorithm, pin->pin);
    // Any nonzero dialog result counts as accepted.
    const bool accepted = dialog.ShowModal() != 0;
    // The pin may have become public: the effect's exports are new. The
    // views are rebuilt before the change is marked, as a rebuild starts
    // them unmodified and a renamed pin is an unsaved change.
    mHost.RefreshAllViews();
    if (accepted)
    {
        pushUndo();
        setModified();
    }
}

void CDspSW::Tick()
{
    if (mBusy)
        return;
    // The exchange reads and clears the request together, so each request is handled once; tweaks
    // are remade for each nested effect before the views rebuild.
    if (mNestedRebuild.exchange(false, std::memory_order_acq_rel) && mAlgorithm && !gUndoInProgress)
    {
        for (const auto& child : mAlgorithm->getChildren())
            if (dynamic_cast<CompoundModule*>(child.get()))
                mAlgorithm->createParamTweaks(child.get());
        mHost.RefreshAllViews();
    }
    const bool told = mViewChanged.exchange(false, std::memory_order_acq_rel);
    // A quiet tick returns early unless a view reported a change, a full redraw is due or a drag
    // is on, until ten such ticks have passed.
    if (!told && !mNeedsFullRedraw && mDragMode == kDragIdle && ++mTicksUnlooked < kTicksBetweenLooks)
        return;
    mTicksUnlooked = 0;
    SyncPicture();
}

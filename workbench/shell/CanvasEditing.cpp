// The canvas's direct manipulation: clicks, drags, releases, double-clicks
// and the arrow keys, with the wiring rules.
#include "engine/CompoundModule.h"
#include "panel/PanelFlags.h"
#include "services/Messages.h"
#include "services/Preferences.h"
#include "services/wx/SdxHelpWindow.h"
#include "workbench/dialogs/ParamDialog.h"
#include "workbench/shell/DspCanvas.h"

#include <algorithm>

namespace
{

// Builds a canvas rectangle from an object's position and size; parameter rows are hit-tested
// through this helper, while pin and module views use their own rect().
canvas::Rect rectOf(const AGraphicObj& v)
{
    return {v.x, v.y, v.width, v.height};
}

} // namespace

// Mouse positions arrive relative to the visible window, but views store canvas coordinates, so
// every hit test first adds the scroll offset here.
wxPoint CDspSW::canvasPoint(const wxMouseEvent& event) const
{
    return CalcUnscrolledPosition(event.GetPosition());
}

// ReleaseMouse is called only when this class took the capture and the window still holds it; the
// flag is cleared either way, so calling this twice is harmless.
void CDspSW::releaseMouse()
{
    if (mMouseCaptured && HasCapture())
        ReleaseMouse();
    mMouseCaptured = false;
}

// Once the system has taken the capture away, the flag must drop so that releaseMouse does not try
// to release a capture the window no longer has.
void CDspSW::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    mMouseCaptured = false;
}

// Pin and parameter rows take priority over their module, in the order mono in, mono out, stereo
// in, stereo out, param; a click on nothing shows a general hint.
void CDspSW::showContextHelp(const CanvasHit& hit)
{
    SdxHelpWindow* help = mHost.ContextHelp();
    if (!help)
        return;
    const AGraphicObj* row = hit.monoIn      ? static_cast<AGraphicObj*>(hit.monoIn)
                             : hit.monoOut   ? static_cast<AGraphicObj*>(hit.monoOut)
                             : hit.stereoIn  ? static_cast<AGraphicObj*>(hit.stereoIn)
                             : hit.stereoOut ? static_cast<AGraphicObj*>(hit.stereoOut)
                             : hit.param     ? static_cast<AGraphicObj*>(hit.param)
                                             : nullptr;
    // Rows and plain modules map to a page named "Mods/<name>.html".
    if (row)
        help->ShowPage(wxString::FromUTF8("Mods/" + row->name + ".html"));
    else if (hit.module)
    {
        // A compound module shows its own name and description as text instead of a page.
        if (auto* nested = dynamic_cast<CompoundModule*>(hit.module->getModule()))
            help->ShowTitledText(wxString::FromUTF8(nested->getName()),
                                 wxString::FromUTF8(nested->getDescription()));
        else
            help->ShowPage(wxString::FromUTF8("Mods/" + hit.module->name + ".html"));
    }
    else
        help->ShowTitledText(_("Context Help"),
                             _("Click the mouse on any object (module, pin or parameter) for help"));
}

// At most one parameter view is current: the old one loses the flag before the new one gains it,
// and passing null just clears it.
void CDspSW::makeCurrent(ParamView* view)
{
    if (mCurrentParamView)
    {
        mCurrentParamView->current = false;
        mCurrentParamView->setSelected(mCurrentParamView->selected);
    }
    mCurrentParamView = view;
    if (view)
    {
        view->current = true;
        view->setSelected(view->selected);
    }
}

// The first matching target decides the gesture: bypass button, input pin (probe only), output pin
// (wire), parameter (value drag), module (move), else a rubber band.
void CDspSW::OnLeftDown(wxMouseEvent& event)
{
    if (mBusy || !mAlgorithm)
        return;
    SetFocus();
    const wxPoint point = canvasPoint(event);
    const bool shift = event.ShiftDown();
    const bool alt = event.AltDown();
    // All three points start at the press position so motion and release code compare against the
    // same origin.
    mDownPoint = mLastPoint = mMousePoint = point;
    mTargetParamView = nullptr;
    mTargetMonoInView = mTargetStereoInView = nullptr;
    mMoved = false;
    const CanvasHit hit = hitTestViews(mViews, point.x, point.y);
    showContextHelp(hit);
    // Capturing keeps motion and release events coming while the pointer is dragged outside the
    // window.
    if (!HasCapture())
        CaptureMouse();
    mMouseCaptured = true;

    // The bypass button in the title bar.
    for (auto& v : mViews)
        if (canvas::bypassButton(v->x, v->y).contains(point.x, point.y))
        {
            // The click is consumed even for modules that cannot be bypassed, and no drag mode is
            // set.
            if (ADspModule* m = v->getModule(); m && m->canBypass())
            {
                m->setBypassed(!m->isBypassed());
                m->markChanged();
                setModified();
            }
            SyncPicture();
            return;
        }

    // Shift attaches the pin to the scope and Alt to the analyser; with both held, only the
    // analyser result counts, and with neither the result is true.
    auto probe = [&](APinView* pin) -> bool
    {
        bool ok = true;
        if (shift)
            ok = ConnectToScope(pin, true);
        if (alt)
            ok = ConnectToAnalyser(pin, true);
        return ok;
    };
    if (APinView* input = hit.stereoIn ? hit.stereoIn : hit.monoIn)
    {
        // A failed probe ends the gesture; otherwise an input pin falls through to rubber-band
        // selection below.
        if ((shift || alt) && !probe(input))
        {
            releaseMouse();
            return;
        }
    }
    else if (APinView* out = hit.stereoOut ? hit.stereoOut : hit.monoOut)
    {
        (out->stereo ? mWireSourceStereoView : mWireSourceMonoView) = out;
        (out->stereo ? mWireSourceMonoView : mWireSourceStereoView) = nullptr;
        // For outputs the probe result is ignored and the wire drag starts regardless.
        probe(out);
        out->setSelected(true);
        mDragMode = kDragWire;
        SyncPicture();
        return;
    }
    else if (hit.param)
    {
        ADspParam* param = hit.param->param.load();
        // Filename parameters cannot be dragged, and the click starts no gesture at all.
        if (!param || dynamic_cast<FilenameParam*>(param))
            return;
        makeCurrent(hit.param);
        if (gParamDlg)
            gParamDlg->SetParam(mAlgorithm, param);
        mDraggedParamView = hit.param;
        hit.param->setSelected(true);
        // The value at press time is kept so each motion computes from it, not from the previous
        // step.
        mDragStartValue = param->getTargetValue();
        mDragMode = kDragValue;
        SyncPicture();
        return;
    }
    else if (hit.module)
    {
        // Pressing on an already selected module keeps the whole selection so the group moves
        // together; Shift adds an unselected module instead of replacing the selection.
        if (!hit.module->selected)
        {
            if (!shift)
                for (auto& v : mViews)
                    v->setSelected(false);
            hit.module->setSelected(true);
        }
        // Start positions are snapshotted once; each motion offsets from these rather than from
        // the current positions.
        mStartPositions.clear();
        for (ModuleView* v : CollectSelected())
            mStartPositions[v] = wxPoint(v->x, v->y);
        mDragMode = kDragMove;
        return;
    }
    // Empty canvas (or an input pin without a probe): a rubber band.
    if (!shift)
        for (auto& v : mViews)
            v->setSelected(false);
    // Clicking empty space also drops the current parameter and empties the parameter dialog.
    if (mCurrentParamView)
    {
        makeCurrent(nullptr);
        if (gParamDlg)
            gParamDlg->ClearParam();
    }
    mBandCorner1 = mBandCorner2 = point;
    mDragMode = kDragBand;
}

void CDspSW::OnMotion(wxMouseEvent& event)
{
    if (mBusy || mDragMode == kDragIdle)
        return;
    const wxPoint point = canvasPoint(event);
    // The wire end follows the pointer kept inside the visible part of the canvas.
    const wxPoint view = CalcUnscrolledPosition(wxPoint(0, 0));
    const wxSize size = GetClientSize();
    // Example: with the visible area starting at x 100 and 400 pixels wide, a pointer at x 600 is
    // held at 500.
    mMousePoint = wxPoint(std::clamp(point.x, view.x, view.x + std::max(0, size.GetWidth())),
                          std::clamp(point.y, view.y, view.y + std::max(0, size.GetHeight())));
    switch (mDragMode)
    {
    case kDragBand:
        // Views inside the band are selected; those outside are deselected unless Shift is held,
        // so Shift extends an earlier selection.
        mBandCorner2 = point;
        for (auto& v : mViews)
        {
            if (canvas::insideBand(v->rect(), {mBandCorner1.x, mBandCorner1.y}, {point.x, point.y}))
                v->setSelected(true);
            else if (!event.ShiftDown())
                v->setSelected(false);
        }
        break;
    case kDragMove:
    {
        // The offset is always from the press point, so many motion events never accumulate error;
        // snapping is left to draggedPosition when gSnapToGrid is nonzero.
        const int dx = point.x - mDownPoint.x, dy = point.y - mDownPoint.y;
        for (auto& [view, start] : mStartPositions)
        {
            const canvas::Point p = canvas::draggedPosition({start.x, start.y}, dx, dy, gSnapToGrid != 0);
            view->setPosition(p.x, p.y);
        }
        mMoved = mModified = true;
        break;
    }
    case kDragWire:
        mLastPoint = mMousePoint;
        // Targets are found afresh on every motion; if several rows overlap the pointer, the last
        // one scanned wins.
        mTargetParamView = nullptr;
        mTargetMonoInView = mTargetStereoInView = nullptr;
        for (auto& mv : mViews)
        {
            for (auto& p : mv->paramViews)
            {
                const bool under = rectOf(*p).contains(mMousePoint.x, mMousePoint.y);
                if (under)
                    mTargetParamView = p.get();
                if (under != p->selected && p.get() != mDraggedParamView)
                    p->setSelected(under);
            }
            for (auto* list : {&mv->monoInViews, &mv->stereoInViews})
                for (auto& p : *list)
                {
                    const bool under = p->rect().contains(mMousePoint.x, mMousePoint.y);
                    if (under)
                        (p->stereo ? mTargetStereoInView : mTargetMonoInView) = p.get();
                    if (under != p->selected)
                        p->setSelected(under);
                }
        }
        break;
    case kDragValue:
        if (ADspParam* param = mDraggedParamView ? mDraggedParamView->param.load() : nullptr)
        {
            // Moving upward gives a positive distance; the start value, the parameter's range and
            // the Shift state all go to draggedValue.
            param->setValue(canvas::draggedValue(mDragStartValue, param->getMin(), param->getMax(),
                                                 mDownPoint.y - point.y, event.ShiftDown()));
            mMoved = mModified = true;
        }
        break;
    default:
        break;
    }
    // What moved is painted again now, not at the next tick.
    SyncPicture();
}

// A source only counts if it is still selected; every highlight is then cleared before the
// connection is tried at the release point.
void CDspSW::resolveWire(const wxPoint& at)
{
    APinView* monoSource =
        mWireSourceMonoView && mWireSourceMonoView->selected ? mWireSourceMonoView : nullptr;
    APinView* stereoSource =
        mWireSourceStereoView && mWireSourceStereoView->selected ? mWireSourceStereoView : nullptr;
    for (APinView* s : {mWireSourceMonoView, mWireSourceStereoView})
        if (s)
            s->setSelected(false);
    if (mTargetParamView)
        mTargetParamView->setSelected(false);
    for (APinView* t : {mTargetMonoInView, mTargetStereoInView})
        if (t)
            t->setSelected(false);
    mTargetParamView = nullptr;
    mTargetMonoInView = mTargetStereoInView = nullptr;
    if (!monoSource && !stereoSource)
        return;
    const char* refusal = nullptr;
    bool connected = false;
    // The first module with a row under the point decides; within it parameters are checked before
    // mono inputs, then stereo inputs.
    for (auto& mv : mViews)
    {
        bool found = false;
        for (auto& p : mv->paramViews)
            if (rectOf(*p).contains(at.x, at.y))
            {
                found = true;
                if (stereoSource)
                    refusal = "You can only connect mono outputs to parameters.\nUse the stereo-mono "
                              "splitter module.";
                else if (ADspParam* param = p->param.load())
                {
                    // stereoSource is null here and the both-null case returned earlier, so
                    // monoSource is set.
                    static_cast<OutputPinM*>(monoSource->pin)->connectParam(param);
                    connected = true;
                }
                break;
            }
        if (!found)
            for (auto& p : mv->monoInViews)
                if (p->rect().contains(at.x, at.y))
                {
                    found = true;
                    if (stereoSource)
                        refusal = "You can't connect a stereo output to a mono input.\nUse the stereo-mono "
                                  "splitter "
                                  "module.";
                    else
                    {
                        static_cast<OutputPinM*>(monoSource->pin)->connect(static_cast<InputPinM*>(p->pin));
                        connected = true;
                    }
                    break;
                }
        if (!found)
            for (auto& p : mv->stereoInViews)
                if (p->rect().contains(at.x, at.y))
                {
                    found = true;
                    if (monoSource)
                        refusal =
                            "You can't connect mono outputs to stereo inputs\nUse the mono-stereo converter "
                            "module";
                    else
                    {
                        // monoSource is null in this branch, so stereoSource is the one set.
                        static_cast<OutputPinS*>(stereoSource->pin)->connect(static_cast<InputPinS*>(p->pin));
                        connected = true;
                    }
                    break;
                }
        if (found)
            break;
    }
    // Undo is pushed only when a connection was made; a refusal or a miss leaves the history
    // unchanged.
    if (connected)
    {
        pushUndo();
        setModified();
    }
    if (refusal)
        showMessage(refusal, "Uh-oh!", true);
}

void CDspSW::OnLeftUp(wxMouseEvent& event)
{
    // The dragged row is unhighlighted even when busy, so it never stays lit after the button
    // comes up.
    if (mDraggedParamView)
    {
        mDraggedParamView->setSelected(false);
        mDraggedParamView = nullptr;
    }
    releaseMouse();
    if (mBusy)
        return;
    if (mDragMode == kDragWire)
        resolveWire(canvasPoint(event));
    // Moves and value drags record undo only if something actually changed; wires record their
    // own, bands never do.
    if (mDragMode != kDragBand && mDragMode != kDragWire && mMoved)
        pushUndo();
    // The dialog is reloaded so it shows the value the drag left behind.
    if (gParamDlg && mCurrentParamView)
        if (ADspParam* param = mCurrentParamView->param.load())
            gParamDlg->SetParam(mAlgorithm, param);
    mDragMode = kDragIdle;
    mMoved = false;
    updateVirtualSize(0);
    SyncPicture();
}

// A view whose parameter has gone does nothing and is not made current.
void CDspSW::openParamDialog(ParamView* view)
{
    ADspParam* param = view->param.load();
    if (!param)
        return;
    makeCurrent(view);
    mHost.ShowParamDialog(mAlgorithm, param);
}

void CDspSW::OnLeftDClick(wxMouseEvent& event)
{
    if (mBusy || !mAlgorithm)
        return;
    const wxPoint point = canvasPoint(event);
    for (auto& mv : mViews)
    {
        // Pins are tested before parameters, and both before module bodies; a pin or parameter hit
        // ends the handler immediately.
        for (auto* list : {&mv->monoInViews, &mv->stereoInViews, &mv->monoOutViews, &mv->stereoOutViews})
            for (auto& p : *list)
                if (p->rect().contains(point.x, point.y))
                {
                    releaseMouse();
                    openPinDialog(p.get());
                    RefreshView(true);
                    return;
                }
        for (auto& p : mv->paramViews)
            if (rectOf(*p).contains(point.x, point.y))
            {
                openParamDialog(p.get());
                RefreshView(true);
                return;
            }
        // Compound modules under the pointer join the selection, so they open along with any
        // compound modules that were already selected.
        if (mv->rect().contains(point.x, point.y) && dynamic_cast<CompoundModule*>(mv->getModule()))
            mv->setSelected(true);
    }
    releaseMouse();
    mDragMode = kDragIdle;
    std::vector<CompoundModule*> nested;
    for (ModuleView* v : CollectSelected())
        if (auto* fx = dynamic_cast<CompoundModule*>(v->getModule()))
            nested.push_back(fx);
    for (CompoundModule* fx : nested)
        mHost.OpenNestedEffect(fx);
}

void CDspSW::OnKeyDown(wxKeyEvent& event)
{
    // Without Shift a key press moves 5 with snapping on and 1 with it off; Shift always moves 10.
    const int step = gSnapToGrid != 0 ? 5 : 1;
    const int d = event.ShiftDown() ? 10 : step;
    switch (event.GetKeyCode())
    {
    case WXK_LEFT:
        MoveSelected(-d, 0);
        break;
    case WXK_UP:
        MoveSelected(0, -d);
        break;
    case WXK_RIGHT:
        MoveSelected(d, 0);
        break;
    case WXK_DOWN:
        MoveSelected(0, d);
        break;
    default:
        // Other keys are passed on for normal handling, although the picture is still synced
        // below.
        event.Skip();
        break;
    }
    SyncPicture();
}

void CDspSW::OnKillFocus(wxFocusEvent& event)
{
    // Losing focus empties the help window, and Skip lets default focus handling continue.
    if (SdxHelpWindow* help = mHost.ContextHelp())
        help->Clear();
    event.Skip();
}

// The front panel controller: building the panel, the system controls, the
// context menu and MIDI learn, notifications, meters and layout editing.
#include "panel/PluginEditorView.h"

#include "engine/CompoundModule.h"
#include "engine/EditLock.h"
#include "engine/Params.h"
#include "panel/MeterParams.h"
#include "panel/PanelBitmaps.h"
#include "panel/PanelControls.h"
#include "panel/PanelFlags.h"
#include "panel/PanelSurface.h"
#include "panel/PanelViews.h"
#include "platform/kit/CButtons.h"
#include "platform/kit/CFrame.h"
#include "services/HtmlPage.h"
#include "services/Installation.h"
#include "services/Messages.h"
#include "services/Preferences.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace
{
// The background used when the effect's own cannot be found.
constexpr const char* kDefaultBackground = "backgrounds/bg-standard-v2.bmp";
// Effects saved before version 7 drew their background 18 pixels higher.
constexpr int kOldFileVersion = 7;
constexpr int kOldBackgroundShift = 18;
// Automatic placement of controls never placed: a 40-pixel grid.
constexpr int kPlacementStep = 40;
constexpr int kPlacementTop = 50;
// Margin of the system controls from the panel's edges.
constexpr int kSystemMargin = 2;
// Style of the preset menu: a pop-up list drawn with its bitmap, no frame.
constexpr int kPresetMenuStyle = kNoFrame | kPopupStyle;
// The blue behind old effects' backgrounds.
constexpr CColor kOldBackgroundColor = kBlueCColor;

// A system bitmap of the Graphics folder; empty (0 x 0) when it cannot be read.
std::shared_ptr<CBitmapEx> systemBitmap(const std::string& name)
{
    auto bmp = std::make_shared<CBitmapEx>();
    std::string path = findGraphicFile(name);
    if (path.empty() || !bmp->loadFromFile(path))
        bmp->clear();
    return bmp;
}

// The chosen file as a name relative to the Graphics folder, or empty when it
// lies outside it.
std::string graphicNameOf(const std::string& chosen, const std::string& graphicsDir)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path dir = fs::weakly_canonical(fs::path(graphicsDir), ec);
    if (ec)
        return {};
    fs::path file = fs::weakly_canonical(fs::path(chosen), ec);
    if (ec)
        return {};
    fs::path rel = file.lexically_relative(dir);
    if (rel.empty() || rel.is_absolute() || *rel.begin() == "..")
        return {};
    return rel.generic_string();
}
} // namespace

CPluginEditorView::CPluginEditorView(PanelHost* host, CFrame* frame)
    : mHost(host), mFrame(frame), mGuiThread(std::this_thread::get_id())
{
}

CPluginEditorView::~CPluginEditorView()
{
    deleteViews();
    detachFromEffect();
    // The surface and its controls belong to the frame; none of them may call
    // this controller again (a pop-up menu answered later, a timer).
    if (mFrame && mSurface)
        mFrame->removeView(mSurface);
    mSurface = nullptr;
}

// ---------------------------------------------------------------- observing

void CPluginEditorView::attachParam(ADspParam* param)
{
    param->attach(this);
    mAttachedParams.push_back(param);
}

void CPluginEditorView::detachFromEffect()
{
    EditLock::Guard guard(mAttachedEffect ? mAttachedEffect->getEditLock() : nullptr);
    for (ADspParam* p : mAttachedParams)
        p->detach(this);
    mAttachedParams.clear();
    if (mAttachedEffect)
        mAttachedEffect->detach(this);
    mAttachedEffect = nullptr;
}

void CPluginEditorView::deleteViews()
{
    mViews.clear();
}

// ---------------------------------------------------------------- rebuild

void CPluginEditorView::rebuild(CompoundModule* effect)
{
    if (!effect || !mFrame)
        return;
    mBackground.reset();
    mFrame->setFocusView(nullptr);

    releaseAttachments(effect);
    mEffect = effect;
    mPopupParam = nullptr;
    deleteViews();

    const int panelWidth = effect->getPanelWidth();
    const int panelHeight = effect->getPanelHeight();
    if (mHost)
        mHost->panelSizeChanged(panelWidth, panelHeight);
    mFrame->setSize(panelWidth, panelHeight);

    loadBackground(effect);
    buildSurface(effect);
    addSystemControls(effect, panelWidth);
    addParamControls(effect, panelWidth, panelHeight);
    addLearnOverlay(panelWidth, panelHeight);

    if (mAttachedEffect != effect)
    {
        EditLock::Guard guard(effect->getEditLock());
        effect->attach(this);
        mAttachedEffect = effect;
    }
}

// Lets go of the parameters the panel was built on (they may no longer be
// exposed) and of an effect it no longer shows. The effect it keeps showing
// stays observed: leaving and joining its observers inside its own
// notification would call us again.
void CPluginEditorView::releaseAttachments(CompoundModule* effect)
{
    EditLock::Guard guard(effect->getEditLock());
    for (ADspParam* p : mAttachedParams)
        p->detach(this);
    mAttachedParams.clear();
    if (mAttachedEffect && mAttachedEffect != effect)
    {
        mAttachedEffect->detach(this);
        mAttachedEffect = nullptr;
    }
}

void CPluginEditorView::loadBackground(CompoundModule* effect)
{
    mBackground = std::make_shared<CBitmapEx>();
    std::string path = findGraphicFile(effect->getBackground());
    // A background that is there but cannot be read counts as not found:
    // the default one shows, with the notice the panel's graphics give.
    if (!path.empty() && !mBackground->loadFromFile(path))
    {
        showMessageModeless("Could not find graphics file\n[" + escapeHtml(effect->getBackground()) +
                                "]\nUsing default graphics instead.",
                            "Error");
        path.clear();
    }
    if (path.empty())
    {
        path = findGraphicFile(kDefaultBackground);
        if (path.empty() || !mBackground->loadFromFile(path))
            mBackground->clear();
    }
    if (mHost)
        mHost->backgroundSizeChanged(mBackground->getWidth(), mBackground->getHeight());
}

void CPluginEditorView::buildSurface(CompoundModule* effect)
{
    CRect area(0, 0, mBackground->getWidth(), mBackground->getHeight());
    if (mSurface)
    {
        mSurface->removeAll();
        mSurface->setBackground(mBackground);
        mSurface->setViewSize(area);
        mSurface->setMouseableArea(area);
        mSurface->redraw();
    }
    else
    {
        auto surface = std::make_unique<CMyViewContainer>(area, mFrame, mBackground);
        surface->setMouseableArea(area);
        surface->setController(this);
        mSurface = mFrame->add(std::move(surface));
    }
    mSurface->editMode = !mLocked;
    mSurface->setBounds(moveBounds());
    mSurface->setBackgroundColor(kBlackCColor);
    mSurface->setBackgroundOffset(CPoint());
    if (effect->getFileVersion() < kOldFileVersion)
    {
        mSurface->setBackgroundColor(kOldBackgroundColor);
        mSurface->setBackgroundOffset(CPoint(0, -kOldBackgroundShift));
    }
}

// The bypass button, the preset menu, the help button and the context menu.
void CPluginEditorView::addSystemControls(CompoundModule* effect, int panelWidth)
{
    // Bypass button: two pictures stacked, off above on.
    auto bypassBmp = systemBitmap("System/bypass.bmp");
    {
        int w = bypassBmp->getWidth(), h = bypassBmp->getHeight();
        CRect r(kSystemMargin, kSystemMargin, kSystemMargin + w, kSystemMargin + h / 2);
        mBypassButton = mSurface->add(std::make_unique<COnOffButton>(r, this, 0, bypassBmp));
        if (effect->isBypassed())
            mBypassButton->setValue(1.0f);
    }

    // Preset menu at the top right.
    auto presetBmp = systemBitmap("System/preset.bmp");
    {
        int w = presetBmp->getWidth(), h = presetBmp->getHeight();
        CRect r(panelWidth - w - kSystemMargin, kSystemMargin, panelWidth - kSystemMargin,
                kSystemMargin + h / 2);
        mPresetMenu =
            mSurface->add(std::make_unique<COptionMenu>(r, this, 0, presetBmp, nullptr, kPresetMenuStyle));
        mPresetMenu->setFont(kNormalFont);
        fillPresetMenu();
    }

    // Help button, left of the preset menu.
    auto helpBmp = systemBitmap("System/help.bmp");
    {
        int w = helpBmp->getWidth(), h = helpBmp->getHeight();
        int wp = presetBmp->getWidth();
        CRect r(panelWidth - w - wp - 4, kSystemMargin, panelWidth - wp - 4, kSystemMargin + h / 2);
        mHelpButton = mSurface->add(std::make_unique<CKickButton>(r, this, 0, h / 2, helpBmp, CPoint()));
    }

    // The context menu, opened by the controls.
    mContextMenu = mSurface->add(std::make_unique<CMyOptionMenu>(CRect(), this, 0));
}

// The parameter controls; a parameter never placed is placed now.
void CPluginEditorView::addParamControls(CompoundModule* effect, int panelWidth, int panelHeight)
{
    EditLock::Guard guard(effect->getEditLock());
    const std::vector<ADspParam*> params = effect->getParams();
    // Positions from a damaged file are brought near the panel, so that
    // no sum below (placement, sizes, labels) can overflow.
    auto controlX = [effect](ADspParam* p)
    { return std::clamp(effect->getControlX(p), -kMaxPanelCoordinate, kMaxPanelCoordinate); };
    auto controlY = [effect](ADspParam* p)
    { return std::clamp(effect->getControlY(p), -kMaxPanelCoordinate, kMaxPanelCoordinate); };
    int maxX = 0, maxY = 0;
    for (ADspParam* p : params)
    {
        maxX = std::max(maxX, controlX(p));
        maxY = std::max(maxY, controlY(p));
    }
    maxY = std::max(maxY, kPlacementTop);
    const bool oldFile = effect->getFileVersion() < kOldFileVersion;
    for (ADspParam* p : params)
    {
        attachParam(p);
        int x = controlX(p);
        int y = controlY(p);
        if (oldFile)
            y -= kOldBackgroundShift;
        if (x <= 0 && y <= 0)
        {
            // Never placed: after the others, row by row.
            maxX += kPlacementStep;
            if (maxX > panelWidth - kPlacementStep)
            {
                maxY += kPlacementStep;
                maxX = kPlacementStep;
            }
            if (maxY > panelHeight - kPlacementStep)
                maxY = panelHeight - kPlacementStep;
            x = maxX;
            y = maxY;
            effect->setControlX(p, x);
            effect->setControlY(p, y);
        }
        std::unique_ptr<PluginObjView> view;
        if (isMeterParam(p))
            view = std::make_unique<PluginVuMeterView>(mSurface, effect, p, x, y, mBackground, this,
                                                       isMeterDirectionDown(p));
        else if (auto* e = dynamic_cast<EnumParam*>(p))
            view = std::make_unique<PluginEnumParamView>(mSurface, effect, e, x, y, mBackground, this);
        else
            view = std::make_unique<PluginParamView>(mSurface, effect, p, x, y, mBackground, this);
        mViews.push_back(std::move(view));
    }
}

// The MIDI-learn overlay, centred and hidden.
void CPluginEditorView::addLearnOverlay(int panelWidth, int panelHeight)
{
    auto learnBmp = systemBitmap("System/learn.bmp");
    {
        int w = learnBmp->getWidth(), h = learnBmp->getHeight();
        CRect r(CPoint(panelWidth / 2 - w / 2, panelHeight / 2 - h / 2), w, h);
        mLearnSplash =
            mSurface->add(std::make_unique<LearnSplash>(r, this, kLearnTag, learnBmp, r, CPoint()));
    }
}

CRect CPluginEditorView::moveBounds() const
{
    CRect bounds = mHost ? mHost->clientBounds() : CRect();
    if (bounds.isEmpty() && mEffect)
        bounds = CRect(0, 0, mEffect->getPanelWidth(), mEffect->getPanelHeight());
    return bounds;
}

// ---------------------------------------------------------------- notifications

void CPluginEditorView::update(Observable* subject, int event)
{
    if (event == EventDestroyed)
    {
        if (mAttachedEffect && subject == static_cast<Observable*>(mAttachedEffect))
        {
            // The effect goes: nothing of it may be touched again.
            for (auto& view : mViews)
                view->forgetEffect();
            mAttachedParams.clear();
            mAttachedEffect = nullptr;
            mEffect = nullptr;
            mPopupParam = nullptr;
        }
        else
        {
            std::erase_if(mAttachedParams,
                          [subject](ADspParam* p) { return static_cast<Observable*>(p) == subject; });
            if (mPopupParam && static_cast<Observable*>(mPopupParam) == subject)
                mPopupParam = nullptr;
            for (auto& view : mViews)
                if (auto* pv = dynamic_cast<PluginParamView*>(view.get());
                    pv && pv->getParam() && static_cast<Observable*>(pv->getParam()) == subject)
                    pv->forgetParam();
        }
        notify(event);
        return;
    }
    if (!mEffect || mEffect->isLoading())
        return;
    if (!onGuiThread())
    {
        // Another thread (audio, a host's MIDI): leave the work to idle().
        // Nothing is passed on from here: the panel's own observers are
        // attached and detached on the GUI thread, and a walk of their list
        // from this thread would race with that.
        if (event == EventExportedChanged || event == EventEffectReloaded)
        {
            mPendingRebuildEvent.store(event);
            mPendingRebuild.store(true);
        }
        else if (event == EventMidiLearnCompleted)
            mPendingLearnDone.store(true);
        else
            return; // a value: its view has marked itself dirty
        if (mSurface)
            mSurface->setDirty(true);
        return;
    }
    if (gUndoInProgress)
        return;
    if (event == EventPresetsChanged)
        fillPresetMenu();
    else if (event == EventExportedChanged || event == EventEffectReloaded)
        rebuild(mEffect);
    else if (event == EventMidiLearnCompleted)
    {
        learnCompleted();
        notify(event);
        return;
    }
    notify(event);
}

void CPluginEditorView::fillPresetMenu()
{
    if (!mPresetMenu || !mEffect)
        return;
    mPresetMenu->removeAllEntry();
    for (const CmPreset& preset : mEffect->getPresets())
        mPresetMenu->addEntry(preset.getName());
}

void CPluginEditorView::learnCompleted()
{
    if (mLearnSplash)
        mLearnSplash->unSplash();
    if (mSurface)
        mSurface->redraw();
}

void CPluginEditorView::idle()
{
    if (mPendingRebuild.exchange(false) && mEffect && !mEffect->isLoading() && !gUndoInProgress)
    {
        rebuild(mEffect);
        notify(mPendingRebuildEvent.load());
    }
    if (mPendingLearnDone.exchange(false))
    {
        learnCompleted();
        notify(EventMidiLearnCompleted);
    }
    // Values a host set from its own threads, which notify nobody.
    for (auto& view : mViews)
        if (auto* pv = dynamic_cast<PluginParamView*>(view.get()))
            pv->followParam();
    if (mFrame)
        mFrame->idle();
}

void CPluginEditorView::updateMeters()
{
    for (auto& view : mViews)
        if (auto* meter = dynamic_cast<PluginVuMeterView*>(view.get()))
            meter->redraw();
}

// ---------------------------------------------------------------- system controls

void CPluginEditorView::valueChanged(CControl* control)
{
    if (!mEffect || !control)
        return;
    if (control == mBypassButton)
        mEffect->setBypassed(!mEffect->isBypassed());
    else if (control == mHelpButton)
    {
        if (control->getValue() > 0.5f)
            showMessage(escapeHtml(mEffect->getDescription()), "Description", false); // plain text, as typed
    }
    else if (control == mPresetMenu)
        mEffect->applyPresetAt(mPresetMenu->getLastResult());
    else if (control == mContextMenu)
    {
        const int index = mContextMenu->getLastResult();
        const std::string text = mContextMenu->getEntry(index);
        if (mLocked)
        {
            if (text == kLearn && mPopupParam)
            {
                if (CompoundModule* root = mEffect->getRoot())
                    root->startMidiLearn(mPopupParam);
                if (mLearnSplash)
                    mLearnSplash->show();
            }
            else if (text == kForget && mPopupParam)
                mPopupParam->forgetMidiController();
            else if (text == kUnlock)
                setLocked(false);
        }
        else if (index == 0)
        {
            gSnapToGrid = gSnapToGrid ? 0 : 1;
            writePreferences();
        }
        else if (index == 2)
            setLocked(true);
    }
    else if (control == mLearnSplash)
    {
        if (CompoundModule* root = mEffect->getRoot())
            root->cancelMidiLearn();
    }
}

void CPluginEditorView::openContextMenu(ADspParam* param, CPoint frameWhere)
{
    if (!mContextMenu || !param)
        return;
    mContextMenu->removeAllEntry();
    if (mLocked)
    {
        mPopupParam = param;
        const int cc = param->getMidiController();
        char head[32];
        if (cc < 0)
            std::snprintf(head, sizeof head, "[No Midi CC]");
        else
            std::snprintf(head, sizeof head, "[CC %d]", cc);
        mContextMenu->addEntry(head);
        mContextMenu->setEntryEnabled(0, false);
        mContextMenu->addEntry(kLearn);
        if (cc >= 0)
            mContextMenu->addEntry(kForget);
        mContextMenu->addEntry("-");
        if (mHost && mHost->canEditLayout())
            mContextMenu->addEntry(kUnlock);
    }
    else
    {
        mContextMenu->addEntry(kSnap);
        mContextMenu->checkEntry(0, gSnapToGrid == 1);
        mContextMenu->addEntry("-");
        mContextMenu->addEntry(kLock);
    }
    mContextMenu->popup(frameWhere);
}

// ---------------------------------------------------------------- layout editing

void CPluginEditorView::setLocked(bool locked)
{
    // The plug-in never unlocks.
    if (!locked && !(mHost && mHost->canEditLayout()))
        return;
    mLocked = locked;
    if (mSurface)
    {
        mSurface->deselectAll();
        mSurface->editMode = !locked;
    }
    if (mHost)
        mHost->lockChanged(locked);
}

void CPluginEditorView::moveSelected(int dx, int dy)
{
    const CRect bounds = moveBounds();
    for (auto& view : mViews)
    {
        auto* pv = dynamic_cast<PluginParamView*>(view.get());
        if (!pv || !pv->isSelected())
            continue;
        int nx = pv->x + dx;
        int ny = pv->y + dy;
        if (gSnapToGrid)
        {
            nx = snapToPanelGrid(nx);
            ny = snapToPanelGrid(ny);
        }
        clampPanelPosition(nx, ny, pv->width, pv->height, bounds);
        pv->setPosition(nx, ny);
        mModified = true;
    }
    if (mEffect && mSurface && !gDeletingModules)
        mSurface->redraw();
}

std::vector<PluginParamView*> CPluginEditorView::collectSelectedParamViews() const
{
    std::vector<PluginParamView*> out;
    for (auto& view : mViews)
        if (auto* pv = dynamic_cast<PluginParamView*>(view.get());
            pv && pv->isSelected() && !dynamic_cast<PluginVuMeterView*>(pv))
            out.push_back(pv);
    return out;
}

std::vector<PluginVuMeterView*> CPluginEditorView::collectSelectedMeterViews() const
{
    std::vector<PluginVuMeterView*> out;
    for (auto& view : mViews)
        if (auto* mv = dynamic_cast<PluginVuMeterView*>(view.get()); mv && mv->isSelected())
            out.push_back(mv);
    return out;
}

void CPluginEditorView::editObjectsAt(CPoint where)
{
    if (mLocked || !mEffect)
        return;
    PluginParamView* hit = nullptr;
    for (auto& view : mViews)
    {
        auto* pv = dynamic_cast<PluginParamView*>(view.get());
        if (pv && where.x >= pv->x && where.x <= pv->x + pv->width && where.y >= pv->y &&
            where.y <= pv->y + pv->height)
        {
            hit = pv;
            break;
        }
    }
    if (!hit)
    {
        chooseBackground();
        return;
    }
    hit->setSelected(true);
    std::vector<ADspParam*> params;
    for (PluginParamView* pv : collectSelectedParamViews())
        if (ADspParam* p = pv->getParam())
            params.push_back(p);
    for (PluginVuMeterView* mv : collectSelectedMeterViews())
        if (ADspParam* p = mv->getParam())
            params.push_back(p);
    CompoundModule* effect = mEffect;
    if (mHost && !params.empty() && mHost->editObjects(effect, params))
    {
        effect->pushUndo(false);
        mModified = true;
    }
    if (mEffect)
        rebuild(mEffect);
}

void CPluginEditorView::chooseBackground()
{
    if (!mHost || !mEffect)
        return;
    const std::string folder = getGraphicsDir();
    std::optional<std::string> chosen =
        mHost->chooseBackground(folder, findGraphicFile(mEffect->getBackground()));
    if (!chosen)
        return;
    std::string name = graphicNameOf(*chosen, folder);
    if (name.empty())
        showMessage("Sorry, that bitmap is not located in the Sonadrix Graphics folder!", "Error.");
    mEffect->setBackground(name);
    mHost->rebuildPanel();
}

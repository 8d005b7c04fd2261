/*
 * Builds the analyser panel and keeps it bound to one FFT collector's parameters. setEffect
 * detaches from the old collector, attaches to the channel, zoom and band parameters, and binds
 * each band to the meter of the same index in every skin. On each tick, analyse copies the
 * collector's blocks into SpectrumAnalysis, writes the dB levels into the band parameters and
 * dirties the visible meters. A zoom change swaps the background and the meter set, handing meter
 * ownership between the panel surface and FFTSkinSet's spares. Notifications that arrive off the
 * construction thread only store a channel index or set a pending-zoom flag, which the next
 * analyse applies.
 */
#include "workbench/shell/AnalyserView.h"

#include "engine/CompoundModule.h"
#include "modules/advanced/FftCollector.h"
#include "panel/PanelBitmaps.h"
#include "panel/PanelControls.h"
#include "panel/PanelSurface.h"
#include "platform/kit/CFrame.h"
#include "workbench/shell/ScopeView.h"

#include <algorithm>
#include <string>

namespace
{

constexpr const char* kThreeWaySwitch = "Switches/m-selectorh-3way-003.bmp";
constexpr const char* kCyanButton = "Buttons/m-butt1cya-002.bmp";

std::string skinBackground(int k)
{
    return "System/FFTBackground-" + std::to_string(k + 1) + ".png";
}

std::string skinMeter(int k)
{
    return "System/FFTMeter-" + std::to_string(k + 1) + "-002.png";
}

} // namespace

// ---------------------------------------------------------------- FFTSkinSet

void FFTSkinSet::addBackground(const std::string& name)
{
    backgrounds.push_back(loadAnalyserBitmap(name));
}

void FFTSkinSet::addMeterSet(const std::string& name, CControlListener* listener)
{
    int frames = 1, w = 0, h = 0;
    std::shared_ptr<CBitmapEx> bitmap = getFilmstripBitmap(name, frames, w, h);
    std::array<CAnimKnobHParam*, kAnalyserBandCount> set{};
    std::vector<std::unique_ptr<CAnimKnobHParam>> owned;
    for (int i = 0; i < kAnalyserBandCount; ++i)
    {
        // Every meter is placed using the filmstrip's frame width.
        const int x = analyserMeterX(i, w);
        auto meter =
            std::make_unique<CAnimKnobHParam>(CRect(x, kAnalyserMeterY, x + w, kAnalyserMeterY + h), listener,
                                              FFTView::kMeterTag + i, bitmap ? frames : 1, w, bitmap);
        meter->setBarUp();
        meter->setMouseEnabled(false); // the meters only show
        // The raw pointer stays valid wherever ownership moves, whether to the panel or back to
        // spares.
        set[static_cast<size_t>(i)] = meter.get();
        owned.push_back(std::move(meter));
    }
    meters.push_back(set);
    // meters and spares grow together, so index k names the same skin in both and in backgrounds.
    spares.push_back(std::move(owned));
}

void FFTSkinSet::bindMeter(ADspParam* param, int k, int i)
{
    // at() throws for a skin or band index out of range.
    meters.at(static_cast<size_t>(k)).at(static_cast<size_t>(i))->setParam(param);
}

// ---------------------------------------------------------------- FFTView

FFTView::FFTView(CFrame* frame) : mFrame(frame), mGuiThread(std::this_thread::get_id())
{
    // The thread that constructs the view is recorded as the GUI thread.
    buildControls();
}

FFTView::~FFTView()
{
    // Detaching stops the parameters from notifying a destroyed observer.
    detachParams();
}

void FFTView::buildControls()
{
    for (int k = 0; k < FFTSkinSet::kSkinCount; ++k)
    {
        mSkins.addBackground(skinBackground(k));
        mSkins.addMeterSet(skinMeter(k), this);
    }
    // The panel, and getWidth and getHeight, take their size from skin 0's background.
    const std::shared_ptr<CBitmap> first = mSkins.getBackground(0);
    const CRect panel(0, 0, first->getWidth(), first->getHeight());
    auto surface = std::make_unique<CMyViewContainer>(panel, mFrame, first);

    int frames = 1, w = 0, h = 0;
    std::shared_ptr<CBitmapEx> selector = getFilmstripBitmap(kThreeWaySwitch, frames, w, h);
    const auto makeSwitch = [&](int x, int y, int tag)
    {
        auto s = std::make_unique<CAnimKnobHParam>(CRect(x, y, x + w, y + h), this, tag,
                                                   selector ? frames : 1, w, selector);
        s->setBehaviour(PanelSelector);
        s->setTransparency(true);
        return s;
    };
    int bFrames = 1, bw = 0, bh = 0;
    std::shared_ptr<CBitmapEx> button = getFilmstripBitmap(kCyanButton, bFrames, bw, bh);
    auto relative =
        std::make_unique<OnOffButtonH>(CRect(135, 25, 135 + bw, 25 + bh), this, kRelativeTag, button);
    relative->setTransparency(true);

    mChannelSwitch = surface->add(makeSwitch(50, 25, kChannelTag));
    mZoomSwitch = surface->add(makeSwitch(200, 25, kZoomTag));
    mRelativeButton = surface->add(std::move(relative));
    // Skin 0 starts on the panel. Clearing its spares removes the moved-from nulls, which a later
    // zoom would otherwise hand to the surface.
    for (auto& meter : mSkins.spare(0))
        surface->addView(std::move(meter));
    mSkins.spare(0).clear();

    // The frame owns the surface from here on, and mSurface only points at it.
    mSurface = static_cast<CMyViewContainer*>(mFrame->addView(std::move(surface)));
    mFrame->setSize(panel.width(), panel.height());
}

int FFTView::getWidth() const
{
    return mSkins.getBackground(0)->getWidth();
}

int FFTView::getHeight() const
{
    return mSkins.getBackground(0)->getHeight();
}

CControl* FFTView::getControl(int tag) const
{
    switch (tag)
    {
    case kChannelTag:
        return mChannelSwitch;
    case kZoomTag:
        return mZoomSwitch;
    case kRelativeTag:
        return mRelativeButton;
    default:
        return nullptr;
    }
}

CAnimKnobHParam* FFTView::getMeter(int i) const
{
    return mSkins.getMeterSet(mSkin).at(static_cast<size_t>(i));
}

void FFTView::detachParams()
{
    if (mChannelMode)
        mChannelMode->detach(this);
    if (mZoom)
        mZoom->detach(this);
    for (ADspParam* band : mBands)
        if (band)
            band->detach(this);
    mChannelMode = mZoom = nullptr;
    mBands.fill(nullptr);
}

// Clears the bindings without calling detach, so it can run after the parameters are gone. It
// unbinds the switches and the meters of every skin.
void FFTView::forgetCollector()
{
    mChannelMode = mZoom = nullptr;
    mBands.fill(nullptr);
    mEffect = nullptr;
    mCollector = nullptr;
    mChannelSwitch->setParam(nullptr);
    mZoomSwitch->setParam(nullptr);
    for (int k = 0; k < FFTSkinSet::kSkinCount; ++k)
        for (int i = 0; i < kAnalyserBandCount; ++i)
            mSkins.bindMeter(nullptr, k, i);
}

void FFTView::setEffect(CompoundModule* effect)
{
    // Detaching has to come first, because forgetCollector drops the pointers it needs.
    detachParams();
    forgetCollector();
    mEffect = effect;
    mCollector = effect ? effect->findFFTCollector() : nullptr;
    if (!mCollector)
        return;
    mChannelMode = mCollector->getChannelModeParam();
    mChannelSwitch->setParam(mChannelMode);
    mChannelMode->attach(this);
    // The channel is cached in an atomic so that update can store it from another thread.
    mChannel.store(static_cast<EnumParam*>(mChannelMode)->getIndex(), std::memory_order_relaxed);
    // Binding keeps the skin and the ranges the bands have until "Zoom" changes.
    mZoom = mCollector->getZoomParam();
    mZoomSwitch->setParam(mZoom);
    mZoom->attach(this);
    // Binding a band in all three skins means a zoom change needs no rebinding.
    for (int i = 0; i < kAnalyserBandCount; ++i)
    {
        ADspParam* band = mCollector->getBandParam(i);
        mBands[static_cast<size_t>(i)] = band;
        band->attach(this);
        for (int k = 0; k < FFTSkinSet::kSkinCount; ++k)
            mSkins.bindMeter(band, k, i);
    }
    mSurface->setDirty(true);
}

void FFTView::analyse()
{
    // exchange clears the flag before applying, so a zoom marked during this tick is kept for the
    // next one.
    if (mZoomPending.exchange(false) && mZoom)
        applyZoom(static_cast<EnumParam*>(mZoom)->getIndex());
    if (!mCollector)
        return;
    if (!analyserAudioRunning())
    {
        dropBands();
        writeBands(mLevels.data());
        return;
    }
    // Without new input the previous levels stay on the meters.
    if (!mCollector->hasInput())
        return;
    const int n = std::clamp(mCollector->getSampleSize(), 32, kAnalyserTableBlock);
    mCollector->copyBlocks(mAnalysis.leftBlock(), mAnalysis.rightBlock(), n);
    mAnalysis.analyse(n, getChannel(), mRelative, mLevels.data());
    writeBands(mLevels.data());
}

void FFTView::dropBands()
{
    // A band with no parameter keeps its old entry in mLevels.
    for (int i = 0; i < kAnalyserBandCount; ++i)
        if (ADspParam* band = mBands[static_cast<size_t>(i)])
            mLevels[static_cast<size_t>(i)] = band->getMin();
}

void FFTView::writeBands(const float* levels)
{
    for (int i = 0; i < kAnalyserBandCount; ++i)
        if (ADspParam* band = mBands[static_cast<size_t>(i)])
            band->setValue(levels[i]);
    // Only the meters on the panel are redrawn.
    for (CAnimKnobHParam* meter : mSkins.getMeterSet(mSkin))
        meter->setDirty(true);
}

void FFTView::setBandRange(float min, float max)
{
    for (ADspParam* band : mBands)
        if (band)
        {
            band->setMin(min);
            band->setMax(max);
        }
}

void FFTView::applyZoom(int k)
{
    // Out-of-range positions are clamped to skin 0..2. The background and band range are applied
    // even when the skin is unchanged.
    k = std::clamp(k, 0, FFTSkinSet::kSkinCount - 1);
    mSurface->setBackground(mSkins.getBackground(k));
    mSurface->setDirty(true);
    mZoomSwitch->setDirty(true);
    // The meters of the old skin leave the panel (kept), those of the new one come.
    if (k != mSkin)
    {
        for (CAnimKnobHParam* meter : mSkins.getMeterSet(mSkin))
        {
            // takeView hands back ownership, which release gives up so that the spares can take
            // the same pointer without deleting it.
            std::unique_ptr<CView> view = mSurface->takeView(meter);
            view.release();
            mSkins.spare(mSkin).emplace_back(meter);
        }
        for (auto& meter : mSkins.spare(k))
            mSurface->addView(std::move(meter));
        mSkins.spare(k).clear();
        mSkin = k;
    }
    // For example, position 1 sets every band to -48..12 dB.
    setBandRange(kAnalyserZoomRanges[static_cast<size_t>(k)].min,
                 kAnalyserZoomRanges[static_cast<size_t>(k)].max);
    if (mFrame)
        mFrame->invalidRect(mSurface->getViewSize());
}

void FFTView::update(Observable* subject, int event)
{
    if (event == EventDestroyed)
    {
        const bool ours = subject == mChannelMode || subject == mZoom ||
                          std::find(mBands.begin(), mBands.end(), subject) != mBands.end();
        if (ours)
        {
            // The tap goes: forget it without touching its parameters again.
            mChannelMode = mZoom = nullptr;
            mBands.fill(nullptr);
            // Off the GUI thread only the pointers are cleared, because the controls must not be
            // touched there.
            if (std::this_thread::get_id() == mGuiThread)
                forgetCollector();
        }
        return;
    }
    if (event != EventValueChanged)
        return;
    // Checking for null keeps a null subject from matching a cleared pointer.
    if (subject == mChannelMode && mChannelMode)
    {
        mChannel.store(static_cast<EnumParam*>(mChannelMode)->getIndex(), std::memory_order_relaxed);
        mChannelSwitch->setDirty(true);
    }
    else if (subject == mZoom && mZoom)
    {
        // applyZoom changes views, so another thread only sets the mark.
        if (std::this_thread::get_id() == mGuiThread)
            applyZoom(static_cast<EnumParam*>(mZoom)->getIndex());
        else
            mZoomPending = true;
    }
}

void FFTView::valueChanged(CControl* control)
{
    if (!mEffect || !mCollector)
        return;
    // The switches write to their parameters, and the parameters' notifications then update the
    // channel and zoom. The relative button's state lives only in the view.
    if (control == mChannelSwitch && mChannelMode)
        mChannelMode->setNormalised(control->getValue());
    else if (control == mZoomSwitch && mZoom)
        mZoom->setNormalised(control->getValue());
    else if (control == mRelativeButton)
        mRelative = control->getValue() != 0.0f;
}

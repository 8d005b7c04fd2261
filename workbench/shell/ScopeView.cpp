/*
 * Draws the oscilloscope analyser. OscilloscopeView builds a bitmap surface of knobs, a channel
 * selector, store and clear buttons and a ScopeDisplay, binds them to the parameters of the
 * effect's scope module and observes those parameters. refresh pulls the module's captured traces
 * into the display, and draw plots the left, right or both live traces over any stored snapshots.
 * Control moves reach the parameters through valueChanged; parameter changes come back through
 * update and mark controls for redraw. While audio is not running the live traces are zeroed and
 * no traces are drawn.
 */
#include "workbench/shell/ScopeView.h"

#include "audio/AudioHandler.h"
#include "engine/CompoundModule.h"
#include "modules/advanced/Scope.h"
#include "panel/PanelBitmaps.h"
#include "panel/PanelControls.h"
#include "panel/PanelSurface.h"
#include "platform/kit/CFrame.h"
#include "services/Installation.h"

#include <algorithm>

namespace
{

constexpr const char* kScopeBackground = "System/ScopeBackground.png";
constexpr const char* kScopeDisplay = "System/ScopeDisplay.png";
constexpr const char* kScopeKnob = "System/Scope-Knob-060.png";
constexpr const char* kThreeWaySwitch = "Switches/m-selectorh-3way-003.bmp";
constexpr const char* kCyanButton = "Buttons/m-butt1cya-002.bmp";

// Colours of the live traces; stored traces use the colour carried in each StoredTrace.
constexpr CColor kLeftTraceColour{0, 255, 0, 255};
constexpr CColor kRightTraceColour{255, 0, 0, 255};
constexpr int kLabelHeight = 10;

// A filmstrip control graphic and its frame size (nothing when it is missing).
struct Filmstrip
{
    std::shared_ptr<CBitmapEx> bitmap;
    int frames = 1;
    int frameWidth = 0;
    int height = 0;
};

// With the bitmap missing, the frame count is forced to 1 so that a control built from it still
// has a valid count; the size fields stay as the lookup left them.
Filmstrip filmstrip(const char* name)
{
    Filmstrip f;
    f.bitmap = getFilmstripBitmap(name, f.frames, f.frameWidth, f.height);
    if (!f.bitmap)
        f.frames = 1;
    return f;
}

std::unique_ptr<CAnimKnobHParam> makeKnob(const Filmstrip& f, int x, int y, CControlListener* listener,
                                          int tag, int behaviour)
{
    // The knob's rectangle is one frame wide, placed at (x, y).
    auto knob = std::make_unique<CAnimKnobHParam>(CRect(x, y, x + f.frameWidth, y + f.height), listener, tag,
                                                  f.frames, f.frameWidth, f.bitmap);
    knob->setBehaviour(behaviour);
    return knob;
}

std::unique_ptr<CLabelExParamVal> makeValueLabel(int centreX, int top, int width, const char* unit,
                                                 CControlListener* listener)
{
    // Example: centreX 270 and width 40 give 250..290 across and kLabelHeight 10 down from top; an
    // odd width loses a pixel, since 41 also spans 40.
    auto label = std::make_unique<CLabelExParamVal>(
        CRect(centreX - width / 2, top, centreX + width / 2, top + kLabelHeight), listener);
    label->setAnchor(centreX, top);
    label->setEditable(false);
    label->setUnit(unit);
    label->setFontColor(kBlackCColor);
    label->setShadowColor(kGreyCColor);
    label->setStyle(kShadowText | kNoFrame);
    label->setTransparency(true);
    label->setFont(kNormalFontVerySmall);
    return label;
}

} // namespace

bool analyserAudioRunning()
{
    return AudioHandler::instance()->isRunning();
}

std::shared_ptr<CBitmap> loadAnalyserBitmap(const std::string& name)
{
    // Never null: an unfound file yields an empty bitmap object, so callers can ask its size
    // without checking.
    auto bitmap = std::make_shared<CBitmapEx>();
    const std::string path = findGraphicFile(name);
    if (!path.empty())
        bitmap->loadFromFile(path);
    return bitmap;
}

// ---------------------------------------------------------------- OnOffButtonH

OnOffButtonH::OnOffButtonH(const CRect& size, CControlListener* listener, int tag,
                           std::shared_ptr<CBitmap> bitmap)
    : COnOffButton(size, listener, tag, std::move(bitmap))
{
}

void OnOffButtonH::draw(CDrawContext* context)
{
    if (mBackground)
    {
        // The strip holds two frames side by side: off at x 0, on one control width to the right.
        // Transparent drawing applies only to the on frame.
        const CPoint source(mValue != 0.0f ? mSize.width() : 0, 0);
        if (mTransparent && mValue != 0.0f)
            mBackground->drawTransparent(context, mSize, source);
        else
            mBackground->draw(context, mSize, source);
    }
    setDirty(false);
}

// ---------------------------------------------------------------- CLabelEx

CLabelEx::CLabelEx(const CRect& size, const std::string& text, std::shared_ptr<CBitmap> background)
    : CParamDisplay(size, std::move(background), kShadowText | kNoFrame), mText(text)
{
}

void CLabelEx::setText(const std::string& text, bool redraw)
{
    // Same text is a no-op, so no redraw is requested.
    if (text == mText)
        return;
    mText = text;
    if (redraw)
        setDirty(true);
}

void CLabelEx::draw(CDrawContext* context)
{
    drawText(context, mText);
    setDirty(false);
}

// ---------------------------------------------------------------- ScopeTraceStore

void ScopeTraceStore::clear()
{
    // The right list is kept unless clearRight is set.
    left.clear();
    if (clearRight)
        right.clear();
}

// ---------------------------------------------------------------- ScopeDisplay

ScopeDisplay::ScopeDisplay(const CRect& size, CControlListener* listener, int tag,
                           std::shared_ptr<CBitmap> background)
    : CControl(size, listener, tag, std::move(background)), mLeft(OscilloscopeModule::kBufferLength, 0.0f),
      mRight(OscilloscopeModule::kBufferLength, 0.0f)
{
    // Room for one point per pixel column of the display, at least 16, plus two.
    mPoints.reserve(static_cast<size_t>(std::max(size.width(), 16)) + 2);
}

ScopeDisplay::~ScopeDisplay() = default;

void ScopeDisplay::setEffect(CompoundModule* effect)
{
    mEffect = effect;
    // No effect, or an effect without a scope module, leaves mScope null; pullTraces and draw then
    // plot nothing.
    mScope = effect ? effect->findScopeModule() : nullptr;
    if (mScope)
        mChannelMode.store(mScope->getChannelModeIndex(), std::memory_order_relaxed);
}

void ScopeDisplay::zeroTraces()
{
    std::fill(mLeft.begin(), mLeft.end(), 0.0f);
    std::fill(mRight.begin(), mRight.end(), 0.0f);
}

void ScopeDisplay::pullTraces()
{
    if (!mScope)
        return;
    // With audio stopped the buffers are zeroed but mTraceLength keeps its last value.
    if (!analyserAudioRunning())
    {
        zeroTraces();
        return;
    }
    // The capture length is clamped to 0..kBufferLength and the copied count is capped at that
    // length, so the offset loop and drawing stay inside the buffers.
    const int length = std::clamp(mScope->getCaptureLength(), 0, OscilloscopeModule::kBufferLength);
    mTraceLength = mScope->copyTraces(mLeft.data(), mRight.data(), length);
    mTraceLength = std::min(mTraceLength, length);
    // The vertical offset is baked into the live samples; a stored trace keeps the offset it had
    // when stored.
    for (int i = 0; i < mTraceLength; ++i)
    {
        mLeft[static_cast<size_t>(i)] += mOffset;
        mRight[static_cast<size_t>(i)] += mOffset;
    }
}

ScopeScreen ScopeDisplay::screen() const
{
    return scopeScreenFor(mSize.left, mSize.top, mSize.width(), mSize.height());
}

void ScopeDisplay::drawTrace(CDrawContext* context, const float* samples, int n, CColor colour)
{
    // mPoints is reused on every call; a point with draw false starts a new segment with a pen
    // move.
    scopeTracePoints(samples, n, screen(), mPoints);
    context->setFrameColor(colour);
    for (const ScopeTracePoint& p : mPoints)
    {
        if (p.draw)
            context->lineTo({p.x, p.y});
        else
            context->moveTo({p.x, p.y});
    }
}

void ScopeDisplay::draw(CDrawContext* context)
{
    if (mBackground)
    {
        if (mTransparent)
            mBackground->drawTransparent(context, mSize);
        else
            mBackground->draw(context, mSize);
    }
    // Checked again here, as audio may stop between a pull and the next draw.
    const bool running = analyserAudioRunning();
    if (!running)
        zeroTraces();
    // The background has been drawn; with no scope, no audio, no samples or no input to the scope
    // no traces are plotted.
    if (!mScope || !running || mTraceLength <= 0 || !mScope->hasInput())
    {
        setDirty(false);
        return;
    }
    // Mode 0 shows left only, 1 both, 2 right only. Stored traces are drawn first, so the live
    // ones lie on top.
    const int mode = mScope->getChannelModeIndex();
    const auto drawStored = [&](const std::vector<std::unique_ptr<StoredTrace>>& traces)
    {
        for (const auto& t : traces)
            drawTrace(context, t->samples.data(), t->length, t->colour);
    };
    if (mode == 0 || mode == 1)
        drawStored(mStore.left);
    if (mode == 1 || mode == 2)
        drawStored(mStore.right);
    if (mode == 0 || mode == 1)
        drawTrace(context, mLeft.data(), mTraceLength, kLeftTraceColour);
    if (mode == 1 || mode == 2)
        drawTrace(context, mRight.data(), mTraceLength, kRightTraceColour);
    setDirty(false);
}

void ScopeDisplay::storeTraces()
{
    // Copies of what is shown: later knob turns do not move them.
    for (auto* list : {&mStore.left, &mStore.right})
    {
        auto trace = std::make_unique<StoredTrace>();
        // Copies whole buffers with the current length, one entry per channel per press, whatever
        // the channel mode.
        trace->samples = list == &mStore.left ? mLeft : mRight;
        trace->length = mTraceLength;
        list->push_back(std::move(trace));
    }
    setDirty(true);
}

void ScopeDisplay::clearStoredTraces()
{
    // Goes through ScopeTraceStore::clear, so the right list follows its clearRight setting.
    mStore.clear();
    setDirty(true);
}

void ScopeDisplay::setChannelMode(int mode)
{
    mChannelMode.store(mode, std::memory_order_relaxed);
    setDirty(true);
}

// ---------------------------------------------------------------- OscilloscopeView

OscilloscopeView::OscilloscopeView(CFrame* frame) : mFrame(frame), mGuiThread(std::this_thread::get_id())
{
    // mGuiThread holds the constructing thread; update compares against it before touching
    // controls.
    buildControls();
}

OscilloscopeView::~OscilloscopeView()
{
    // Stops observing the parameters before the view goes, so no update reaches a destroyed view.
    detachParams();
}

void OscilloscopeView::buildControls()
{
    // The panel takes its size from the background bitmap; every control below sits at fixed pixel
    // offsets on it.
    mBackground = loadAnalyserBitmap(kScopeBackground);
    const CRect panel(0, 0, mBackground->getWidth(), mBackground->getHeight());
    auto surface = std::make_unique<CMyViewContainer>(panel, mFrame, mBackground);

    auto displayBitmap = loadAnalyserBitmap(kScopeDisplay);
    constexpr int kDisplayX = 24, kDisplayY = 27;
    auto display =
        std::make_unique<ScopeDisplay>(CRect(kDisplayX, kDisplayY, kDisplayX + displayBitmap->getWidth(),
                                             kDisplayY + displayBitmap->getHeight()),
                                       this, kDisplayTag, displayBitmap);

    const Filmstrip knob = filmstrip(kScopeKnob);
    const Filmstrip selector = filmstrip(kThreeWaySwitch);
    const Filmstrip button = filmstrip(kCyanButton);
    const auto makeButton = [&](int x, int y, int tag)
    {
        auto b = std::make_unique<OnOffButtonH>(CRect(x, y, x + button.frameWidth, y + button.height), this,
                                                tag, button.bitmap);
        b->setTransparency(true);
        return b;
    };
    // The knob filmstrip's frame size places and sizes the labels under the knobs.
    const int w = knob.frameWidth, h = knob.height;
    auto channel = makeKnob(selector, 35, 220, this, kChannelTag, PanelSelector);
    channel->setTransparency(true);

    // The surface takes ownership of each control; the returned pointers are kept for tag lookup
    // and event routing.
    mDisplay = surface->add(std::move(display));
    mTimeKnob = surface->add(makeKnob(knob, 249, 25, this, kTimeTag, PanelVerticalSlider));
    mStoreButton = surface->add(makeButton(122, 220, kStoreTag));
    mChannelSwitch = surface->add(std::move(channel));
    mLevelKnob = surface->add(makeKnob(knob, 249, 91, this, kLevelTag, PanelVerticalSlider));
    mOffsetKnob = surface->add(makeKnob(knob, 249, 156, this, kOffsetTag, PanelVerticalSlider));
    mClearButton = surface->add(makeButton(157, 220, kClearTag));
    // The labels sit under their knobs, centred on them.
    mTimeLabel = surface->add(makeValueLabel(249 + w / 2, 25 + h, w, "ms/div", this));
    mLevelLabel = surface->add(makeValueLabel(249 + w / 2, 91 + h, w, "V/div", this));
    // The offset label shows fixed text and is bound to no parameter.
    auto offset = std::make_unique<CLabelEx>(CRect(249, 156 + h, 249 + w, 156 + h + kLabelHeight), "-/+");
    offset->setFont(kNormalFontVerySmall);
    offset->setFontColor(kBlackCColor);
    offset->setShadowColor(kGreyCColor);
    offset->setTransparency(true);
    mOffsetLabel = surface->add(std::move(offset));

    // The frame takes ownership of the surface and is then sized to the background.
    mSurface = static_cast<CMyViewContainer*>(mFrame->addView(std::move(surface)));
    mFrame->setSize(panel.width(), panel.height());
}

int OscilloscopeView::getWidth() const
{
    return mBackground ? mBackground->getWidth() : 0;
}

int OscilloscopeView::getHeight() const
{
    return mBackground ? mBackground->getHeight() : 0;
}

CControl* OscilloscopeView::getControl(int tag) const
{
    // Maps each control tag to its control; labels carry no tag, and unknown tags give null.
    switch (tag)
    {
    case kDisplayTag:
        return mDisplay;
    case kTimeTag:
        return mTimeKnob;
    case kLevelTag:
        return mLevelKnob;
    case kOffsetTag:
        return mOffsetKnob;
    case kChannelTag:
        return mChannelSwitch;
    case kStoreTag:
        return mStoreButton;
    case kClearTag:
        return mClearButton;
    default:
        return nullptr;
    }
}

void OscilloscopeView::detachParams()
{
    // Detaches each parameter still bound; all four are then nulled, so a second call does
    // nothing.
    for (ADspParam* p : {mXScale, mChannelMode, mYScale, mYPos})
        if (p)
            p->detach(this);
    mXScale = mChannelMode = mYScale = mYPos = nullptr;
}

void OscilloscopeView::setEffect(CompoundModule* effect)
{
    // The parameters of the last binding stop reporting here.
    detachParams();
    mEffect = effect;
    mDisplay->setEffect(effect);
    OscilloscopeModule* scope = mDisplay->getScope();
    // Effect without a scope: every control is unbound and no parameter is observed.
    if (!scope)
    {
        for (CAnimKnobHParam* k : {mTimeKnob, mChannelSwitch, mLevelKnob, mOffsetKnob})
            k->setParam(nullptr);
        mTimeLabel->setParam(nullptr);
        mLevelLabel->setParam(nullptr);
        return;
    }
    mXScale = scope->getXScaleParam();
    mXScale->attach(this);
    mTimeKnob->setParam(mXScale);
    mTimeLabel->setParam(mXScale);
    mChannelMode = scope->getChannelModeParam();
    mChannelMode->attach(this);
    mChannelSwitch->setParam(mChannelMode);
    mYScale = scope->getYScaleParam();
    mYScale->attach(this);
    mLevelKnob->setParam(mYScale);
    mLevelLabel->setParam(mYScale);
    mYPos = scope->getYPosParam();
    // The display's offset is seeded from the parameter's target value before observing it.
    mDisplay->setYOffset(mYPos->getTargetValue());
    mYPos->attach(this);
    mOffsetKnob->setParam(mYPos);
    // The whole surface is redrawn to show the new binding.
    mSurface->setDirty(true);
}

void OscilloscopeView::refresh()
{
    // Fresh traces are pulled before the redraw is requested.
    mDisplay->pullTraces();
    mDisplay->setDirty(true);
}

void OscilloscopeView::update(Observable* subject, int event)
{
    if (event == EventDestroyed)
    {
        // The tap goes: forget it without touching its parameters again.
        if (subject == mXScale || subject == mChannelMode || subject == mYScale || subject == mYPos)
        {
            // The pointers are nulled on any thread, so detachParams never touches the destroyed
            // parameters. Effect and controls are reset only on the GUI thread; from another
            // thread the display keeps its scope pointer until the next setEffect.
            mXScale = mChannelMode = mYScale = mYPos = nullptr;
            if (std::this_thread::get_id() == mGuiThread)
            {
                mEffect = nullptr;
                mDisplay->setEffect(nullptr);
                for (CAnimKnobHParam* k : {mTimeKnob, mChannelSwitch, mLevelKnob, mOffsetKnob})
                    k->setParam(nullptr);
                mTimeLabel->setParam(nullptr);
                mLevelLabel->setParam(nullptr);
            }
        }
        return;
    }
    if (event != EventValueChanged)
        return;
    // The mode parameter is read as an EnumParam index and passed to the display.
    if (subject == mChannelMode && mChannelMode)
    {
        mDisplay->setChannelMode(static_cast<EnumParam*>(mChannelMode)->getIndex());
        mChannelSwitch->setDirty(true);
    }
    else if (subject == mYScale)
    {
        mLevelKnob->setDirty(true);
        mLevelLabel->setDirty(true);
    }
    else if (subject == mYPos)
        mOffsetKnob->setDirty(true);
    else if (subject == mXScale)
    {
        mTimeKnob->setDirty(true);
        mTimeLabel->setDirty(true);
    }
}

void OscilloscopeView::valueChanged(CControl* control)
{
    // Nothing happens without an effect and a scope.
    if (!mEffect || !mDisplay->getScope())
        return;
    // Any control change first pulls fresh traces.
    refresh();
    const auto setParam = [&](ADspParam* param)
    {
        if (param)
            param->setNormalised(control->getValue());
    };
    if (control == mTimeKnob)
        setParam(mXScale);
    else if (control == mStoreButton || control == mClearButton)
    {
        // The buttons act only when they reach 1 and are then set back to 0, so each press stores
        // or clears once.
        if (control->getValue() == 1.0f)
        {
            if (control == mStoreButton)
                mDisplay->storeTraces();
            else
                mDisplay->clearStoredTraces();
            control->setValue(0.0f);
            control->redraw();
        }
    }
    else if (control == mChannelSwitch)
        setParam(mChannelMode);
    else if (control == mLevelKnob)
        setParam(mYScale);
    else if (control == mOffsetKnob)
    {
        // The display offset follows the parameter's target value right away instead of waiting
        // for a parameter notification.
        setParam(mYPos);
        if (mYPos)
            mDisplay->setYOffset(mYPos->getTargetValue());
    }
}

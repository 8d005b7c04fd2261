// The oscilloscope's panel, drawn with the panel kit: the trace display over
// the effect's oscilloscope tap, the time, level and offset knobs with their
// labels, the channel switch and the store and clear buttons. Also the two
// small controls the spectrum analyser's panel shares: the latching button
// whose two pictures lie side by side, and a fixed text label.
//
// No toolkit window here: the oscilloscope window hosts the frame, tests draw
// it offscreen. GUI thread, except Observer::update (see there).
#pragma once

#include "engine/Observable.h"
#include "platform/kit/CButtons.h"
#include "platform/kit/CParamDisplay.h"
#include "workbench/shell/AnalyserMaths.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class ADspParam;
class CAnimKnobHParam;
class CFrame;
class CLabelExParamVal;
class CMyViewContainer;
class CompoundModule;
class OscilloscopeModule;

// Whether the audio host runs (no trace and no spectrum while it does not).
bool analyserAudioRunning();
// A panel graphic from the Graphics folder (an empty bitmap when it is missing).
std::shared_ptr<CBitmap> loadAnalyserBitmap(const std::string& name);

// ---------------------------------------------------------------- OnOffButtonH
// A latching button whose bitmap holds two frames side by side: the right
// one while on, the left one while off.
class OnOffButtonH : public COnOffButton
{
  public:
    OnOffButtonH(const CRect& size, CControlListener* listener, int tag, std::shared_ptr<CBitmap> bitmap);
    void draw(CDrawContext* context) override;
};

// ---------------------------------------------------------------- CLabelEx
// A fixed text on a panel.
class CLabelEx : public CParamDisplay
{
  public:
    CLabelEx(const CRect& size, const std::string& text, std::shared_ptr<CBitmap> background = {});
    // Replaces the text; marks the label dirty when it changed.
    void setText(const std::string& text, bool redraw = true);
    const std::string& getText() const { return mText; }
    void draw(CDrawContext* context) override;

  private:
    std::string mText;
};

// ---------------------------------------------------------------- ScopeTraceStore
// Copies of traces kept on the screen until cleared.
struct StoredTrace
{
    std::vector<float> samples; // OscilloscopeModule::kBufferLength of them
    CColor colour{56, 153, 126, 255};
    int length = 0;
};

struct ScopeTraceStore
{
    std::vector<std::unique_ptr<StoredTrace>> left;
    std::vector<std::unique_ptr<StoredTrace>> right;
    bool clearRight = true;
    void clear();
};

// ---------------------------------------------------------------- ScopeDisplay
// The screen of the oscilloscope: the tap's last screen as one or two traces
// over the stored ones.
class ScopeDisplay : public CControl
{
  public:
    ScopeDisplay(const CRect& size, CControlListener* listener, int tag, std::shared_ptr<CBitmap> background);
    ~ScopeDisplay() override;

    // Binds the effect (or none) and its tap.
    void setEffect(CompoundModule* effect);
    OscilloscopeModule* getScope() const { return mScope; }
    // Takes a fresh copy of the tap's screens (zeroes while the audio is
    // stopped), scaled by the tap and moved by the offset.
    void pullTraces();

    void draw(CDrawContext* context) override;
    // Appends a copy of both traces to the store.
    void storeTraces();
    void clearStoredTraces();
    const ScopeTraceStore& getStore() const { return mStore; }

    void setChannelMode(int mode);
    int getChannelMode() const { return mChannelMode.load(std::memory_order_relaxed); }
    void setYOffset(float offset) { mOffset = offset; }
    float getYOffset() const { return mOffset; }
    int getTraceLength() const { return mTraceLength; }
    const float* leftTrace() const { return mLeft.data(); }
    const float* rightTrace() const { return mRight.data(); }
    // The screen the traces are drawn on.
    ScopeScreen screen() const;

  private:
    void drawTrace(CDrawContext* context, const float* samples, int n, CColor colour);
    void zeroTraces();

    CompoundModule* mEffect = nullptr;
    OscilloscopeModule* mScope = nullptr;
    std::vector<float> mLeft;
    std::vector<float> mRight;
    int mTraceLength = 0;
    ScopeTraceStore mStore;
    std::atomic<int> mChannelMode{1};
    float mOffset = 0.0f;
    std::vector<ScopeTracePoint> mPoints;
};

// ---------------------------------------------------------------- OscilloscopeView
// The panel controller: builds the controls on the frame, binds them to the
// tap's parameters and follows the parameters' changes.
class OscilloscopeView : public Observer, public CControlListener
{
  public:
    // Control tags.
    enum Tag : int
    {
        kDisplayTag = 1,
        kTimeTag,
        kLevelTag,
        kOffsetTag,
        kChannelTag,
        kStoreTag,
        kClearTag,
    };

    explicit OscilloscopeView(CFrame* frame);
    ~OscilloscopeView() override;

    void setEffect(CompoundModule* effect);
    CompoundModule* getEffect() const { return mEffect; }
    // One tick of the window's timer: a fresh copy of the traces, drawn at the
    // frame's next idle.
    void refresh();

    // May come on the audio thread (a smoothed parameter): only marks views.
    void update(Observable* subject, int event) override;
    void valueChanged(CControl* control) override;

    int getWidth() const;
    int getHeight() const;
    ScopeDisplay* getDisplay() const { return mDisplay; }
    CControl* getControl(int tag) const;

  private:
    void buildControls();
    void detachParams();

    CFrame* mFrame;
    CompoundModule* mEffect = nullptr;
    CMyViewContainer* mSurface = nullptr;
    ScopeDisplay* mDisplay = nullptr;
    std::shared_ptr<CBitmap> mBackground;
    CAnimKnobHParam* mChannelSwitch = nullptr;
    CAnimKnobHParam* mTimeKnob = nullptr;
    CAnimKnobHParam* mLevelKnob = nullptr;
    CAnimKnobHParam* mOffsetKnob = nullptr;
    OnOffButtonH* mStoreButton = nullptr;
    OnOffButtonH* mClearButton = nullptr;
    CLabelExParamVal* mTimeLabel = nullptr;
    CLabelExParamVal* mLevelLabel = nullptr;
    CLabelEx* mOffsetLabel = nullptr;
    ADspParam* mXScale = nullptr;
    ADspParam* mYScale = nullptr;
    ADspParam* mChannelMode = nullptr;
    ADspParam* mYPos = nullptr;
    std::thread::id mGuiThread;
};

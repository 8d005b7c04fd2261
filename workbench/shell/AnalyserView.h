// The spectrum analyser's panel, drawn with the panel kit: 31 bar meters
// over the FFT collector tap's band parameters, the channel and zoom
// switches and the relative button, in three skins (one per zoom range).
// Each tick analyses the tap's last block and writes the band levels back
// into the tap's "Band %d" parameters, which the meters show.
//
// No toolkit window here: the analyser window hosts the frame, tests draw it
// offscreen. GUI thread, except Observer::update (see there).
#pragma once

#include "engine/Observable.h"
#include "platform/kit/CControl.h"
#include "workbench/shell/AnalyserMaths.h"

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class ADspParam;
class CAnimKnobHParam;
class CBitmap;
class CFrame;
class CMyViewContainer;
class CompoundModule;
class FFTCollector;
class OnOffButtonH;

// The three skins: a background and a set of 31 meters each. The meters of
// every set are made once; the set on the panel is owned by the panel, the
// others are kept here.
class FFTSkinSet
{
  public:
    static constexpr int kSkinCount = 3;

    void addBackground(const std::string& name);
    void addMeterSet(const std::string& name, CControlListener* listener);
    std::shared_ptr<CBitmap> getBackground(int k) const { return backgrounds.at(static_cast<size_t>(k)); }
    // The meters of set k (on the panel or not).
    const std::array<CAnimKnobHParam*, kAnalyserBandCount>& getMeterSet(int k) const
    {
        return meters.at(static_cast<size_t>(k));
    }
    void bindMeter(ADspParam* param, int k, int i);
    // Ownership of the meters of set k while they are off the panel.
    std::vector<std::unique_ptr<CAnimKnobHParam>>& spare(int k) { return spares.at(static_cast<size_t>(k)); }

  private:
    std::vector<std::shared_ptr<CBitmap>> backgrounds;
    std::vector<std::array<CAnimKnobHParam*, kAnalyserBandCount>> meters;
    std::vector<std::vector<std::unique_ptr<CAnimKnobHParam>>> spares;
};

class FFTView : public Observer, public CControlListener
{
  public:
    enum Tag : int
    {
        kChannelTag = 1,
        kZoomTag,
        kRelativeTag,
        kMeterTag,
    };

    explicit FFTView(CFrame* frame);
    ~FFTView() override;

    void setEffect(CompoundModule* effect);
    CompoundModule* getEffect() const { return mEffect; }
    FFTCollector* getCollector() const { return mCollector; }
    // One tick of the window's timer: analyse the tap's last block and write
    // the band levels (or drop the bars while the audio is stopped).
    void analyse();
    // Every band parameter to the bottom of its range.
    void dropBands();
    void writeBands(const float* levels);
    void setBandRange(float min, float max);

    // May come on the audio thread: then only marks, and the next tick applies.
    void update(Observable* subject, int event) override;
    void valueChanged(CControl* control) override;

    int getWidth() const;
    int getHeight() const;
    int getSkin() const { return mSkin; }
    bool isRelative() const { return mRelative; }
    int getChannel() const { return mChannel.load(std::memory_order_relaxed); }
    const float* getLevels() const { return mLevels.data(); }
    const float* getReference() const { return mAnalysis.reference(); }
    CControl* getControl(int tag) const;
    // Meter i of the set on the panel.
    CAnimKnobHParam* getMeter(int i) const;

  private:
    void buildControls();
    void detachParams();
    void forgetCollector();
    // The skin and band range of the zoom position k.
    void applyZoom(int k);

    CFrame* mFrame;
    CompoundModule* mEffect = nullptr;
    FFTCollector* mCollector = nullptr;
    CMyViewContainer* mSurface = nullptr;
    FFTSkinSet mSkins;
    int mSkin = 0;
    CAnimKnobHParam* mChannelSwitch = nullptr;
    CAnimKnobHParam* mZoomSwitch = nullptr;
    OnOffButtonH* mRelativeButton = nullptr;
    ADspParam* mChannelMode = nullptr;
    ADspParam* mZoom = nullptr;
    std::array<ADspParam*, kAnalyserBandCount> mBands{};
    std::atomic<int> mChannel{1};
    bool mRelative = false;
    std::atomic<bool> mZoomPending{false};
    SpectrumAnalysis mAnalysis;
    std::array<float, kAnalyserBandCount> mLevels{};
    std::thread::id mGuiThread;
};

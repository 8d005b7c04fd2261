// The oscilloscope and spectrum analyser windows in a running workbench
// under Xvfb: a 1 kHz sine plays through the ALSA test device into a new
// effect whose input is probed for both taps from the canvas (Shift and Alt
// click on its pin); the scope's rendered panel is probed pixel by pixel and
// the analyser's band levels are checked against a Fourier transform of the
// same signal.
#include "audio/AudioHandler.h"
#include "engine/CompoundModule.h"
#include "modules/advanced/FftCollector.h"
#include "modules/advanced/Scope.h"
#include "panel/PanelControls.h"
#include "panel/PanelSurface.h"
#include "platform/kit/CDrawContext.h"
#include "workbench/shell/AnalyserView.h"
#include "workbench/shell/AnalyserWindow.h"
#include "workbench/shell/CommandIds.h"
#include "workbench/shell/KitPanelCanvas.h"
#include "workbench/shell/ScopeView.h"

#include "library/LibraryTestSupport.h"
#include "shell/CanvasTestSupport.h"
#include "support/WaitUntil.h"
#include "workbench/shell/CanvasViews.h"
#include "workbench/shell/ChildFrame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <map>
#include <wx/menu.h>

using namespace shelltest;
using canvastest::CanvasTest;

namespace
{

constexpr double kTwoPi = 6.283185307179586;
constexpr float kAmplitude = 0.5f;
constexpr double kFrequency = 1000.0;
constexpr int kRate = 44100;

// One second of a 1 kHz sine on the left channel (a whole number of periods:
// it loops seamlessly), and on the right the same or what `right` makes of it.
void writeSineWav(const std::string& path, float (*right)(float) = nullptr)
{
    std::vector<char> data;
    const auto put = [&](float x)
    {
        const auto v = static_cast<int16_t>(std::lround(x * 32767.0));
        data.push_back(static_cast<char>(v & 0xFF));
        data.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    for (int k = 0; k < kRate; ++k)
    {
        const auto x = static_cast<float>(kAmplitude * std::sin(kTwoPi * kFrequency * k / kRate));
        put(x);
        put(right ? right(x) : x);
    }
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&](uint32_t x) { out.write(reinterpret_cast<const char*>(&x), 4); };
    const auto u16 = [&](uint16_t x) { out.write(reinterpret_cast<const char*>(&x), 2); };
    out.write("RIFF", 4);
    u32(static_cast<uint32_t>(36 + data.size()));
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(kRate);
    u32(kRate * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(static_cast<uint32_t>(data.size()));
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

template <class T> T* findChild(CompoundModule& fx)
{
    for (const auto& m : fx.getChildren())
        if (auto* t = dynamic_cast<T*>(m.get()))
            return t;
    return nullptr;
}

ADspModule* findType(CompoundModule& fx, int typeId)
{
    for (const auto& m : fx.getChildren())
        if (m->getTypeId() == typeId)
            return m.get();
    return nullptr;
}

// Lets the audio run for at least this many more frames, all of them in
// buffers begun after the call (the buffer in hand when it is made may have
// begun with the settings before): the count goes on from the first buffer
// that ends after the call.
void runAudio(uint64_t frames)
{
    AudioHandler* audio = AudioHandler::instance();
    const uint64_t before = audio->framesProcessed();
    uint64_t target = 0;
    const bool ran = sdxtest::waitUntil(
        [&]
        {
            const uint64_t now = audio->framesProcessed();
            if (target == 0 && now != before)
                target = now + frames;
            return target != 0 && now >= target;
        },
        [] {}, std::chrono::seconds(60), std::chrono::milliseconds(2));
    ASSERT_TRUE(ran) << "the audio stopped";
}

void saveShot(KitPanelCanvas* canvas, const std::string& name)
{
    const char* dir = std::getenv("SDX_SHOTS_DIR");
    if (!dir || !*dir)
        return;
    std::filesystem::create_directories(dir);
    const CRect r = canvas->getFrame()->getViewSize();
    COffscreenContext image(r.width(), r.height());
    canvas->renderTo(image);
    image.writePng(std::string(dir) + "/" + name);
}

// The workbench with a new stereo effect whose input is probed for both
// taps from the canvas, and the sine playing.
class AnalyserWindows : public CanvasTest
{
  protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        fx = effect();
        scope = findChild<OscilloscopeModule>(*fx);
        collector = findChild<FFTCollector>(*fx);
        ADspModule* in = findType(*fx, 0);
        ASSERT_TRUE(scope && collector && in);
        probed = viewOf(in)->stereoOutViews.at(0).get();
        wb->messages.clear();
        click(centre(*probed), canvastest::kShift | canvastest::kAlt);
        ASSERT_TRUE(scope->hasInput() && collector->hasInput());
        // A probe click shows both windows at once, without their hints.
        EXPECT_TRUE(wb->frame()->GetScopeWindow()->IsShown());
        EXPECT_TRUE(wb->frame()->GetAnalyserWindow()->IsShown());
        EXPECT_EQ(probed->marks & (kMarkScope | kMarkAnalyser), kMarkScope | kMarkAnalyser);
        EXPECT_TRUE(wb->messages.requests.empty());
        writeSineWav(wb->config.file("sine.wav"));
        ASSERT_TRUE(AudioHandler::instance()->loadSoundFile(nullptr, wb->config.file("sine.wav").c_str()));
        AudioHandler::instance()->startPlayback();
        ASSERT_TRUE(AudioHandler::instance()->isRunning());
    }
    void TearDown() override
    {
        if (gGuiReady)
            AudioHandler::instance()->stop();
        CanvasTest::TearDown();
    }

    CompoundModule* fx = nullptr;
    OscilloscopeModule* scope = nullptr;
    FFTCollector* collector = nullptr;
    APinView* probed = nullptr;
};

// --------------------------------------------------------------------------- oscilloscope

TEST_F(AnalyserWindows, TheCommandShowsTheScopeWithItsHintAndForwardedF7HidesIt)
{
    OscilloscopeMDIClient* w = wb->frame()->GetScopeWindow();
    ASSERT_NE(w, nullptr);
    wb->command(ID_TOGGLE_SCOPE); // hides it: its pin mark goes
    EXPECT_FALSE(w->IsShown());
    EXPECT_EQ(probed->marks & kMarkScope, 0);
    EXPECT_EQ(w->GetTitle(), "Oscilloscope");
    EXPECT_EQ(w->GetClientSize(), wxSize(w->getView()->getWidth(), w->getView()->getHeight()));
    wb->messages.clear();
    wb->command(ID_TOGGLE_SCOPE);
    EXPECT_TRUE(w->IsShown());
    EXPECT_NE(probed->marks & kMarkScope, 0);
    ASSERT_FALSE(wb->messages.requests.empty());
    EXPECT_EQ(wb->messages.requests.back().text, hintText(HINT_SCOPE));
    wb->frame()->UpdateCommandStates();
    EXPECT_TRUE(wb->frame()->GetMenuBar()->IsChecked(ID_TOGGLE_SCOPE));

    wxKeyEvent f7(wxEVT_KEY_DOWN);
    f7.m_keyCode = WXK_F7;
    w->OnKey(f7);
    EXPECT_FALSE(w->IsShown());
    wxKeyEvent f8(wxEVT_KEY_DOWN);
    f8.m_keyCode = WXK_F8;
    w->OnKey(f8);
    EXPECT_FALSE(wb->frame()->GetAnalyserWindow()->IsShown());
    EXPECT_EQ(probed->marks & kMarkAnalyser, 0);
    wb->command(ID_TOGGLE_ANALYSER);
    EXPECT_TRUE(wb->frame()->GetAnalyserWindow()->IsShown());
}

TEST_F(AnalyserWindows, TheScopeDrawsThePeriodAndHeightOfTheSine)
{
    OscilloscopeMDIClient* w = wb->frame()->GetScopeWindow();
    OscilloscopeView* view = w->getView();
    w->Show(true);
    // Left channel only, 0.5 ms/div (220 samples over 210 columns), 0.25 V/div.
    scope->getChannelModeParam()->setIndex(0);
    scope->getXScaleParam()->setIndex(6);
    scope->getYScaleParam()->setIndex(7);
    runAudio(4096);
    ScopeDisplay* display = view->getDisplay();
    const ScopeScreen s = display->screen();
    // Amplitude 0.5 at 0.25 V/div: half of the half height above and below the centre.
    const int expectedPeak = s.yc - s.h / 4;
    // What the window draws of the trace: per column its highest green
    // pixel, the highest and lowest of all, and the crests.
    int highest = 1000, lowest = -1;
    std::vector<int> crests;
    const auto draw = [&]
    {
        w->runTick();
        const CRect r = w->getCanvas()->getFrame()->getViewSize();
        COffscreenContext image(r.width(), r.height());
        w->getCanvas()->renderTo(image);
        std::vector<int> topRow;
        highest = 1000, lowest = -1;
        for (int x = s.x0; x <= s.x0 + s.w; ++x)
        {
            int top = -1;
            for (int y = s.top; y <= s.bottom; ++y)
                if (image.getPixel(x, y) == 0xFF00FF00u)
                {
                    if (top < 0)
                        top = y;
                    highest = std::min(highest, y);
                    lowest = std::max(lowest, y);
                }
            topRow.push_back(top);
        }
        crests.clear();
        for (size_t i = 0; i < topRow.size(); ++i)
            if (topRow[i] >= 0 && topRow[i] <= expectedPeak + 1 &&
                (crests.empty() || int(i) - crests.back() > 10))
                crests.push_back(static_cast<int>(i));
    };
    // The window draws the screens the audio hands over: it is watched
    // until one of the new length shows (the crests of the sine), as long
    // as a busy machine takes to play it through.
    EXPECT_TRUE(sdxtest::waitUntil(
        [&]
        {
            draw();
            return display->getTraceLength() == 220 && crests.size() >= 4;
        },
        [] { runAudio(441); }));
    saveShot(w->getCanvas(), "oscilloscope.png");
    ASSERT_EQ(display->getTraceLength(), 220);
    EXPECT_NEAR(highest, expectedPeak, 1);
    EXPECT_NEAR(lowest, s.yc + s.h / 4, 1);
    // The crests: one every 44.1 samples, 44.1 x 210 / 220 = 42.1 columns apart.
    ASSERT_GE(crests.size(), 4u);
    for (size_t i = 1; i < crests.size(); ++i)
        EXPECT_NEAR(crests[i] - crests[i - 1], 42.1, 2.0);
    // The screen starts at a rising zero crossing: the first crest is a quarter period in.
    EXPECT_NEAR(crests[0], 42.1 / 4, 3.0);
}

// Both traces, each from its own channel and both moved by the offset knob:
// the left is the sine, the right half its size above zero (never below),
// and the knob lifts both by a quarter of full scale.
TEST_F(AnalyserWindows, TheScopesTwoTracesShowTheirOwnChannelsMovedByTheOffset)
{
    OscilloscopeMDIClient* w = wb->frame()->GetScopeWindow();
    OscilloscopeView* view = w->getView();
    w->Show(true);
    AudioHandler::instance()->stop();
    writeSineWav(wb->config.file("stereo.wav"), [](float x) { return 0.25f + 0.5f * x; });
    ASSERT_TRUE(AudioHandler::instance()->loadSoundFile(nullptr, wb->config.file("stereo.wav").c_str()));
    AudioHandler::instance()->startPlayback();
    scope->getChannelModeParam()->setIndex(1);
    scope->getXScaleParam()->setIndex(6);
    scope->getYScaleParam()->setIndex(7);
    CControl* offset = view->getControl(OscilloscopeView::kOffsetTag);
    offset->setValue(0.625f); // -1..1: +0.25
    view->valueChanged(offset);
    ASSERT_FLOAT_EQ(view->getDisplay()->getYOffset(), 0.25f);
    runAudio(4096);
    w->runTick();
    ASSERT_EQ(view->getDisplay()->getTraceLength(), 220);

    const CRect r = w->getCanvas()->getFrame()->getViewSize();
    COffscreenContext image(r.width(), r.height());
    w->getCanvas()->renderTo(image);
    const ScopeScreen s = view->getDisplay()->screen();
    struct Extent
    {
        int highest = 1000, lowest = -1;
    };
    std::map<uint32_t, Extent> rows;
    for (int x = s.x0; x <= s.x0 + s.w; ++x)
        for (int y = s.top; y <= s.bottom; ++y)
        {
            Extent& e = rows[image.getPixel(x, y)];
            e.highest = std::min(e.highest, y);
            e.lowest = std::max(e.lowest, y);
        }
    const Extent green = rows[0xFF00FF00u], red = rows[0xFFFF0000u];
    // Full scale (1) is half the height: the left runs -0.25..0.75, the right
    // 0.25..0.75 (drawn over the left where they meet).
    EXPECT_NEAR(green.lowest, s.yc + s.h / 8, 1);
    EXPECT_NEAR(red.highest, s.yc - 3 * s.h / 8, 1);
    EXPECT_NEAR(red.lowest, s.yc - s.h / 8, 1);

    // A stored pair keeps each side's own trace as shown.
    CControl* store = view->getControl(OscilloscopeView::kStoreTag);
    store->setValue(1.0f);
    view->valueChanged(store);
    const ScopeDisplay* display = view->getDisplay();
    const int n = display->getTraceLength();
    ASSERT_EQ(display->getStore().left.size(), 1u);
    ASSERT_EQ(display->getStore().right.size(), 1u);
    const std::vector<float> shownLeft(display->leftTrace(), display->leftTrace() + n),
        shownRight(display->rightTrace(), display->rightTrace() + n);
    ASSERT_NE(shownLeft, shownRight);
    const auto& storedLeft = display->getStore().left[0]->samples;
    const auto& storedRight = display->getStore().right[0]->samples;
    EXPECT_EQ(std::vector<float>(storedLeft.begin(), storedLeft.begin() + n), shownLeft);
    EXPECT_EQ(std::vector<float>(storedRight.begin(), storedRight.begin() + n), shownRight);
}

TEST_F(AnalyserWindows, StoredTracesStayAndTheClearButtonRemovesThem)
{
    OscilloscopeMDIClient* w = wb->frame()->GetScopeWindow();
    OscilloscopeView* view = w->getView();
    w->Show(true);
    runAudio(4096);
    w->runTick();
    CControl* store = view->getControl(OscilloscopeView::kStoreTag);
    for (int i = 0; i < 3; ++i)
    {
        store->setValue(1.0f);
        view->valueChanged(store);
        EXPECT_EQ(store->getValue(), 0.0f); // a push button
    }
    EXPECT_EQ(view->getDisplay()->getStore().left.size(), 3u);
    EXPECT_EQ(view->getDisplay()->getStore().right.size(), 3u);
    CControl* clear = view->getControl(OscilloscopeView::kClearTag);
    clear->setValue(1.0f);
    view->valueChanged(clear);
    EXPECT_TRUE(view->getDisplay()->getStore().left.empty());
    EXPECT_TRUE(view->getDisplay()->getStore().right.empty());
}

TEST_F(AnalyserWindows, ClosingAWindowClearsItsPinMarkAndTheMenuShowsTheHintFirst)
{
    struct Case
    {
        AnalyserDialog* window;
        int mark;
        int command;
        HintId hint;
    };
    const Case cases[] = {
        {wb->frame()->GetScopeWindow(), kMarkScope, ID_CONNECT_SCOPE, HINT_SCOPE},
        {wb->frame()->GetAnalyserWindow(), kMarkAnalyser, ID_CONNECT_ANALYSER, HINT_ANALYSER},
    };
    for (const Case& c : cases)
    {
        c.window->Close();
        pump();
        EXPECT_FALSE(c.window->IsShown());
        EXPECT_EQ(probed->marks & c.mark, 0);
        // "Connect to" from the pin's menu: the hint, then the window with the mark.
        wb->messages.clear();
        canvas()->SetPopupPoint(centre(*probed));
        wxCommandEvent connect(wxEVT_MENU, c.command);
        canvas()->GetEventHandler()->ProcessEvent(connect);
        EXPECT_TRUE(c.window->IsShown());
        EXPECT_NE(probed->marks & c.mark, 0);
        ASSERT_EQ(wb->messages.requests.size(), 1u);
        EXPECT_EQ(wb->messages.requests[0].text, hintText(c.hint));
    }

    // Window managers such as openbox and Xfce take Alt-click for moving
    // windows: the analyser's hint also names the pin menu's route, by the
    // labels the menu shows.
    const std::string hint = hintText(HINT_ANALYSER);
    EXPECT_EQ(hint.rfind("Alt-click on any pin to start the Spectrum Analyser", 0), 0u);
    wxMenu* menu = canvas()->GetPopupMenu();
    ASSERT_NE(menu, nullptr);
    wxMenuItem* connectTo = menu->FindItem(ID_CONNECT_TO_MENU);
    ASSERT_NE(connectTo, nullptr);
    ASSERT_NE(connectTo->GetSubMenu(), nullptr);
    wxMenuItem* analyser = connectTo->GetSubMenu()->FindItem(ID_CONNECT_ANALYSER);
    ASSERT_NE(analyser, nullptr);
    const std::string route = "right-click the pin and choose " +
                              connectTo->GetItemLabelText().utf8_string() + " > " +
                              analyser->GetItemLabelText().utf8_string();
    EXPECT_NE(hint.find(route), std::string::npos) << hint;
    // And so does the manual where it teaches Alt-click.
    std::ifstream in(SDX_MANUAL_SOURCE);
    const std::string manual((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t alt = manual.find(".B Alt -click");
    ASSERT_NE(alt, std::string::npos);
    EXPECT_NE(manual.find(connectTo->GetItemLabelText().utf8_string() + " > " +
                              analyser->GetItemLabelText().utf8_string(),
                          alt),
              std::string::npos);
}

TEST_F(AnalyserWindows, WindowsFollowANestedFrameAndReturnToTheRootWhenItsEffectIsDeleted)
{
    TempFolder folder;
    const std::string file = folder.file("inner.pub");
    ASSERT_TRUE(librarytest::writeInnerEffect(file));
    CChildFrame* root = gRootAlgorithmFrame;
    CompoundModule* nested = root->AddEffectAt(file, 200, 200);
    ASSERT_NE(nested, nullptr);
    canvas()->Render();
    CChildFrame* sub = wb->frame()->OpenSubAlgorithm(nested);
    ASSERT_NE(sub, nullptr);
    OscilloscopeView* scopeView = wb->frame()->GetScopeWindow()->getView();
    FFTView* fftView = wb->frame()->GetAnalyserWindow()->getView();
    EXPECT_EQ(scopeView->getEffect(), nested);
    EXPECT_EQ(fftView->getCollector(), nested->findFFTCollector());

    // The nested effect goes with its frame: the windows bind to the root's taps again.
    for (auto& v : canvas()->GetViews())
        v->setSelected(v->getModule() == nested);
    gActiveAlgorithmFrame = root;
    wb->command(ID_DELETE);
    pump();
    EXPECT_EQ(scopeView->getEffect(), fx);
    EXPECT_EQ(fftView->getCollector(), collector);
    runAudio(3 * 8192);
    wb->frame()->GetScopeWindow()->runTick();
    wb->frame()->GetAnalyserWindow()->runTick();
    EXPECT_EQ(scopeView->getDisplay()->getScope(), scope);
}

TEST_F(AnalyserWindows, BothWindowsFloatAtTheTopRightOfTheClientArea)
{
    OscilloscopeMDIClient* scopeWindow = wb->frame()->GetScopeWindow();
    FFTMDIClient* analyser = wb->frame()->GetAnalyserWindow();
    const wxPoint origin = wb->frame()->ClientToScreen(wxPoint(0, 0));
    const int right = origin.x + wb->frame()->GetClientSize().GetWidth() - 5;
    EXPECT_EQ(scopeWindow->GetPosition().x + scopeWindow->GetSize().GetWidth(), right);
    EXPECT_EQ(scopeWindow->GetPosition().y, origin.y + 5);
    EXPECT_EQ(analyser->GetPosition().x + analyser->GetSize().GetWidth(), right);
    EXPECT_EQ(analyser->GetPosition().y - scopeWindow->GetPosition().y,
              scopeWindow->GetSize().GetHeight() + 5);
}

// --------------------------------------------------------------------------- spectrum analyser

// The analyser's levels for the sine, computed directly: Hann window of
// n + 2 points without its ends, a plain DFT, peaks per band, scaled by n / 4.
std::vector<float> expectedBandLevels(int n)
{
    std::vector<double> x(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j)
    {
        const double w = 0.5 * (1.0 - std::cos(kTwoPi * (j + 1) / (n + 1)));
        x[static_cast<size_t>(j)] = w * kAmplitude * std::sin(kTwoPi * kFrequency * j / kRate);
    }
    std::vector<float> mags(3716, 0.0f);
    for (int k = 0; k < 3716; ++k)
    {
        std::complex<double> sum = 0.0;
        const std::complex<double> step = std::polar(1.0, -kTwoPi * k / n);
        std::complex<double> rot = 1.0;
        for (int j = 0; j < n; ++j)
        {
            sum += x[static_cast<size_t>(j)] * rot;
            rot *= step;
        }
        mags[static_cast<size_t>(k)] = static_cast<float>(std::abs(sum) / (n / 4.0));
    }
    std::vector<float> db(kAnalyserBandCount);
    computeBands(mags.data(), static_cast<int>(mags.size()), db.data());
    for (float& v : db)
        v = levelToDecibels(v);
    return db;
}

float bandValue(FFTCollector* c, int i)
{
    return c->getBandParam(i)->getTargetValue();
}

// Analyses frame after frame until band 18 (the sine's) reads within 0.2 dB
// of the frame before, or 30 s have passed: on a busy machine the sound
// file's reader can fall behind, and a frame holding the gap reads lower.
bool runUntilSteady(FFTMDIClient* w, FFTCollector* c)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    float last = bandValue(c, 17);
    for (;;)
    {
        runAudio(8192);
        w->runTick();
        const float now = bandValue(c, 17);
        if (std::fabs(now - last) < 0.2f)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        last = now;
    }
}

TEST_F(AnalyserWindows, TheBandHolding1kHzIsHighestAndTheLevelsMatchAnFft)
{
    FFTMDIClient* w = wb->frame()->GetAnalyserWindow();
    EXPECT_EQ(w->GetTitle(), "Spectrum Analyser");
    w->Show(true);
    runAudio(3 * 8192);
    w->runTick();
    ASSERT_TRUE(runUntilSteady(w, collector)) << "the spectrum never settled";
    saveShot(w->getCanvas(), "spectrum-analyser.png");
    const std::vector<float> expected = expectedBandLevels(8192);
    int best = 0;
    for (int i = 0; i < kAnalyserBandCount; ++i)
        if (bandValue(collector, i) > bandValue(collector, best))
            best = i;
    EXPECT_EQ(best, 17) << "band 18 holds 1 kHz (bins 167 to 210)";
    EXPECT_NEAR(bandValue(collector, 17), 20.0f * std::log10(kAmplitude), 0.5f);
    for (int i = 0; i < kAnalyserBandCount; ++i)
    {
        const float want = std::max(expected[static_cast<size_t>(i)], -72.0f);
        if (want > -50.0f)
            EXPECT_NEAR(bandValue(collector, i), want, 1.0f) << "band " << i + 1;
        else
            EXPECT_LT(bandValue(collector, i), -40.0f) << "band " << i + 1;
    }
    // The meters show the band parameters: band 18's bar is the tallest.
    FFTView* view = w->getView();
    w->getCanvas()->getFrame()->idle();
    EXPECT_FLOAT_EQ(view->getMeter(17)->readParamValue(), (bandValue(collector, 17) + 72.0f) / 96.0f);
}

TEST_F(AnalyserWindows, RelativeModeReadsTheSpectrumOfThePressAsZeroDecibels)
{
    FFTMDIClient* w = wb->frame()->GetAnalyserWindow();
    FFTView* view = w->getView();
    w->Show(true);
    runAudio(3 * 8192);
    w->runTick();
    // The press takes the frame analysed last as its reference.
    ASSERT_TRUE(runUntilSteady(w, collector)) << "the spectrum never settled";
    std::vector<float> before;
    for (int i = 0; i < kAnalyserBandCount; ++i)
        before.push_back(bandValue(collector, i));
    CControl* relative = view->getControl(FFTView::kRelativeTag);
    relative->setValue(1.0f);
    view->valueChanged(relative);
    EXPECT_TRUE(view->isRelative());
    runAudio(2 * 8192);
    w->runTick();
    EXPECT_TRUE(runUntilSteady(w, collector)) << "the relative spectrum never settled";
    for (int i = 0; i < kAnalyserBandCount; ++i)
    {
        if (before[static_cast<size_t>(i)] > -40.0f)
        {
            EXPECT_NEAR(bandValue(collector, i), 0.0f, 1.0f) << "band " << i + 1;
        }
    }
    // The button latches; pressing it again collects factors again.
    EXPECT_EQ(relative->getValue(), 1.0f);
    relative->setValue(0.0f);
    view->valueChanged(relative);
    runAudio(2 * 8192);
    w->runTick();
    EXPECT_TRUE(runUntilSteady(w, collector)) << "the spectrum never settled again";
    EXPECT_NEAR(bandValue(collector, 17), before[17], 0.5f);
}

// Left and Right each analyse their own side: the left plays the sine, the
// right one half its size above zero, 6 dB lower at 1 kHz.
TEST_F(AnalyserWindows, LeftAndRightModesAnalyseTheirOwnSides)
{
    FFTMDIClient* w = wb->frame()->GetAnalyserWindow();
    FFTView* view = w->getView();
    w->Show(true);
    AudioHandler::instance()->stop();
    writeSineWav(wb->config.file("stereo.wav"), [](float x) { return 0.25f + 0.5f * x; });
    ASSERT_TRUE(AudioHandler::instance()->loadSoundFile(nullptr, wb->config.file("stereo.wav").c_str()));
    AudioHandler::instance()->startPlayback();
    const std::pair<int, float> modes[] = {{0, 20.0f * std::log10(kAmplitude)},
                                           {2, 20.0f * std::log10(kAmplitude / 2.0f)}};
    for (const auto& [mode, level] : modes)
    {
        SCOPED_TRACE(mode == 0 ? "Left" : "Right");
        collector->getChannelModeParam()->setIndex(mode);
        ASSERT_EQ(view->getChannel(), mode);
        runAudio(3 * 8192);
        w->runTick();
        ASSERT_TRUE(runUntilSteady(w, collector)) << "the spectrum never settled";
        EXPECT_NEAR(bandValue(collector, 17), level, 0.5f);
    }
}

TEST_F(AnalyserWindows, ZoomChangesTheSkinAndTheRangeAndStoppedAudioEmptiesTheBars)
{
    FFTMDIClient* w = wb->frame()->GetAnalyserWindow();
    FFTView* view = w->getView();
    w->Show(true);
    CControl* zoom = view->getControl(FFTView::kZoomTag);
    zoom->setValue(0.5f);
    view->valueChanged(zoom);
    EXPECT_EQ(collector->getZoomParam()->getIndex(), 1);
    EXPECT_EQ(view->getSkin(), 1);
    for (int i = 0; i < kAnalyserBandCount; ++i)
    {
        EXPECT_EQ(collector->getBandParam(i)->getMin(), -48.0f);
        EXPECT_EQ(collector->getBandParam(i)->getMax(), 12.0f);
        EXPECT_TRUE(view->getMeter(i)->getParentView() != nullptr) << "meter " << i << " of skin 2 shows";
    }
    runAudio(3 * 8192);
    w->runTick();
    // Band 5 (about 50 Hz) lies far below -48 dB: its bar is empty.
    EXPECT_EQ(bandValue(collector, 4), -48.0f);
    EXPECT_EQ(view->getMeter(4)->readParamValue(), 0.0f);
    EXPECT_GT(view->getMeter(17)->readParamValue(), 0.5f);

    AudioHandler::instance()->stop();
    w->runTick();
    for (int i = 0; i < kAnalyserBandCount; ++i)
        EXPECT_EQ(bandValue(collector, i), -48.0f) << "band " << i + 1;

    // Opening another effect keeps the zoomed skin; the new tap's bands keep their range.
    wb->script.saveAnswers.assign(1, SaveAnswer::No);
    wb->command(ID_NEW);
    FFTCollector* next = findChild<FFTCollector>(*wb->frame()->GetRootEffect());
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(view->getCollector(), next);
    EXPECT_EQ(view->getSkin(), 1);
    EXPECT_EQ(next->getBandParam(0)->getMin(), -72.0f);
}

} // namespace

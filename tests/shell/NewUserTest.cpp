// One run as a new user makes an effect: start the workbench on the ALSA test
// device, New stereo effect, drag a volume and a delay from a drag source
// onto the canvas (a real drag and drop under Xvfb), wire them by mouse,
// set the volume by a value drag, play a WAV, save, close, reopen and play
// again. The device's output file shows the level and the delay.
#include "CanvasTestSupport.h"

#include "audio/AudioHandler.h"
#include "audio/AudioTestSupport.h"
#include "engine/CompoundModule.h"
#include "services/Preferences.h"
#include "workbench/shell/CommandIds.h"
#include "workbench/shell/LibraryDragObject.h"
#include "workbench/shell/MainFrame.h"

#include "support/PointerDrag.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <thread>

using namespace shelltest;

namespace
{

constexpr int kLoopFrames = 11025;
constexpr int kPulseFrames = 400;
constexpr float kPulse = 0.5f;

// Drags a library item's payload from the drag source onto the canvas point
// with the real pointer; true when the canvas took it.
bool dragAndDrop(wxtest::DragSourceWindow& source, const ModuleSpec& spec, CDspSW* canvas,
                 wxPoint canvasPoint)
{
    source.reset(
        [spec]
        {
            const CLibraryItemData item(spec.name, spec.typeId);
            return std::make_unique<CLibraryDragObject>(&item);
        });
    // Asked at each step: the workbench may still be laying itself out.
    const bool ended =
        wxtest::dragWithPointer({source.pressPoint(), [&] {
                                     return canvas->ClientToScreen(canvas->CalcScrolledPosition(canvasPoint));
                                 }});
    pump();
    return ended && source.dragged() && source.result() == wxDragCopy;
}

// Mouse events sent to the canvas, in canvas coordinates.
void mouse(CDspSW* c, wxEventType type, wxPoint at)
{
    wxMouseEvent e(type);
    e.SetPosition(c->CalcScrolledPosition(at));
    e.SetLeftDown(type != wxEVT_LEFT_UP);
    e.SetEventObject(c);
    c->GetEventHandler()->ProcessEvent(e);
}

void mouseDrag(CDspSW* c, wxPoint from, wxPoint to)
{
    mouse(c, wxEVT_LEFT_DOWN, from);
    for (int i = 1; i <= 4; ++i)
        mouse(c, wxEVT_MOTION, from + (to - from) * i / 4);
    mouse(c, wxEVT_LEFT_UP, to);
}

wxPoint centre(const AGraphicObj& v)
{
    return {v.x + v.width / 2, v.y + v.height / 2};
}

wxPoint outAnchor(const APinView& p)
{
    return {p.getAnchorX() - 3, p.getAnchorY() + 3};
}

ADspModule* ofType(CompoundModule* fx, int typeId)
{
    for (const auto& m : fx->getChildren())
        if (m->getTypeId() == typeId)
            return m.get();
    return nullptr;
}

// A looping stereo WAV: a pulse at its start, silence after.
std::string writePulseWav(const TempFolder& folder)
{
    audiotest::WavSpec w;
    for (int k = 0; k < kLoopFrames; ++k)
    {
        const int16_t v = k < kPulseFrames ? int16_t(kPulse * 32768.0f) : 0;
        for (int ch = 0; ch < 2; ++ch)
            audiotest::putLe(w.data, uint16_t(v), 2);
    }
    const std::string path = folder.file("pulse.wav");
    audiotest::writeBytes(path, audiotest::makeWav(w));
    return path;
}

struct Heard
{
    size_t onset = 0; // the first frame with sound
    float level = 0;  // the left channel in the middle of the first pulse
    long shift = -1;  // how much earlier the pulses come once the bypass flipped (mod the loop)
};

// Plays the WAV through the open effect until enough frames ran, then reads
// what the device wrote. With flip set, it flips that module's bypass by a
// click on its title button half-way and back after: the pulses before and
// after, in one stream, show the module's delay (each start of a stream
// primes the device with a different amount of silence).
Heard play(Workbench& wb, CDspSW* canvas = nullptr, ADspModule* flip = nullptr)
{
    AudioHandler* audio = AudioHandler::instance();
    auto runUntil = [&](uint64_t frames)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (audio->framesProcessed() < frames && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    wb.command(ID_PLAY);
    EXPECT_TRUE(audio->isPlaying());
    runUntil(3 * kLoopFrames);
    auto clickBypass = [&]
    {
        const ModuleView* v = canvas->FindView(flip);
        mouse(canvas, wxEVT_LEFT_DOWN, {v->x + 8, v->y + 11});
        mouse(canvas, wxEVT_LEFT_UP, {v->x + 8, v->y + 11});
    };
    if (flip)
    {
        clickBypass();
        EXPECT_TRUE(flip->isBypassed());
        runUntil(audio->framesProcessed() + 3 * kLoopFrames);
        clickBypass();
        EXPECT_FALSE(flip->isBypassed());
    }
    wb.command(ID_PLAY); // stops
    audio->closeStream();
    const std::vector<float> out = audiotest::readFloats(alsaOutputPath());
    std::vector<size_t> onsets;
    bool on = false;
    for (size_t f = 0; f < out.size() / 2; ++f)
    {
        const bool now = std::fabs(out[2 * f]) > 0.01f;
        if (now && !on)
            onsets.push_back(f);
        on = now;
    }
    Heard h;
    if (onsets.empty())
        return h;
    h.onset = onsets.front();
    const size_t mid = h.onset + kPulseFrames / 2;
    h.level = mid < out.size() / 2 ? out[2 * mid] : 0.0f;
    if (flip && onsets.size() > 3)
    {
        // The place in the loop the bypassed pulses keep, against the first
        // pulse's (a pulse cut by a flip is a one-off, so the most frequent wins).
        const long first = long(onsets.front() % kLoopFrames);
        std::map<long, int> phases;
        for (size_t f : onsets)
            if (long phase = long(f % kLoopFrames); std::labs(phase - first) > kPulseFrames)
                ++phases[phase];
        const auto most = std::max_element(phases.begin(), phases.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        h.shift = most == phases.end() ? -1 : (first - most->first + kLoopFrames) % kLoopFrames;
    }
    return h;
}

} // namespace

TEST(NewUser, MakesAnEffectFromTheLibraryWiresItPlaysSavesAndReopensIt)
{
    if (!gGuiReady)
        GTEST_SKIP() << "no display";
    TempFolder files;
    const std::string wav = writePulseWav(files);
    const std::string effectFile = files.file("my first effect.pub");
    Workbench wb;
    wb.start();
    gSampleRate = 44100;
    gSnapToGrid = 0;
    AudioHandler::setSoundFileChooser(
        [&](wxWindow*, const std::string&, const std::string&, const std::string&, std::string& chosen)
        {
            chosen = wav;
            return true;
        });
    wb.script.effectType = 1;
    wb.command(ID_NEW);
    ASSERT_NE(gRootAlgorithmFrame, nullptr);
    CDspSW* canvas = gRootAlgorithmFrame->GetCanvas();
    gRootAlgorithmFrame->SetSize(900, 600);
    pump();
    canvas->Render();
    CompoundModule* fx = wb.frame()->GetRootEffect();
    ModuleView* in = canvas->FindView(ofType(fx, moduletype::kStereoAudioIn));
    ModuleView* out = canvas->FindView(ofType(fx, moduletype::kStereoAudioOut));
    ASSERT_TRUE(in && out);

    // First the dry sound: Audio In straight to Audio Out.
    wb.command(ID_OPEN_AUDIO);
    ASSERT_TRUE(AudioHandler::instance()->hasSoundFile());
    mouseDrag(canvas, outAnchor(*in->stereoOutViews[0]), centre(*out->stereoInViews[0]));
    ASSERT_EQ(ofType(fx, moduletype::kStereoAudioOut)->getStereoInputs()[0]->getSource(),
              ofType(fx, moduletype::kStereoAudioIn)->getStereoOutputs()[0]);
    const Heard dry = play(wb);
    ASSERT_GT(dry.onset, 0u);
    EXPECT_NEAR(dry.level, kPulse, 0.01f);

    // A volume and a delay dragged in from the library.
    wxtest::DragSourceWindow source(
        wxPoint(wxGetDisplaySize().GetWidth() - 80, wxGetDisplaySize().GetHeight() - 80), {});
    pump();
    const bool droppedVolume =
        dragAndDrop(source, {"Volume (stereo)", moduletype::kVolumeSt}, canvas, {200, 40});
    const bool droppedDelay =
        dragAndDrop(source, {"Delay (stereo)", moduletype::kModDelayS}, canvas, {360, 40});
    ASSERT_TRUE(droppedVolume && droppedDelay) << "the drag and drop did not reach the canvas";
    ADspModule* volume = ofType(fx, moduletype::kVolumeSt);
    ADspModule* delay = ofType(fx, moduletype::kModDelayS);
    ASSERT_TRUE(volume && delay);
    EXPECT_EQ(volume->getX(), 200);
    EXPECT_EQ(volume->getY(), 40);
    EXPECT_EQ(delay->getX(), 360);
    canvas->Render();

    // Wired by mouse: Audio In -> volume -> delay -> Audio Out.
    ModuleView* vVol = canvas->FindView(volume);
    ModuleView* vDelay = canvas->FindView(delay);
    in = canvas->FindView(ofType(fx, moduletype::kStereoAudioIn));
    out = canvas->FindView(ofType(fx, moduletype::kStereoAudioOut));
    mouseDrag(canvas, outAnchor(*in->stereoOutViews[0]), centre(*vVol->stereoInViews[0]));
    mouseDrag(canvas, outAnchor(*vVol->stereoOutViews[0]), centre(*vDelay->stereoInViews[0]));
    mouseDrag(canvas, outAnchor(*vDelay->stereoOutViews[0]), centre(*out->stereoInViews[0]));
    EXPECT_EQ(delay->getStereoInputs()[0]->getSource(), volume->getStereoOutputs()[0]);
    EXPECT_EQ(ofType(fx, moduletype::kStereoAudioOut)->getStereoInputs()[0]->getSource(),
              delay->getStereoOutputs()[0]);

    // The volume turned down by a value drag: 40 pixels down is -12 dB.
    ADspParam* vol = volume->getParams()[0];
    const wxPoint row = centre(*vVol->paramViews[0]);
    mouseDrag(canvas, row, row + wxPoint(0, 40));
    const float db = vol->getTargetValue();
    EXPECT_NEAR(db, -(vol->getMax() - vol->getMin()) * 0.005f * 40.0f, 1e-3f);
    ADspParam* delayTime = delay->getParams()[0]; // milliseconds
    const double delayFrames = double(delayTime->getTargetValue()) * 44100.0 / 1000.0;

    const Heard wet = play(wb, canvas, delay);
    EXPECT_NEAR(double(wet.shift), delayFrames, 1.0);
    EXPECT_NEAR(wet.level, kPulse * std::pow(10.0f, db / 20.0f), 0.01f);

    // Saved, closed and opened again: the same modules at the same places, the same sound.
    std::vector<std::tuple<int, int, int>> placed;
    for (const auto& m : fx->getChildren())
        if (m->isVisible())
            placed.emplace_back(m->getTypeId(), m->getX(), m->getY());
    wb.script.savePath = effectFile;
    wb.command(ID_SAVE);
    wb.script.saveAnswers = {SaveAnswer::No};
    wb.command(wxID_CLOSE);
    pump();
    ASSERT_EQ(wb.frame()->GetRootEffect(), nullptr);
    wb.script.openPath = effectFile;
    wb.command(ID_OPEN);
    ASSERT_NE(gRootAlgorithmFrame, nullptr);
    fx = wb.frame()->GetRootEffect();
    canvas = gRootAlgorithmFrame->GetCanvas();
    std::vector<std::tuple<int, int, int>> reopened;
    for (const auto& v : canvas->GetViews())
        if (v->getModule()->isVisible())
            reopened.emplace_back(v->getModule()->getTypeId(), v->x, v->y);
    EXPECT_EQ(reopened, placed);
    EXPECT_EQ(gRootAlgorithmFrame->GetTitle().utf8_string(), "my first effect");
    const Heard again = play(wb, canvas, ofType(fx, moduletype::kModDelayS));
    EXPECT_NEAR(double(again.shift), delayFrames, 1.0);
    EXPECT_NEAR(again.level, wet.level, 1e-3f);
    AudioHandler::setSoundFileChooser({});
}

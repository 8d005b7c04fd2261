// The algorithm canvas with a large effect, in a real X server: what a
// paint of the whole window costs, what the picture of the whole canvas
// costs, and what one step of a drag costs (the pointer moving a module, or
// the end of a wire being drawn), event handling and painting together; and
// the whole window after a scroll to modules not yet shown and after a
// structural edit (the view tree built again).
// A drag keeps up when a step stays well inside a 60 Hz frame (16 ms).
//
// The effect: mono modules in rows of 25, each feeding the next one in its
// row, every fifth one modulating the first parameter of the one below it,
// and the last of a row feeding the first of the next row (long backward
// wires). Either all volumes, or a mixed effect as designers build them:
// volume, low pass and saturation in turn (modules of other sizes, with
// more parameters and other pictures). The second argument says which.
//
// Figures (median of 3, Xvfb, a shared 8-core machine, December 2026), all
// volumes / mixed: a whole-window paint 5.7 / 6.9 ms at 500 modules and
// 8.1 / 8.7 ms at 1000; a module drag step 1.8 / 3.2 ms at 200 modules and
// 2.3 / 3.9 ms at 500: inside a 60 Hz frame either way.
#include "engine/CompoundModule.h"
#include "engine/DspModuleFactory.h"
#include "engine/ModuleTypes.h"
#include "modules/ModuleLibraries.h"
#include "services/Preferences.h"
#include "workbench/shell/ChildFrame.h"
#include "workbench/shell/DspCanvas.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mdi.h>

namespace
{

constexpr int kColumns = 25;
constexpr int kPitchX = 160, kPitchY = 90;

bool gGui = false;

// The kinds of effect, the benchmarks' second argument.
constexpr int kVolumes = 0, kMixed = 1;
constexpr ModuleTypeId kMixedTypes[] = {moduletype::kVolume, moduletype::kLpModuleMono,
                                        moduletype::kSaturateMono};

// A window showing one effect on its canvas.
struct CanvasWindow
{
    CanvasWindow(int modules, int kind)
    {
        registerAllModules();
        effect = std::make_unique<CompoundModule>(kCompoundTypeId, "Canvas bench", 44100, nullptr);
        std::vector<ADspModule*> placed;
        for (int i = 0; i < modules; ++i)
        {
            ADspModule* m = effect->addModule(kind == kMixed ? kMixedTypes[i % 3] : moduletype::kVolume);
            m->setPosition(20 + kPitchX * (i % kColumns), 20 + kPitchY * (i / kColumns));
            placed.push_back(m);
        }
        for (int i = 0; i + 1 < modules; ++i)
        {
            placed[size_t(i)]->getMonoOutput(0)->connect(placed[size_t(i + 1)]->getMonoInput(0));
            if (i % 5 == 0 && i + kColumns < modules)
                placed[size_t(i)]->getMonoOutput(0)->connectParam(
                    placed[size_t(i + kColumns)]->getParams().front());
        }
        parent = new wxMDIParentFrame(nullptr, wxID_ANY, "Canvas bench", wxPoint(0, 0), wxSize(1280, 1000));
        frame = new CChildFrame(parent);
        parent->Show();
        frame->Show();
        canvas = frame->GetCanvas();
        canvas->SetSize(frame->GetClientSize());
        const wxSize client = canvas->GetClientSize();
        canvas->SetAlgorithm(effect.get(), client.GetWidth(), client.GetHeight());
        settle();
    }
    ~CanvasWindow()
    {
        canvas->Detach();
        parent->Destroy();
        for (int i = 0; i < 5; ++i)
            wxTheApp->Yield(true);
    }
    // Lets the window appear and every queued paint happen.
    void settle()
    {
        for (int i = 0; i < 20; ++i)
        {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->Yield(true);
        }
        canvas->Update();
    }
    void mouse(wxEventType type, wxPoint at)
    {
        wxMouseEvent e(type);
        e.SetPosition(canvas->CalcScrolledPosition(at));
        e.SetLeftDown(type != wxEVT_LEFT_UP);
        e.SetEventObject(canvas);
        canvas->GetEventHandler()->ProcessEvent(e);
    }
    ModuleView& view(int index) { return *canvas->GetViews()[size_t(index)]; }

    std::unique_ptr<CompoundModule> effect;
    wxMDIParentFrame* parent = nullptr;
    CChildFrame* frame = nullptr;
    CDspSW* canvas = nullptr;
};

// One window per size and kind, kept across the benchmarks (closed before
// the toolkit stops).
std::map<std::pair<int, int>, std::unique_ptr<CanvasWindow>> gWindows;

CanvasWindow& window(const benchmark::State& state)
{
    const int modules = int(state.range(0)), kind = int(state.range(1));
    auto& w = gWindows[{modules, kind}];
    if (!w)
        w = std::make_unique<CanvasWindow>(modules, kind);
    return *w;
}

void label(benchmark::State& state, CanvasWindow& w)
{
    const wxSize client = w.canvas->GetClientSize();
    state.counters["window_w"] = client.GetWidth();
    state.counters["window_h"] = client.GetHeight();
}

// The whole window painted again, as after a rebuild or a preference change.
void BM_FullWindowPaint(benchmark::State& state)
{
    if (!gGui)
        return state.SkipWithError("no display");
    CanvasWindow& w = window(state);
    for (auto _ : state)
    {
        w.canvas->RefreshView(true);
        w.canvas->Update();
    }
    label(state, w);
}

// The whole window painted after a scroll to a part of the canvas not shown
// before (no module there painted yet): two window-widths back and forth.
void BM_ScrolledWindowPaint(benchmark::State& state)
{
    if (!gGui)
        return state.SkipWithError("no display");
    CanvasWindow& w = window(state);
    const int far = 2 * w.canvas->GetClientSize().GetWidth();
    int step = 0;
    for (auto _ : state)
    {
        w.canvas->Scroll(step++ % 2 == 0 ? far : 0, 0);
        w.canvas->Update();
    }
    w.canvas->Scroll(0, 0);
    w.settle();
    label(state, w);
}

// A structural edit as the canvas shows it: the view tree built again from
// the effect (as after adding, deleting or undoing), then the window painted.
void BM_RebuildAndPaint(benchmark::State& state)
{
    if (!gGui)
        return state.SkipWithError("no display");
    CanvasWindow& w = window(state);
    for (auto _ : state)
    {
        w.canvas->SetAlgorithm(w.effect.get(), -1, -1);
        w.canvas->Update();
    }
    label(state, w);
}

// The picture of the whole canvas, every module and wire, into an image.
void BM_WholeCanvasPicture(benchmark::State& state)
{
    if (!gGui)
        return state.SkipWithError("no display");
    CanvasWindow& w = window(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(w.canvas->Render().GetWidth());
    label(state, w);
}

// One pointer move of a module being dragged (in the second row, wired in,
// out and to a parameter), then the paint it asks for.
void BM_DragModuleStep(benchmark::State& state)
{
    if (!gGui)
        return state.SkipWithError("no display");
    CanvasWindow& w = window(state);
    ModuleView& v = w.view(kColumns + 5);
    const wxPoint grab(v.x + 40, v.y + 5);
    w.mouse(wxEVT_LEFT_DOWN, grab);
    int step = 0;
    for (auto _ : state)
    {
        const int d = (step++ % 8) * 3;
        w.mouse(wxEVT_MOTION, grab + wxPoint(d, d / 2));
        w.canvas->Update();
    }
    w.mouse(wxEVT_LEFT_UP, grab);
    w.settle();
    label(state, w);
}

// One pointer move of a wire being drawn from an output, over an input row
// (highlighted) and back off it, then the paint it asks for.
void BM_DragWireStep(benchmark::State& state)
{
    if (!gGui)
        return state.SkipWithError("no display");
    CanvasWindow& w = window(state);
    const APinView& out = *w.view(kColumns + 2).monoOutViews.front();
    const APinView& in = *w.view(2 * kColumns + 4).monoInViews.front();
    w.mouse(wxEVT_LEFT_DOWN, wxPoint(out.x + out.width / 2, out.y + 4));
    const wxPoint over(in.x + in.width / 2, in.y + 4);
    int step = 0;
    for (auto _ : state)
    {
        const int s = step++ % 4;
        w.mouse(wxEVT_MOTION, s == 0 ? over : over + wxPoint(20 * s, 25 * s));
        w.canvas->Update();
    }
    w.mouse(wxEVT_LEFT_UP, wxPoint(out.x - 200, out.y - 200)); // dropped on nothing
    w.settle();
    label(state, w);
}

// Sizes and kinds: {modules, kVolumes or kMixed}.
void paintSizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"modules", "mixed"});
    for (int kind : {kVolumes, kMixed})
        for (int modules : {500, 1000})
            b->Args({modules, kind});
}
void dragSizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"modules", "mixed"});
    for (int kind : {kVolumes, kMixed})
        for (int modules : {200, 500})
            b->Args({modules, kind});
}

BENCHMARK(BM_FullWindowPaint)->Apply(paintSizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScrolledWindowPaint)->Apply(paintSizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RebuildAndPaint)->Apply(paintSizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WholeCanvasPicture)->Apply(paintSizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DragModuleStep)->Apply(dragSizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DragWireStep)->Apply(dragSizes)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    wxApp::SetInstance(new wxApp);
    int wxArgc = 1;
    char name[] = "canvas_bench";
    char* wxArgv[] = {name, nullptr};
    gGui = wxEntryStart(wxArgc, wxArgv) && wxTheApp->CallOnInit();
    if (!gGui)
    {
        std::fprintf(stderr, "canvas_bench: no display, skipping\n");
        return 77;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr); // never a log window to close
    wxInitAllImageHandlers();                       // the canvas's pictures are PNG files
    gSnapToGrid = 0;
    gInstallDir = SDX_DATA_STAGE_DIR; // the canvas's pictures
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gWindows.clear();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}

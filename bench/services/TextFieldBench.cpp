// A long description typed into one character at a time: what a text field
// that shows a file's text holds for it (RawTextField and its TextCells),
// with and without Ctrl+Z. The memory should grow with the edits, not with
// the edits times the text's length: a record of each change where Ctrl+Z
// is on, nothing where it is off.
//
// BM_TypeIntoField (a real field, run under Xvfb, e.g.
// tools/with-xvfb.sh build/bench/services/text_field_bench): a 4,000
// character description with a byte that is not UTF-8 every 50 characters,
// 1,000 characters typed at its end, each a change of its own as a key makes
// it; peak_MiB is the most the typing held above what the field held before
// (the kernel's high-water mark), held_cells what the history keeps.
// BM_EditModel: the same typing into TextCells alone, without a display.
//
// Figures (December 2026, a shared 8-core machine, Xvfb), 1,000 characters
// typed into 4,000: a field of several lines without Ctrl+Z held 0.004 MiB
// more, with Ctrl+Z nothing measurable (before, when each change kept a copy
// of the field's cells, 37 MiB, and 56 MiB with the undo's copies of the
// text); a one-line field with Ctrl+Z 0.13 MiB (before 59 MiB); into 400
// characters nothing measurable (before 8.3 MiB). The typing took 61 ms in
// the field of several lines (before 131 ms, 225 ms with Ctrl+Z); a one-line
// field lays its whole text out again at each character (2.0 s, before 2.3 s).
#include "services/TextCells.h"
#include "services/wx/RawTextField.h"
#include "tests/support/PeakMemory.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <string>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/textctrl.h>

namespace
{

bool gGui = false;

constexpr std::size_t kTyped = 1000;

// A description of about `length` characters with the byte E9 (Latin-1)
// every 50 characters.
std::string description(std::size_t length)
{
    std::string text;
    for (std::size_t k = 0; text.size() < length; ++k)
        text += k % 50 == 49 ? '\xE9' : k % 64 == 63 ? '\n' : static_cast<char>('a' + k % 26);
    return text;
}

// range(0): the description's length; range(1): 1 with Ctrl+Z; range(2):
// 1 for a field of several lines.
void BM_TypeIntoField(benchmark::State& state)
{
    if (!gGui)
        return state.SkipWithError("no display");
    const std::string text = description(static_cast<std::size_t>(state.range(0)));
    const bool undo = state.range(1) != 0, many = state.range(2) != 0;
    double peakMiB = 0;
    std::size_t held = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto* frame = new wxFrame(nullptr, wxID_ANY, "text field bench");
        auto* field = new wxTextCtrl(frame, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(600, 400),
                                     many ? wxTE_MULTILINE : 0);
        auto shown = std::make_unique<RawTextField>();
        shown->attach(field, many ? RawTextField::Lines::Many : RawTextField::Lines::One,
                      undo ? RawTextField::Undo::Keys : RawTextField::Undo::None);
        shown->show(text);
        field->SetInsertionPointEnd();
        const sdxtest::PeakMemory peak;
        state.ResumeTiming();
        for (std::size_t k = 0; k < kTyped; ++k)
            field->WriteText(wxString(static_cast<wchar_t>('a' + k % 26)));
        benchmark::DoNotOptimize(shown->text());
        state.PauseTiming();
        peakMiB = std::max(peakMiB, static_cast<double>(peak.aboveBefore()) / 1024.0);
        held = shown->cells().heldCells();
        if (shown->text().size() != text.size() + kTyped)
            state.SkipWithError("the typing was not followed");
        shown.reset();
        frame->Destroy();
        wxTheApp->ProcessIdle();
        state.ResumeTiming();
    }
    state.counters["peak_MiB"] = peakMiB;
    state.counters["held_cells"] = static_cast<double>(held);
}
BENCHMARK(BM_TypeIntoField)
    ->ArgNames({"length", "undo", "lines"})
    ->Args({4000, 0, 1})
    ->Args({4000, 1, 1})
    ->Args({4000, 1, 0})
    ->Args({400, 1, 0})
    ->Unit(benchmark::kMillisecond);

// The same typing into the model alone.
void BM_EditModel(benchmark::State& state)
{
    const std::string text = description(static_cast<std::size_t>(state.range(0)));
    const bool undo = state.range(1) != 0;
    std::size_t held = 0;
    for (auto _ : state)
    {
        TextCells cells(TextCells::Form::Text);
        cells.keepHistory(undo);
        cells.show(text);
        for (std::size_t k = 0; k < kTyped; ++k)
        {
            cells.beginStep();
            const char32_t typed[] = {static_cast<char32_t>('a' + k % 26), 0};
            cells.follow(cells.shown() + typed, cells.size() + 1);
        }
        held = cells.heldCells();
        benchmark::DoNotOptimize(cells.bytes());
    }
    state.counters["held_cells"] = static_cast<double>(held);
}
BENCHMARK(BM_EditModel)
    ->ArgNames({"length", "undo"})
    ->Args({4000, 0})
    ->Args({4000, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    wxApp::SetInstance(new wxApp);
    int wxArgc = 1;
    char name[] = "text_field_bench";
    char* wxArgv[] = {name, nullptr};
    gGui = wxEntryStart(wxArgc, wxArgv) && wxTheApp->CallOnInit();
    if (!gGui)
        std::fprintf(stderr, "text_field_bench: no display, the fields' benchmarks skip\n");
    else
        delete wxLog::SetActiveTarget(new wxLogStderr); // never a log window to close
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gGui)
    {
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
    return 0;
}

// BlockRunner: the engine's own runner of a top-level effect's graph in exact
// 32-sample blocks. Internal to the engine: callers process an effect
// through CompoundModule::process, which holds the edit lock, passes the
// sound through while bypassed or loading, and hands the rest to the runner
// together with what it runs (a Graph): the runner keeps no hold on the
// effect between calls and reaches nothing else of it.
//
// The runner stages the host's input behind the samples carried from the
// previous call (or 32 zeros on a fresh start), runs every whole block
// through the graph into the effect's output sink, and hands out what the
// host asked for, keeping the rest for the next call: the output is the
// input delayed by 32 samples through the graph, for any host buffer size.
#pragma once

#include "engine/DspModule.h"

#include <array>
#include <cstdint>
#include <vector>

class DestBus;

class BlockRunner
{
  public:
    // Host buffers longer than this are run in slices of it.
    static constexpr int kMaxSlice = 4096;

    // What the effect hands the runner for a call: the effect, whose sources
    // generate each block; its parameter clock; and the input terminal of
    // each complete pair of terminals (null when that pair is incomplete)
    // with the sink its output feeds.
    struct Graph
    {
        ADspModule& effect;
        ParamClock& clock;
        InputPinM* monoIn;
        DestBus* monoSink;
        InputPinS* stereoIn;
        DestBus* stereoSink;
    };

    // Allocates every staging buffer (GUI side).
    BlockRunner();

    // Runs frames of the host's buffers (null ins read as silence, null outs
    // are skipped) through the graph; accumulate adds to the outputs. prime
    // starts afresh with 32 samples of silence. Answers how many output
    // samples were not finite and were silenced. Audio thread; allocates
    // nothing.
    uint64_t run(const Graph& graph, const float* inL, const float* inR, float* outL, float* outR, int frames,
                 bool accumulate, bool prime);

  private:
    int runSlice(const Graph& graph, const float* inL, const float* inR, float* outL, float* outR, int frames,
                 bool accumulate, bool prime);
    // One pass of the graph (mono or stereo terminals) over the staged
    // blocks; mixing adds onto the output a pass before wrote.
    void runBlocks(const Graph& graph, int blocks, bool stereo, bool mixing);
    // Copies the output out and the samples owed into the carry; false when
    // one of them is not finite (the copies are then to be made again).
    bool handOut(float* outL, float* outR, int frames, int owed);
    // The same when the first blocks were written to the host's buffers:
    // silences what is not finite and copies the rest around them; answers
    // how many it silenced.
    int handOutDirect(float* outL, float* outR, int frames, int writeBase, int made, int owed);

    std::vector<float> mInStageL, mInStageR, mOutStageL, mOutStageR;
    std::array<float, kBlockSize> mInCarryL{}, mInCarryR{}, mOutCarryL{}, mOutCarryR{};
    int mInCarryCount = 0;
    int mOutCarryCount = 0;
    // This slice's first blocks that land whole in the host's two buffers
    // are written there at once instead of into the stage.
    float* mDirectL = nullptr;
    float* mDirectR = nullptr;
    int mDirectBlocks = 0;
    // The sink found a NaN or an infinity in the blocks of this slice.
    bool mDirectNonFinite = false;
    // The host's input buffers where blocks are read in place (null: every
    // block is staged), and the carried samples they follow.
    const float* mInPlaceL = nullptr;
    const float* mInPlaceR = nullptr;
    int mInPlaceBase = 0;
};

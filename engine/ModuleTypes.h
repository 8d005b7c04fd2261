// The module type table: every id an effect file may hold on a module line,
// the name a new module of that id carries until the effect file or the
// canvas names it, and one named constant per id.
//
// The ids and names here fix the meaning of every effect file ever written,
// so each id is written once, in the constants below. The factory
// (engine/DspModuleFactory.h) looks ids up in the table; the module libraries
// join a creator to each id through its constant (modules/ModuleCreators.h),
// and a creator for an id the table lacks does not compile.
#pragma once

#include <cstddef>
#include <iterator>

// The factory's type id of a module (written to effect files).
using ModuleTypeId = int;

namespace moduletype
{

// A switch serves a run of ids, one per count of switched pins (2 to 8): the
// constant below names the first id of the run, for 2 pins.
inline constexpr int kSwitchPinCounts = 7;

// Each constant is named after the class that serves the id and, where one
// class serves a mono and a stereo id, the variant. The ids 12, 149, 150, 153
// and 154 are gaps; nothing from 162 to 9999 or from 10009 to 20001 exists.
inline constexpr ModuleTypeId kStereoAudioIn = 0;
inline constexpr ModuleTypeId kStereoAudioOut = 1;
inline constexpr ModuleTypeId kVolume = 2;
inline constexpr ModuleTypeId kVolumeSt = 3;
inline constexpr ModuleTypeId kMixer2 = 4;
inline constexpr ModuleTypeId kModDelay = 5;
inline constexpr ModuleTypeId kCrossfaderM = 6;
inline constexpr ModuleTypeId kLpModuleMono = 7;
inline constexpr ModuleTypeId kHpModuleMono = 8;
inline constexpr ModuleTypeId kCrossover3ModuleMono = 9;
inline constexpr ModuleTypeId kLimiterModuleStereo = 10;
inline constexpr ModuleTypeId kPanner = 11;
inline constexpr ModuleTypeId kDitherModule = 13;
inline constexpr ModuleTypeId kMixer3 = 14;
inline constexpr ModuleTypeId kMixer4 = 15;
inline constexpr ModuleTypeId kMixer6 = 16;
inline constexpr ModuleTypeId kMixer8 = 17;
inline constexpr ModuleTypeId kAllPassMono = 18;
inline constexpr ModuleTypeId kCombMono = 19;
inline constexpr ModuleTypeId kModDelayAlt = 20;
inline constexpr ModuleTypeId kCrossfaderS = 21;
inline constexpr ModuleTypeId kModDelayS = 22;
inline constexpr ModuleTypeId kBpModuleMono = 23;
inline constexpr ModuleTypeId kBsModuleMono = 24;
inline constexpr ModuleTypeId kMonoAudioIn = 25;
inline constexpr ModuleTypeId kMonoAudioOut = 26;
inline constexpr ModuleTypeId kCompressorModuleMono = 27;
inline constexpr ModuleTypeId kSaturateMono = 28;
inline constexpr ModuleTypeId kLpFirMono = 29;
inline constexpr ModuleTypeId kMixer3S = 30;
inline constexpr ModuleTypeId kStereoSplitter = 31;
inline constexpr ModuleTypeId kMonoCombiner = 32;
inline constexpr ModuleTypeId kLpModuleStereo = 33;
inline constexpr ModuleTypeId kHpModuleStereo = 34;
inline constexpr ModuleTypeId kBpModuleStereo = 35;
inline constexpr ModuleTypeId kBsModuleStereo = 36;
inline constexpr ModuleTypeId kCompressorModuleStereo = 37;
inline constexpr ModuleTypeId kLpFirStereo = 38;
inline constexpr ModuleTypeId kCrossover3ModuleStereo = 39;
inline constexpr ModuleTypeId kSaturateStereo = 40;
inline constexpr ModuleTypeId kMixer2S = 41;
inline constexpr ModuleTypeId kMixer4S = 42;
inline constexpr ModuleTypeId kMixer6S = 43;
inline constexpr ModuleTypeId kMixer8S = 44;
inline constexpr ModuleTypeId kModDelaySAlt = 45;
inline constexpr ModuleTypeId kLimiterModuleMono = 46;
inline constexpr ModuleTypeId kStereoMono = 47;
inline constexpr ModuleTypeId kMonoStereo = 48;
inline constexpr ModuleTypeId kInvertPhaseMono = 49;
inline constexpr ModuleTypeId kInvertPhaseStereo = 50;
inline constexpr ModuleTypeId kGateModuleMono = 51;
inline constexpr ModuleTypeId kGateModuleStereo = 52;
inline constexpr ModuleTypeId kFirCrossoverMono = 53;
inline constexpr ModuleTypeId kFirCrossoverStereo = 54;
inline constexpr ModuleTypeId kTempoDelMono = 55;
inline constexpr ModuleTypeId kTempoDelStereo = 56;
inline constexpr ModuleTypeId kHighShelfMono = 57;
inline constexpr ModuleTypeId kHighShelfStereo = 58;
inline constexpr ModuleTypeId kLowShelfMono = 59;
inline constexpr ModuleTypeId kLowShelfStereo = 60;
inline constexpr ModuleTypeId kPeakFilterMono = 61;
inline constexpr ModuleTypeId kPeakFilterStereo = 62;
inline constexpr ModuleTypeId kSamplePlayerMono = 63;
inline constexpr ModuleTypeId kSamplePlayerStereo = 64;
inline constexpr ModuleTypeId kSampleAndHold = 65;
inline constexpr ModuleTypeId kInterpolateModuleMono = 66;
inline constexpr ModuleTypeId kInterpolateModuleStereo = 67;
inline constexpr ModuleTypeId kDecimateModuleMono = 68;
inline constexpr ModuleTypeId kDecimateModuleStereo = 69;
inline constexpr ModuleTypeId kMathModule1 = 70;
inline constexpr ModuleTypeId kMixer2V = 71;
inline constexpr ModuleTypeId kMixer3V = 72;
inline constexpr ModuleTypeId kMixer4V = 73;
inline constexpr ModuleTypeId kMixer6V = 74;
inline constexpr ModuleTypeId kMixer8V = 75;
inline constexpr ModuleTypeId kMixer2SV = 76;
inline constexpr ModuleTypeId kMixer3SV = 77;
inline constexpr ModuleTypeId kMixer4SV = 78;
inline constexpr ModuleTypeId kMixer6SV = 79;
inline constexpr ModuleTypeId kMixer8SV = 80;
inline constexpr ModuleTypeId kMathModule2 = 81;
inline constexpr ModuleTypeId kHpFirMono = 82;
inline constexpr ModuleTypeId kHpFirStereo = 83;
inline constexpr ModuleTypeId kModDelaySamples = 84;
inline constexpr ModuleTypeId kModDelaySSamples = 85;
inline constexpr ModuleTypeId kMixer5 = 86;
inline constexpr ModuleTypeId kMixer5S = 87;
inline constexpr ModuleTypeId kMixer5V = 88;
inline constexpr ModuleTypeId kMixer5SV = 89;
inline constexpr ModuleTypeId kSwitch2Mono = 90;
inline constexpr ModuleTypeId kSwitch2Stereo = 91;
inline constexpr ModuleTypeId kCompressorScModuleMono = 92;
inline constexpr ModuleTypeId kCompressorScModuleStereo = 93;
inline constexpr ModuleTypeId kTempoControl = 94;
inline constexpr ModuleTypeId kFreqControl = 95;
inline constexpr ModuleTypeId kNoteControl = 96;
inline constexpr ModuleTypeId kVuMeter = 97;
inline constexpr ModuleTypeId kMSEncoder = 98;
inline constexpr ModuleTypeId kMSDecoder = 99;
inline constexpr ModuleTypeId kDcFilterMono = 100;
inline constexpr ModuleTypeId kDcFilterStereo = 101;
inline constexpr ModuleTypeId kSwitch1NMono = 102;   // 1-to-N, mono: 2 to 8 outputs at 102..108
inline constexpr ModuleTypeId kSwitch1NStereo = 109; // 1-to-N, stereo: 2 to 8 outputs at 109..115
inline constexpr ModuleTypeId kAllPassStereo = 116;
inline constexpr ModuleTypeId kCombStereo = 117;
inline constexpr ModuleTypeId kMultimodeModuleMono = 118;
inline constexpr ModuleTypeId kMultimodeModuleStereo = 119;
inline constexpr ModuleTypeId kSwitchN1Mono = 120;   // N-to-1, mono: 2 to 8 inputs at 120..126
inline constexpr ModuleTypeId kSwitchN1Stereo = 127; // N-to-1, stereo: 2 to 8 inputs at 127..133
inline constexpr ModuleTypeId kBitCrusherMono = 134;
inline constexpr ModuleTypeId kBitCrusherStereo = 135;
inline constexpr ModuleTypeId kStepSeq8 = 136;
inline constexpr ModuleTypeId kStepSeq16 = 137;
inline constexpr ModuleTypeId kStepSeq32 = 138;
inline constexpr ModuleTypeId kPannerS = 139;
inline constexpr ModuleTypeId kAllPassBankMono = 140;
inline constexpr ModuleTypeId kAllPassBankStereo = 141;
inline constexpr ModuleTypeId kCombBankMono = 142;
inline constexpr ModuleTypeId kCombBankStereo = 143;
inline constexpr ModuleTypeId kChaos = 144;
inline constexpr ModuleTypeId kRectifyMono = 145;
inline constexpr ModuleTypeId kRectifyStereo = 146;
inline constexpr ModuleTypeId kSidechainMono = 147;
inline constexpr ModuleTypeId kSidechainStereo = 148;
inline constexpr ModuleTypeId kMidiController = 151;
inline constexpr ModuleTypeId kMidiNote = 152;
inline constexpr ModuleTypeId kComparator = 155;
inline constexpr ModuleTypeId kGateScModuleMono = 156;
inline constexpr ModuleTypeId kGateScModuleStereo = 157;
inline constexpr ModuleTypeId kFFTModuleMono = 158;
inline constexpr ModuleTypeId kFFTModuleStereo = 159;
inline constexpr ModuleTypeId kOscilloscopeModule = 160;
inline constexpr ModuleTypeId kFFTCollector = 161;
inline constexpr ModuleTypeId kDspModulator = 10000;
inline constexpr ModuleTypeId kEnvFollower = 10001;
inline constexpr ModuleTypeId kUserControl = 10002;
inline constexpr ModuleTypeId kTempoModulator = 10003;
inline constexpr ModuleTypeId kUserControlFloat = 10004;
inline constexpr ModuleTypeId kUserControlInt = 10005;
inline constexpr ModuleTypeId kUserControlDb = 10006;
inline constexpr ModuleTypeId kDspModulator2 = 10007;
inline constexpr ModuleTypeId kNoiseGenerator = 10008;
inline constexpr ModuleTypeId kCompoundModule = 20002; // a nested effect

} // namespace moduletype

// One row of the table: an id (or a run of ids) and its display name.
struct ModuleTypeRow
{
    ModuleTypeId firstId;
    const char* displayName;
    int idCount = 1; // ids from firstId on that the row serves
};

inline constexpr ModuleTypeRow kModuleTypeTable[] = {
    {moduletype::kStereoAudioIn, "Audio In"},
    {moduletype::kStereoAudioOut, "Audio Out"},
    {moduletype::kVolume, "Vol Mono"},
    {moduletype::kVolumeSt, "Vol Stereo"},
    {moduletype::kMixer2, "Mixer 2x"},
    {moduletype::kModDelay, "Delay"},
    {moduletype::kCrossfaderM, "Crossfader"},
    {moduletype::kLpModuleMono, "Low Pass"},
    {moduletype::kHpModuleMono, "High Pass"},
    {moduletype::kCrossover3ModuleMono, "3-way Crossover"},
    {moduletype::kLimiterModuleStereo, "Limiter"},
    {moduletype::kPanner, "Panner"},
    {moduletype::kDitherModule, "Dither"},
    {moduletype::kMixer3, "Mixer 3x"},
    {moduletype::kMixer4, "Mixer 4x"},
    {moduletype::kMixer6, "Mixer 6x"},
    {moduletype::kMixer8, "Mixer 8x"},
    {moduletype::kAllPassMono, "Allpass"},
    {moduletype::kCombMono, "Comb"},
    {moduletype::kModDelayAlt, "Delay"},
    {moduletype::kCrossfaderS, "Crossfader"},
    {moduletype::kModDelayS, "Delay"},
    {moduletype::kBpModuleMono, "Band Pass"},
    {moduletype::kBsModuleMono, "Notch"},
    {moduletype::kMonoAudioIn, "Audio In"},
    {moduletype::kMonoAudioOut, "Audio Out"},
    {moduletype::kCompressorModuleMono, "Compressor"},
    {moduletype::kSaturateMono, "Saturation"},
    {moduletype::kLpFirMono, "Linear Phase LP"},
    {moduletype::kMixer3S, "Mixer 3x"},
    {moduletype::kStereoSplitter, "Converter"},
    {moduletype::kMonoCombiner, "Converter"},
    {moduletype::kLpModuleStereo, "Low Pass"},
    {moduletype::kHpModuleStereo, "High Pass"},
    {moduletype::kBpModuleStereo, "Band Pass"},
    {moduletype::kBsModuleStereo, "Notch"},
    {moduletype::kCompressorModuleStereo, "Compressor"},
    {moduletype::kLpFirStereo, "Linear Phase LP"},
    {moduletype::kCrossover3ModuleStereo, "3-way Crossover"},
    {moduletype::kSaturateStereo, "Saturation"},
    {moduletype::kMixer2S, "Mixer 2x"},
    {moduletype::kMixer4S, "Mixer 4x"},
    {moduletype::kMixer6S, "Mixer 6x"},
    {moduletype::kMixer8S, "Mixer 8x"},
    {moduletype::kModDelaySAlt, "Delay"},
    {moduletype::kLimiterModuleMono, "Limiter"},
    {moduletype::kStereoMono, "Converter"},
    {moduletype::kMonoStereo, "Converter"},
    {moduletype::kInvertPhaseMono, "Phase Invert"},
    {moduletype::kInvertPhaseStereo, "Phase Invert"},
    {moduletype::kGateModuleMono, "Expander"},
    {moduletype::kGateModuleStereo, "Expander"},
    {moduletype::kFirCrossoverMono, "2-way Crossover"},
    {moduletype::kFirCrossoverStereo, "2-way Crossover"},
    {moduletype::kTempoDelMono, "Tempo Delay"},
    {moduletype::kTempoDelStereo, "Tempo Delay"},
    {moduletype::kHighShelfMono, "High shelf"},
    {moduletype::kHighShelfStereo, "High shelf"},
    {moduletype::kLowShelfMono, "Low shelf"},
    {moduletype::kLowShelfStereo, "Low shelf"},
    {moduletype::kPeakFilterMono, "Peak filter"},
    {moduletype::kPeakFilterStereo, "Peak filter"},
    {moduletype::kSamplePlayerMono, "Sample player"},
    {moduletype::kSamplePlayerStereo, "Sample player"},
    {moduletype::kSampleAndHold, "Sample & Hold"},
    {moduletype::kInterpolateModuleMono, "Interpolate"},
    {moduletype::kInterpolateModuleStereo, "Interpolate"},
    {moduletype::kDecimateModuleMono, "Decimate"},
    {moduletype::kDecimateModuleStereo, "Decimate"},
    {moduletype::kMathModule1, "1-Op Math"},
    {moduletype::kMixer2V, "Mixer 2x"},
    {moduletype::kMixer3V, "Mixer 3x"},
    {moduletype::kMixer4V, "Mixer 4x"},
    {moduletype::kMixer6V, "Mixer 6x"},
    {moduletype::kMixer8V, "Mixer 8x"},
    {moduletype::kMixer2SV, "Mixer 2x"},
    {moduletype::kMixer3SV, "Mixer 3x"},
    {moduletype::kMixer4SV, "Mixer 4x"},
    {moduletype::kMixer6SV, "Mixer 6x"},
    {moduletype::kMixer8SV, "Mixer 8x"},
    {moduletype::kMathModule2, "2-Op Math"},
    {moduletype::kHpFirMono, "Linear Phase HP"},
    {moduletype::kHpFirStereo, "Linear Phase HP"},
    {moduletype::kModDelaySamples, "Delay"},
    {moduletype::kModDelaySSamples, "Delay"},
    {moduletype::kMixer5, "Mixer 5x"},
    {moduletype::kMixer5S, "Mixer 5x"},
    {moduletype::kMixer5V, "Mixer 5x"},
    {moduletype::kMixer5SV, "Mixer 5x"},
    {moduletype::kSwitch2Mono, "2-Way Switch"},
    {moduletype::kSwitch2Stereo, "2-Way Switch"},
    {moduletype::kCompressorScModuleMono, "S/C Compressor"},
    {moduletype::kCompressorScModuleStereo, "S/C Compressor"},
    {moduletype::kTempoControl, "Tempo Control"},
    {moduletype::kFreqControl, "Freq Control"},
    {moduletype::kNoteControl, "Note Control"},
    {moduletype::kVuMeter, "Meter"},
    {moduletype::kMSEncoder, "M-S Encoder"},
    {moduletype::kMSDecoder, "M-S Decoder"},
    {moduletype::kDcFilterMono, "DC filter"},
    {moduletype::kDcFilterStereo, "DC filter"},
    {moduletype::kSwitch1NMono, "Switch", moduletype::kSwitchPinCounts},
    {moduletype::kSwitch1NStereo, "Switch", moduletype::kSwitchPinCounts},
    {moduletype::kAllPassStereo, "Allpass"},
    {moduletype::kCombStereo, "Comb"},
    {moduletype::kMultimodeModuleMono, "Multimode Filt"},
    {moduletype::kMultimodeModuleStereo, "Multimode Filt"},
    {moduletype::kSwitchN1Mono, "Switch", moduletype::kSwitchPinCounts},
    {moduletype::kSwitchN1Stereo, "Switch", moduletype::kSwitchPinCounts},
    {moduletype::kBitCrusherMono, "Bit Crusher"},
    {moduletype::kBitCrusherStereo, "Bit Crusher"},
    {moduletype::kStepSeq8, "8 Step Sequencer"},
    {moduletype::kStepSeq16, "16 Step Sequencer"},
    {moduletype::kStepSeq32, "32 Step Sequencer"},
    {moduletype::kPannerS, "Panner"},
    {moduletype::kAllPassBankMono, "Allpass Bank"},
    {moduletype::kAllPassBankStereo, "Allpass Bank"},
    {moduletype::kCombBankMono, "Comb Bank"},
    {moduletype::kCombBankStereo, "Comb Bank"},
    {moduletype::kChaos, "Chaos"},
    {moduletype::kRectifyMono, "Rectify"},
    {moduletype::kRectifyStereo, "Rectify"},
    {moduletype::kSidechainMono, "Sidechain"},
    {moduletype::kSidechainStereo, "Sidechain"},
    {moduletype::kMidiController, "MIDI Controller"},
    {moduletype::kMidiNote, "MIDI Notes"},
    {moduletype::kComparator, "Comparator"},
    {moduletype::kGateScModuleMono, "S/C Expander"},
    {moduletype::kGateScModuleStereo, "S/C Expander"},
    {moduletype::kFFTModuleMono, "FFT"},
    {moduletype::kFFTModuleStereo, "FFT"},
    {moduletype::kOscilloscopeModule, "Scope module"},
    {moduletype::kFFTCollector, "FFT Collector"},
    {moduletype::kDspModulator, "Oscillator"},
    {moduletype::kEnvFollower, "Envelope Follower"},
    {moduletype::kUserControl, "Control"},
    {moduletype::kTempoModulator, "Oscillator"},
    {moduletype::kUserControlFloat, "Real Number"},
    {moduletype::kUserControlInt, "Integer Number"},
    {moduletype::kUserControlDb, "Decibel Number"},
    {moduletype::kDspModulator2, "Oscillator"},
    {moduletype::kNoiseGenerator, "Noise Generator"},
    {moduletype::kCompoundModule, "Compound module"},
};

// The index of the row that serves an id, or -1 for an id outside the table.
// (An index rather than a pointer: compile-time checks that compare pointers
// are refused by the sanitizer builds.)
constexpr int moduleTypeRowIndex(ModuleTypeId id)
{
    for (std::size_t i = 0; i < std::size(kModuleTypeTable); ++i)
        if (id >= kModuleTypeTable[i].firstId &&
            id - kModuleTypeTable[i].firstId < kModuleTypeTable[i].idCount)
            return static_cast<int>(i);
    return -1;
}

// The row that serves an id, or null for an id outside the table.
inline const ModuleTypeRow* findModuleType(ModuleTypeId id)
{
    const int index = moduleTypeRowIndex(id);
    return index < 0 ? nullptr : &kModuleTypeTable[index];
}

namespace moduletype::detail
{
// Rows in ascending order of id, no two serving the same id.
consteval bool rowsAscend()
{
    for (std::size_t i = 1; i < std::size(kModuleTypeTable); ++i)
        if (kModuleTypeTable[i - 1].firstId + kModuleTypeTable[i - 1].idCount > kModuleTypeTable[i].firstId)
            return false;
    return true;
}
} // namespace moduletype::detail
static_assert(moduletype::detail::rowsAscend(), "the type table's rows are out of order or overlap");

// An id of the table, checked where it is written: naming an id the table
// lacks does not compile (the throw below is not a constant expression).
class TableTypeId
{
  public:
    consteval TableTypeId(ModuleTypeId id) : mId(id)
    {
        if (moduleTypeRowIndex(id) < 0)
            throw "not an id of the module type table";
    }
    constexpr operator ModuleTypeId() const { return mId; }

  private:
    ModuleTypeId mId;
};

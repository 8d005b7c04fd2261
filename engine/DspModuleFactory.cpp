// The module factory: the table of type ids, and the creators that the
// engine (terminals, nested effects) and the module libraries join to it.
#include "engine/DspModuleFactory.h"

#include "engine/CompoundModule.h"
#include "engine/Terminators.h"

#include <array>
#include <map>

namespace
{

struct TypeEntry
{
    ModuleTypeId id;
    const char* displayName;
};

// Every id an effect file may hold, with the name a new module carries until
// the effect file or the canvas names it. The ids 12, 149, 150, 153 and 154
// are gaps; nothing from 162 to 9999 or from 10009 to 20001 exists.
constexpr TypeEntry kTypeTable[] = {
    {0, "Audio In"},
    {1, "Audio Out"},
    {2, "Vol Mono"},
    {3, "Vol Stereo"},
    {4, "Mixer 2x"},
    {5, "Delay"},
    {6, "Crossfader"},
    {7, "Low Pass"},
    {8, "High Pass"},
    {9, "3-way Crossover"},
    {10, "Limiter"},
    {11, "Panner"},
    {13, "Dither"},
    {14, "Mixer 3x"},
    {15, "Mixer 4x"},
    {16, "Mixer 6x"},
    {17, "Mixer 8x"},
    {18, "Allpass"},
    {19, "Comb"},
    {20, "Delay"},
    {21, "Crossfader"},
    {22, "Delay"},
    {23, "Band Pass"},
    {24, "Notch"},
    {25, "Audio In"},
    {26, "Audio Out"},
    {27, "Compressor"},
    {28, "Saturation"},
    {29, "Linear Phase LP"},
    {30, "Mixer 3x"},
    {31, "Converter"},
    {32, "Converter"},
    {33, "Low Pass"},
    {34, "High Pass"},
    {35, "Band Pass"},
    {36, "Notch"},
    {37, "Compressor"},
    {38, "Linear Phase LP"},
    {39, "3-way Crossover"},
    {40, "Saturation"},
    {41, "Mixer 2x"},
    {42, "Mixer 4x"},
    {43, "Mixer 6x"},
    {44, "Mixer 8x"},
    {45, "Delay"},
    {46, "Limiter"},
    {47, "Converter"},
    {48, "Converter"},
    {49, "Phase Invert"},
    {50, "Phase Invert"},
    {51, "Expander"},
    {52, "Expander"},
    {53, "2-way Crossover"},
    {54, "2-way Crossover"},
    {55, "Tempo Delay"},
    {56, "Tempo Delay"},
    {57, "High shelf"},
    {58, "High shelf"},
    {59, "Low shelf"},
    {60, "Low shelf"},
    {61, "Peak filter"},
    {62, "Peak filter"},
    {63, "Sample player"},
    {64, "Sample player"},
    {65, "Sample & Hold"},
    {66, "Interpolate"},
    {67, "Interpolate"},
    {68, "Decimate"},
    {69, "Decimate"},
    {70, "1-Op Math"},
    {71, "Mixer 2x"},
    {72, "Mixer 3x"},
    {73, "Mixer 4x"},
    {74, "Mixer 6x"},
    {75, "Mixer 8x"},
    {76, "Mixer 2x"},
    {77, "Mixer 3x"},
    {78, "Mixer 4x"},
    {79, "Mixer 6x"},
    {80, "Mixer 8x"},
    {81, "2-Op Math"},
    {82, "Linear Phase HP"},
    {83, "Linear Phase HP"},
    {84, "Delay"},
    {85, "Delay"},
    {86, "Mixer 5x"},
    {87, "Mixer 5x"},
    {88, "Mixer 5x"},
    {89, "Mixer 5x"},
    {90, "2-Way Switch"},
    {91, "2-Way Switch"},
    {92, "S/C Compressor"},
    {93, "S/C Compressor"},
    {94, "Tempo Control"},
    {95, "Freq Control"},
    {96, "Note Control"},
    {97, "Meter"},
    {98, "M-S Encoder"},
    {99, "M-S Decoder"},
    {100, "DC filter"},
    {101, "DC filter"},
    {102, "Switch"}, // 1-to-N, mono, 2 to 8 outputs (id - 100)
    {103, "Switch"},
    {104, "Switch"},
    {105, "Switch"},
    {106, "Switch"},
    {107, "Switch"},
    {108, "Switch"},
    {109, "Switch"}, // 1-to-N, stereo, 2 to 8 outputs (id - 107)
    {110, "Switch"},
    {111, "Switch"},
    {112, "Switch"},
    {113, "Switch"},
    {114, "Switch"},
    {115, "Switch"},
    {116, "Allpass"},
    {117, "Comb"},
    {118, "Multimode Filt"},
    {119, "Multimode Filt"},
    {120, "Switch"}, // N-to-1, mono, 2 to 8 inputs (id - 118)
    {121, "Switch"},
    {122, "Switch"},
    {123, "Switch"},
    {124, "Switch"},
    {125, "Switch"},
    {126, "Switch"},
    {127, "Switch"}, // N-to-1, stereo, 2 to 8 inputs (id - 125)
    {128, "Switch"},
    {129, "Switch"},
    {130, "Switch"},
    {131, "Switch"},
    {132, "Switch"},
    {133, "Switch"},
    {134, "Bit Crusher"},
    {135, "Bit Crusher"},
    {136, "8 Step Sequencer"},
    {137, "16 Step Sequencer"},
    {138, "32 Step Sequencer"},
    {139, "Panner"},
    {140, "Allpass Bank"},
    {141, "Allpass Bank"},
    {142, "Comb Bank"},
    {143, "Comb Bank"},
    {144, "Chaos"},
    {145, "Rectify"},
    {146, "Rectify"},
    {147, "Sidechain"},
    {148, "Sidechain"},
    {151, "MIDI Controller"},
    {152, "MIDI Notes"},
    {155, "Comparator"},
    {156, "S/C Expander"},
    {157, "S/C Expander"},
    {158, "FFT"},
    {159, "FFT"},
    {160, "Scope module"},
    {161, "FFT Collector"},
    {10000, "Oscillator"},
    {10001, "Envelope Follower"},
    {10002, "Control"},
    {10003, "Oscillator"},
    {10004, "Real Number"},
    {10005, "Integer Number"},
    {10006, "Decibel Number"},
    {10007, "Oscillator"},
    {10008, "Noise Generator"},
    {kCompoundTypeId, "Compound module"},
};

const TypeEntry* findEntry(ModuleTypeId id)
{
    for (const TypeEntry& e : kTypeTable)
        if (e.id == id)
            return &e;
    return nullptr;
}

// ---------------------------------------------------------------- the engine's own classes

std::unique_ptr<ADspModule> createStereoTerminal(CompoundModule* owner, ModuleTypeId id, std::string name,
                                                 unsigned rate)
{
    return std::make_unique<TerminatorS>(id, std::move(name), static_cast<double>(rate),
                                         id == kStereoAudioInTypeId ? 1 : 0, owner);
}

std::unique_ptr<ADspModule> createMonoTerminal(CompoundModule* owner, ModuleTypeId id, std::string name,
                                               unsigned rate)
{
    return std::make_unique<Terminator>(id, std::move(name), static_cast<double>(rate),
                                        id == kMonoAudioInTypeId ? 1 : 0, owner);
}

// An empty nested effect: the caller reads its section or file into it.
std::unique_ptr<ADspModule> createNestedEffect(CompoundModule* owner, ModuleTypeId id, std::string name,
                                               unsigned rate)
{
    return std::make_unique<CompoundModule>(id, std::move(name), rate, owner, 0);
}

class ModuleFactory final : public DspModuleFactory
{
  public:
    ModuleFactory()
    {
        registerCreator(kStereoAudioInTypeId, &createStereoTerminal);
        registerCreator(kStereoAudioOutTypeId, &createStereoTerminal);
        registerCreator(kMonoAudioInTypeId, &createMonoTerminal);
        registerCreator(kMonoAudioOutTypeId, &createMonoTerminal);
        registerCreator(kCompoundTypeId, &createNestedEffect);
    }
};

// The creators joined so far, by id.
std::map<ModuleTypeId, DspModuleFactory::Creator>& creators()
{
    static std::map<ModuleTypeId, DspModuleFactory::Creator> table;
    return table;
}

} // namespace

DspModuleFactory& DspModuleFactory::instance()
{
    // Made on first use and kept for the life of the process.
    static ModuleFactory factory;
    return factory;
}

std::unique_ptr<ADspModule> DspModuleFactory::create(CompoundModule* owner, ModuleTypeId typeId,
                                                     unsigned sampleRate)
{
    const TypeEntry* entry = findEntry(typeId);
    if (!entry)
        return nullptr;
    auto it = creators().find(typeId);
    if (it == creators().end() || !it->second)
        return nullptr;
    return it->second(owner, typeId, entry->displayName, sampleRate);
}

std::string DspModuleFactory::displayName(ModuleTypeId typeId) const
{
    const TypeEntry* entry = findEntry(typeId);
    return entry ? entry->displayName : "";
}

bool DspModuleFactory::isKnownId(ModuleTypeId typeId) const
{
    return findEntry(typeId) != nullptr;
}

bool DspModuleFactory::registerCreator(ModuleTypeId typeId, Creator creator)
{
    if (!findEntry(typeId))
        return false;
    creators()[typeId] = creator;
    return true;
}

bool DspModuleFactory::hasCreator(ModuleTypeId typeId) const
{
    auto it = creators().find(typeId);
    return it != creators().end() && it->second != nullptr;
}

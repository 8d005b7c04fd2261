// Writes the installation's factory effects: each one built with the engine
// the way a designer builds it on the canvas (modules, wires, settings), with
// its front panel laid out, its description and its presets, then saved as an
// effect file under "Factory Effects/<theme>/". Run by hand after a change:
//
//   sdx_effects_generator "data/install/Factory Effects"
//
// Building goes through the same calls the workbench makes, so a module or
// pin name that no longer exists stops the program with its name.
#include "engine/CompoundModule.h"
#include "engine/DspModuleFactory.h"
#include "engine/ModuleTypes.h"
#include "engine/Params.h"
#include "modules/ModuleLibraries.h"
#include "workbench/shell/CanvasGeometry.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// ---------------------------------------------------------------- module type ids

// Short names for the ids of the type table that the factory effects use.
enum Type : int
{
    // Each short name stands for an id from the engine's type table. add() receives it as an int
    // and throws with the number when addModule answers null, so a stale id stops the program at
    // the first design that uses it.
    StereoIn = moduletype::kStereoAudioIn,
    StereoOut = moduletype::kStereoAudioOut,
    MonoIn = moduletype::kMonoAudioIn,
    MonoOut = moduletype::kMonoAudioOut,
    VolumeM = moduletype::kVolume,
    VolumeS = moduletype::kVolumeSt,
    Mixer2M = moduletype::kMixer2,
    DelayM = moduletype::kModDelay,
    CrossfaderMono = moduletype::kCrossfaderM,
    LowPassM = moduletype::kLpModuleMono,
    LimiterS = moduletype::kLimiterModuleStereo,
    PannerMono = moduletype::kPanner,
    CrossfaderStereo = moduletype::kCrossfaderS,
    BandPassM = moduletype::kBpModuleMono,
    LowPassS = moduletype::kLpModuleStereo,
    HighPassS = moduletype::kHpModuleStereo,
    BandPassS = moduletype::kBpModuleStereo,
    CompressorS = moduletype::kCompressorModuleStereo,
    Crossover3S = moduletype::kCrossover3ModuleStereo,
    SaturationS = moduletype::kSaturateStereo,
    Mixer2S = moduletype::kMixer2S,
    Mixer3S = moduletype::kMixer3S,
    DelayS = moduletype::kModDelaySAlt,
    StereoToMono = moduletype::kStereoMono,
    MonoToStereo = moduletype::kMonoStereo,
    ExpanderS = moduletype::kGateModuleStereo,
    TempoDelayS = moduletype::kTempoDelStereo,
    HighShelfS = moduletype::kHighShelfStereo,
    LowShelfS = moduletype::kLowShelfStereo,
    ParametricS = moduletype::kPeakFilterStereo,
    Math1 = moduletype::kMathModule1,
    Mixer2MV = moduletype::kMixer2V,
    Mixer2SV = moduletype::kMixer2SV,
    Mixer3SV = moduletype::kMixer3SV,
    CompressorScS = moduletype::kCompressorScModuleStereo,
    TempoCtl = moduletype::kTempoControl,
    FreqCtl = moduletype::kFreqControl,
    MSEncode = moduletype::kMSEncoder,
    MSDecode = moduletype::kMSDecoder,
    DcFilterS = moduletype::kDcFilterStereo,
    MultimodeS = moduletype::kMultimodeModuleStereo,
    BitCrusherS = moduletype::kBitCrusherStereo,
    StepSeq16 = moduletype::kStepSeq16,
    StereoPanner = moduletype::kPannerS,
    AllpassBankS = moduletype::kAllPassBankStereo,
    CombBankS = moduletype::kCombBankStereo,
    RectifyS = moduletype::kRectifyStereo,
    MidiController = moduletype::kMidiController,
    MidiNotes = moduletype::kMidiNote,
    Comparator = moduletype::kComparator,
    EnvelopeFollower = moduletype::kEnvFollower,
    Oscillator = moduletype::kDspModulator2,
    Splitter = moduletype::kStereoSplitter,
    RealNumber = moduletype::kUserControlFloat,
    NoteCtl = moduletype::kNoteControl,
    VuMeterType = moduletype::kVuMeter,
    DitherS = moduletype::kDitherModule,
    LowShelfM = moduletype::kLowShelfMono,
    HighShelfM = moduletype::kHighShelfMono,
    HighPassM = moduletype::kHpModuleMono,
    CombBankM = moduletype::kCombBankMono,
    AllpassBankM = moduletype::kAllPassBankMono,
    Combiner = moduletype::kMonoCombiner,
};

// ---------------------------------------------------------------- panel graphics

constexpr const char* kKnob = "knob-060.bmp";
// show() stores these file names on each exported control, and panel() stores them as the
// background. show() falls back to kKnob when no graphic is given. Nothing here checks that a file
// exists.
constexpr const char* kBigKnob = "Knobs/m-knob-big-060.bmp";
constexpr const char* kSmallKnob = "Knobs/m-knob-small-060.bmp";
constexpr const char* kBlueKnob = "Knobs/m-knob-blue-060.bmp";
constexpr const char* kGreenKnob = "Knobs/m-knob-green-060.png";
constexpr const char* kSelector3 = "Switches/m-selectorh-3way-003.bmp";
constexpr const char* kSelector4 = "Switches/m-selectorh-4way-004.bmp";
constexpr const char* kToggle = "Switches/m-toggle-002.bmp";
constexpr const char* kSlider = "Sliders/m-sliderv-061.bmp";
constexpr const char* kMeter = "m-meterLED1-037.bmp";
constexpr const char* kStandardBg = "bg-standard-v2.bmp";
constexpr const char* kBlueBg = "bg-blue.bmp";

// The value that selects choice i of n (an EnumParam's own arithmetic).
float choice(int i, int n)
{
    // Each choice gets the middle of its slice of 0..1. For example, choice(1, 6) = 1.5 / 6 =
    // 0.25, choice(0, 2) = 0.25 and choice(1, 2) = 0.75. The presets pass these as raw values of
    // enum controls, so n must be the control's item count.
    return (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
}

// ---------------------------------------------------------------- building

// Where a module goes on the canvas: its box's top-left corner, or its x
// and the height at which one of its pin rows lies (wires attach to both
// pins of a row at one height). Columns are 150 pixels
// apart, which leaves 40 between boxes of parameters for the wires.
struct Place
{
    // A Corner takes (x, y) as the box's top-left corner. A Pin treats y as the height of pin row
    // `index`, and place() raises the box by that row's offset so the row lands on y.
    enum Kind
    {
        Corner,
        Pin
    };
    int x = 0;
    int y = 0;
    Kind kind = Corner;
    // Only place() reads index, and only for Pin places; corner() always leaves it at 0.
    int index = 0;
};

// Fractional columns are allowed: column(0) = 20, column(1) = 170, column(1.5) = 245 and column(6)
// = 920. Several layouts add 40 to a column to make room for a wire.
int column(double c)
{
    return 20 + static_cast<int>(c * 150);
}

// Top-left corner at (x, y).
Place corner(int x, int y)
{
    // The layouts use corner(0, 0) for modules that are aligned later, once the rows they line up
    // with have been placed.
    return {x, y, Place::Corner, 0};
}

// Pin row `row` (0 the first) at height y.
Place pins(int x, int y, int row = 0)
{
    // With row 0 the first input row lands on y. pins(at, dry, 1) puts the second row there
    // instead, which is how dryWet lays the cross fader's In 2 on the dry wire.
    return {x, y, Place::Pin, row};
}

// Holds the effect under construction and its two terminal modules. Every layout, wiring, panel
// and preset call goes through it. A module, row, pin, parameter, choice or label that does not
// resolve throws std::runtime_error with the names in the text, and main reports that text and
// stops.
class Builder
{
  public:
    // The compound runs at 44100. Its input starts in column 0 and its output in column 6, each
    // with its first pin row at height 150; the designs move both later with place() or align().
    // mStereo picks stereo or mono terminals and also decides the terminal pin names that chain()
    // uses.
    Builder(const std::string& name, bool stereo)
        : fx(std::make_unique<CompoundModule>(kCompoundTypeId, name, 44100u, nullptr, 0)), mStereo(stereo)
    {
        in = add(stereo ? StereoIn : MonoIn, "Audio In", pins(column(0), 150));
        out = add(stereo ? StereoOut : MonoOut, "Audio Out", pins(column(6), 150));
    }

    // A module at a place of the canvas.
    ADspModule* add(int type, const std::string& name, Place at)
    {
        // A null answer means the factory could make no module of this type. The id is reported as
        // a number because the module has no name yet.
        ADspModule* m = fx->addModule(type);
        if (!m)
            throw std::runtime_error("no module of type " + std::to_string(type));
        // The name is set before anything else because later code finds modules by it: the chorus
        // layout searches the children by name, and every error message quotes it.
        m->setName(name);
        place(m, at);
        return m;
    }

    // Moves a module to x, with its row of that name (a parameter, an input
    // or an output) at height y.
    void align(ADspModule* m, const std::string& row, int x, int y)
    {
        // The parameter loop runs to its end before any pin is looked at. The pin lambda therefore
        // sees the full count of visible parameters, which the input and output anchors take as an
        // argument.
        int params = 0, ins = 0, outs = 0;
        // `at` receives the named row's height relative to the module's top, measured with the
        // module at (0, 0). The first match wins, searched in this order: parameters, mono inputs,
        // stereo inputs, mono outputs, stereo outputs. Matching is by current name, so a parameter
        // renamed by show() is only found under its label.
        std::optional<int> at;
        for (ADspParam* p : m->getParams())
            if (!p->isHidden())
            {
                // Hidden parameters are skipped both for matching and for counting, so a hidden
                // row with the asked name is never found.
                if (!at && p->getName() == row)
                    at = canvas::paramAnchor(0, 0, params).y;
                ++params;
            }
        // One counter is shared per side. Mono and stereo inputs number on together in ins, and
        // mono and stereo outputs in outs, so a stereo input after two mono inputs is input row 2.
        auto rows = [&](const auto& list, int& k, bool output)
        {
            for (auto* pin : list)
                if (!pin->isHidden())
                {
                    if (!at && pin->getName() == row)
                        at = output ? canvas::outputAnchor(0, 0, params, k, 110, false).y
                                    : canvas::inputAnchor(0, 0, params, k).y;
                    ++k;
                }
        };
        rows(m->getMonoInputs(), ins, false);
        rows(m->getStereoInputs(), ins, false);
        rows(m->getMonoOutputs(), outs, true);
        rows(m->getStereoOutputs(), outs, true);
        // When nothing matches, the module has already kept its old position, because nothing
        // moved it yet.
        if (!at)
            throw std::runtime_error(m->getName() + " has no row " + row);
        // Example: a row 40 below the top, asked for at y = 250, puts the top at 210, so the row
        // lies at 250.
        m->setPosition(x, y - *at);
    }

    // Moves every module but the input right by dx: room left of the first
    // module for the input's wire and a feedback wire coming round.
    void shiftFromInput(int dx)
    {
        // Every child except the input moves, the output and a dryWet mixer included. A shift
        // after dryWet therefore keeps everything right of the input in the same relative layout
        // and only widens the gap after the input.
        for (const auto& m : fx->getChildren())
            if (m.get() != in)
                m->setPosition(m->getX() + dx, m->getY());
    }

    // The height of a module's row of that name.
    int lineOf(ADspModule* m, const std::string& row)
    {
        // The position is saved and restored, so lineOf only reads. It reuses align's search by
        // lining the row up at height 0, which leaves the top at minus the row's offset.
        const int x = m->getX(), y = m->getY();
        align(m, row, x, 0);
        const int offset = -m->getY();
        m->setPosition(x, y);
        // Example: a module at y = 300 whose row lies 40 below its top. align moves it to y = -40,
        // so offset is 40. It goes back to 300, and the answer is 340. A missing row throws as in
        // align.
        return y + offset;
    }

    // Visible parameters are counted because inputAnchor takes their number. For a Pin place the
    // box goes up by the anchor of input row at.index. A Corner place uses at.y as the top
    // unchanged.
    void place(ADspModule* m, Place at)
    {
        int params = 0;
        for (ADspParam* p : m->getParams())
            params += p->isHidden() ? 0 : 1;
        int y = at.y;
        if (at.kind == Place::Pin)
            y -= canvas::inputAnchor(0, 0, params, at.index).y;
        m->setPosition(at.x, y);
    }

    // The same, with values for some of its parameters.
    ADspModule* add(int type, const std::string& name, Place at,
                    const std::vector<std::pair<std::string, float>>& settings)
    {
        // Settings are applied in list order by parameter name through set(). A missing name
        // therefore throws after the module is already in the effect, and main stops without
        // saving that effect.
        ADspModule* m = add(type, name, at);
        for (const auto& [param, value] : settings)
            set(m, param, value);
        return m;
    }

    // Wires an output to an input or a parameter, found by their names.
    void wire(ADspModule* from, const std::string& output, ADspModule* to, const std::string& input)
    {
        // Mono outputs are searched before stereo ones. The first output with the name decides
        // which kind of input is looked for: a mono output only goes to getAllMonoInputs, which
        // per the comment above also reaches parameters; a stereo output only goes to stereo
        // inputs.
        for (OutputPinM* o : from->getMonoOutputs())
            if (o->getName() == output)
            {
                for (InputPinM* i : to->getAllMonoInputs())
                    if (i->getName() == input)
                    {
                        o->connect(i);
                        return;
                    }
                // Once the output is found the search ends here, so a matching name among the
                // other kind of inputs is never tried.
                throw std::runtime_error(to->getName() + " has no mono input " + input);
            }
        for (OutputPinS* o : from->getStereoOutputs())
            if (o->getName() == output)
            {
                for (InputPinS* i : to->getStereoInputs())
                    if (i->getName() == input)
                    {
                        o->connect(i);
                        return;
                    }
                throw std::runtime_error(to->getName() + " has no stereo input " + input);
            }
        throw std::runtime_error(from->getName() + " has no output " + output);
    }
    // The usual audio path: "Out" to "In" (terminals use their own names).
    void chain(const std::vector<ADspModule*>& modules)
    {
        // Consecutive pairs are wired, so n modules give n - 1 wires, and a list of one module or
        // none wires nothing. Example: in a stereo effect, chain({b.in, lowCut, b.out}) wires "St
        // Out" to lowCut's "In", then lowCut's "Out" to "St In".
        for (size_t k = 0; k + 1 < modules.size(); ++k)
            wire(modules[k], outName(modules[k]), modules[k + 1], inName(modules[k + 1]));
    }

    ADspParam* param(ADspModule* m, const std::string& name)
    {
        // Every parameter is matched, hidden ones too, by its current name. After show() renames a
        // parameter to its panel label only the label finds it, so set(), choose() and align() by
        // the module's own name must come before show(), as every design here does.
        for (ADspParam* p : m->getParams())
            if (p->getName() == name)
                return p;
        throw std::runtime_error(m->getName() + " has no parameter " + name);
    }
    // Goes through param(), so an unknown name throws before anything is written.
    void set(ADspModule* m, const std::string& name, float value) { param(m, name)->setValue(value); }
    void choose(ADspModule* m, const std::string& name, const std::string& item)
    {
        // A parameter that is not an EnumParam makes e null. The loop then never runs, and the
        // call throws the same "has no choice" message as an unknown item. Items are compared as
        // exact strings, such as "1/8", "ON" or "A*Val".
        auto* e = dynamic_cast<EnumParam*>(param(m, name));
        for (int i = 0; e && i < e->getCount(); ++i)
            if (e->getItem(i) == item)
            {
                e->setIndex(i);
                return;
            }
        throw std::runtime_error(m->getName() + " " + name + " has no choice " + item);
    }

    // Shows a parameter on the front panel under a name of its own.
    ADspParam* show(ADspModule* m, const std::string& name, const std::string& label, int x, int y,
                    const char* graphic = kKnob, int behaviour = PanelKnob, bool showValue = true)
    {
        // The parameter is exported, and its panel position, graphic, behaviour and name display
        // are stored on the compound. Renaming it to the label is what lets preset() find it by
        // its panel name. The returned pointer lets travel() narrow the same control.
        ADspParam* p = param(m, name);
        p->setName(label);
        fx->setParamExported(p, true);
        fx->setControlX(p, x);
        fx->setControlY(p, y);
        fx->setControlGraphic(p, graphic);
        fx->setControlBehaviour(p, behaviour);
        fx->setControlShowName(p, true);
        fx->setControlShowValue(p, showValue);
        return p;
    }

    void panel(int width, int height, const char* background)
    {
        // The coordinates given to show() lie on this panel. For example, the step effects use a
        // width of 610, which holds stepRow's last knob at x = 20 + 15 × 36 = 560.
        fx->setPanelWidth(width);
        fx->setPanelHeight(height);
        fx->setBackground(background);
    }
    void describe(const std::string& text) { fx->setDescription(text); }

    // A preset of exposed parameters by their panel names; the parameters
    // not named keep the values they have when the effect is saved.
    void preset(const std::string& name, const std::vector<std::pair<std::string, float>>& values)
    {
        // Every exported parameter goes into the preset, whether named or not. An unnamed one
        // keeps the value it holds at this call, which is the value the build code left, because
        // no preset is applied between calls. When a name appears twice the later pair wins, since
        // the inner loop does not stop.
        CmPreset p(name);
        for (ADspParam* exposed : fx->getParams())
        {
            float value = exposed->getValue(0);
            for (const auto& [n, v] : values)
                if (n == exposed->getName())
                    value = v;
            p.addParam(exposed->getName(), value, -1);
        }
        // This check runs after the preset is filled but before appendPreset. A typo, or a
        // control's own name used instead of its label, therefore throws instead of being silently
        // ignored, and the bad preset never reaches the effect.
        for (const auto& [n, v] : values)
        {
            bool known = false;
            for (ADspParam* exposed : fx->getParams())
                known = known || exposed->getName() == n;
            if (!known)
                throw std::runtime_error("preset " + name + " names no panel control " + n);
        }
        fx->appendPreset(p);
    }

    void save(const fs::path& file)
    {
        // Creates the theme folder and any missing parents under the root given to main.
        fs::create_directories(file.parent_path());
        // The first preset is how the effect opens.
        fx->applyPresetAt(0);
        // A false answer from saveToFile becomes an exception, so main reports the file and exits
        // with 1.
        if (!fx->saveToFile(file.string(), false))
            throw std::runtime_error("could not save " + file.string());
    }

    // fx holds every module; in and out are the terminals the constructor added to it. The designs
    // move the terminals but never replace them, and outName and inName compare against these
    // pointers.
    std::unique_ptr<CompoundModule> fx;
    ADspModule* in;
    ADspModule* out;

  private:
    // The terminals have their own pin names, so chain() can start at b.in and end at b.out. Every
    // other module passed to chain() must name its audio pins "In" and "Out".
    std::string outName(ADspModule* m) const
    {
        if (m == in)
            return mStereo ? "St Out" : "Mono Out";
        return "Out";
    }
    std::string inName(ADspModule* m) const
    {
        if (m == out)
            return mStereo ? "St In" : "Mono In";
        return "In";
    }
    // Set once in the constructor. A mono effect would get "Mono Out" and "Mono In" terminals,
    // while dryWet always asks for "St Out" and "St In".
    bool mStereo;
};

// Dry/wet: the effect on "In 1" and the input on "In 2" of a stereo cross
// fader, whose "Balance" (the weight of "In 1") is shown as "Mix".
// It goes at x with its "In 2" at the height of the input's output (the dry
// wire runs straight, below the boxes between them); the output follows on
// its right at the height of its "Out".
ADspModule* dryWet(Builder& b, ADspModule* wetSource, int at, int x, int y, const char* graphic = kKnob)
{
    // The dry line is wherever the input's "St Out" lies at this moment, so the input must be
    // placed before dryWet. A layout that moves the input afterwards, as chorus does, has to align
    // the mixer and the output again.
    const int dry = b.lineOf(b.in, "St Out");
    // Row 1 is the fader's second input row, so its In 2 sits on the dry line and the dry wire
    // runs straight.
    ADspModule* mix = b.add(CrossfaderStereo, "Dry/Wet", pins(at, dry, 1));
    // The output goes one column (150) right of the fader, with its "St In" at the fader's "Out"
    // height. This overrides any earlier place of b.out.
    b.align(b.out, "St In", at + 150, b.lineOf(mix, "Out"));
    b.wire(wetSource, "Out", mix, "In 1");
    b.wire(b.in, "St Out", mix, "In 2");
    b.wire(mix, "Out", b.out, "St In");
    // Every dry/wet effect's presets name this control "Mix". x, y and graphic only position and
    // draw the knob on the panel.
    b.show(mix, "Balance", "Mix", x, y, graphic);
    return mix;
}

using Recipe = std::function<void(Builder&)>;

// folder is the theme subfolder. name is both the compound's name and the file's base name. stereo
// picks the terminals, and build lays out, wires and presets the whole effect. main turns each
// Design into root/folder/name.pub.
struct Design
{
    const char* folder;
    const char* name;
    bool stereo;
    Recipe build;
};

// Narrows a control's travel to the part of its range that makes sense here.
void travel(ADspParam* p, float lo, float hi)
{
    // Always called on the pointer show() returned, so the narrowed range belongs to the exported
    // control that the panel and the presets use.
    p->setRange(lo, hi);
}

// A modulation source centred on a value: oscillator (-1..1) times depth plus
// centre. Answers the oscillator; depth and centre are the two maths modules.
struct Lfo
{
    // osc is the oscillator. depth multiplies by its Val and centre adds its Val. Callers wire
    // centre's Out to the target, and some show osc's Period and depth's Val on the panel.
    ADspModule* osc;
    ADspModule* depth;
    ADspModule* centre;
};

// The three go from column `first` on, their output and input rows at
// height y, so that their wires run straight.
Lfo centredLfo(Builder& b, const std::string& name, int first, int y, float periodMs, float depth,
               float centre)
{
    // The output is osc × depth + centre, with the oscillator swinging from -1 to 1. With depth 3
    // and centre 12 (the chorus) it sweeps 9..15. With 1.5 and 6 (vibrato) it sweeps 4.5..7.5.
    // With 0.4 and 0.5 (auto-pan) it sweeps 0.1..0.9.
    Lfo l;
    // The oscillator is added anywhere and then aligned by its Out row. depth and centre use pin
    // places, so their first input row lies at y too, and both wires run straight.
    l.osc = b.add(Oscillator, name, corner(0, 0));
    b.align(l.osc, "Out", column(first), y);
    b.set(l.osc, "Min", -1.0f);
    b.set(l.osc, "Max", 1.0f);
    b.set(l.osc, "Period", periodMs);
    l.depth = b.add(Math1, name + " Depth", pins(column(first + 1), y));
    // Operation items are chosen by their exact text. "A*Val" and "A+Val" give the
    // multiply-then-add of the formula above.
    b.choose(l.depth, "Operation", "A*Val");
    b.set(l.depth, "Val", depth);
    l.centre = b.add(Math1, name + " Centre", pins(column(first + 2), y));
    b.choose(l.centre, "Operation", "A+Val");
    b.set(l.centre, "Val", centre);
    b.wire(l.osc, "Out", l.depth, "A");
    b.wire(l.depth, "Out", l.centre, "A");
    return l;
}

// ---------------------------------------------------------------- delays

void tempoEcho(Builder& b)
{
    // The echoes along one line, the feedback back under it; the dry wire
    // below the mixer.
    const int y = 200;
    // The input sits 110 below the echo line. dryWet later reads this height for the dry wire, so
    // the input has to be placed before dryWet runs.
    b.place(b.in, pins(column(0), y + 110));
    ADspModule* tempo = b.add(TempoCtl, "Tempo", corner(column(1), y - 136));
    b.choose(tempo, "Unit", "1/8");
    b.set(tempo, "Length", 3);
    // The loop runs feed → line → tone → back → feed. The input enters on In 1, and the feedback
    // returns on In 2.
    ADspModule* feed = b.add(Mixer2S, "Echo In", pins(column(1), y));
    ADspModule* line = b.add(DelayS, "Echo Line", pins(column(2), y));
    ADspModule* tone = b.add(LowPassS, "Tone", pins(column(3), y), {{"Freq", 5000}, {"Q", 0.7f}});
    ADspModule* back = b.add(VolumeS, "Feedback", pins(column(4), y + 13), {{"Vol", -6}});
    b.wire(b.in, "St Out", feed, "In 1");
    b.chain({feed, line, tone, back});
    b.wire(back, "Out", feed, "In 2");
    // The tempo's msec output drives the line's Delay, so Unit and Length, shown as Note and
    // Notes, set the echo time.
    b.wire(tempo, "msec", line, "Delay");
    // The wet signal is taken at tone, before the Feedback volume, so the first echo is not
    // lowered by Feedback; only the repeats pass through it.
    dryWet(b, tone, column(4), 340, 60);
    // Called after dryWet so the mixer and the output move with the rest; only the input stays in
    // place.
    b.shiftFromInput(40);
    travel(b.show(tempo, "Tempo", "Tempo", 20, 60, kBigKnob), 60, 200);
    // Unit is shown as "Note" after choose() has set "1/8", so the presets name it Note with
    // choice(i, 6), the arithmetic of a six-item list. For example, "Dotted Eighth" uses choice(1,
    // 6) = 0.25.
    b.show(tempo, "Unit", "Note", 100, 60);
    travel(b.show(tempo, "Length", "Notes", 160, 60), 1, 8);
    travel(b.show(back, "Vol", "Feedback", 240, 60, kBlueKnob), -30, -1);
    travel(b.show(tone, "Freq", "Tone", 240, 150, kSmallKnob), 800, 12000);
    b.panel(420, 220, kStandardBg);
    b.describe("Echoes locked to the tempo: the host's tempo in a plug-in, the Tempo knob in the workbench. "
               "Note and Notes set the echo time as a number of note values; each repeat is darker than the "
               "last (Tone) and quieter (Feedback). Mix blends the echoes with the dry sound.");
    // This is the first preset, so save() applies it and the effect opens with these values.
    b.preset("Dotted Eighth", {{"Note", choice(1, 6)}, {"Notes", 3}, {"Feedback", -6}, {"Mix", 0.35f}});
    b.preset("Quarter Repeats",
             {{"Note", choice(3, 6)}, {"Notes", 1}, {"Feedback", -4}, {"Tone", 3500}, {"Mix", 0.4f}});
    b.preset("Triplet Wash",
             {{"Note", choice(4, 6)}, {"Notes", 1}, {"Feedback", -2}, {"Tone", 2200}, {"Mix", 0.5f}});
    b.preset("Short Slap",
             {{"Note", choice(0, 6)}, {"Notes", 1}, {"Feedback", -20}, {"Tone", 9000}, {"Mix", 0.3f}});
}

void pingPong(Builder& b)
{
    // The left echo's line above the mixer's, the right echo below it and the
    // feedback back under them all; the tempo left of both echoes' times.
    const int y = 200;
    // feedLine is 80 below the left delay's line. The mono sum and the feed mixer run on it, and
    // the two delays sit at y and y + 90.
    const int feedLine = y + 80;
    b.place(b.in, pins(column(0), y + 130));
    // The tempo's msec row goes to y + 30 in column 1, between the two delays' rows, because its
    // output feeds both Delay inputs.
    ADspModule* tempo = b.add(TempoCtl, "Tempo", corner(0, 0));
    b.align(tempo, "msec", column(1), y + 30);
    b.choose(tempo, "Unit", "1/8");
    // The stereo input is summed to mono here, so the echo path stays mono up to the Combiner.
    ADspModule* sum = b.add(StereoToMono, "Mono Sum", pins(column(1), feedLine));
    ADspModule* feed = b.add(Mixer2M, "Left Feed", pins(column(2), feedLine));
    ADspModule* left = b.add(DelayM, "Left Delay", pins(column(3), y));
    ADspModule* right = b.add(DelayM, "Right Delay", pins(column(4), y + 90));
    ADspModule* back = b.add(VolumeM, "Feedback", pins(column(5), y + 90), {{"Vol", -5}});
    ADspModule* join = b.add(Combiner, "Left Right", pins(column(5), y));
    b.chain({b.in, sum});
    b.wire(sum, "Out", feed, "In 1");
    b.wire(feed, "Out", left, "In");
    // The left line's output feeds both the right line and join's In L. The right echo is the left
    // one delayed again by the same msec, so each right echo trails its left one by one echo time.
    b.wire(left, "Out", right, "In");
    b.wire(right, "Out", back, "In");
    // back closes the loop into feed's In 2 after both lines, so each round trip is lowered by
    // Feedback once.
    b.wire(back, "Out", feed, "In 2");
    b.wire(tempo, "msec", left, "Delay");
    b.wire(tempo, "msec", right, "Delay");
    b.wire(left, "Out", join, "In L");
    b.wire(right, "Out", join, "In R");
    // The join's stereo output is the wet signal. The mixer goes 40 right of column 6, and dryWet
    // puts the output 150 further right.
    dryWet(b, join, column(6) + 40, 320, 60);
    travel(b.show(tempo, "Tempo", "Tempo", 20, 60, kBigKnob), 60, 200);
    b.show(tempo, "Unit", "Note", 100, 60);
    travel(b.show(tempo, "Length", "Notes", 160, 60), 1, 8);
    travel(b.show(back, "Vol", "Feedback", 240, 60, kBlueKnob), -30, -1);
    b.panel(400, 160, kBlueBg);
    b.describe(
        "Echoes that bounce from the left to the right speaker and back, at a note value of the tempo. "
        "The input is summed to mono, echoed on the left, then on the right, and fed back to the left "
        "again, quieter by Feedback each round.");
    b.preset("Eighth Bounce", {{"Note", choice(1, 6)}, {"Notes", 1}, {"Feedback", -5}, {"Mix", 0.4f}});
    b.preset("Quarter Bounce", {{"Note", choice(3, 6)}, {"Notes", 1}, {"Feedback", -7}, {"Mix", 0.35f}});
    b.preset("Fast Ping", {{"Note", choice(0, 6)}, {"Notes", 1}, {"Feedback", -3}, {"Mix", 0.3f}});
}

void slapback(Builder& b)
{
    const int y = 200;
    b.place(b.in, pins(column(0), y + 25));
    // The starting Delay of 110 equals the first preset's Time, which save() applies anyway.
    ADspModule* line = b.add(DelayS, "Slap", pins(column(1), y), {{"Delay", 110}});
    ADspModule* tone = b.add(HighShelfS, "Tone", pins(column(2), y), {{"Freq", 3000}, {"Gain", -6}});
    // A straight chain with no feedback gives a single echo, blended with the dry signal by
    // dryWet.
    b.chain({b.in, line, tone});
    dryWet(b, tone, column(3), 180, 60);
    travel(b.show(line, "Delay", "Time", 20, 60, kBigKnob), 30, 250);
    b.show(tone, "Gain", "Tone", 100, 60);
    b.panel(260, 150, kStandardBg);
    b.describe("One short echo right behind the sound, the classic doubling of early rock and roll records. "
               "Time sets the gap, Tone darkens or brightens the echo, Mix its level.");
    b.preset("Rockabilly", {{"Time", 110}, {"Tone", -6}, {"Mix", 0.35f}});
    b.preset("Tight Double", {{"Time", 40}, {"Tone", -3}, {"Mix", 0.45f}});
    b.preset("Wide Slap", {{"Time", 180}, {"Tone", -10}, {"Mix", 0.3f}});
}

void dubEcho(Builder& b)
{
    // The echoes along one line, the feedback back under it; the dry wire
    // below the mixer.
    const int y = 200;
    b.place(b.in, pins(column(0), y + 110));
    ADspModule* feed = b.add(Mixer2S, "Echo In", pins(column(1), y));
    // A preset's Time replaces this starting Delay, because save() applies the first preset.
    ADspModule* line = b.add(DelayS, "Tape Line", pins(column(2), y), {{"Delay", 375}});
    ADspModule* tape = b.add(SaturationS, "Tape", pins(column(3), y), {{"Amount", 0.3f}});
    ADspModule* filter =
        b.add(BandPassS, "Dub Filter", pins(column(4), y), {{"Freq", 1200}, {"Width", 1500}});
    ADspModule* back = b.add(VolumeS, "Feedback", pins(column(5), y + 13), {{"Vol", -3}});
    b.wire(b.in, "St Out", feed, "In 1");
    // The loop runs feed → line → tape → filter → back and returns to feed's In 2, so every repeat
    // passes through the saturation and the band pass again.
    b.chain({feed, line, tape, filter, back});
    b.wire(back, "Out", feed, "In 2");
    // The wet signal is taken at the filter, before the Feedback volume, as in tempoEcho.
    dryWet(b, filter, column(5), 420, 60);
    b.shiftFromInput(40);
    travel(b.show(line, "Delay", "Time", 20, 60, kBigKnob), 80, 1200);
    travel(b.show(back, "Vol", "Feedback", 100, 60, kBlueKnob), -30, -0.5f);
    travel(b.show(filter, "Freq", "Filter", 180, 60), 300, 5000);
    travel(b.show(tape, "Amount", "Drive", 260, 60), 0, 0.8f);
    travel(b.show(filter, "Width", "Width", 340, 60, kSmallKnob), 200, 4000);
    b.panel(500, 150, kBlueBg);
    b.describe("A long, filtered, slightly driven echo for dub and ambient music. Every repeat passes a tape "
               "saturation and a band-pass filter, so the echoes thin out and smear as they fade. Push "
               "Feedback close to 0 dB for endless, self-sustaining echoes and ride the Filter knob.");
    b.preset("Dub Siren",
             {{"Time", 375}, {"Feedback", -3}, {"Filter", 1200}, {"Drive", 0.3f}, {"Mix", 0.45f}});
    b.preset("Space Echo",
             {{"Time", 620}, {"Feedback", -2}, {"Filter", 2200}, {"Drive", 0.15f}, {"Mix", 0.4f}});
    b.preset("Dark Tail",
             {{"Time", 900}, {"Feedback", -1.5f}, {"Filter", 600}, {"Drive", 0.5f}, {"Mix", 0.35f}});
}

// ---------------------------------------------------------------- modulation

void chorus(Builder& b)
{
    // These four start at (0, 0). The side lambda and the aligns below place them once every
    // module exists, since their heights depend on rows of modules added later.
    ADspModule* split = b.add(Splitter, "Split", corner(0, 0));
    ADspModule* join = b.add(Combiner, "Join", corner(0, 0));
    ADspModule* rate = b.add(RealNumber, "Rate", corner(0, 0), {{"Value", 1500}});
    ADspModule* depth = b.add(RealNumber, "Depth", corner(0, 0), {{"Value", 3}});
    b.chain({b.in, split});
    const char* sides[] = {"L", "R"};
    for (int k = 0; k < 2; ++k)
    {
        // Placed below, with the voices.
        Lfo lfo = centredLfo(b, std::string("LFO ") + sides[k], 1, 0, 1500, 3, 12);
        // Left gets phase 0 and right gets 0.25, which gives the quarter cycle the description
        // speaks of.
        b.set(lfo.osc, "Phase", k * 0.25f);
        ADspModule* line = b.add(DelayM, std::string("Voice ") + sides[k], corner(0, 0));
        // Interpolation is on because the delay time moves continuously under the oscillator.
        b.choose(line, "Interpolate", "ON");
        b.wire(split, std::string("Out ") + sides[k], line, "In");
        b.wire(lfo.centre, "Out", line, "Delay");
        // The one Rate module drives both oscillators' Period, and the one Depth module drives
        // both depth modules' Val. The 1500 and 3 passed to centredLfo are the same numbers as
        // these modules' starting values.
        b.wire(rate, "Out", lfo.osc, "Period");
        b.wire(depth, "Out", lfo.depth, "Val");
        b.wire(line, "Out", join, std::string("In ") + sides[k]);
    }
    // The mixer is kept so the layout below can realign it after the input moves to the dry line.
    ADspModule* mix = dryWet(b, join, column(6), 180, 60);
    // Each side's oscillator path on one line into its voice's delay, the
    // left one above the right one; between them the input runs straight
    // to the dry/wet mixer, under the split that feeds both voices, and the
    // depth control feeds both sides.
    const int left = 200, dry = left + 130, right = dry + 160;
    // side() finds each module by the names centredLfo and the loop gave it, such as "LFO L Depth"
    // or "Voice R". A module whose name does not match is simply left where it is, without a
    // throw. The calls put the left side at 200, the dry line at 330 and the right side at 490.
    auto side = [&](const std::string& name, int y)
    {
        for (const auto& m : b.fx->getChildren())
        {
            if (m->getName() == "LFO " + name)
                b.align(m.get(), "Out", column(1), y);
            else if (m->getName() == "LFO " + name + " Depth")
                b.place(m.get(), pins(column(2), y));
            else if (m->getName() == "LFO " + name + " Centre")
                b.place(m.get(), pins(column(3), y));
            else if (m->getName() == "Voice " + name)
                b.align(m.get(), "Delay", column(4), y);
        }
    };
    side("L", left);
    side("R", right);
    // The input moves to the dry line. This happens after dryWet, which read the old height, so
    // the mixer and the output are aligned again further down.
    b.align(b.in, "St Out", column(0), dry);
    // The split's In lies 36 above the dry line, just over the straight dry wire it branches from.
    b.align(split, "In", column(3), dry - 36);
    b.align(depth, "Out", column(1), left + 75);
    // Searches the children for the left oscillator so that the Rate module's Out sits at the
    // height of that oscillator's Period row.
    for (const auto& m : b.fx->getChildren())
        if (m->getName() == "LFO L")
            b.align(rate, "Out", column(0), b.lineOf(m.get(), "Period"));
    b.align(join, "In L", column(5), dry - 60);
    // The mixer's In 2 goes to the dry line and the output to column 7 at the mixer's Out height,
    // replacing dryWet's earlier placement.
    b.align(mix, "In 2", column(6), dry);
    b.align(b.out, "St In", column(7), b.lineOf(mix, "Out"));
    // The controls are shown only after the layout because show() renames "Value" to "Rate" and
    // "Depth", after which the original names would no longer be found.
    travel(b.show(rate, "Value", "Rate", 20, 60, kGreenKnob), 200, 6000);
    travel(b.show(depth, "Value", "Depth", 100, 60, kGreenKnob), 0, 6);
    b.panel(260, 150, kBlueBg);
    b.describe(
        "A stereo chorus: two voices, each a short delay (about 12 ms) swept by its own oscillator, the "
        "right a quarter cycle behind the left. Rate is the sweep's period in milliseconds, Depth how "
        "far the delays move. One Rate and one Depth control drive both sides through Real Number "
        "modules.");
    b.preset("Subtle", {{"Rate", 2200}, {"Depth", 1.5f}, {"Mix", 0.35f}});
    b.preset("Lush", {{"Rate", 1200}, {"Depth", 3}, {"Mix", 0.5f}});
    b.preset("Seasick", {{"Rate", 400}, {"Depth", 5.5f}, {"Mix", 0.6f}});
}

void flanger(Builder& b)
{
    // The line feeds back under the mixer; the sweep comes from above.
    const int y = 300;
    b.place(b.in, pins(column(0), y + 60));
    // The second input's volume is the feedback level. It starts at -6 and is shown as Feedback.
    ADspModule* feed = b.add(Mixer2SV, "Feedback Mix", pins(column(1), y), {{"Vol 2", -6}});
    ADspModule* line = b.add(DelayS, "Flange Line", pins(column(2), y));
    b.choose(line, "Interpolate", "ON");
    ADspModule* lfo = b.add(Oscillator, "Sweep", corner(0, 0));
    // The sweep goes 100 above the feedback mixer's line, so its wire comes down into the Delay
    // from above.
    b.align(lfo, "Out", column(1), y - 100);
    b.choose(lfo, "Type", "Triangle");
    // Min and Max bound the swept delay. They are shown later as Offset and Sweep, and each preset
    // sets both.
    b.set(lfo, "Min", 0.3f);
    b.set(lfo, "Max", 4.0f);
    b.set(lfo, "Period", 4000);
    // Sync is on so the oscillator runs on the common clock, as the description says.
    b.choose(lfo, "Sync", "ON");
    b.wire(b.in, "St Out", feed, "In 1");
    b.chain({feed, line});
    // The line's output both returns to the feedback mixer's In 2 and serves as dryWet's wet
    // signal.
    b.wire(line, "Out", feed, "In 2");
    b.wire(lfo, "Out", line, "Delay");
    dryWet(b, line, column(4), 340, 60);
    b.shiftFromInput(40);
    travel(b.show(lfo, "Period", "Rate", 20, 60, kBigKnob), 200, 12000);
    travel(b.show(lfo, "Max", "Sweep", 100, 60), 1, 10);
    travel(b.show(lfo, "Min", "Offset", 180, 60, kSmallKnob), 0.1f, 2);
    travel(b.show(feed, "Vol 2", "Feedback", 260, 60, kBlueKnob), -30, -1);
    b.panel(420, 150, kStandardBg);
    b.describe(
        "The jet-plane whoosh of two tape machines running against each other: a very short delay swept "
        "by a triangle oscillator, fed back on itself and mixed with the dry signal. The sweep follows the "
        "common clock, so in a host it keeps its place in the song.");
    b.preset("Jet", {{"Rate", 6000}, {"Sweep", 5}, {"Offset", 0.3f}, {"Feedback", -3}, {"Mix", 0.5f}});
    b.preset("Slow Sweep",
             {{"Rate", 10000}, {"Sweep", 3}, {"Offset", 0.5f}, {"Feedback", -10}, {"Mix", 0.5f}});
    b.preset("Metallic",
             {{"Rate", 800}, {"Sweep", 1.5f}, {"Offset", 0.2f}, {"Feedback", -1.5f}, {"Mix", 0.5f}});
}

void tremolo(Builder& b)
{
    const int y = 250;
    b.place(b.in, pins(column(0), y));
    ADspModule* level = b.add(VolumeS, "Tremolo Level", pins(column(2), y));
    // The oscillator swings the level between Min (-12) and Max (0) on the Volume's Vol. The panel
    // shows Min as Depth and leaves Max at 0.
    ADspModule* lfo = b.add(Oscillator, "LFO", corner(0, 0), {{"Min", -12}, {"Max", 0}, {"Period", 250}});
    b.align(lfo, "Out", column(1), y - 30);
    // The output comes straight after the level in column 3. There is no dryWet, so the whole
    // signal is affected.
    b.place(b.out, pins(column(3), y));
    b.chain({b.in, level, b.out});
    b.wire(lfo, "Out", level, "Vol");
    travel(b.show(lfo, "Period", "Rate", 20, 60, kBigKnob), 30, 2000);
    travel(b.show(lfo, "Min", "Depth", 100, 60), -30, 0);
    b.show(lfo, "Type", "Shape", 180, 60);
    // Pulsewidth is shown as Duty, a small knob for how long the square stays up.
    b.show(lfo, "Pulsewidth", "Duty", 260, 60, kSmallKnob);
    b.panel(340, 150, kBlueBg);
    b.describe(
        "The pulsing level of a vintage amplifier's tremolo. An oscillator moves the level between 0 dB "
        "and the Depth setting once every Rate milliseconds; Shape chooses a smooth sine or a choppy "
        "square (Duty sets how long the square stays up).");
    // Shape uses choice(i, 5) for the oscillator's five types. For example, choice(0, 5) = 0.1 and
    // choice(1, 5) = 0.3.
    b.preset("Gentle", {{"Rate", 300}, {"Depth", -6}, {"Shape", choice(0, 5)}});
    b.preset("Choppy", {{"Rate", 125}, {"Depth", -30}, {"Shape", choice(1, 5)}, {"Duty", 0.5f}});
    b.preset("Helicopter", {{"Rate", 60}, {"Depth", -24}, {"Shape", choice(1, 5)}, {"Duty", 0.3f}});
    b.preset("Slow Swell", {{"Rate", 1500}, {"Depth", -18}, {"Shape", choice(2, 5)}});
}

void autoPan(Builder& b)
{
    // The oscillator's path above the sound's.
    const int y = 250;
    b.place(b.in, pins(column(0), y));
    // The panner sits in column 3, leaving columns 0 to 2 on the line above for the LFO's three
    // modules.
    ADspModule* pan = b.add(StereoPanner, "Pan", pins(column(3), y));
    // The +6 dB makeup follows the panner at a fixed level; it is not on the panel.
    ADspModule* makeup = b.add(VolumeS, "Makeup", pins(column(4), y), {{"Vol", 6}});
    b.place(b.out, pins(column(5), y));
    // Period 1000, depth 0.4 and centre 0.5 sweep Position over 0.1..0.9 around the middle.
    Lfo lfo = centredLfo(b, "LFO", 0, y - 60, 1000, 0.4f, 0.5f);
    b.chain({b.in, pan, makeup, b.out});
    b.wire(lfo.centre, "Out", pan, "Position");
    travel(b.show(lfo.osc, "Period", "Rate", 20, 60, kBigKnob), 50, 8000);
    // Width is the depth module's Val, narrowed to 0..0.5. At 0.5 the position swings over 0..1.
    travel(b.show(lfo.depth, "Val", "Width", 100, 60), 0, 0.5f);
    b.show(lfo.osc, "Type", "Shape", 180, 60);
    b.panel(260, 150, kStandardBg);
    b.describe(
        "Moves the sound from side to side: an oscillator sweeps a stereo panner around the centre. Width "
        "is how far it travels (0.5 reaches both speakers), Rate the time of one round trip, Shape how it "
        "moves (a square jumps between the sides).");
    b.preset("Slow Drift", {{"Rate", 4000}, {"Width", 0.3f}, {"Shape", choice(0, 5)}});
    b.preset("Eighths", {{"Rate", 500}, {"Width", 0.45f}, {"Shape", choice(2, 5)}});
    b.preset("Hard Square", {{"Rate", 250}, {"Width", 0.5f}, {"Shape", choice(1, 5)}});
}

void vibrato(Builder& b)
{
    // The oscillator's path above the sound's.
    const int y = 250;
    b.place(b.in, pins(column(0), y));
    ADspModule* line = b.add(DelayS, "Pitch Line", pins(column(3), y));
    b.choose(line, "Interpolate", "ON");
    // The output follows the line directly in column 4, with no dry path, so only the delayed
    // signal is heard.
    b.place(b.out, pins(column(4), y));
    // A period of 180 with depth 1.5 and centre 6 moves the delay over 4.5..7.5.
    Lfo lfo = centredLfo(b, "LFO", 0, y - 60, 180, 1.5f, 6);
    b.chain({b.in, line, b.out});
    b.wire(lfo.centre, "Out", line, "Delay");
    travel(b.show(lfo.osc, "Period", "Rate", 20, 60, kBigKnob), 60, 1000);
    // With Depth at 0 the centre module passes a constant 6, so the delay stops moving and the
    // pitch stays steady.
    travel(b.show(lfo.depth, "Val", "Depth", 100, 60), 0, 4);
    b.panel(180, 150, kBlueBg);
    b.describe(
        "Pitch vibrato: the whole signal passes a short delay whose length an oscillator keeps moving, "
        "which bends the pitch up and down. There is no dry signal; Depth 0 leaves the pitch steady.");
    b.preset("Singer", {{"Rate", 180}, {"Depth", 1}});
    b.preset("Warble", {{"Rate", 90}, {"Depth", 2.5f}});
    b.preset("Seasick Tape", {{"Rate", 700}, {"Depth", 3.5f}});
}

// ---------------------------------------------------------------- filters and EQ

void threeBandEq(Builder& b)
{
    const int y = 200;
    b.place(b.in, pins(column(0), y));
    ADspModule* low = b.add(LowShelfS, "Low", pins(column(1), y), {{"Freq", 120}});
    ADspModule* mid = b.add(ParametricS, "Mid", pins(column(2), y), {{"Q", 0.8f}});
    ADspModule* high = b.add(HighShelfS, "High", pins(column(3), y), {{"Freq", 8000}});
    ADspModule* level = b.add(VolumeS, "Output", pins(column(4), y));
    b.place(b.out, pins(column(5), y));
    // Everything sits on one line, so a straight chain wires it all: low shelf, parametric mid,
    // high shelf, then the output level.
    b.chain({b.in, low, mid, high, level, b.out});
    // The four big knobs form the top row at y = 60, and the four small frequency and Q knobs form
    // the row at y = 160.
    travel(b.show(low, "Gain", "Low", 20, 60, kBigKnob), -15, 15);
    travel(b.show(mid, "Gain", "Mid", 110, 60, kBigKnob), -15, 15);
    travel(b.show(high, "Gain", "High", 200, 60, kBigKnob), -15, 15);
    travel(b.show(level, "Vol", "Output", 290, 60, kBigKnob), -18, 6);
    travel(b.show(low, "Freq", "Low Freq", 28, 160, kSmallKnob), 40, 500);
    travel(b.show(mid, "Freq", "Mid Freq", 100, 160, kSmallKnob), 200, 8000);
    travel(b.show(mid, "Q", "Mid Q", 150, 160, kSmallKnob), 0.3f, 6);
    travel(b.show(high, "Freq", "High Freq", 208, 160, kSmallKnob), 2000, 16000);
    b.panel(380, 230, kStandardBg);
    b.describe(
        "A three-band tone control: a low shelf, a parametric mid band and a high shelf, each with its "
        "own frequency, then an output level to match loudness after boosting.");
    b.preset("Flat", {{"Low", 0}, {"Mid", 0}, {"High", 0}, {"Output", 0}});
    b.preset("Warm",
             {{"Low", 4}, {"Low Freq", 150}, {"Mid", -2}, {"Mid Freq", 2500}, {"High", -3}, {"Output", -2}});
    b.preset("Bright Vocal", {{"Low", -3},
                              {"Low Freq", 180},
                              {"Mid", 3},
                              {"Mid Freq", 3000},
                              {"Mid Q", 1.2f},
                              {"High", 4},
                              {"Output", -2}});
    b.preset("Smile", {{"Low", 6}, {"Mid", -4}, {"Mid Freq", 800}, {"High", 5}, {"Output", -4}});
}

void autoWah(Builder& b)
{
    // The envelope's path above the input's wire to the filter, on one line
    // with the filter's frequency.
    const int y = 250;
    b.place(b.in, pins(column(0), y + 60));
    ADspModule* sum = b.add(StereoToMono, "Mono Sum", corner(0, 0));
    ADspModule* env = b.add(EnvelopeFollower, "Envelope", corner(0, 0), {{"Attack", 5}, {"Release", 150}});
    // The range is widened before the value is set, so 4000 lies inside 100..12000. The control is
    // shown without travel() and keeps this range.
    b.param(env, "Gain")->setRange(100, 12000);
    b.set(env, "Gain", 4000);
    ADspModule* floor = b.add(Math1, "Floor", corner(0, 0));
    b.choose(floor, "Operation", "A+Val");
    // The floor adds 300 to the envelope's output, so a silent input leaves the filter at 300 and
    // louder playing raises it.
    b.set(floor, "Val", 300);
    ADspModule* wah = b.add(BandPassS, "Wah", pins(column(4), y), {{"Width", 500}, {"Q", 2}});
    // The wah's Freq height becomes the control line on which the sum, envelope and floor are
    // placed, so the control wires run straight into it.
    const int control = b.lineOf(wah, "Freq");
    b.place(sum, pins(column(1), control));
    b.place(env, pins(column(2), control));
    b.place(floor, pins(column(3), control));
    // The chain wires the input's St Out to the mono sum. The second chain below wires it to the
    // wah as well, so the input has two wires: one for detection and one for audio.
    b.chain({b.in, sum, env});
    b.wire(env, "Out", floor, "A");
    b.wire(floor, "Out", wah, "Freq");
    // A fixed +9 dB follows the band pass before dryWet takes the wet signal.
    ADspModule* makeup = b.add(VolumeS, "Wah Level", pins(column(5), y), {{"Vol", 9}});
    b.chain({b.in, wah, makeup});
    dryWet(b, makeup, column(6), 340, 60);
    b.show(env, "Gain", "Sensitivity", 20, 60, kBigKnob);
    travel(b.show(floor, "Val", "Floor", 100, 60), 100, 1500);
    travel(b.show(env, "Release", "Release", 180, 60), 20, 800);
    travel(b.show(wah, "Q", "Resonance", 260, 60, kBlueKnob), 0.5f, 8);
    b.panel(420, 150, kBlueBg);
    b.describe(
        "A wah that opens as you play harder: an envelope follower measures the input's level and moves a "
        "band-pass filter up from the Floor frequency by Sensitivity. Release sets how quickly the filter "
        "closes again.");
    b.preset("Funk",
             {{"Sensitivity", 5000}, {"Floor", 350}, {"Release", 120}, {"Resonance", 3}, {"Mix", 0.8f}});
    b.preset("Gentle Quack",
             {{"Sensitivity", 2500}, {"Floor", 500}, {"Release", 250}, {"Resonance", 1.5f}, {"Mix", 0.6f}});
    b.preset("Synth Bass",
             {{"Sensitivity", 9000}, {"Floor", 150}, {"Release", 60}, {"Resonance", 6}, {"Mix", 1}});
}

void filterSweep(Builder& b)
{
    // The sweep straight into the filter's frequency, above the input's wire.
    const int y = 250;
    b.place(b.in, pins(column(0), y + 25));
    ADspModule* filter = b.add(MultimodeS, "Filter", pins(column(1), y), {{"Q", 2}, {"Width", 800}});
    ADspModule* lfo =
        b.add(Oscillator, "Sweep", corner(0, 0), {{"Min", 300}, {"Max", 4000}, {"Period", 2000}});
    // The oscillator shares column 0 with the input and sits at the filter's Freq height, above
    // the input's wire.
    b.align(lfo, "Out", column(0), b.lineOf(filter, "Freq"));
    b.choose(lfo, "Sync", "ON");
    b.chain({b.in, filter});
    b.wire(lfo, "Out", filter, "Freq");
    dryWet(b, filter, column(2), 420, 60);
    // The Filter enum is shown as a four-way selector. The presets pick its mode with choice(i,
    // 4), so 0.125, 0.375, 0.625 or 0.875.
    b.show(filter, "Filter", "Mode", 20, 72, kSelector4, PanelSelector);
    travel(b.show(lfo, "Period", "Rate", 100, 60, kBigKnob), 100, 16000);
    travel(b.show(lfo, "Min", "Low", 180, 60), 40, 2000);
    travel(b.show(lfo, "Max", "High", 260, 60), 500, 16000);
    travel(b.show(filter, "Q", "Resonance", 340, 60, kBlueKnob), 0.3f, 10);
    b.panel(500, 150, kStandardBg);
    b.describe(
        "A filter swept by an oscillator between the Low and High frequencies, once per Rate. Mode turns "
        "it into a low pass, high pass, band pass or notch. The sweep runs on the common clock, so it "
        "stays in time with the song in a host.");
    b.preset(
        "Slow LP",
        {{"Mode", choice(0, 4)}, {"Rate", 8000}, {"Low", 300}, {"High", 4000}, {"Resonance", 2}, {"Mix", 1}});
    b.preset("Band Sweep", {{"Mode", choice(2, 4)},
                            {"Rate", 2000},
                            {"Low", 400},
                            {"High", 3000},
                            {"Resonance", 3},
                            {"Mix", 0.8f}});
    b.preset(
        "HP Rise",
        {{"Mode", choice(1, 4)}, {"Rate", 16000}, {"Low", 60}, {"High", 2000}, {"Resonance", 1}, {"Mix", 1}});
    b.preset("Phasey Notch", {{"Mode", choice(3, 4)},
                              {"Rate", 3000},
                              {"Low", 500},
                              {"High", 5000},
                              {"Resonance", 1},
                              {"Mix", 0.6f}});
}

void telephone(Builder& b)
{
    const int y = 200;
    b.place(b.in, pins(column(0), y));
    // The high pass at 400 removes the lows and the low pass at 3400 removes the highs. Together
    // they keep the narrow band a telephone passes.
    ADspModule* lowCut = b.add(HighPassS, "Low Cut", pins(column(1), y), {{"Freq", 400}});
    ADspModule* highCut = b.add(LowPassS, "High Cut", pins(column(2), y), {{"Freq", 3400}});
    ADspModule* grit = b.add(SaturationS, "Grit", pins(column(3), y), {{"Amount", 0.3f}});
    ADspModule* level = b.add(VolumeS, "Level", pins(column(4), y));
    b.place(b.out, pins(column(5), y));
    // A straight chain with no dry path, so the whole signal is filtered.
    b.chain({b.in, lowCut, highCut, grit, level, b.out});
    travel(b.show(lowCut, "Freq", "Low Cut", 20, 60), 100, 1500);
    travel(b.show(highCut, "Freq", "High Cut", 100, 60), 1500, 8000);
    travel(b.show(grit, "Amount", "Grit", 180, 60), 0, 0.9f);
    travel(b.show(level, "Vol", "Level", 260, 60, kBlueKnob), -18, 12);
    b.panel(340, 150, kBlueBg);
    b.describe(
        "The narrow, slightly distorted sound of a telephone or a small loudspeaker: everything below Low "
        "Cut and above High Cut is removed, and Grit adds the distortion of a cheap speaker.");
    b.preset("Landline", {{"Low Cut", 400}, {"High Cut", 3400}, {"Grit", 0.3f}, {"Level", 2}});
    b.preset("Megaphone", {{"Low Cut", 700}, {"High Cut", 2600}, {"Grit", 0.75f}, {"Level", -2}});
    b.preset("Old Radio", {{"Low Cut", 250}, {"High Cut", 4500}, {"Grit", 0.15f}, {"Level", 0}});
}

// ---------------------------------------------------------------- dynamics

// A gain-reduction meter: the dynamics module's "Gain" output on a meter
// that falls from the top.
// It goes above the module right of the dynamics module.
void gainMeter(Builder& b, ADspModule* dynamics, ADspModule* next, int x, int y)
{
    // The meter is added anywhere, because its height must be known before it can be placed above
    // `next`.
    ADspModule* meter = b.add(VuMeterType, "Reduction", corner(0, 0));
    int params = 0;
    for (ADspParam* p : meter->getParams())
        params += p->isHidden() ? 0 : 1;
    // The top goes 20 above `next`, less the meter's own height as moduleHeight gives it for its
    // visible parameter count. For example, with `next` at y = 250 and a meter 100 high, the top
    // lands at 130.
    b.place(meter, corner(next->getX(), next->getY() - 20 - canvas::moduleHeight(params, 0, 0)));
    b.choose(meter, "Direction", "Down");
    // The dynamics module's Gain output is wired to the meter's Level, which the meter then
    // displays.
    b.wire(dynamics, "Gain", meter, "Level");
    // showValue is false, so the GR control shows only its meter graphic and no number.
    b.show(meter, "Level", "GR", x, y, kMeter, PanelKnob, false);
}

void compressor(Builder& b)
{
    const int y = 250;
    b.place(b.in, pins(column(0), y));
    ADspModule* comp = b.add(CompressorS, "Compressor", pins(column(1), y));
    // AutoGain is switched on before show() renames it "Auto Gain". The presets then set it
    // through choice(i, 2), so 0.25 or 0.75.
    b.choose(comp, "AutoGain", "ON");
    // The compressor's output lies a row below its input.
    ADspModule* level = b.add(VolumeS, "Output", pins(column(2), y + 13));
    b.place(b.out, pins(column(3), y + 13));
    b.chain({b.in, comp, level, b.out});
    b.show(comp, "Thresh", "Threshold", 20, 60, kBigKnob);
    travel(b.show(comp, "Ratio", "Ratio", 100, 60, kBigKnob), 1, 0.05f);
    travel(b.show(comp, "Attack", "Attack", 180, 60), 0.1f, 50);
    travel(b.show(comp, "Release", "Release", 260, 60), 10, 1000);
    travel(b.show(comp, "Knee", "Knee", 180, 150, kSmallKnob), 0, 20);
    b.show(comp, "AutoGain", "Auto Gain", 256, 146, kToggle, PanelSwitch);
    travel(b.show(level, "Vol", "Output", 100, 150, kBlueKnob), -12, 12);
    // The meter goes above the output volume, and its GR control goes on the panel at (340, 60).
    gainMeter(b, comp, level, 340, 60);
    b.panel(390, 230, kStandardBg);
    b.describe(
        "Evens out loud and quiet parts: above Threshold, every Ratio decibels of input give one decibel of "
        "output. Attack and Release set how fast it grabs and lets go, Knee softens the start, and Auto "
        "Gain makes up the level it takes away. The meter shows the gain reduction.");
    // Ratio is written as a fraction here, 1/3, 0.25, 0.5 or 0.1, the same scale as the module's
    // starting values.
    b.preset("Vocal Level", {{"Threshold", -18},
                             {"Ratio", 1.0f / 3},
                             {"Attack", 5},
                             {"Release", 120},
                             {"Knee", 6},
                             {"Auto Gain", choice(0, 2)},
                             {"Output", 4}});
    b.preset("Drum Punch", {{"Threshold", -12},
                            {"Ratio", 0.25f},
                            {"Attack", 20},
                            {"Release", 80},
                            {"Knee", 0},
                            {"Auto Gain", choice(0, 2)},
                            {"Output", 3}});
    b.preset("Bus Glue", {{"Threshold", -10},
                          {"Ratio", 0.5f},
                          {"Attack", 30},
                          {"Release", 300},
                          {"Knee", 10},
                          {"Auto Gain", choice(1, 2)},
                          {"Output", -3}});
    b.preset("Squash", {{"Threshold", -30},
                        {"Ratio", 0.1f},
                        {"Attack", 1},
                        {"Release", 60},
                        {"Knee", 0},
                        {"Auto Gain", choice(0, 2)},
                        {"Output", 6}});
}

void noiseGate(Builder& b)
{
    const int y = 200;
    b.place(b.in, pins(column(0), y));
    ADspModule* gate =
        b.add(ExpanderS, "Gate", pins(column(1), y),
              {{"Thresh", -45}, {"Ratio", 0.1f}, {"Attack", 0.5f}, {"Hold", 50}, {"Release", 150}});
    b.place(b.out, pins(column(2), y));
    b.chain({b.in, gate, b.out});
    b.show(gate, "Thresh", "Threshold", 20, 60, kBigKnob);
    // Ratio is shown as Range. The presets use small values such as 0.03 for a deep cut and 0.5
    // for a gentle expander.
    travel(b.show(gate, "Ratio", "Range", 100, 60), 0.02f, 1);
    b.show(gate, "Attack", "Attack", 180, 60, kSmallKnob);
    b.show(gate, "Hold", "Hold", 240, 60, kSmallKnob);
    travel(b.show(gate, "Release", "Release", 300, 60, kSmallKnob), 5, 1000);
    b.panel(370, 150, kBlueBg);
    b.describe(
        "Silences the hiss and hum between notes: when the level falls below Threshold the signal is "
        "turned down (Range sets by how much). Hold keeps the gate open a little longer so that fading "
        "notes are not cut off, Release sets how gently it closes.");
    b.preset("Guitar Amp",
             {{"Threshold", -45}, {"Range", 0.1f}, {"Attack", 0.5f}, {"Hold", 50}, {"Release", 150}});
    b.preset("Tight Drums",
             {{"Threshold", -30}, {"Range", 0.03f}, {"Attack", 0.1f}, {"Hold", 20}, {"Release", 60}});
    b.preset("Soft Expander",
             {{"Threshold", -50}, {"Range", 0.5f}, {"Attack", 2}, {"Hold", 0}, {"Release", 300}});
}

void limiter(Builder& b)
{
    const int y = 250;
    b.place(b.in, pins(column(0), y));
    ADspModule* drive = b.add(VolumeS, "Drive", pins(column(1), y));
    ADspModule* limit = b.add(LimiterS, "Limiter", pins(column(2), y), {{"Thresh", -1}, {"Release", 80}});
    // The limiter's output lies a row below its input.
    ADspModule* dither = b.add(DitherS, "Dither", pins(column(3), y + 13));
    b.place(b.out, pins(column(4), y + 13));
    b.chain({b.in, drive, limit, dither, b.out});
    travel(b.show(drive, "Vol", "Drive", 20, 60, kBigKnob), 0, 18);
    travel(b.show(limit, "Thresh", "Ceiling", 100, 60, kBigKnob), -12, 0);
    travel(b.show(limit, "Release", "Release", 180, 60), 5, 500);
    // Lookahead is shown without travel() and keeps its full range.
    b.show(limit, "Lookahead", "Lookahead", 260, 60, kSmallKnob);
    // The dither type is a three-way selector, and the presets pick it with choice(i, 3).
    b.show(dither, "Type", "Dither", 330, 72, kSelector3, PanelSelector);
    // The meter goes above the dither, and its GR control goes on the panel at (400, 60).
    gainMeter(b, limit, dither, 400, 60);
    b.panel(450, 150, kStandardBg);
    b.describe(
        "A mastering limiter: Drive pushes the level up, and no sample leaves above Ceiling. It looks "
        "Lookahead milliseconds ahead, so peaks are caught smoothly instead of clipped; that time is the "
        "effect's latency, which hosts compensate. Dither prepares the output for 16-bit files.");
    b.preset(
        "Safety",
        {{"Drive", 0}, {"Ceiling", -0.5f}, {"Release", 100}, {"Lookahead", 3}, {"Dither", choice(0, 3)}});
    b.preset("Loud",
             {{"Drive", 8}, {"Ceiling", -1}, {"Release", 60}, {"Lookahead", 5}, {"Dither", choice(0, 3)}});
    b.preset(
        "Master 16-bit",
        {{"Drive", 4}, {"Ceiling", -0.3f}, {"Release", 120}, {"Lookahead", 3}, {"Dither", choice(2, 3)}});
}

void deEsser(Builder& b)
{
    // The voice runs straight to the compressor, the detector's path below it.
    const int y = 250;
    b.place(b.in, pins(column(0), y));
    // The detector path runs 100 below the voice's line, so the sidechain wire comes up into the
    // compressor.
    ADspModule* detector = b.add(HighPassS, "Ess Detector", pins(column(1), y + 100), {{"Freq", 6000}});
    ADspModule* listen = b.add(VolumeS, "Detector Gain", pins(column(2), y + 100), {{"Vol", 6}});
    ADspModule* comp = b.add(CompressorScS, "Keyed Comp", pins(column(3), y),
                             {{"Thresh", -30}, {"Ratio", 1.0f / 6}, {"Attack", 1}, {"Release", 60}});
    b.place(b.out, pins(column(4), y + 13));
    // The detector chain is the input, the high pass, then the +6 dB level. The input's St Out
    // also goes straight to the compressor's In below.
    b.chain({b.in, detector, listen});
    // Only the filtered signal reaches the sidechain, so only loud highs make the compressor act
    // on the full voice.
    b.wire(listen, "Out", comp, "Sidechain");
    b.wire(b.in, "St Out", comp, "In");
    // The compressor's output goes directly to the output's "St In", with no dry/wet mixer.
    b.wire(comp, "Out", b.out, "St In");
    travel(b.show(detector, "Freq", "Frequency", 20, 60, kBigKnob), 2500, 12000);
    b.show(comp, "Thresh", "Threshold", 100, 60, kBigKnob);
    travel(b.show(comp, "Ratio", "Ratio", 180, 60), 1, 0.05f);
    travel(b.show(comp, "Release", "Release", 260, 60, kSmallKnob), 10, 300);
    // The meter goes above the output, since the output is the module right of the compressor.
    gainMeter(b, comp, b.out, 330, 60);
    b.panel(380, 150, kBlueBg);
    b.describe(
        "Tames sharp S and T sounds in a voice. A keyed compressor turns the whole voice down only while "
        "its high frequencies (above Frequency) are loud: the sidechain hears the filtered voice, the "
        "output is the full voice. Threshold and Ratio set how much the esses are lowered.");
    b.preset("Female Vocal", {{"Frequency", 7500}, {"Threshold", -30}, {"Ratio", 1.0f / 6}, {"Release", 60}});
    b.preset("Male Vocal", {{"Frequency", 5500}, {"Threshold", -28}, {"Ratio", 0.2f}, {"Release", 70}});
    b.preset("Hard", {{"Frequency", 6000}, {"Threshold", -40}, {"Ratio", 0.1f}, {"Release", 40}});
}

// ---------------------------------------------------------------- distortion

void warmDrive(Builder& b)
{
    const int y = 200;
    b.place(b.in, pins(column(0), y));
    ADspModule* lowCut = b.add(HighPassS, "Low Cut", pins(column(1), y), {{"Freq", 80}});
    ADspModule* drive = b.add(VolumeS, "Drive", pins(column(2), y), {{"Vol", 12}});
    ADspModule* shaper = b.add(SaturationS, "Shaper", pins(column(3), y), {{"Amount", 0.6f}});
    ADspModule* tone = b.add(LowPassS, "Tone", pins(column(4), y), {{"Freq", 6000}});
    ADspModule* level = b.add(VolumeS, "Output", pins(column(5), y), {{"Vol", -8}});
    ADspModule* dc = b.add(DcFilterS, "DC", pins(column(6), y));
    b.place(b.out, pins(column(7), y));
    // Eight modules in one chain: low cut, drive, shaper, tone, output level and DC filter,
    // between the two terminals.
    b.chain({b.in, lowCut, drive, shaper, tone, level, dc, b.out});
    travel(b.show(drive, "Vol", "Drive", 20, 60, kBigKnob), 0, 30);
    travel(b.show(shaper, "Amount", "Saturation", 100, 60), 0, 0.95f);
    // The shaper's Type is shown as a two-position switch. The presets pick it with choice(i, 2).
    b.show(shaper, "Type", "Character", 186, 56, kToggle, PanelSwitch);
    travel(b.show(tone, "Freq", "Tone", 240, 60), 1000, 16000);
    travel(b.show(level, "Vol", "Output", 320, 60, kBlueKnob), -30, 6);
    b.panel(400, 150, kStandardBg);
    b.describe(
        "Warm overdrive from a saturation curve: Drive raises the level into the curve, Saturation bends "
        "it, Character switches between a gentle and a hard curve, Tone rounds off the fizz and Output "
        "brings the level back. The low end is trimmed first to keep the drive tight.");
    b.preset(
        "Tube Warmth",
        {{"Drive", 6}, {"Saturation", 0.4f}, {"Character", choice(0, 2)}, {"Tone", 9000}, {"Output", -4}});
    b.preset(
        "Crunch",
        {{"Drive", 15}, {"Saturation", 0.7f}, {"Character", choice(0, 2)}, {"Tone", 5000}, {"Output", -10}});
    b.preset(
        "Fuzz Wall",
        {{"Drive", 24}, {"Saturation", 0.9f}, {"Character", choice(1, 2)}, {"Tone", 3500}, {"Output", -16}});
}

void bitCrusher(Builder& b)
{
    const int y = 200;
    b.place(b.in, pins(column(0), y + 25));
    ADspModule* crush = b.add(BitCrusherS, "Crusher", pins(column(1), y));
    ADspModule* tone = b.add(LowPassS, "Tone", pins(column(2), y), {{"Freq", 8000}});
    b.chain({b.in, crush, tone});
    dryWet(b, tone, column(3), 180, 60);
    // Bits is shown without travel(), so it keeps the module's own range.
    b.show(crush, "Bits", "Bits", 20, 60, kBigKnob);
    travel(b.show(tone, "Freq", "Tone", 100, 60), 1000, 18000);
    b.panel(260, 150, kBlueBg);
    b.describe(
        "The grit of early digital samplers and game consoles: every sample keeps only Bits bits of "
        "resolution. Tone softens the harshness afterwards, Mix blends the crushed sound with the clean "
        "one.");
    b.preset("8-bit Console", {{"Bits", 8}, {"Tone", 10000}, {"Mix", 1}});
    b.preset("Lo-Fi Sampler", {{"Bits", 12}, {"Tone", 7000}, {"Mix", 0.8f}});
    b.preset("Destroyed", {{"Bits", 3}, {"Tone", 3000}, {"Mix", 0.7f}});
}

void octaveFuzz(Builder& b)
{
    const int y = 200;
    b.place(b.in, pins(column(0), y + 25));
    ADspModule* fold = b.add(RectifyS, "Fold", pins(column(1), y));
    ADspModule* dc = b.add(DcFilterS, "DC", pins(column(2), y));
    ADspModule* boost = b.add(VolumeS, "Boost", pins(column(3), y), {{"Vol", 6}});
    ADspModule* fuzz = b.add(SaturationS, "Fuzz", pins(column(4), y), {{"Amount", 0.7f}});
    // "B" is picked by its exact item text; the other types are not used here.
    b.choose(fuzz, "Type", "B");
    ADspModule* tone = b.add(LowPassS, "Tone", pins(column(5), y), {{"Freq", 4000}});
    // The chain folds, removes the offset, boosts, fuzzes and filters. The tone output is the wet
    // signal.
    b.chain({b.in, fold, dc, boost, fuzz, tone});
    dryWet(b, tone, column(6), 260, 60);
    travel(b.show(fuzz, "Amount", "Fuzz", 20, 60, kBigKnob), 0, 0.95f);
    travel(b.show(tone, "Freq", "Tone", 100, 60), 800, 12000);
    // The fold threshold is narrowed to -0.5..0, and the presets use 0 or -0.3.
    travel(b.show(fold, "Threshold", "Fold", 180, 60, kSmallKnob), -0.5f, 0);
    b.panel(340, 150, kStandardBg);
    b.describe(
        "The octave-up fuzz of the classic ring-and-rectifier pedals: the signal is folded at Fold (full "
        "wave at 0), which doubles its pitch, then cleaned of its offset, fuzzed and filtered. Play above "
        "the twelfth fret for the clearest octave; Mix blends in the straight sound.");
    b.preset("Octavia", {{"Fuzz", 0.7f}, {"Tone", 4000}, {"Fold", 0}, {"Mix", 0.8f}});
    b.preset("Glassy", {{"Fuzz", 0.3f}, {"Tone", 9000}, {"Fold", 0}, {"Mix", 0.5f}});
    b.preset("Sputter", {{"Fuzz", 0.9f}, {"Tone", 2500}, {"Fold", -0.3f}, {"Mix", 1}});
}

// ---------------------------------------------------------------- stereo tools

void stereoWidth(Builder& b)
{
    // The centre's path above, the sides' below the line through the
    // encoder and the decoder.
    const int y = 250;
    b.place(b.in, pins(column(0), y));
    ADspModule* enc = b.add(MSEncode, "M-S Encoder", pins(column(1), y));
    // The mid level sits 50 above the encoder's line and the side level 90 below it, so the two
    // paths run apart.
    ADspModule* mid = b.add(VolumeM, "Mid Level", pins(column(2), y - 50));
    ADspModule* side = b.add(VolumeM, "Side Level", pins(column(2), y + 90));
    ADspModule* dec = b.add(MSDecode, "M-S Decoder", pins(column(3), y));
    b.place(b.out, pins(column(4), y));
    b.chain({b.in, enc});
    // The encoder's Mid and Side outputs are wired by name into the two mono volumes, and the
    // decoder joins them back into stereo.
    b.wire(enc, "Mid", mid, "In");
    b.wire(enc, "Side", side, "In");
    b.wire(mid, "Out", dec, "Mid");
    b.wire(side, "Out", dec, "Side");
    b.wire(dec, "Out", b.out, "St In");
    travel(b.show(side, "Vol", "Width", 20, 60, kBigKnob), -30, 12);
    travel(b.show(mid, "Vol", "Centre", 100, 60), -12, 6);
    b.panel(180, 150, kBlueBg);
    b.describe(
        "Makes a stereo recording wider or narrower. The signal is split into what both speakers share "
        "(the centre, or mid) and what differs between them (the sides); Width raises or lowers the sides, "
        "Centre the middle, and the two are turned back into left and right. At 0 dB both, the sound is "
        "unchanged; Width fully down gives mono.");
    b.preset("Natural", {{"Width", 0}, {"Centre", 0}});
    b.preset("Wide", {{"Width", 5}, {"Centre", -1}});
    b.preset("Extra Wide", {{"Width", 9}, {"Centre", -2}});
    b.preset("Mono Check", {{"Width", -30}, {"Centre", 0}});
}

void multiband(Builder& b)
{
    // The three bands one above the other, the middle one on the line of the
    // crossover's middle output and the mixer's middle input.
    const int y = 400;
    ADspModule* split = b.add(Crossover3S, "Crossover", corner(0, 0));
    // The crossover is aligned first, because the input is then placed at the crossover's In
    // height.
    b.align(split, "Out M", column(1), y);
    b.place(b.in, pins(column(0), b.lineOf(split, "In")));
    ADspModule* sum = b.add(Mixer3S, "Band Sum", corner(0, 0));
    // The mixer's In 2 is 13 below the crossover's Out M, so the middle band's wire runs straight
    // through its compressor.
    b.align(sum, "In 2", column(3), y + 13);
    const char* bands[] = {"Low", "Mid", "High"};
    const char* outs[] = {"Out L", "Out M", "Out H"};
    const float thresholds[] = {-20, -16, -18};
    b.chain({b.in, split});
    // k = 0, 1, 2 are the Low, Mid and High bands. Their compressors sit at y - 170, y and y +
    // 170, that is 230, 400 and 570. Out L, Out M and Out H feed the mixer's In 1 to In 3. The big
    // knobs go at x = 20, 110, 200 and the small ones at 28, 118, 208.
    for (int k = 0; k < 3; ++k)
    {
        // 170 pixels apart: a compressor's box is 154 tall.
        ADspModule* comp =
            b.add(CompressorS, std::string(bands[k]) + " Band", pins(column(2), y + (k - 1) * 170),
                  {{"Thresh", thresholds[k]},
                   {"Ratio", 1.0f / 3},
                   {"Attack", k == 0 ? 20.0f : 5.0f},
                   {"Release", k == 0 ? 250.0f : 120.0f}});
        // AutoGain is on for every band, so each compressor makes up the level it takes away.
        b.choose(comp, "AutoGain", "ON");
        b.wire(split, outs[k], comp, "In");
        b.wire(comp, "Out", sum, "In " + std::to_string(k + 1));
        // Each label carries its band name, so the presets can set "Low Thresh" and "High Thresh"
        // apart even though every compressor's parameter is "Thresh".
        b.show(comp, "Thresh", std::string(bands[k]) + " Thresh", 20 + k * 90, 60, kBigKnob);
        travel(b.show(comp, "Ratio", std::string(bands[k]) + " Ratio", 28 + k * 90, 160, kSmallKnob), 1,
               0.1f);
    }
    ADspModule* level = b.add(VolumeS, "Output", pins(column(4), y));
    b.place(b.out, pins(column(5), y));
    b.chain({sum, level, b.out});
    // F1 and F2 are the crossover frequencies, narrowed to 60..1000 and 1000..12000 so they meet
    // at 1000.
    travel(b.show(split, "F1", "Low/Mid", 290, 60), 60, 1000);
    travel(b.show(split, "F2", "Mid/High", 290, 160), 1000, 12000);
    travel(b.show(level, "Vol", "Output", 370, 60, kBlueKnob), -12, 12);
    b.panel(450, 230, kStandardBg);
    b.describe(
        "Three compressors, one per frequency band. A three-way crossover splits the sound at Low/Mid and "
        "Mid/High; each band is compressed on its own (Thresh and Ratio per band, with automatic gain) and "
        "the bands are mixed again. The crossover's bands add up exactly, so with light settings the sound "
        "stays natural while the levels of bass, mids and treble are each held in check.");
    b.preset("Gentle Master", {{"Low Thresh", -18},
                               {"Mid Thresh", -16},
                               {"High Thresh", -18},
                               {"Low Ratio", 0.5f},
                               {"Mid Ratio", 0.5f},
                               {"High Ratio", 0.5f},
                               {"Low/Mid", 200},
                               {"Mid/High", 3000},
                               {"Output", 0}});
    b.preset("Tame Lows", {{"Low Thresh", -28},
                           {"Mid Thresh", -10},
                           {"High Thresh", -10},
                           {"Low Ratio", 0.2f},
                           {"Mid Ratio", 0.8f},
                           {"High Ratio", 0.8f},
                           {"Low/Mid", 150},
                           {"Mid/High", 4000},
                           {"Output", 0}});
    b.preset("Broadcast", {{"Low Thresh", -24},
                           {"Mid Thresh", -24},
                           {"High Thresh", -26},
                           {"Low Ratio", 0.25f},
                           {"Mid Ratio", 0.25f},
                           {"High Ratio", 0.2f},
                           {"Low/Mid", 250},
                           {"Mid/High", 2500},
                           {"Output", 2}});
}

void midSideEq(Builder& b)
{
    // The centre's path above, the sides' below the line through the
    // encoder and the decoder.
    const int y = 250;
    b.place(b.in, pins(column(0), y));
    ADspModule* enc = b.add(MSEncode, "M-S Encoder", pins(column(1), y));
    // The mid path gets one low shelf. The side path below gets a high pass, then a high shelf.
    ADspModule* midLow = b.add(LowShelfM, "Mid Low", pins(column(2), y - 50), {{"Freq", 150}});
    ADspModule* sideLow = b.add(HighPassM, "Side Low Cut", pins(column(2), y + 90), {{"Freq", 120}});
    ADspModule* sideAir = b.add(HighShelfM, "Side Air", pins(column(3), y + 90), {{"Freq", 7000}});
    ADspModule* dec = b.add(MSDecode, "M-S Decoder", pins(column(4), y));
    b.place(b.out, pins(column(5), y));
    b.chain({b.in, enc});
    b.wire(enc, "Mid", midLow, "In");
    b.wire(enc, "Side", sideLow, "In");
    // The chain wires the side's high pass into its high shelf. The mid path has only one module.
    b.chain({sideLow, sideAir});
    b.wire(midLow, "Out", dec, "Mid");
    b.wire(sideAir, "Out", dec, "Side");
    b.wire(dec, "Out", b.out, "St In");
    travel(b.show(midLow, "Gain", "Centre Bass", 20, 60, kBigKnob), -12, 12);
    travel(b.show(sideLow, "Freq", "Side Low Cut", 100, 60), 20, 500);
    travel(b.show(sideAir, "Gain", "Side Air", 180, 60, kBigKnob), -12, 12);
    b.panel(260, 150, kBlueBg);
    b.describe(
        "Equalises the centre and the sides of a stereo mix apart. Centre Bass shapes the low end of what "
        "sits in the middle (kick, bass, voice); Side Low Cut removes bass from the sides, which keeps the "
        "low end solid in mono; Side Air opens up the top of the stereo image.");
    b.preset("Mastering Polish", {{"Centre Bass", 2}, {"Side Low Cut", 150}, {"Side Air", 3}});
    b.preset("Mono Bass", {{"Centre Bass", 0}, {"Side Low Cut", 300}, {"Side Air", 0}});
    b.preset("Airy Wide", {{"Centre Bass", -1}, {"Side Low Cut", 100}, {"Side Air", 6}});
}

// ---------------------------------------------------------------- reverbs

struct RoomShape
{
    // Each side needs four comb lengths and four allpass lengths. reverbSide writes them into the
    // banks' Length0 to Length3.
    float combs[4];
    float allpasses[4];
};

// One side of a reverb: comb bank into allpass bank.
ADspModule* reverbSide(Builder& b, ADspModule* source, const std::string& output, const std::string& side,
                       const RoomShape& shape, int top, ADspModule* decay, ADspModule* damp,
                       ADspModule** bank)
{
    // The combs go at a fixed corner 40 right of column 3, with the allpasses in the next column.
    // The allpasses are aligned so their In sits at the combs' Out height.
    ADspModule* combs = b.add(CombBankM, "Combs " + side, corner(column(3) + 40, top));
    ADspModule* diffuse = b.add(AllpassBankM, "Diffusion " + side, corner(0, 0));
    b.align(diffuse, "In", column(4) + 40, b.lineOf(combs, "Out"));
    for (int k = 0; k < 4; ++k)
    {
        // Parameter names are built from the index: "Length0" to "Length3" on both banks.
        b.set(combs, "Length" + std::to_string(k), shape.combs[k]);
        b.set(diffuse, "Length" + std::to_string(k), shape.allpasses[k]);
    }
    // The allpass feedback is fixed at 0.5 and is not put on the panel.
    b.set(diffuse, "Feedback", 0.5f);
    b.wire(source, output, combs, "In");
    b.wire(combs, "Out", diffuse, "In");
    // Both sides' combs take Feedback and Damp from the same two controls, so one Decay knob and
    // one Damping knob drive the whole reverb.
    b.wire(decay, "Out", combs, "Feedback");
    b.wire(damp, "Out", combs, "Damp");
    *bank = combs;
    // Returns the allpass bank, which is the side's output. The combs go out through `bank` so the
    // caller can align controls to their rows.
    return diffuse;
}

void reverb(Builder& b, const RoomShape& left, const RoomShape& right, float preDelay, float decay,
            float damp)
{
    // The left side above the right one; each control straight into one
    // side and across to the other; the dry wire under both.
    const int top = 100;
    // The pre-delay, split and both controls start at (0, 0). They are aligned further down, once
    // both sides exist, because their heights come from the combs' rows.
    ADspModule* pre = b.add(DelayS, "Pre-delay", corner(0, 0), {{"Delay", preDelay}});
    ADspModule* split = b.add(Splitter, "Split", corner(0, 0));
    ADspModule* decayCtl = b.add(RealNumber, "Decay", corner(0, 0), {{"Value", decay}});
    ADspModule* dampCtl = b.add(RealNumber, "Damping", corner(0, 0), {{"Value", damp}});
    b.chain({b.in, pre, split});
    ADspModule *combsL = nullptr, *combsR = nullptr;
    ADspModule* l = reverbSide(b, split, "Out L", "L", left, top, decayCtl, dampCtl, &combsL);
    // The right side's combs go 170 below the left side's.
    ADspModule* r = reverbSide(b, split, "Out R", "R", right, top + 170, decayCtl, dampCtl, &combsR);
    ADspModule* join = b.add(Combiner, "Join", corner(0, 0));
    b.wire(l, "Out", join, "In L");
    b.wire(r, "Out", join, "In R");
    // The wet signal is lowered to -12 before the dry/wet mixer. The panel shows this as Level.
    ADspModule* level = b.add(VolumeS, "Reverb Level", corner(0, 0), {{"Vol", -12}});
    b.chain({join, level});
    const int leftIn = b.lineOf(combsL, "In");
    // The split's Out L sits 40 below the left combs' In.
    b.align(split, "Out L", column(2), leftIn + 40);
    // The pre-delay goes in column 1 at the split's In height, so pre → split runs straight.
    b.align(pre, "In", column(1), b.lineOf(split, "In"));
    b.align(decayCtl, "Out", column(2), b.lineOf(combsL, "Feedback"));
    // The damping control sits 30 left of column 2, at the right combs' Damp height.
    b.align(dampCtl, "Out", column(2) - 30, b.lineOf(combsR, "Damp"));
    // The input goes 27 below the right combs' In. dryWet reads this height on the next lines, so
    // the order of these two calls matters.
    b.align(b.in, "St Out", column(0), b.lineOf(combsR, "In") + 27);
    b.align(join, "In L", column(5) + 40, leftIn + 60);
    b.align(level, "In", column(6) + 40, b.lineOf(join, "Out"));
    // The mix knob is big here, unlike the other effects' default knob.
    dryWet(b, level, column(7) + 40, 340, 60, kBigKnob);
    // The controls are shown only after every align, because show() renames "Delay", "Value" and
    // "Vol", which the aligns and lineOf calls above still use under their own names.
    travel(b.show(pre, "Delay", "Pre-delay", 20, 60), 0, 120);
    travel(b.show(decayCtl, "Value", "Decay", 100, 60, kBigKnob), 0.5f, 0.96f);
    travel(b.show(dampCtl, "Value", "Damping", 180, 60), 0, 0.9f);
    travel(b.show(level, "Vol", "Level", 260, 60, kSmallKnob), -24, 0);
    b.panel(420, 150, kBlueBg);
}

void smallRoom(Builder& b)
{
    const RoomShape left{{557, 601, 643, 701}, {225, 341, 173, 113}};
    const RoomShape right{{577, 619, 661, 719}, {241, 353, 181, 127}};
    // These starting values equal the "Room" preset, but save() applies the first preset, "Booth",
    // so that is how the effect opens.
    reverb(b, left, right, 8, 0.75f, 0.35f);
    b.describe(
        "A small, lively room. Four feedback combs per side build the echo pattern, four allpasses smear it "
        "into a smooth tail; left and right use different lengths for a wide image. Decay is the combs' "
        "feedback, Damping how fast the highs die, Pre-delay the gap before the room answers.");
    b.preset("Booth", {{"Pre-delay", 2}, {"Decay", 0.6f}, {"Damping", 0.5f}, {"Level", -12}, {"Mix", 0.2f}});
    b.preset("Room",
             {{"Pre-delay", 8}, {"Decay", 0.75f}, {"Damping", 0.35f}, {"Level", -12}, {"Mix", 0.25f}});
    b.preset("Studio Live",
             {{"Pre-delay", 15}, {"Decay", 0.82f}, {"Damping", 0.25f}, {"Level", -10}, {"Mix", 0.3f}});
}

void largeHall(Builder& b)
{
    const RoomShape left{{1116, 1277, 1422, 1617}, {556, 441, 341, 225}};
    const RoomShape right{{1139, 1300, 1445, 1640}, {579, 464, 364, 248}};
    // These starting values equal "Concert Hall", the first preset, which save() applies.
    reverb(b, left, right, 35, 0.9f, 0.3f);
    b.describe(
        "A large concert hall with a long, smooth tail, built from the same comb and allpass banks as the "
        "small room with longer lengths. Pre-delay separates the dry sound from the hall, Decay sets the "
        "length of the tail, Damping its darkness.");
    b.preset("Concert Hall",
             {{"Pre-delay", 35}, {"Decay", 0.9f}, {"Damping", 0.3f}, {"Level", -12}, {"Mix", 0.3f}});
    b.preset("Cathedral",
             {{"Pre-delay", 60}, {"Decay", 0.95f}, {"Damping", 0.2f}, {"Level", -14}, {"Mix", 0.4f}});
    b.preset("Dark Hall",
             {{"Pre-delay", 25}, {"Decay", 0.88f}, {"Damping", 0.7f}, {"Level", -10}, {"Mix", 0.3f}});
}

// ---------------------------------------------------------------- MIDI

// A resonator: a short delay line in a feedback loop rings at the pitch whose
// period equals the loop's length. The loop's mixer adds one 32-sample block,
// which the line's time leaves out.
ADspModule* resonatorLoop(Builder& b, ADspModule* periodSource, const std::string& output,
                          ADspModule** feedback)
{
    // The loop along one line, its feedback back under it, the ring above
    // the feedback; the period's path above the loop.
    const int y = 250;
    // The input goes 60 below the loop line, and the mono sum brings it onto the loop.
    b.place(b.in, pins(column(0), y + 60));
    ADspModule* sum = b.add(StereoToMono, "Mono Sum", pins(column(1), y));
    ADspModule* loop = b.add(Mixer2M, "Loop", pins(column(2), y));
    ADspModule* trim = b.add(Math1, "Loop Trim", pins(column(2), y - 70));
    // The period source is aligned so its output lies on the trim's first input row, at y - 70 in
    // the column before the trim, and the wire runs straight.
    b.align(periodSource, output, column(1), y - 70);
    b.choose(trim, "Operation", "A-Val");
    // 32000 / 44100 ≈ 0.726 is 32 samples at 44100 expressed in milliseconds. For a period of
    // 4.545 ms (220 Hz) the line gets about 3.820 ms, and the whole loop, block included, stays
    // 4.545 ms.
    b.set(trim, "Val", 32000.0f / 44100.0f);
    ADspModule* line = b.add(DelayM, "Resonator", pins(column(3), y));
    b.choose(line, "Interpolate", "ON");
    // The feedback sits a row below the loop line and is -1.5 dB to start. It is returned through
    // *feedback and shown as Resonance.
    ADspModule* back = b.add(VolumeM, "Resonance", pins(column(4), y + 13), {{"Vol", -1.5f}});
    ADspModule* ring = b.add(VolumeM, "Ring Level", pins(column(4), y - 65), {{"Vol", -9}});
    ADspModule* wide = b.add(MonoToStereo, "To Stereo", pins(column(5), y - 65));
    b.chain({b.in, sum});
    b.wire(sum, "Out", loop, "In 1");
    // The loop runs loop → line → back → loop In 2.
    b.chain({loop, line, back});
    b.wire(back, "Out", loop, "In 2");
    b.wire(periodSource, output, trim, "A");
    b.wire(trim, "Out", line, "Delay");
    // The line's output also runs through the ring level to the mono-to-stereo module, which
    // becomes the returned wet signal.
    b.chain({line, ring, wide});
    *feedback = back;
    return wide;
}

void keyResonator(Builder& b)
{
    ADspModule* notes = b.add(MidiNotes, "Keyboard", corner(0, 0), {{"Legato", 40}});
    // The Frequency Control starts at 220. The MIDI Notes output wired on the next line then
    // drives its Freq.
    ADspModule* period = b.add(FreqCtl, "Period", corner(0, 0), {{"Freq", 220}});
    b.wire(notes, "Freq", period, "Freq");
    ADspModule* back = nullptr;
    ADspModule* wet = resonatorLoop(b, period, "msec", &back);
    // The keyboard is aligned only now, because resonatorLoop has just placed the frequency
    // control whose Freq row it lines up with.
    b.align(notes, "Freq", column(0), b.lineOf(period, "Freq"));
    dryWet(b, wet, column(6), 260, 60);
    travel(b.show(back, "Vol", "Resonance", 20, 60, kBigKnob), -20, -0.3f);
    travel(b.show(notes, "Legato", "Glide", 100, 60), 0, 500);
    // Channel is shown without travel() and keeps its full range.
    b.show(notes, "Channel", "Channel", 180, 60, kSmallKnob);
    b.panel(340, 150, kStandardBg);
    b.describe(
        "Plays a resonance from a MIDI keyboard: the sound feeds a short delay loop whose length is the "
        "period of the last note played, so the loop rings at that pitch (MIDI Notes into a Frequency "
        "Control into the delay time). Resonance sets how long it rings, Glide slides between notes. "
        "Until the first note it rings at A (440 Hz).");
    b.preset("Plucked Strings", {{"Resonance", -1.5f}, {"Glide", 0}, {"Mix", 0.5f}});
    b.preset("Singing Drone", {{"Resonance", -0.4f}, {"Glide", 120}, {"Mix", 0.6f}});
    b.preset("Short Ping", {{"Resonance", -6}, {"Glide", 0}, {"Mix", 0.4f}});
}

void tunedResonator(Builder& b)
{
    ADspModule* note = b.add(NoteCtl, "Note", corner(0, 0));
    // "A" is chosen before show() renames the parameter. The presets use choice(i, 12), so 9 gives
    // 0.792, 4 gives 0.375 and 0 gives 0.042.
    b.choose(note, "Note", "A");
    ADspModule* back = nullptr;
    ADspModule* wet = resonatorLoop(b, note, "msec", &back);
    dryWet(b, wet, column(6), 260, 60);
    b.show(note, "Note", "Note", 20, 60, kBigKnob);
    b.show(note, "Octave", "Octave", 100, 60);
    travel(b.show(back, "Vol", "Resonance", 180, 60, kBlueKnob), -20, -0.3f);
    b.panel(340, 150, kBlueBg);
    b.describe(
        "A resonator tuned to a note: a Note Control gives the period of the chosen note and octave, and a "
        "delay loop of that length rings at the note's pitch whenever the input excites it. Learn Note "
        "and Octave from MIDI controllers to retune it while playing.");
    b.preset("A Drone", {{"Note", choice(9, 12)}, {"Octave", 2}, {"Resonance", -1}, {"Mix", 0.5f}});
    b.preset("E Strings", {{"Note", choice(4, 12)}, {"Octave", 3}, {"Resonance", -1.5f}, {"Mix", 0.45f}});
    b.preset("High C Bell", {{"Note", choice(0, 12)}, {"Octave", 5}, {"Resonance", -1}, {"Mix", 0.35f}});
}

// A 16-step pattern on a panel row of small knobs; steps named "1" to "16".
ADspModule* stepRow(Builder& b, const float (&steps)[16], float lo, float hi, int y)
{
    ADspModule* seq = b.add(StepSeq16, "Steps", corner(0, 0));
    for (int k = 0; k < 16; ++k)
    {
        // The sequencer's parameters are named "Step 1" to "Step 16". The initial value is set
        // before show() renames the parameter.
        const std::string step = "Step " + std::to_string(k + 1);
        b.set(seq, step, steps[k]);
        // After this each step is called "1" to "16", which is how the presets address it. The
        // knobs run from x = 20 to 560 in steps of 36, with no value shown.
        travel(b.show(seq, step, std::to_string(k + 1), 20 + k * 36, y, kSmallKnob, PanelKnob, false), lo,
               hi);
    }
    return seq;
}

void stepFilter(Builder& b)
{
    // The steps' path above the input's wire to the filter, on one line with
    // the filter's frequency; the tempo on one line with the step time.
    const int y = 420;
    b.place(b.in, pins(column(0), y + 60));
    ADspModule* tempo = b.add(TempoCtl, "Tempo", corner(0, 0));
    b.choose(tempo, "Unit", "1/16");
    // The pattern values lie inside the knobs' 50..1000 travel.
    const float pattern[16] = {200, 800, 400, 1000, 200, 600, 300, 900,
                               250, 800, 450, 1000, 200, 700, 350, 950};
    ADspModule* seq = stepRow(b, pattern, 50, 1000, 150);
    ADspModule* scale = b.add(Math1, "Range", corner(0, 0));
    b.choose(scale, "Operation", "A*Val");
    // The step value is multiplied by Range (4 to start), so step 200 gives 800 Hz and step 1000
    // gives 4000 Hz.
    b.set(scale, "Val", 4);
    ADspModule* filter = b.add(LowPassS, "Filter", pins(column(3), y), {{"Q", 4}});
    // The filter's Freq height is the control line; the sequencer's Out and the scaling module sit
    // on it.
    const int control = b.lineOf(filter, "Freq");
    b.align(seq, "Out", column(1), control);
    // The tempo's msec output goes at the height of the sequencer's StepTime. With Unit set to
    // "1/16", each step lasts one sixteenth note.
    b.align(tempo, "msec", column(0), b.lineOf(seq, "StepTime"));
    b.place(scale, pins(column(2), control));
    b.wire(tempo, "msec", seq, "StepTime");
    b.wire(seq, "Out", scale, "A");
    b.wire(scale, "Out", filter, "Freq");
    b.chain({b.in, filter});
    dryWet(b, filter, column(4), 340, 60);
    travel(b.show(tempo, "Tempo", "Tempo", 20, 60, kBigKnob), 60, 200);
    travel(b.show(scale, "Val", "Range", 100, 60), 1, 12);
    travel(b.show(filter, "Q", "Resonance", 180, 60, kBlueKnob), 0.5f, 10);
    b.panel(610, 210, kStandardBg);
    b.describe(
        "A low-pass filter that jumps to a new frequency on every sixteenth note, played by a 16-step "
        "sequencer. The sixteen small knobs are the steps (times Range gives the frequency in hertz); they "
        "can be learned from MIDI controllers and are kept in the presets. The steps follow the tempo, "
        "the host's in a plug-in.");
    b.preset("Bubbles", {{"Range", 4}, {"Resonance", 4}, {"Mix", 1}});
    // Only the even steps are named, so the odd steps keep the pattern's values (200, 400, 200,
    // 300, ...), which the build code left in place.
    b.preset("Low Throb", {{"Range", 1.5f},
                           {"Resonance", 6},
                           {"Mix", 1},
                           {"2", 100},
                           {"4", 120},
                           {"6", 100},
                           {"8", 150},
                           {"10", 100},
                           {"12", 120},
                           {"14", 100},
                           {"16", 160}});
    b.preset("Open Shimmer", {{"Range", 10}, {"Resonance", 2}, {"Mix", 0.7f}});
}

void tranceGate(Builder& b)
{
    // The steps' path above the input's wire to the gate; the tempo on one
    // line with the step time.
    const int y = 420;
    b.place(b.in, pins(column(0), y + 60));
    // The control line is 30 above the gate's line; the sequencer's Out and the Edge filter sit on
    // it.
    const int control = y - 30;
    ADspModule* tempo = b.add(TempoCtl, "Tempo", corner(0, 0));
    b.choose(tempo, "Unit", "1/16");
    // 0 dB lets a sixteenth through and -30 dB closes it. The knobs' travel is the same -30..0.
    const float pattern[16] = {0, -30, 0, 0, -30, 0, -30, 0, 0, -30, 0, -30, 0, 0, -30, -30};
    ADspModule* seq = stepRow(b, pattern, -30, 0, 150);
    b.align(seq, "Out", column(1), control);
    b.align(tempo, "msec", column(0), b.lineOf(seq, "StepTime"));
    ADspModule* gate = b.add(VolumeS, "Gate", pins(column(3), y));
    ADspModule* smooth = b.add(LowPassM, "Edge", pins(column(2), control), {{"Freq", 200}});
    // The 1-pole low pass on the step values rounds each jump in level. Its Freq, shown as Edge,
    // sets how fast a jump happens.
    b.choose(smooth, "Type", "1-pole");
    b.wire(tempo, "msec", seq, "StepTime");
    b.wire(seq, "Out", smooth, "In");
    // The smoothed pattern drives the gate's Vol, so the audio chain itself is just the input into
    // the gate.
    b.wire(smooth, "Out", gate, "Vol");
    b.chain({b.in, gate});
    dryWet(b, gate, column(4), 180, 60);
    travel(b.show(tempo, "Tempo", "Tempo", 20, 60, kBigKnob), 60, 200);
    travel(b.show(smooth, "Freq", "Edge", 100, 60), 20, 2000);
    b.panel(610, 210, kBlueBg);
    b.describe(
        "Chops a sustained sound into a rhythm: a 16-step sequencer sets the level of each sixteenth note "
        "(0 dB open, -30 dB closed), and a gentle filter on the pattern softens the edges (Edge: higher is "
        "sharper). Each step knob can be learned from MIDI and is kept in the presets.");
    // Only Edge and Mix are named, so the build code's pattern stays the rhythm of this first
    // preset.
    b.preset("Classic Trance", {{"Edge", 300}, {"Mix", 1}});
    // Every step is named, so this preset replaces the whole pattern: four open steps, then four
    // closed, twice over.
    b.preset("Half Time", {{"Edge", 150},
                           {"Mix", 1},
                           {"1", 0},
                           {"2", 0},
                           {"3", 0},
                           {"4", 0},
                           {"5", -30},
                           {"6", -30},
                           {"7", -30},
                           {"8", -30},
                           {"9", 0},
                           {"10", 0},
                           {"11", 0},
                           {"12", 0},
                           {"13", -30},
                           {"14", -30},
                           {"15", -30},
                           {"16", -30}});
    b.preset("Stutter", {{"Edge", 1500},
                         {"Mix", 0.8f},
                         {"1", 0},
                         {"2", -30},
                         {"3", 0},
                         {"4", -30},
                         {"5", 0},
                         {"6", -30},
                         {"7", 0},
                         {"8", -30},
                         {"9", 0},
                         {"10", -30},
                         {"11", 0},
                         {"12", -30},
                         {"13", 0},
                         {"14", -30},
                         {"15", 0},
                         {"16", -30}});
}

void wheelWah(Builder& b)
{
    const int y = 250;
    b.place(b.in, pins(column(0), y + 25));
    ADspModule* wheel =
        b.add(MidiController, "Wheel", corner(0, 0), {{"Controller", 1}, {"Min", 300}, {"Max", 3000}});
    ADspModule* wah = b.add(BandPassS, "Wah", pins(column(1), y), {{"Width", 600}, {"Q", 3}});
    // The controller goes in column 0 at the wah's Freq height, above the input's wire, so its
    // wire runs straight into Freq.
    b.align(wheel, "Out", column(0), b.lineOf(wah, "Freq"));
    b.wire(wheel, "Out", wah, "Freq");
    b.chain({b.in, wah});
    dryWet(b, wah, column(2), 340, 60);
    // The controller number is shown without travel() and keeps its full range.
    b.show(wheel, "Controller", "Controller", 20, 60);
    travel(b.show(wheel, "Min", "Heel", 100, 60, kBigKnob), 100, 1500);
    travel(b.show(wheel, "Max", "Toe", 180, 60, kBigKnob), 800, 6000);
    travel(b.show(wah, "Q", "Resonance", 260, 60, kBlueKnob), 0.5f, 8);
    b.panel(420, 150, kStandardBg);
    b.describe(
        "A wah pedal played from MIDI: a controller (the modulation wheel, an expression pedal, a breath "
        "controller) moves a band-pass filter between Heel and Toe. Choose the controller number with the "
        "Controller knob.");
    b.preset("Mod Wheel", {{"Controller", 1}, {"Heel", 300}, {"Toe", 3000}, {"Resonance", 3}, {"Mix", 0.9f}});
    b.preset("Expression Pedal",
             {{"Controller", 11}, {"Heel", 400}, {"Toe", 2200}, {"Resonance", 4}, {"Mix", 1}});
    b.preset("Breath", {{"Controller", 2}, {"Heel", 250}, {"Toe", 4000}, {"Resonance", 2}, {"Mix", 0.8f}});
}

const std::vector<Design>& designs()
{
    // Built once, on the first call. main writes the effects in this order and stops at the first
    // one that fails. Every design is stereo, which dryWet's "St" pin names require.
    static const std::vector<Design> list = {
        {"Delays", "Tempo Echo", true, tempoEcho},
        {"Delays", "Ping-Pong Delay", true, pingPong},
        {"Delays", "Slapback", true, slapback},
        {"Delays", "Dub Echo", true, dubEcho},
        {"Modulation", "Chorus", true, chorus},
        {"Modulation", "Flanger", true, flanger},
        {"Modulation", "Tremolo", true, tremolo},
        {"Modulation", "Auto-Pan", true, autoPan},
        {"Modulation", "Vibrato", true, vibrato},
        {"Filters and EQ", "Three-Band EQ", true, threeBandEq},
        {"Filters and EQ", "Auto-Wah", true, autoWah},
        {"Filters and EQ", "Filter Sweep", true, filterSweep},
        {"Filters and EQ", "Telephone", true, telephone},
        {"Dynamics", "Compressor", true, compressor},
        {"Dynamics", "Noise Gate", true, noiseGate},
        {"Dynamics", "Brickwall Limiter", true, limiter},
        {"Dynamics", "De-Esser", true, deEsser},
        {"Distortion", "Warm Drive", true, warmDrive},
        {"Distortion", "Bit Crusher", true, bitCrusher},
        {"Distortion", "Octave Fuzz", true, octaveFuzz},
        {"Stereo Tools", "Stereo Width", true, stereoWidth},
        {"Stereo Tools", "Multiband Compressor", true, multiband},
        {"Stereo Tools", "Mid-Side EQ", true, midSideEq},
        {"Reverbs", "Small Room", true, smallRoom},
        {"Reverbs", "Large Hall", true, largeHall},
        {"MIDI", "Key Resonator", true, keyResonator},
        {"MIDI", "Tuned Resonator", true, tunedResonator},
        {"MIDI", "Step Filter", true, stepFilter},
        {"MIDI", "Trance Gate", true, tranceGate},
        {"MIDI", "Wheel Wah", true, wheelWah},
    };
    return list;
}

} // namespace

int main(int argc, char** argv)
{
    // Exactly one argument, the root folder, is accepted; anything else prints the usage and exits
    // with 2.
    if (argc != 2)
    {
        std::cerr << "usage: sdx_effects_generator <Factory Effects folder>\n";
        return 2;
    }
    // Registers the module types before any Builder asks addModule for one.
    registerAllModules();
    const fs::path root = argv[1];
    int written = 0;
    for (const Design& d : designs())
    {
        try
        {
            // A fresh Builder for each design, so no module, preset or panel setting carries over
            // from one effect to the next.
            Builder b(d.name, d.stereo);
            d.build(b);
            // The file goes to root/folder/name.pub, and save() creates any missing folders.
            b.save(root / d.folder / (std::string(d.name) + ".pub"));
            ++written;
        }
        catch (const std::exception& e)
        {
            // The first failure prints the design's name and the message and exits with 1. Files
            // already written stay on disk.
            std::cerr << d.name << ": " << e.what() << "\n";
            return 1;
        }
    }
    // Reached only when every design was saved, so the count equals the size of the list.
    std::cout << written << " effects written\n";
    return 0;
}

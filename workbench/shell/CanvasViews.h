// The view tree of the algorithm canvas: one ModuleView per module of the
// shown effect, holding a ParamView per parameter and a pin view per pin.
// Views keep their geometry and selection; the canvas throws the whole tree
// away and builds it again after every structural change, so a view never
// outlives the module it shows (a module that announces its destruction
// leaves its view with a null module, which then draws and wires nothing).
//
// GUI thread, except ModuleView::update and ParamView::update, which may be
// reached from the audio thread and only mark state.
#pragma once

#include "engine/Observable.h"
#include "panel/GraphicObj.h"
#include "workbench/shell/CanvasGeometry.h"
#include "workbench/shell/PinMarks.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ADspConnectable;
class ADspModule;
class ADspParam;
class CompoundModule;
class ModuleView;
class wxDC;

// What a module view asks of the canvas that shows it.
class ModuleViewHost
{
  public:
    // The probe marks (kMarkScope, kMarkAnalyser) the module's outputs carry.
    virtual int ProbeMarksOf(const ADspModule* module) const = 0;
    // The nested effect a view shows announced a change that may have
    // changed its pins (from any thread).
    virtual void NestedEffectChanged() = 0;
    // Something a view shows announced a change, or the view was selected
    // or moved: the canvas looks at its views at the next tick (from any
    // thread).
    virtual void ViewChanged() = 0;

  protected:
    ~ModuleViewHost() = default;
};

class ParamView : public AGraphicObj, public Observer
{
  public:
    ParamView(CompoundModule* effect, ModuleView* owner, ADspParam* param);
    ~ParamView() override;
    void setSelected(bool isSelected) override;
    void update(Observable* subject, int event) override;
    void draw(wxDC& dc);

    CompoundModule* effect;
    std::atomic<ADspParam*> param;
    ModuleView* owner;
    uint32_t lastChangeCount = 0;
    bool current = false;
};

class APinView : public AGraphicObj
{
  public:
    APinView(ModuleView* owner, ADspConnectable* pin, bool stereo, bool output);
    virtual int getAnchorX() const;
    virtual int getAnchorY() const { return y + 2; }
    void setSelected(bool isSelected) override;
    void addMark(int mask) { marks |= mask; }
    void clearMark(int mask) { marks = (marks & ~mask) | kMarkBase; }
    virtual void draw(wxDC& dc) = 0;
    canvas::Rect rect() const { return {x, y, width, height}; }

    ModuleView* owner;
    ADspConnectable* pin;
    uint32_t lastChangeCount = 0;
    int marks = kMarkBase;
    bool stereo;
    bool output;
};

class AInputPinView : public APinView
{
  public:
    using APinView::APinView;
    void draw(wxDC& dc) override;
};

class AOutputPinView : public APinView
{
  public:
    using APinView::APinView;
    void draw(wxDC& dc) override;
};

class MonoIpView : public AInputPinView
{
  public:
    MonoIpView(ModuleView* owner, ADspConnectable* pin) : AInputPinView(owner, pin, false, false) {}
};
class StereoIpView : public AInputPinView
{
  public:
    StereoIpView(ModuleView* owner, ADspConnectable* pin) : AInputPinView(owner, pin, true, false) {}
};
class MonoOpView : public AOutputPinView
{
  public:
    MonoOpView(ModuleView* owner, ADspConnectable* pin) : AOutputPinView(owner, pin, false, true) {}
};
class StereoOpView : public AOutputPinView
{
  public:
    StereoOpView(ModuleView* owner, ADspConnectable* pin) : AOutputPinView(owner, pin, true, true) {}
};

class ModuleView : public AGraphicObj, public Observer
{
  public:
    // Builds the child views of the module's visible parameters and pins,
    // lays them out at the module's canvas position and starts observing the
    // module. host may be null: no canvas shows the view (no probe marks, no
    // rebuild requests, no text measured).
    ModuleView(ModuleViewHost* host, CompoundModule* effect, ADspModule* module);
    ~ModuleView() override;

    void setSelected(bool isSelected) override;
    // Lays the rows out and stores the position in the module.
    void setPosition(int px, int py) override;
    void update(Observable* subject, int event) override;

    // Takes in what changed since the last look: the module's, its
    // parameters' and its pins' counters and the selection marks. True when
    // anything did.
    bool takeChanges();
    // The same question without taking anything in.
    bool hasChanges() const;
    // Measures the labels with the canvas font: gives the pin rows their
    // widths (outputs right-aligned) and works out how far the paint reaches.
    void measure();
    // Puts the output rows right-aligned again after a move.
    void alignOutputs();
    // The canvas area the paint of this module covers (nothing before it is measured).
    canvas::Rect paintArea() const;
    void draw(wxDC& dc);
    // Everything draw reads, as one string: two equal looks draw the same
    // pixels over the same underlay.
    std::string look() const;
    // The texts of the look: the title, parameter names and values, pin names.
    std::string labels() const;

    ADspModule* getModule() const { return module.load(std::memory_order_acquire); }
    canvas::Rect rect() const { return {x, y, width, height}; }
    int paramCount() const { return static_cast<int>(paramViews.size()); }
    // Every pin view: mono inputs, stereo inputs, mono outputs, stereo outputs.
    std::vector<APinView*> pinViews() const;
    // The same walk without a list: the canvas asks it of every view at
    // every tick.
    template <class Visit> void forEachPinView(Visit visit) const
    {
        for (auto* list : {&monoInViews, &stereoInViews, &monoOutViews, &stereoOutViews})
            for (const auto& v : *list)
                visit(v.get());
    }

    bool wiresDirty = true;
    uint32_t lastChangeCount = 0;
    // How far the paint reaches around (x, y), and the area last shown on the
    // canvas; both kept by the canvas.
    canvas::Rect reach;
    canvas::Rect shown;
    std::string measuredLabels; // the labels the paint area was measured for
    // Where the parameter rows' values start, from the box's left edge, when
    // they fit (set by the rows' names alone).
    int valueColumn() const { return mValueColumn; }
    // A parameter row's texts as drawn, each with where it starts from the
    // box's left edge: the name shortened when it would otherwise run into
    // the value, the value shortened when it would still run past the box.
    struct ParamRowText
    {
        std::string name;
        int nameLeft = 0;
        std::string value;
        int valueLeft = 0;
    };
    ParamRowText paramRowText(ADspParam& param) const;
    // A pin's name as its row shows it: shortened with "…" where whole it
    // would run past the box or into the name of the other pin of its row.
    // The box never widens for a name.
    std::string pinText(const APinView& pin) const;
    // The module's name as the title bar shows it: shortened when it would
    // otherwise run past the box (or into a nested effect's icon).
    std::string titleText() const;
    bool measured = false;
    bool modified = false;
    ModuleViewHost* host;
    CompoundModule* effect;
    std::atomic<ADspModule*> module;
    std::vector<std::unique_ptr<ParamView>> paramViews;
    std::vector<std::unique_ptr<APinView>> monoInViews, stereoInViews, monoOutViews, stereoOutViews;

  private:
    void computeSize();
    // The box's width: 110 with parameter rows, 80 without, whatever its
    // names and values (they are shortened to fit instead).
    int boxWidth() const { return mBoxWidth; }
    // Measures the box for its names: its width, and the parameter rows'
    // value column.
    void measureBox();
    int mBoxWidth = 0;
    int mValueColumn = canvas::kParamValueLeft;
};

// The width of a shown text (a name made visible with visibleName, a
// value) in the canvas's font; a byte that is not UTF-8 is measured as it
// draws, written out.
int canvasTextWidth(const std::string& text);
// The width of a name from the effect, as it shows (visibleName).
int canvasNameWidth(const std::string& name);
// The value a parameter row shows ("[...]" around a modulated one's).
std::string canvasValueText(ADspParam& param);
// The text as it shows (visibleName) and fits in room pixels of the
// canvas's font (fittedText): whole, or cut short with an ellipsis (empty
// when not even that fits).
std::string canvasFittedText(const std::string& text, int room);

// What a point on the canvas hits, outputs before inputs before parameters
// before module bodies, in the views' order.
struct CanvasHit
{
    APinView* monoIn = nullptr;
    APinView* monoOut = nullptr;
    APinView* stereoIn = nullptr;
    APinView* stereoOut = nullptr;
    ParamView* param = nullptr;
    ModuleView* module = nullptr;
    bool any() const { return monoIn || monoOut || stereoIn || stereoOut || param || module; }
};
CanvasHit hitTestViews(const std::vector<std::unique_ptr<ModuleView>>& views, int px, int py);

/*
 * Builds and lays out the canvas views of one module. A ModuleView owns a ParamView for each
 * non-hidden parameter and a pin view for each non-hidden pin, places them through the canvas
 * geometry and fits their texts to the box. Each view observes its model object: a destroyed event
 * clears the stored atomic pointer, and reads load it before use. Changes reach the owner's host
 * as ViewChanged, and a nested effect's structural change reaches it as NestedEffectChanged.
 * hitTestViews maps a canvas point to the first pin, parameter row or box under it.
 */
#include "workbench/shell/CanvasViews.h"

#include "engine/CompoundModule.h"
#include "services/VisibleText.h"

#include <algorithm>

using canvas::Point;

// ---------------------------------------------------------------------------
// Parameter rows

ParamView::ParamView(CompoundModule* fx, ModuleView* ownerView, ADspParam* p)
    : AGraphicObj(0, 0, canvas::kParamRowWidth, canvas::kRowHeight, p->getHelpKey()), effect(fx), param(p),
      owner(ownerView)
{
    // Attached here and detached in the destructor, unless a destroyed event has already cleared
    // param.
    p->attach(this);
}

ParamView::~ParamView()
{
    // The acquire load pairs with the release store in update, which may run on another thread.
    if (ADspParam* p = param.load(std::memory_order_acquire))
        p->detach(this);
}

namespace
{
void tellHost(const ModuleView* owner)
{
    // A view with no owner, or an owner without a host, tells no one.
    if (owner && owner->host)
        owner->host->ViewChanged();
}
} // namespace

void ParamView::setSelected(bool isSelected)
{
    --lastChangeCount; // the next paint draws the row again
    selected = isSelected;
    tellHost(owner);
}

void ParamView::update(Observable*, int event)
{
    // A destroyed parameter is only forgotten. Every later read of param sees null and skips it.
    if (event == EventDestroyed)
        param.store(nullptr, std::memory_order_release);
    else
        tellHost(owner); // a value set, smoothed or modulated (on any thread)
}

// ---------------------------------------------------------------------------
// Pin rows

APinView::APinView(ModuleView* ownerView, ADspConnectable* p, bool isStereo, bool isOutput)
    : AGraphicObj(0, 0, canvas::kPinStartWidth, canvas::kPinRowHeight, p->getHelpKey()), owner(ownerView),
      pin(p), stereo(isStereo), output(isOutput)
{
}

int APinView::getAnchorX() const
{
    // Inputs attach at the row's left edge. A mono output attaches at its last pixel and a stereo
    // one a pixel beyond, matching outputAnchor's +1.
    if (!output)
        return x;
    return stereo ? x + width : x + width - 1;
}

void APinView::setSelected(bool isSelected)
{
    --lastChangeCount;
    selected = isSelected;
    tellHost(owner);
}

// ---------------------------------------------------------------------------
// Module boxes

ModuleView::ModuleView(ModuleViewHost* viewHost, CompoundModule* fx, ADspModule* m)
    : AGraphicObj(0, 0, 20, 20, m->getHelpKey()), host(viewHost), effect(fx), module(m)
{
    if (!m->isVisible())
        m->setPosition(-400, -400); // the analysis taps are never shown
    for (ADspParam* p : m->getParams())
        if (!p->isHidden())
            paramViews.push_back(std::make_unique<ParamView>(fx, this, p));
    for (InputPinM* p : m->getMonoInputs())
        if (!p->isHidden())
            monoInViews.push_back(std::make_unique<MonoIpView>(this, p));
    for (InputPinS* p : m->getStereoInputs())
        if (!p->isHidden())
            stereoInViews.push_back(std::make_unique<StereoIpView>(this, p));
    for (OutputPinM* p : m->getMonoOutputs())
        if (!p->isHidden())
            monoOutViews.push_back(std::make_unique<MonoOpView>(this, p));
    for (OutputPinS* p : m->getStereoOutputs())
        if (!p->isHidden())
            stereoOutViews.push_back(std::make_unique<StereoOpView>(this, p));
    if (host)
    {
        const int probe = host->ProbeMarksOf(m);
        for (auto* list : {&monoOutViews, &stereoOutViews})
            for (auto& v : *list)
                v->addMark(probe);
    }
    m->attach(this);
    // measureBox runs before setPosition, which lays the rows out against the box width.
    // computeSize then sets the height, which setPosition leaves alone.
    measureBox();
    setPosition(m->getX(), m->getY());
    wiresDirty = true;
    computeSize();
}

ModuleView::~ModuleView()
{
    // The parameter views are destroyed first, each detaching from its own parameter, before the
    // box detaches from the module.
    paramViews.clear();
    if (ADspModule* m = getModule())
        m->detach(this);
}

std::vector<APinView*> ModuleView::pinViews() const
{
    std::vector<APinView*> out;
    for (auto* list : {&monoInViews, &stereoInViews, &monoOutViews, &stereoOutViews})
        for (auto& v : *list)
            out.push_back(v.get());
    return out;
}

void ModuleView::setSelected(bool isSelected)
{
    // Unlike the row views, an unchanged selection here neither redraws nor notifies.
    if (isSelected == selected)
        return;
    --lastChangeCount;
    selected = isSelected;
    tellHost(this);
}

void ModuleView::setPosition(int px, int py)
{
    x = px;
    y = py;
    const int params = paramCount();
    width = boxWidth();
    for (int i = 0; i < params; ++i)
    {
        const Point o = canvas::paramRowOrigin(x, y, i);
        paramViews[size_t(i)]->setPosition(o.x, o.y);
        // Rows are 10 wider than the box and start 4 left of it, so in a 110 box a row spans x - 4
        // to x + 116.
        paramViews[size_t(i)]->width = width + canvas::kParamRowWidth - canvas::moduleWidth(1);
    }
    int k = 0;
    // One counter runs through the mono and then the stereo inputs, so stereo rows follow the mono
    // ones, as pinText's rowOf assumes.
    for (auto* list : {&monoInViews, &stereoInViews})
        for (auto& v : *list)
        {
            const Point o = canvas::inputRowOrigin(x, y, params, k++);
            v->setPosition(o.x, o.y);
        }
    k = 0;
    for (auto* list : {&monoOutViews, &stereoOutViews})
        for (auto& v : *list)
        {
            // Each output row is placed by its own view's width, so the rows line up at the box's
            // right side.
            const Point o = canvas::outputRowOrigin(x, y, params, k++, width, v->width);
            v->setPosition(o.x, o.y);
        }
    // The model takes the new position too, as long as it still exists.
    if (ADspModule* m = getModule())
        m->setPosition(x, y);
    modified = true;
    wiresDirty = true;
    tellHost(this);
}

void ModuleView::measureBox()
{
    // Text is measured on a canvas's display; a view without one keeps the
    // plain value column.
    mBoxWidth = canvas::moduleWidth(paramCount());
    mValueColumn = canvas::kParamValueLeft;
    if (!host)
        return;
    // The values start after the longest name where they fit; a row whose
    // value would pass the box's edge moves its value left and shortens its
    // name, down to a few letters, and then the value (paramRowText). The
    // box's width never follows a value.
    int names = 0;
    // Only the names are measured, since values never widen the box. Parameters whose pointer was
    // cleared are skipped.
    for (const auto& p : paramViews)
        if (ADspParam* param = p->param.load(std::memory_order_acquire))
            names = std::max(names, canvasNameWidth(param->getName()));
    mValueColumn = canvas::paramValueColumn(names);
}

ModuleView::ParamRowText ModuleView::paramRowText(ADspParam& param) const
{
    ParamRowText row;
    row.value = canvasValueText(param);
    row.name = param.getName();
    row.nameLeft = canvas::kParamNameLeft;
    // Without a host nothing is measured: both texts keep their full length at the plain column
    // and only pass through visibleName.
    if (!host)
    {
        row.valueLeft = mValueColumn;
        row.value = visibleName(row.value);
        row.name = visibleName(row.name);
        return row;
    }
    // With a host, both texts are measured. The row's places decide where the value starts and how
    // far each text is shortened.
    const canvas::ParamRowPlaces at = canvas::paramRowPlaces(
        boxWidth(), mValueColumn, canvasNameWidth(row.value), canvasNameWidth(row.name));
    row.valueLeft = at.valueLeft;
    row.value = canvasFittedText(row.value, at.valueRoom);
    row.name = canvasFittedText(row.name, at.nameRoom);
    return row;
}

std::string ModuleView::pinText(const APinView& pin) const
{
    const std::string& name = pin.pin->getName();
    if (!host)
        return visibleName(name);
    // The pin's row: inputs and outputs each count their mono pins first.
    auto rowOf = [&](const auto& mono, const auto& stereo) -> int
    {
        for (size_t k = 0; k < mono.size(); ++k)
            if (mono[k].get() == &pin)
                return int(k);
        for (size_t k = 0; k < stereo.size(); ++k)
            if (stereo[k].get() == &pin)
                return int(mono.size() + k);
        return -1;
    };
    auto nameAt = [](const auto& mono, const auto& stereo, int k) -> const APinView*
    {
        if (k < 0)
            return nullptr;
        if (size_t(k) < mono.size())
            return mono[size_t(k)].get();
        return size_t(k) - mono.size() < stereo.size() ? stereo[size_t(k) - mono.size()].get() : nullptr;
    };
    // Example: with two mono outputs and one stereo output, the stereo output is row 2, and its
    // partner is whichever input sits in row 2.
    const int row = pin.output ? rowOf(monoOutViews, stereoOutViews) : rowOf(monoInViews, stereoInViews);
    const APinView* in = pin.output ? nameAt(monoInViews, stereoInViews, row) : &pin;
    const APinView* out = pin.output ? &pin : nameAt(monoOutViews, stereoOutViews, row);
    // A side of the row without a pin passes -1, which pinNameRooms treats as absent, so the
    // present name gets the whole row.
    const canvas::PinNameRooms rooms =
        canvas::pinNameRooms(boxWidth(), in ? canvasNameWidth(in->pin->getName()) : -1,
                             out ? canvasNameWidth(out->pin->getName()) : -1);
    return canvasFittedText(name, pin.output ? rooms.output : rooms.input);
}

std::string ModuleView::titleText() const
{
    const ADspModule* m = getModule();
    if (!m)
        return {};
    if (!host)
        return visibleName(m->getName());
    // A nested effect's title stops before its icon.
    const bool nested = dynamic_cast<const CompoundModule*>(m) != nullptr;
    return canvasFittedText(m->getName(), canvas::titleRoom(boxWidth(), m->canBypass(), nested));
}

void ModuleView::computeSize()
{
    width = boxWidth();
    height = canvas::moduleHeight(paramCount(), int(monoInViews.size() + stereoInViews.size()),
                                  int(monoOutViews.size() + stereoOutViews.size()));
}

void ModuleView::update(Observable* subject, int event)
{
    if (event == EventDestroyed)
    {
        // A destroyed module is only forgotten, and the host is not told.
        module.store(nullptr, std::memory_order_release);
        return;
    }
    tellHost(this);
    // A nested effect changed (reloaded, exports changed): the canvas picks up
    // its new pins, after the notification, on the GUI thread. Value changes
    // (smoothing and modulation inside it) and its presets change no pins.
    if (event == EventValueChanged || event == EventPresetsChanged || !host)
        return;
    // Only this view's own nested module triggers a pin rebuild, and only for events other than
    // value and preset changes.
    if (dynamic_cast<CompoundModule*>(subject) && subject == getModule())
        host->NestedEffectChanged();
}

CanvasHit hitTestViews(const std::vector<std::unique_ptr<ModuleView>>& views, int px, int py)
{
    CanvasHit hit;
    // Returns the first view in a list whose rectangle, edges included, holds the point.
    auto first = [&](const std::vector<std::unique_ptr<APinView>>& list) -> APinView*
    {
        for (auto& v : list)
            if (v->rect().contains(px, py))
                return v.get();
        return nullptr;
    };
    for (auto& mv : views)
    {
        // Within a module, pins win over parameter rows and rows win over the box, with outputs
        // tried before inputs. Earlier modules in views win over later ones. The failed tries
        // leave their fields null.
        if ((hit.monoOut = first(mv->monoOutViews)) || (hit.monoIn = first(mv->monoInViews)) ||
            (hit.stereoOut = first(mv->stereoOutViews)) || (hit.stereoIn = first(mv->stereoInViews)))
            return hit;
        for (auto& p : mv->paramViews)
            if (canvas::Rect{p->x, p->y, p->width, p->height}.contains(px, py))
            {
                hit.param = p.get();
                return hit;
            }
        if (mv->rect().contains(px, py))
        {
            hit.module = mv.get();
            return hit;
        }
    }
    return hit;
}

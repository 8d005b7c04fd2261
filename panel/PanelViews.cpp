// The panel's object views: one per exposed parameter.
#include "panel/PanelViews.h"

#include "engine/CompoundModule.h"
#include "engine/EditLock.h"
#include "engine/Params.h"
#include "panel/MeterParams.h"
#include "panel/PanelControls.h"
#include "services/HtmlPage.h"
#include "services/Messages.h"

#include <algorithm>

namespace
{
// The lock that keeps observer lists still while the audio side may notify.
EditLock* editLockOf(ADspParam* param)
{
    CompoundModule* root = param ? param->getRootEffect() : nullptr;
    return root ? root->getEditLock() : nullptr;
}

// The parameter's index among the effect's exposed parameters: the host
// parameter the plug-in gives it.
int hostTagOf(CompoundModule* effect, ADspParam* param)
{
    // Returns 0 when there is no effect and when the parameter is not exposed, the same tag as the
    // first parameter. For example, with parameters [a, b, c], c gives 2.
    if (!effect)
        return 0;
    const auto& params = effect->getParams();
    auto it = std::find(params.begin(), params.end(), param);
    return it == params.end() ? 0 : static_cast<int>(it - params.begin());
}

// Names typed on the panel end up in effect files and presets, where "|" and
// line breaks would split a line.
bool isStorableName(const std::string& name)
{
    // An empty name passes.
    return name.find_first_of("|\r\n") == std::string::npos;
}

// The room left above and below a control for its labels.
constexpr int kLabelGap = 10;
} // namespace

// ---------------------------------------------------------------- PluginObjView

PluginObjView::PluginObjView(CompoundModule* effect, PanelViewSurface* container)
    : AGraphicObj(0, 0, 28, 28, ""), mEffect(effect), mContainer(container)
{
}

PluginObjView::~PluginObjView() = default;

void PluginObjView::setSelected(bool isSelected)
{
    // The base only records the flag; parameter views also highlight their control.
    selected = isSelected;
}

// ---------------------------------------------------------------- PluginParamView

PluginParamView::PluginParamView(PanelViewSurface* container, CompoundModule* effect, ADspParam* param,
                                 int px, int py, std::shared_ptr<CBitmap> panelBackground,
                                 PanelEditing* controller)
    : PluginObjView(effect, container), mParam(param)
{
    x = px;
    y = py;
    const bool meter = isMeterParam(param);
    // Without an effect, both labels are shown and the default graphic is used.
    bool showValue = effect ? effect->getControlShowValue(param) : true;
    bool showName = effect ? effect->getControlShowName(param) : true;
    std::string graphic = effect ? effect->getControlGraphic(param) : std::string();
    if (graphic.empty())
        graphic = meter ? kDefaultMeterGraphic : kDefaultKnobGraphic;

    int frames = 1, frameWidth = 0, frameHeight = 0;
    mBitmap = getFilmstripBitmap(graphic, frames, frameWidth, frameHeight);
    // A missing graphic falls back to the default knob, and the effect's record is rewritten to
    // name that default.
    if (!mBitmap)
    {
        showMessageModeless("Could not find graphics file\n[" + escapeHtml(graphic) +
                                "]\nUsing default graphics instead.",
                            "Error");
        graphic = kDefaultKnobGraphic;
        mBitmap = getFilmstripBitmap(graphic, frames, frameWidth, frameHeight);
        if (effect)
            effect->setControlGraphic(param, graphic);
    }
    // If even the default is missing, width and height keep their earlier values and the control
    // gets a single frame.
    if (mBitmap)
    {
        mFrames = frames;
        width = frameWidth;
        height = frameHeight;
    }
    else
        frames = 1;
    mGraphic = graphic;

    // The tag is the parameter's host index, and this view listens to the control.
    auto control = std::make_unique<CAnimKnobHParam>(param, CRect(x, y, x + width, y + height), this,
                                                     hostTagOf(effect, param), frames, width, mBitmap,
                                                     CPoint(), panelBackground, x, y, controller);
    mControl = container->add(std::move(control));
    // Maps the control to this view, so the surface's hit tests find this view.
    container->mapView(mControl, this);

    // The name label's centre, x + width / 2, is the control's centre. For example, x = 100 and
    // width = 40 give a label from 80 to 140, centred at 120.
    if (showName)
        mNameLabel = container->add(
            std::make_unique<CLabelExParamName>(CRect(x - width / 2, y - kLabelGap, x + width, y), this,
                                                container, param, panelBackground, x + width / 2, y));
    if (showValue)
    {
        CRect r(x - width / 2, y + height, x + width, y + height + kLabelGap);
        mValueLabel = container->add(
            std::make_unique<CLabelExParamVal>(r, param, this, panelBackground, x + width / 2, y + height));
        mValueLabel->setMouseableArea(r);
        // A meter's value cannot be typed into.
        mValueLabel->setMouseEnabled(!meter);
        mValueLabel->setEditable(!meter);
    }

    mControl->redraw();
    if (mNameLabel)
        mNameLabel->redraw();
    if (mValueLabel)
        mValueLabel->redraw();

    // Meters are polled by the panel's timer instead.
    if (!meter && param)
    {
        EditLock::Guard guard(editLockOf(param));
        param->attach(this);
        mObserving = true;
        // The count starts at its present value, so followParam reacts only to later changes.
        mSeenChange = param->getChangeCount();
    }
}

PluginParamView::~PluginParamView()
{
    // Clearing the pointer first makes update and followParam ignore the parameter from here on.
    // Detaching is skipped after forgetParam, since a destroyed parameter has already dropped its
    // observers.
    if (ADspParam* p = mParam.exchange(nullptr); p && mObserving)
    {
        EditLock::Guard guard(editLockOf(p));
        p->detach(this);
    }
    if (mContainer)
    {
        if (mControl)
        {
            // The control is unmapped before it is removed, so the surface's map holds no entry
            // for a removed view.
            mContainer->unmapView(mControl);
            mContainer->removeView(mControl);
        }
        if (mNameLabel)
            mContainer->removeView(mNameLabel);
        if (mValueLabel)
            mContainer->removeView(mValueLabel);
    }
}

int PluginParamView::getBehaviour() const
{
    return mControl ? mControl->getBehaviour() : 0;
}

void PluginParamView::setSelected(bool isSelected)
{
    // An unchanged selection causes no redraw.
    if (isSelected == selected)
        return;
    selected = isSelected;
    if (mControl)
    {
        mControl->setHighlighted(isSelected);
        mControl->redraw();
    }
}

void PluginParamView::setPosition(int px, int py)
{
    int dx = px - x;
    int dy = py - y;
    x = px;
    y = py;
    // The new position is recorded in the effect's panel record, so it is kept with the effect.
    ADspParam* p = mParam.load();
    if (mEffect && p)
    {
        mEffect->setControlX(p, x);
        mEffect->setControlY(p, y);
    }
    if (!mControl)
        return;
    CRect r = mControl->getViewSize();
    r.offset(dx, dy);
    mControl->setViewSize(r);
    mControl->x = x;
    mControl->y = y;
    mControl->setMouseableArea(r);
    mControl->redraw();
    if (mNameLabel)
    {
        // The name label only moves its anchor and re-centres when it is drawn next; the value
        // label is re-anchored at the moved control's bottom centre.
        mNameLabel->moveAnchor(dx, dy);
        mNameLabel->redraw();
    }
    if (mValueLabel)
    {
        CRect v = mValueLabel->getViewSize();
        v.offset(dx, dy);
        mValueLabel->setAnchor(r.left + r.width() / 2, r.bottom);
        mValueLabel->setViewSize(v);
        mValueLabel->setMouseableArea(v);
        mValueLabel->setBackOffset(v.topLeft());
        mValueLabel->redraw();
    }
}

void PluginParamView::redraw()
{
    // Dirty flags only: this may run on the audio thread.
    if (mControl)
        mControl->setDirty(true);
    if (mValueLabel)
        mValueLabel->setDirty(true);
    if (mNameLabel)
        mNameLabel->setDirty(true);
}

void PluginParamView::followParam()
{
    ADspParam* p = mParam.load();
    if (!p || !mObserving)
        return;
    const uint32_t count = p->getChangeCount();
    // For example, with 7 seen and a count of 9, it redraws and stores 9; with 7 and 7 it does
    // nothing.
    if (count == mSeenChange)
        return;
    mSeenChange = count;
    // Qualified so that a meter view's override, which polls the level, is not run from here.
    PluginParamView::redraw();
}

void PluginParamView::valueChanged(CControl* control)
{
    ADspParam* p = mParam.load();
    if (!p || !control)
        return;
    if (control == mValueLabel)
    {
        // Text the parameter cannot read, or a value outside its range,
        // leaves its value as it was: the label shows that value again, and
        // the user is told why.
        std::string why;
        // readTypedValue returns nothing and fills why when the text cannot be read or the value
        // is out of range.
        const std::optional<float> typed = p->readTypedValue(mValueLabel->getText().c_str(), &why);
        if (typed)
            p->setValue(*typed);
        else
        {
            mValueLabel->redraw();
            showMessage(escapeHtml(why), "Oops");
        }
        // Redrawn in either case, so the control shows the value the parameter now holds.
        mControl->redraw();
    }
    else if (control == mNameLabel)
    {
        const std::string newName = mNameLabel->getText();
        std::string why;
        if (!isStorableName(newName))
            showMessage("A parameter name cannot contain \"|\" or line breaks.", "Oops");
        else if (!mEffect)
            p->setName(newName);
        // Presets find their values by name: they follow the rename. A name
        // another exposed parameter has is refused, as Parameter Properties
        // refuses it: the label shows the old name again.
        else if (!mEffect->renameExposedParam(p, newName, &why))
            showMessage(escapeHtml(why), "Oops", true);
        if (mNameLabel)
        {
            // Marked edited and redrawn whatever the outcome, so a refused name shows the old name
            // again.
            mNameLabel->edited = true;
            mNameLabel->redraw();
        }
    }
    else if (control == mControl)
    {
        // The control's value is normalised; the parameter maps it onto its own range.
        p->setNormalised(mControl->getValue());
        if (mValueLabel)
            mValueLabel->redraw();
    }
    else
        return;
    // Reached only for this view's three controls; any other control returns before this point.
    notify(EventValueChanged);
}

void PluginParamView::controlBeginEdit(CControl*)
{
    // Begin and end calls nest. The count never drops below zero, even on an unmatched end.
    ++mEditing;
}

void PluginParamView::controlEndEdit(CControl*)
{
    if (mEditing > 0)
        --mEditing;
}

void PluginParamView::update(Observable* subject, int event)
{
    ADspParam* p = mParam.load();
    if (!p || subject != static_cast<Observable*>(p))
        return;
    if (event == EventDestroyed)
    {
        forgetParam();
        return;
    }
    // A change that the control already shows, such as one made by dragging it, causes no redraw.
    if (event == EventValueChanged && mControl && p->getNormalised(0) != mControl->getDrawnValue())
        redraw();
}

void PluginParamView::forgetParam()
{
    // The parameter is being destroyed (GUI side, under the edit lock): it
    // leaves our observer list by itself.
    if (!mParam.exchange(nullptr))
        return;
    mObserving = false;
    if (mControl)
        mControl->setParam(nullptr);
    if (mNameLabel)
        mNameLabel->setParam(nullptr);
    if (mValueLabel)
        mValueLabel->setParam(nullptr);
    redraw();
}

// ---------------------------------------------------------------- PluginEnumParamView

PluginEnumParamView::PluginEnumParamView(PanelViewSurface* container, CompoundModule* effect,
                                         EnumParam* param, int px, int py,
                                         std::shared_ptr<CBitmap> panelBackground, PanelEditing* controller)
    : PluginParamView(container, effect, param, px, py, std::move(panelBackground), controller)
{
}

EnumParam* PluginEnumParamView::getEnumParam() const
{
    // Null once the parameter is forgotten, or when it is not an enumeration.
    return dynamic_cast<EnumParam*>(getParam());
}

// ---------------------------------------------------------------- PluginVuMeterView

PluginVuMeterView::PluginVuMeterView(PanelViewSurface* container, CompoundModule* effect, ADspParam* vuParam,
                                     int px, int py, std::shared_ptr<CBitmap> panelBackground,
                                     PanelEditing* controller, bool directionDown)
    : PluginParamView(container, effect, vuParam, px, py, std::move(panelBackground), controller)
{
    if (directionDown)
        mControl->setBarDown();
    else
        mControl->setBarUp();
}

void PluginVuMeterView::redraw()
{
    ADspParam* p = mParam.load();
    if (!p || !mControl)
        return;
    // The poll advances the meter's hold and decay; the control reads the
    // level again when it draws.
    float level = std::clamp(p->getNormalised(0), 0.f, 1.f);
    // Repaints only when the clamped level differs from the control's value, so a steady meter
    // costs no redraw.
    if (level != mControl->getValue())
    {
        mControl->redraw();
        if (mValueLabel)
            mValueLabel->redraw();
    }
}

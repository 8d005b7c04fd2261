// Panel controls driven by synthetic mouse events on a whole panel: the
// filmstrip frame each value shows, the five control behaviours, the
// vertical slider drag across the panel, and the value labels.
#include "PanelTestSupport.h"

#include "panel/PanelBitmaps.h"
#include "platform/kit/CDrawContext.h"
#include "services/HtmlPage.h"

#include <cmath>
#include <functional>
#include <map>

using namespace paneltest;

namespace
{
// ---------------------------------------------------------------- frame choice

struct FrameCase
{
    const char* name;
    int frames;
    float steps;
    int curve;
    float value;
    int expectedFrame;
};

const FrameCase kFrameCases[] = {
    {"60 frames at 0", 60, -1.f, CurveLinear, 0.0f, 0},
    {"60 frames at 0.5", 60, -1.f, CurveLinear, 0.5f, 30},
    {"60 frames at 1", 60, -1.f, CurveLinear, 1.0f, 59},
    // Four choices: 0 .. 0.249 draw as 0.125, 1.0 as 0.875.
    {"choice 0", 60, 4.f, CurveLinear, 0.0f, 7},
    {"choice 0.249", 60, 4.f, CurveLinear, 0.249f, 7},
    {"choice 1.0", 60, 4.f, CurveLinear, 1.0f, 52},
    // Logarithmic taper: 0.125 draws at its cube root, 0.5.
    {"log 0.125", 60, -1.f, CurveCubeRoot, 0.125f, 30},
    {"inverse log 0.5", 60, -1.f, CurveCube, 0.5f, 7},
    {"3 frames at 1", 3, -1.f, CurveLinear, 1.0f, 2},
};

TEST(FilmstripFrame, ValueStepsAndCurvePickTheFrame)
{
    for (const auto& c : kFrameCases)
    {
        CAnimKnobH knob(CRect(0, 0, 10, 10), nullptr, 0, c.frames, 10, nullptr);
        knob.steps = c.steps;
        knob.curve = c.curve;
        EXPECT_EQ(knob.frameOffsetFor(c.value), c.expectedFrame * 10) << c.name;
    }
}

// A filmstrip whose frame k is filled with the colour (k, 255 - k, 128).
std::shared_ptr<CBitmap> numberedStrip(int frames, int w, int h)
{
    std::vector<uint32_t> px(static_cast<size_t>(frames * w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < frames * w; ++x)
        {
            uint32_t k = static_cast<uint32_t>(x / w);
            px[static_cast<size_t>(y * frames * w + x)] = 0xFF000000u | (k << 16) | ((255 - k) << 8) | 128;
        }
    auto bmp = std::make_shared<CBitmap>();
    bmp->setPixels(frames * w, h, std::move(px));
    return bmp;
}

TEST(FilmstripFrame, RenderedPixelsShowTheFrameOfTheParameter)
{
    useTemporarySettings();
    CompoundModule fx(kCompoundTypeId, "fx", 44100, nullptr);
    auto* mod = static_cast<TestModule*>(fx.adoptModule(std::make_unique<TestModule>(&fx, "m")));
    ScriptedKitHost host;
    CFrame frame(CRect(0, 0, 100, 100), &host);
    auto* knob = frame.add(std::make_unique<CAnimKnobHParam>(CRect(10, 10, 30, 30), nullptr, 0, 60, 20,
                                                             numberedStrip(60, 20, 20)));
    knob->setParam(mod->gain);
    const struct
    {
        float value;
        uint8_t frame;
    } cases[] = {{0.f, 0}, {5.f, 30}, {10.f, 59}, {7.5f, 45}};
    for (const auto& c : cases)
    {
        mod->gain->setValue(c.value);
        auto image = ScriptedKitHost::render(frame);
        CColor px = image->getColor(20, 20);
        EXPECT_EQ(px.red, c.frame) << c.value;
        EXPECT_EQ(px.green, 255 - c.frame) << c.value;
    }
}

TEST(FilmstripFrame, BarMeterLightsThePartTheLevelReaches)
{
    // Frame 0 (dark) is (0, 255, 128), frame 1 (lit) is (1, 254, 128).
    ScriptedKitHost host;
    CFrame frame(CRect(0, 0, 40, 120), &host);
    auto* bar = frame.add(std::make_unique<CAnimKnobHParam>(CRect(0, 0, 10, 100), nullptr, 0, 2, 10,
                                                            numberedStrip(2, 10, 100)));
    for (bool up : {true, false})
    {
        up ? bar->setBarUp() : bar->setBarDown();
        bar->setValue(0.25f);
        auto image = ScriptedKitHost::render(frame);
        // b = 75: rising bars light rows 75 .. 99, falling bars rows 0 .. 74.
        EXPECT_EQ(image->getColor(5, 80).red, up ? 1 : 0);
        EXPECT_EQ(image->getColor(5, 70).red, up ? 0 : 1);
    }
}

// ---------------------------------------------------------------- behaviours

enum class Gesture
{
    Click,     // press and release at a point of the control
    DragUp50,  // press at the centre, up 50 pixels, release
    ShiftUp50, // the same with Shift held
    ShiftMid,  // up 20 without Shift, Shift pressed there, then 20 more
    CtrlClick, // Control + click
};

struct BehaviourCase
{
    const char* name;
    int behaviour;
    float start; // value of "Gain" (0 .. 10) before
    Gesture gesture;
    float clickX; // where a click lands, as a fraction of the control's width
    float expected;
};

const BehaviourCase kBehaviourCases[] = {
    {"knob drag up 50 px", PanelKnob, 5.f, Gesture::DragUp50, 0.5f, 7.5f},
    {"knob drag with Shift is ten times finer", PanelKnob, 5.f, Gesture::ShiftUp50, 0.5f, 5.25f},
    {"Shift pressed mid-drag does not jump", PanelKnob, 5.f, Gesture::ShiftMid, 0.5f, 6.1f},
    {"Control-click gives the default", PanelKnob, 9.f, Gesture::CtrlClick, 0.5f, 5.f},
    {"selector takes the click position", PanelSelector, 0.f, Gesture::Click, 0.75f, 7.5f},
    {"switch at minimum goes to maximum", PanelSwitch, 0.f, Gesture::Click, 0.5f, 10.f},
    {"switch above minimum goes to minimum", PanelSwitch, 3.f, Gesture::Click, 0.5f, 0.f},
    {"non-latching switch ends at minimum", PanelNonLatchingSwitch, 5.f, Gesture::Click, 0.5f, 0.f},
};

class BehaviourTest : public PanelTest
{
};

TEST_F(BehaviourTest, EachBehaviourSetsTheParameter)
{
    for (const auto& c : kBehaviourCases)
    {
        SCOPED_TRACE(c.name);
        expose(mod->gain, 100, 60, c.behaviour);
        build();
        mod->gain->setValue(c.start);
        CRect r = controlOf(mod->gain)->getFrameRect();
        CPoint centre = centreOf(mod->gain);
        CPoint at(r.left + static_cast<int>(r.width() * c.clickX), centre.y);
        switch (c.gesture)
        {
        case Gesture::Click:
            ScriptedKitHost::click(frame, at);
            break;
        case Gesture::DragUp50:
            ScriptedKitHost::drag(frame, centre, {centre.x, centre.y - 50});
            break;
        case Gesture::ShiftUp50:
            ScriptedKitHost::drag(frame, centre, {centre.x, centre.y - 50}, kLButton | kShift);
            break;
        case Gesture::ShiftMid:
            ScriptedKitHost::press(frame, centre);
            ScriptedKitHost::move(frame, {centre.x, centre.y - 20});
            ScriptedKitHost::move(frame, {centre.x, centre.y - 20}, kLButton | kShift);
            ScriptedKitHost::move(frame, {centre.x, centre.y - 40}, kLButton | kShift);
            ScriptedKitHost::release(frame, {centre.x, centre.y - 40}, kLButton | kShift);
            break;
        case Gesture::CtrlClick:
            ScriptedKitHost::click(frame, centre, kLButton | kControl);
            break;
        }
        EXPECT_NEAR(mod->gain->getTargetValue(), c.expected, 1e-4);
    }
}

TEST_F(BehaviourTest, NonLatchingSwitchHoldsTheMaximumWhilePressed)
{
    expose(mod->gain, 100, 60, PanelNonLatchingSwitch);
    build();
    CPoint centre = centreOf(mod->gain);
    ScriptedKitHost::press(frame, centre);
    EXPECT_EQ(mod->gain->getTargetValue(), 10.f);
    ScriptedKitHost::move(frame, {centre.x + 30, centre.y});
    EXPECT_EQ(mod->gain->getTargetValue(), 10.f);
    ScriptedKitHost::release(frame, {centre.x + 30, centre.y});
    EXPECT_EQ(mod->gain->getTargetValue(), 0.f);
}

TEST_F(BehaviourTest, SwitchTogglesBackAndForth)
{
    expose(mod->onOff, 100, 60, PanelSwitch);
    build();
    std::vector<float> seen;
    for (int i = 0; i < 3; ++i)
    {
        ScriptedKitHost::click(frame, centreOf(mod->onOff));
        seen.push_back(mod->onOff->getTargetValue());
    }
    EXPECT_EQ(seen, (std::vector<float>{1.f, 0.f, 1.f}));
}

TEST_F(BehaviourTest, AClickWithoutMovementStepsAChoice)
{
    expose(mod->choice, 100, 60);
    build();
    const struct
    {
        int from;
        int to;
    } cases[] = {{0, 1}, {2, 3}, {3, 0}};
    for (const auto& c : cases)
    {
        mod->choice->setIndex(c.from);
        ScriptedKitHost::click(frame, centreOf(mod->choice));
        EXPECT_EQ(mod->choice->getIndex(), c.to) << c.from;
    }
}

// A 100-pixel slider: the mouse at its top edge sets 1, 25 pixels below 0.75,
// through the control's curve.
TEST_F(BehaviourTest, VerticalSliderFollowsTheMouseHeight)
{
    const struct
    {
        int taper;
        int below;
        float expected;
    } cases[] = {{TaperLinear, 0, 1.0f},
                 {TaperLinear, 25, 0.75f},
                 {TaperLogarithmic, 25, 0.75f * 0.75f * 0.75f},
                 {TaperInverseLogarithmic, 25, std::cbrt(0.75f)}};
    for (const auto& c : cases)
    {
        mod->gain->setTaper(c.taper);
        expose(mod->gain, 100, 40, PanelVerticalSlider, "Sliders/m-sliderv-061.bmp");
        build();
        CRect r = controlOf(mod->gain)->getFrameRect();
        ASSERT_EQ(r.height(), 100);
        mod->gain->setValue(0.f);
        ScriptedKitHost::click(frame, {r.left + 5, r.top + c.below});
        EXPECT_NEAR(mod->gain->getNormalisedValue(), c.expected, 1e-5) << c.taper << " " << c.below;
    }
}

TEST_F(BehaviourTest, DragFromTheBackgroundSetsSlidersItCrossesButNotKnobs)
{
    fx->setPanelHeight(200);
    expose(mod->gain, 100, 40, PanelVerticalSlider, "Sliders/m-sliderv-061.bmp");
    expose(mod->level, 200, 40, PanelVerticalSlider, "Sliders/m-sliderv-061.bmp");
    expose(mod->onOff, 300, 60, PanelKnob);
    build();
    mod->gain->setValue(0.f);
    mod->level->setValue(0.f);
    mod->onOff->setValue(0.5f);
    CRect g = controlOf(mod->gain)->getFrameRect();
    CRect l = controlOf(mod->level)->getFrameRect();
    CPoint knob = centreOf(mod->onOff);
    // Start on the bare panel left of the first slider, at its top quarter.
    ScriptedKitHost::press(frame, {g.left - 30, g.top + 25});
    ScriptedKitHost::move(frame, {g.left + 5, g.top + 25});
    ScriptedKitHost::move(frame, {l.left + 5, l.top + 50});
    ScriptedKitHost::move(frame, knob);
    ScriptedKitHost::release(frame, knob);
    EXPECT_NEAR(mod->gain->getNormalisedValue(), 0.75f, 1e-5);
    EXPECT_NEAR(mod->level->getNormalisedValue(), 0.5f, 1e-5);
    EXPECT_EQ(mod->onOff->getTargetValue(), 0.5f);
}

TEST_F(BehaviourTest, ChangesReachTheViewsObservers)
{
    struct Counter : Observer
    {
        void update(Observable*, int event) override { events.push_back(event); }
        std::vector<int> events;
    } counter;
    expose(mod->gain, 100, 60, PanelSwitch);
    build();
    viewOf(mod->gain)->attach(&counter);
    ScriptedKitHost::click(frame, centreOf(mod->gain));
    EXPECT_EQ(counter.events, std::vector<int>{EventValueChanged});
    viewOf(mod->gain)->detach(&counter);
}

// ---------------------------------------------------------------- rendered frames

// With the installation's default knob, what is drawn inside the control is
// the frame the value selects, pixel for pixel (black is keyed out).
TEST_F(BehaviourTest, RenderedKnobShowsTheChosenFrame)
{
    expose(mod->gain, 100, 60);
    build();
    auto* view = viewOf(mod->gain);
    int frames = 0, fw = 0, h = 0;
    auto strip = getFilmstripBitmap(kDefaultKnobGraphic, frames, fw, h);
    ASSERT_TRUE(strip);
    ASSERT_EQ(frames, 60);
    std::vector<std::vector<uint32_t>> drawn;
    for (const auto& [value, k] : std::vector<std::pair<float, int>>{{0.f, 0}, {5.f, 30}, {10.f, 59}})
    {
        mod->gain->setValue(value);
        auto image = ScriptedKitHost::render(frame);
        std::vector<uint32_t> pixels;
        int compared = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < fw; ++x)
            {
                uint32_t want = strip->getPixel(k * fw + x, y);
                uint32_t got = image->getPixel(view->x + x, view->y + y);
                pixels.push_back(got);
                if ((want & 0xFFFFFF) == 0)
                    continue; // keyed out: the background shows
                ++compared;
                ASSERT_EQ(got, want) << "frame " << k << " at " << x << "," << y;
            }
        EXPECT_GT(compared, fw * h / 4);
        drawn.push_back(pixels);
    }
    EXPECT_NE(drawn[0], drawn[1]);
    EXPECT_NE(drawn[1], drawn[2]);
}

TEST_F(BehaviourTest, SelectedControlGetsAWhiteFrame)
{
    expose(mod->gain, 100, 60);
    build();
    panel->setLocked(false);
    auto* view = viewOf(mod->gain);
    view->setSelected(true);
    auto image = ScriptedKitHost::render(frame);
    EXPECT_EQ(image->getPixel(view->x, view->y), 0xFFFFFFFFu);
    EXPECT_EQ(image->getPixel(view->x + view->width - 1, view->y + view->height - 1), 0xFFFFFFFFu);
}

// ---------------------------------------------------------------- labels

TEST_F(BehaviourTest, ValueLabelFollowsTheParameterAndNeverShrinks)
{
    // The label shows the parameter's own display text (a frequency's unit
    // and kilohertz included), as the host and the workbench show it.
    struct Step
    {
        ADspParam* param;
        float value;
        const char* text;
    };
    expose(mod->gain, 100, 60);
    expose(mod->freq, 200, 60);
    build();
    const Step steps[] = {{mod->gain, 5.f, "5.00"},        {mod->gain, 10.f, "10.00"},
                          {mod->gain, 0.f, "0.00"},        {mod->gain, 3.25f, "3.25"},
                          {mod->freq, 440.f, "440 Hz"},    {mod->freq, 1000.f, "1.00 kHz"},
                          {mod->freq, 12345.f, "12.3 kHz"}};
    std::map<ADspParam*, int> lastWidth;
    for (const Step& s : steps)
    {
        auto* label = viewOf(s.param)->getValueLabel();
        ASSERT_TRUE(label);
        s.param->setValue(s.value);
        panel->idle();
        ScriptedKitHost::render(frame);
        EXPECT_EQ(label->getText(), s.text);
        EXPECT_GE(label->width, lastWidth[s.param]);
        lastWidth[s.param] = label->width;
        // Centred under the control, 12 pixels high from its bottom edge.
        CRect c = controlOf(s.param)->getViewSize();
        EXPECT_EQ(label->getViewSize().top, c.bottom);
        EXPECT_EQ(label->getViewSize().height(), 12);
        EXPECT_NEAR(label->getViewSize().left + label->getViewSize().width() / 2.0, c.left + c.width() / 2.0,
                    1);
    }
}

TEST_F(BehaviourTest, TypedValueGoesToTheParametersParserUnchanged)
{
    expose(mod->level, 100, 60);
    build();
    auto* label = viewOf(mod->level)->getValueLabel();
    ScriptedKitHost::render(frame);
    kitHost.textAnswers.push_back(std::string("abc"));
    CRect r = label->getFrameRect();
    ScriptedKitHost::click(frame, {r.left + r.width() / 2, r.top + 5});
    ASSERT_EQ(mod->level->parsed, std::vector<std::string>{"abc"});
    kitHost.textAnswers.push_back(std::string("7.5"));
    ScriptedKitHost::click(frame, {r.left + 1, r.top + 5});
    EXPECT_EQ(mod->level->getTargetValue(), 7.5f);
}

// On a locked panel a typed frequency takes the kilohertz shorthand and
// blanks around the number and its unit; text the parameter cannot read, or
// a value outside its range, leaves the value as it was, says why (as text,
// never as markup), and the label shows the value again.
TEST_F(BehaviourTest, TypedTextIsReadWholeOrChangesNothing)
{
    struct Case
    {
        const char* typed;
        float value;        // what the parameter holds afterwards
        const char* shown;  // what the label shows then
        const char* reason; // the message as the user reads it begins so; null when taken
    };
    const Case cases[] = {
        {"5k", 5000.0f, "5.00 kHz", nullptr},
        {"abc", 5000.0f, "5.00 kHz", "\"abc\" cannot be read"},
        {"2,5 kHz", 5000.0f, "5.00 kHz", "\"2,5 kHz\" cannot be read"},
        {"250 Hz", 250.0f, "250 Hz", nullptr},
        {"10x", 250.0f, "250 Hz", "\"10x\" cannot be read"},
        {"10 K", 10000.0f, "10.0 kHz", nullptr},
        {"  2.5 kHz  ", 2500.0f, "2.50 kHz", nullptr},
        {" 300 ", 300.0f, "300 Hz", nullptr},
        {"<b>5", 300.0f, "300 Hz", "\"<b>5\" cannot be read"},
        {"50000", 300.0f, "300 Hz", "\"50000\" is out of range. Type a value from 20.0 Hz to 20.0 kHz."},
        {"  5  ", 300.0f, "300 Hz", "\"  5  \" is out of range. Type a value from 20.0 Hz to 20.0 kHz."},
    };
    expose(mod->freq, 100, 60);
    build();
    ASSERT_TRUE(panel->isLocked()); // the panel as the user plays it
    auto* label = viewOf(mod->freq)->getValueLabel();
    ScriptedKitHost::render(frame);
    const CRect r = label->getFrameRect();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        messages.clear();
        kitHost.textAnswers.push_back(std::string(c.typed));
        ScriptedKitHost::click(frame, {r.left + r.width() / 2, r.top + 5});
        EXPECT_EQ(mod->freq->getTargetValue(), c.value);
        panel->idle();
        ScriptedKitHost::render(frame);
        EXPECT_EQ(label->getText(), c.shown);
        if (!c.reason)
        {
            EXPECT_TRUE(messages.requests.empty());
            continue;
        }
        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_EQ(messages.shown()[0].second, "Oops");
        EXPECT_EQ(htmlToPlainText(messages.shown()[0].first).rfind(c.reason, 0), 0u)
            << messages.shown()[0].first;
    }
}

TEST_F(BehaviourTest, NameLabelShowsTheNameCentredAboveTheControl)
{
    expose(mod->gain, 100, 60);
    build();
    ScriptedKitHost::render(frame);
    auto* name = viewOf(mod->gain)->getNameLabel();
    ASSERT_TRUE(name);
    EXPECT_EQ(name->getText(), "Gain");
    CRect c = controlOf(mod->gain)->getViewSize();
    EXPECT_EQ(name->getViewSize().bottom, c.top);
    EXPECT_EQ(name->getViewSize().height(), 12);
    EXPECT_NEAR(name->getViewSize().left + name->getViewSize().width() / 2.0, c.left + c.width() / 2.0, 1);
}

// A name too wide for the room over its control, centred on it within the
// panel, is cut with "…": the label stays inside the panel, centred over
// the control, and keeps the whole name to be edited.
TEST_F(BehaviourTest, ALongNameIsCutWithAnEllipsisInsideThePanel)
{
    const std::string tail = " of a parameter with a name far too long for the room over its knob";
    struct Case
    {
        const char* where;
        int x;
        bool cut;
    };
    for (const Case& c : {Case{"at the left edge", 4, true}, Case{"at the right edge", 440, true},
                          Case{"in the middle, with room for it", 230, false}})
    {
        SCOPED_TRACE(c.where);
        mod->gain->setName("Gain" + tail);
        expose(mod->gain, c.x, 60);
        build();
        ScriptedKitHost::render(frame);
        auto* name = viewOf(mod->gain)->getNameLabel();
        ASSERT_TRUE(name);
        ASSERT_TRUE(name->getParentView());
        const int panelWidth = frame.getWidth(); // the panel's width, of a wider background
        EXPECT_EQ(name->getText(), "Gain" + tail);
        const std::string shown = name->shownText();
        const std::string ellipsis = "\u2026";
        if (c.cut)
        {
            ASSERT_GT(shown.size(), ellipsis.size());
            EXPECT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis);
            EXPECT_EQ(("Gain" + tail).rfind(shown.substr(0, shown.size() - ellipsis.size()), 0), 0u) << shown;
        }
        else
            EXPECT_EQ(shown, "Gain" + tail);
        const CRect r = name->getViewSize();
        EXPECT_GE(r.left, 0);
        EXPECT_LE(r.right, panelWidth);
        const CRect k = controlOf(mod->gain)->getViewSize();
        EXPECT_NEAR(r.left + r.width() / 2.0, k.left + k.width() / 2.0, 1);
    }

    // Drawn: near the left edge the start of the name shows (two names
    // that differ there are drawn apart) and the end is cut off (two names
    // that differ only there are drawn alike); nothing of the name is drawn
    // outside its label. The names differ in a digit: digits are equally
    // wide, so a whole name would be drawn at the same place.
    expose(mod->gain, 4, 60);
    const auto drawn = [&](const std::string& text, bool showName)
    {
        mod->gain->setName(text);
        fx->setControlShowName(mod->gain, showName);
        build();
        return ScriptedKitHost::render(frame);
    };
    const auto same = [](COffscreenContext& a, COffscreenContext& b, const CRect* outside = nullptr)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if ((!outside || !outside->pointInside(CPoint(x, y))) && a.getPixel(x, y) != b.getPixel(x, y))
                    return false;
        return true;
    };
    auto first = drawn("1 Gain" + tail + " 1", true);
    const CRect label = viewOf(mod->gain)->getNameLabel()->getViewSize();
    auto otherStart = drawn("2 Gain" + tail + " 1", true);
    auto otherEnd = drawn("1 Gain" + tail + " 2", true);
    auto none = drawn("1 Gain" + tail + " 1", false);
    EXPECT_FALSE(same(*first, *otherStart)) << "the start of the name shows";
    EXPECT_TRUE(same(*first, *otherEnd)) << "the end of the name is cut off";
    EXPECT_FALSE(same(*first, *none));
    EXPECT_TRUE(same(*first, *none, &label)) << "drawn only inside the label";
}

// A name is cut for the room it has where its control stands now: cut at
// the panel's edge, it shows whole once the control is moved, by the mouse
// or by the arrow keys' steps, where the whole name fits, and is cut again
// when the control goes back to the edge.
TEST_F(BehaviourTest, ACutNameShowsWholeOnceItsControlIsMovedWhereItFits)
{
    const std::string name = "Gain of a parameter with a long name";
    const std::string ellipsis = "\u2026";
    const auto endsCut = [&](const std::string& shown)
    { return shown.size() > ellipsis.size() && shown.substr(shown.size() - ellipsis.size()) == ellipsis; };
    struct Move
    {
        const char* how;
        std::function<void(int dx)> run;
    };
    const Move moves[] = {
        {"dragged with the mouse",
         [&](int dx)
         {
             const CPoint from = centreOf(mod->gain);
             ScriptedKitHost::drag(frame, from, {from.x + dx, from.y});
         }},
        {"moved by the arrow keys' steps",
         [&](int dx)
         {
             viewOf(mod->gain)->setSelected(true);
             for (int moved = 0; moved != dx; moved += dx > 0 ? 10 : -10)
                 panel->moveSelected(dx > 0 ? 10 : -10, 0);
         }},
    };
    for (const Move& m : moves)
    {
        SCOPED_TRACE(m.how);
        mod->gain->setName(name);
        expose(mod->gain, 440, 60);
        build();
        panel->setLocked(false);
        ScriptedKitHost::render(frame);
        ASSERT_TRUE(endsCut(viewOf(mod->gain)->getNameLabel()->shownText())) << "cut at the right edge";

        m.run(-210);
        ASSERT_EQ(viewOf(mod->gain)->x, 230);
        ScriptedKitHost::render(frame);
        const auto* label = viewOf(mod->gain)->getNameLabel();
        EXPECT_EQ(label->shownText(), name);
        const CRect k = controlOf(mod->gain)->getViewSize();
        EXPECT_NEAR(label->getViewSize().left + label->getViewSize().width() / 2.0, k.left + k.width() / 2.0,
                    1);

        m.run(210);
        ASSERT_EQ(viewOf(mod->gain)->x, 440);
        ScriptedKitHost::render(frame);
        label = viewOf(mod->gain)->getNameLabel();
        EXPECT_TRUE(endsCut(label->shownText())) << label->shownText();
        EXPECT_LE(label->getViewSize().right, frame.getWidth());
    }
}

TEST_F(BehaviourTest, DecorationFlagsOffGiveAControlOnly)
{
    expose(mod->gain, 100, 60);
    fx->setControlShowName(mod->gain, false);
    fx->setControlShowValue(mod->gain, false);
    build();
    auto* view = viewOf(mod->gain);
    EXPECT_FALSE(view->getNameLabel());
    EXPECT_FALSE(view->getValueLabel());
    view->setPosition(150, 70);
    EXPECT_EQ(view->getControl()->getViewSize().topLeft(), CPoint(150, 70));
}
} // namespace

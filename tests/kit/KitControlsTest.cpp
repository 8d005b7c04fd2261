// Controls driven by synthetic mouse events: knobs, buttons, splash screen,
// option menus and text fields (menus and text through the scripted host).
#include "platform/kit/CButtons.h"
#include "platform/kit/CFrame.h"
#include "platform/kit/CKnob.h"
#include "platform/kit/COptionMenu.h"
#include "platform/kit/CParamDisplay.h"
#include "platform/kit/ScriptedKitHost.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
// Records every value reported through valueChanged, in order, and counts begin and end
// notifications, so a test can check what was reported and that a drag opens and closes exactly
// one edit.
struct Listener : CControlListener
{
    void valueChanged(CControl* c) override { values.push_back(c->getValue()); }
    void controlBeginEdit(CControl*) override { ++begins; }
    void controlEndEdit(CControl*) override { ++ends; }
    std::vector<float> values;
    int begins = 0;
    int ends = 0;
};

// The host is declared before the frame, so it exists when the frame receives its address and is
// destroyed only after the frame. Each test builds its own Panel, so the listener's records start
// empty.
struct Panel
{
    ScriptedKitHost host;
    CFrame frame{CRect(0, 0, 300, 200), &host};
    Listener listener;
};

// A knob that shows the cube root of its value (a logarithmic response).
class CubeRootKnob : public CKnob
{
  public:
    using CKnob::CKnob;

  protected:
    // The knob draws and drags on the cube root of its value, for example 0.125 is drawn at 0.5.
    // The cube below maps a drawn position back to a value.
    float valueToDragPosition(float v) const override { return std::cbrt(v); }
    float dragPositionToValue(float p) const override { return p * p * p; }
};
} // namespace

TEST(KitKnob, LinearDragsMoveTheValueByThePixel)
{
    struct Case
    {
        const char* name;
        float start;
        CPoint to; // from a press at (50, 50)
        int buttons;
        float expected;
    };
    std::vector<Case> cases = {
        {"right 20", 0.5f, {70, 50}, kLButton, 0.6f},
        {"up 20", 0.5f, {50, 30}, kLButton, 0.6f},
        {"down 40", 0.5f, {50, 90}, kLButton, 0.3f},
        {"right and down cancel", 0.5f, {60, 60}, kLButton, 0.5f},
        {"clamped at max", 0.9f, {150, 50}, kLButton, 1.0f},
        {"Shift is ten times finer", 0.5f, {70, 50}, kLButton | kShift, 0.51f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh panel for each case keeps the begin and end counts at zero between cases.
        Panel p;
        auto* knob = p.frame.add(std::make_unique<CKnob>(CRect(30, 30, 70, 70), &p.listener, 7, nullptr));
        knob->setValue(c.start);
        // Press at the knob's centre, move to c.to and release there, all with c.buttons held.
        ScriptedKitHost::drag(p.frame, {50, 50}, c.to, c.buttons);
        EXPECT_NEAR(knob->getValue(), c.expected, 1e-5);
        EXPECT_EQ(p.listener.begins, 1);
        EXPECT_EQ(p.listener.ends, 1);
    }
}

// The drag is re-anchored wherever the modifiers change. 20 coarse pixels give 0.6. 20 fine pixels
// add 0.01, giving 0.61. The last 20 coarse pixels add 0.1, giving 0.71. Each switch happens
// without the pointer moving, so the value holds.
TEST(KitKnob, PressingShiftDuringADragDoesNotMakeTheValueJump)
{
    Panel p;
    auto* knob = p.frame.add(std::make_unique<CKnob>(CRect(30, 30, 70, 70), &p.listener, 0, nullptr));
    knob->setValue(0.5f);
    ScriptedKitHost::press(p.frame, {50, 50});
    ScriptedKitHost::move(p.frame, {70, 50});                    // 0.6
    ScriptedKitHost::move(p.frame, {70, 50}, kLButton | kShift); // Shift: no jump
    EXPECT_NEAR(knob->getValue(), 0.6f, 1e-5);
    ScriptedKitHost::move(p.frame, {90, 50}, kLButton | kShift); // +20 fine pixels
    EXPECT_NEAR(knob->getValue(), 0.61f, 1e-5);
    ScriptedKitHost::move(p.frame, {90, 50}); // Shift released: no jump
    EXPECT_NEAR(knob->getValue(), 0.61f, 1e-5);
    ScriptedKitHost::release(p.frame, {110, 50}); // +20 coarse pixels
    EXPECT_NEAR(knob->getValue(), 0.71f, 1e-5);
}

// A Control-click resets the knob to its default and reports that once. When the knob is already
// at the default, a second Control-click reports nothing.
TEST(KitKnob, ControlClickSetsTheDefault)
{
    Panel p;
    auto* knob = p.frame.add(std::make_unique<CKnob>(CRect(30, 30, 70, 70), &p.listener, 0, nullptr));
    knob->setDefaultValue(0.25f);
    knob->setValue(0.8f);
    ScriptedKitHost::click(p.frame, {50, 50}, kLButton | kControl);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.25f);
    EXPECT_EQ(p.listener.values, std::vector<float>{0.25f});
    ScriptedKitHost::click(p.frame, {50, 50}, kLButton | kControl); // no change, no news
    EXPECT_EQ(p.listener.values.size(), 1u);
}

// Neither a right-button drag nor a left drag after mouse input is disabled may move the value or
// report anything.
TEST(KitKnob, RightButtonAndDisabledMouseDoNotDrag)
{
    Panel p;
    auto* knob = p.frame.add(std::make_unique<CKnob>(CRect(30, 30, 70, 70), &p.listener, 0, nullptr));
    knob->setValue(0.5f);
    ScriptedKitHost::drag(p.frame, {50, 50}, {90, 50}, kRButton);
    knob->setMouseEnabled(false);
    ScriptedKitHost::drag(p.frame, {50, 50}, {90, 50});
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
    EXPECT_TRUE(p.listener.values.empty());
}

// The circular mode is set on the frame, not on the knob, so every knob in that frame follows the
// pointer's angle.
TEST(KitKnob, CircularModeFollowsTheAngleAndNeverJumpsAcrossTheGap)
{
    Panel p;
    p.frame.setKnobMode(kCircularMode);
    auto* knob = p.frame.add(std::make_unique<CKnob>(CRect(0, 0, 100, 100), &p.listener, 0, nullptr));
    knob->setValue(0.5f);
    // Straight up is the middle; 3 o'clock is 225 - 0 = 225 of 270 degrees.
    ScriptedKitHost::press(p.frame, {50, 10});
    EXPECT_NEAR(knob->getValue(), 0.5f, 1e-4);
    ScriptedKitHost::move(p.frame, {90, 50});
    EXPECT_NEAR(knob->getValue(), 225.f / 270.f, 1e-4);
    ScriptedKitHost::move(p.frame, {80, 85}); // lower right, near the maximum
    float nearMax = knob->getValue();
    EXPECT_GT(nearMax, 0.95f);
    // From near the maximum, a jump across the gap at the bottom to the minimum side pins the
    // value at 1.0 rather than wrapping round.
    ScriptedKitHost::move(p.frame, {20, 85}); // straight across to the minimum: refused
    EXPECT_FLOAT_EQ(knob->getValue(), 1.0f);
    ScriptedKitHost::release(p.frame, {20, 85});

    // Alt swaps back to linear.
    knob->setValue(0.5f);
    // Holding Alt under circular mode gives the linear drag, where 20 pixels is +0.1.
    ScriptedKitHost::drag(p.frame, {50, 50}, {70, 50}, kLButton | kAlt);
    EXPECT_NEAR(knob->getValue(), 0.6f, 1e-5);
}

TEST(KitKnob, AResponseCurveDragsOnTheDrawnPosition)
{
    Panel p;
    auto* knob = p.frame.add(std::make_unique<CubeRootKnob>(CRect(30, 30, 70, 70), &p.listener, 0, nullptr));
    knob->setValue(0.125f);                             // drawn at 0.5
    ScriptedKitHost::drag(p.frame, {50, 50}, {70, 50}); // drawn 0.6
    EXPECT_NEAR(knob->getValue(), 0.216f, 1e-4);
}

// The low byte of each frame's colour is its index, so masking the rendered pixel with 0xFF reads
// back which frame was drawn. 0.5 lands on frame 2 of 0..4, and 0.6 (0.6 x 4 = 2.4) lands on frame
// 2 as well.
TEST(KitAnimKnob, DrawsTheFrameOfItsValue)
{
    Panel p;
    // Five 1x1 frames stacked vertically, coloured by index.
    auto bmp = std::make_shared<CBitmap>();
    bmp->setPixels(1, 5, {0xFF000000, 0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004});
    auto* knob = p.frame.add(std::make_unique<CAnimKnob>(CRect(0, 0, 1, 1), &p.listener, 0, 5, 1, bmp));
    for (auto [value, frame] : {std::pair{0.f, 0u}, {0.5f, 2u}, {1.f, 4u}, {0.6f, 2u}})
    {
        knob->setValue(value);
        auto img = ScriptedKitHost::render(p.frame);
        EXPECT_EQ(img->getPixel(0, 0) & 0xFF, frame) << value;
    }
}

// The on/off button flips at each click, reporting 1 and then 0. The kick button shows 1 while
// held, but reports nothing until it is released over itself. The release then reports 1 followed
// by 0.
TEST(KitButtons, OnOffLatchesAndKickReportsAtTheRelease)
{
    Panel p;
    auto* onOff = p.frame.add(std::make_unique<COnOffButton>(CRect(0, 0, 20, 10), &p.listener, 0, nullptr));
    ScriptedKitHost::click(p.frame, {5, 5});
    ScriptedKitHost::click(p.frame, {5, 5});
    EXPECT_EQ(p.listener.values, (std::vector<float>{1.f, 0.f}));
    (void)onOff;

    p.listener.values.clear();
    auto* kick =
        p.frame.add(std::make_unique<CKickButton>(CRect(50, 0, 70, 10), &p.listener, 0, 10, nullptr));
    ScriptedKitHost::press(p.frame, {55, 5});
    EXPECT_FLOAT_EQ(kick->getValue(), 1.f);
    EXPECT_TRUE(p.listener.values.empty()); // nothing until the release
    ScriptedKitHost::release(p.frame, {55, 5});
    EXPECT_EQ(p.listener.values, (std::vector<float>{1.f, 0.f}));

    p.listener.values.clear();
    // Released outside the button, the kick reports nothing and falls back to 0.
    ScriptedKitHost::drag(p.frame, {55, 5}, {150, 100}); // released elsewhere
    EXPECT_TRUE(p.listener.values.empty());
    EXPECT_FLOAT_EQ(kick->getValue(), 0.f);
}

// The bitmap is one pixel wide and two high: the top pixel is drawn while the button is off, the
// lower one while it is on.
TEST(KitButtons, OnOffDrawsItsLowerPictureWhenOn)
{
    Panel p;
    auto bmp = std::make_shared<CBitmap>();
    bmp->setPixels(1, 2, {0xFF111111, 0xFF222222});
    auto* b = p.frame.add(std::make_unique<COnOffButton>(CRect(0, 0, 1, 1), &p.listener, 0, bmp));
    EXPECT_EQ(ScriptedKitHost::render(p.frame)->getPixel(0, 0), 0xFF111111u);
    b->setValue(1.f);
    EXPECT_EQ(ScriptedKitHost::render(p.frame)->getPixel(0, 0), 0xFF222222u);
}

TEST(KitSplash, ShownSplashIsModalUntilClickedAway)
{
    Panel p;
    auto bmp = std::make_shared<CBitmap>();
    bmp->setPixels(20, 20, std::vector<uint32_t>(400, 0xFFFF0000));
    // The knob covers the point that is later dragged, so a change in its value would show that
    // the splash did not block input.
    auto* knob = p.frame.add(std::make_unique<CKnob>(CRect(0, 0, 100, 100), &p.listener, 1, nullptr));
    // The splash control itself is a single pixel at (200, 150). The last rectangle is where its
    // 20x20 picture appears, and (58, 42) lies inside it.
    auto* splash = p.frame.add(std::make_unique<CSplashScreen>(CRect(200, 150, 201, 151), &p.listener, 2, bmp,
                                                               CRect(40, 40, 60, 60)));
    EXPECT_EQ(ScriptedKitHost::render(p.frame)->getPixel(58, 42) & 0xFF0000, 0u); // hidden
    // splash() makes the view modal but reports nothing; the listener's only value comes from
    // closing it.
    splash->splash();
    EXPECT_EQ(p.frame.getModalView(), splash);
    EXPECT_EQ(ScriptedKitHost::render(p.frame)->getPixel(58, 42), 0xFFFF0000u);
    float before = knob->getValue();
    ScriptedKitHost::drag(p.frame, {10, 10}, {90, 10}); // the knob is out of reach
    EXPECT_FLOAT_EQ(knob->getValue(), before);
    ScriptedKitHost::click(p.frame, {50, 50}); // click it away
    EXPECT_FLOAT_EQ(splash->getValue(), 0.f);
    EXPECT_EQ(p.frame.getModalView(), nullptr);
    // After closing, the view's size is its own one-pixel rectangle again.
    EXPECT_EQ(splash->getViewSize(), CRect(200, 150, 201, 151));
    EXPECT_EQ(p.listener.values, std::vector<float>{0.f});
}

TEST(KitOptionMenu, OffersItsEntriesAndReportsTheChoice)
{
    Panel p;
    // The menu's rectangle starts at (10, 20), and that corner is where the host is asked to show
    // the popup.
    auto* menu = p.frame.add(std::make_unique<COptionMenu>(CRect(10, 20, 60, 30), &p.listener, 0, nullptr,
                                                           nullptr, kCheckStyle | kPopupStyle));
    menu->addEntry("[No Midi CC]");
    // An entry is greyed by prefixing kGreyPrefix. The host receives the text without the prefix
    // and with the item marked disabled. An entry of "-" is offered as a separator.
    menu->setEntry(0, std::string(COptionMenu::kGreyPrefix) + "[No Midi CC]");
    menu->addEntry("Learn");
    menu->addEntry("-");
    menu->addEntry("Snap objects to grid");
    menu->checkEntry(3, true);

    // The host uses queued answers as the popup's choices; 1 picks "Learn", which becomes the
    // current entry and is reported once as 1.
    p.host.menuAnswers = {1};
    ScriptedKitHost::click(p.frame, {15, 25});
    ASSERT_EQ(p.host.menus.size(), 1u);
    const PopupMenuRequest& r = p.host.menus[0];
    EXPECT_EQ(r.where, CPoint(10, 20));
    ASSERT_EQ(r.items.size(), 4u);
    EXPECT_EQ(r.items[0].text, "[No Midi CC]");
    EXPECT_FALSE(r.items[0].enabled);
    EXPECT_TRUE(r.items[1].enabled);
    EXPECT_TRUE(r.items[2].separator);
    EXPECT_TRUE(r.items[3].checked);
    EXPECT_EQ(menu->getLastResult(), 1);
    EXPECT_EQ(menu->getCurrent(), 1);
    EXPECT_EQ(p.listener.values, std::vector<float>{1.f});

    // Greyed entries, separators and dismissals choose nothing.
    for (int answer : {0, 2, -1, 9})
    {
        // Answers 0 (greyed), 2 (separator), -1 (dismissed) and 9 (past the last entry) all leave
        // the last result at -1 and report nothing.
        p.host.menuAnswers = {answer};
        menu->popup({100, 100});
        EXPECT_EQ(menu->getLastResult(), -1) << answer;
    }
    EXPECT_EQ(p.listener.values.size(), 1u);
    EXPECT_EQ(p.host.menus.back().where, CPoint(100, 100));
}

// Entries named in another encoding (presets of an effect file edited
// elsewhere) are offered with their other bytes written out, as drawn.
TEST(KitOptionMenu, EntriesThatAreNotUtf8AreOfferedWrittenOut)
{
    Panel p;
    auto* menu = p.frame.add(std::make_unique<COptionMenu>(CRect(10, 20, 60, 30), &p.listener, 0));
    menu->addEntry("Caf\xE9");
    menu->addEntry(std::string(COptionMenu::kGreyPrefix) + "Gr\xFC\xDF");
    menu->addEntry("Gr\xC3\xBC\xC3\x9F");
    p.host.menuAnswers = {0};
    menu->popup();
    ASSERT_EQ(p.host.menus.size(), 1u);
    const PopupMenuRequest& r = p.host.menus[0];
    ASSERT_EQ(r.items.size(), 3u);
    EXPECT_EQ(r.items[0].text, "Caf\\xE9");
    EXPECT_EQ(r.items[1].text, "Gr\\xFC\\xDF");
    EXPECT_FALSE(r.items[1].enabled);
    EXPECT_EQ(r.items[2].text, "Gr\xC3\xBC\xC3\x9F");
    // The entry keeps its own name.
    EXPECT_EQ(menu->getLastResult(), 0);
    EXPECT_EQ(menu->getEntry(0), "Caf\xE9");
}

// The menu is removed while the host still shows its popup, and the host's answer is given only
// afterwards; that late answer must reach no listener.
TEST(KitOptionMenu, AnAnswerArrivingAfterTheMenuWentIsIgnored)
{
    Panel p;
    auto* menu = p.frame.add(std::make_unique<COptionMenu>(CRect(10, 20, 60, 30), &p.listener, 0));
    menu->addEntry("One");
    menu->popup();
    ASSERT_TRUE(p.host.menuOpen());
    p.frame.removeView(menu);
    p.host.answerMenu(0);
    EXPECT_TRUE(p.listener.values.empty());
}

// A click asks the host for text entry over the field's rectangle, starting from the current text.
// A queued answer replaces the text, is reported once, and clears the focus. An answer of nullopt
// is an abandoned entry.
TEST(KitTextEdit, TypingGoesThroughTheHostAndReachesTheListener)
{
    Panel p;
    auto* edit = p.frame.add(std::make_unique<CTextEdit>(CRect(10, 10, 60, 22), &p.listener, 1234, "Gain"));
    p.host.textAnswers = {std::string("Drive")};
    ScriptedKitHost::click(p.frame, {20, 15});
    ASSERT_EQ(p.host.textEntries.size(), 1u);
    EXPECT_EQ(p.host.textEntries[0].area, CRect(10, 10, 60, 22));
    EXPECT_EQ(p.host.textEntries[0].text, "Gain");
    EXPECT_EQ(edit->getText(), "Drive");
    EXPECT_EQ(p.listener.values.size(), 1u);
    EXPECT_EQ(p.frame.getFocusView(), nullptr);

    // Abandoned: nothing changes.
    p.host.textAnswers = {std::nullopt};
    ScriptedKitHost::click(p.frame, {20, 15});
    EXPECT_EQ(edit->getText(), "Drive");
    EXPECT_EQ(p.listener.values.size(), 1u);

    // Clicking elsewhere while typing keeps what was typed.
    ScriptedKitHost::click(p.frame, {20, 15});
    ASSERT_TRUE(p.host.textOpen());
    p.host.typedText = "Level";
    ScriptedKitHost::click(p.frame, {200, 150});
    EXPECT_FALSE(p.host.textOpen());
    EXPECT_EQ(edit->getText(), "Level");
}

// The field sits inside a container, so removing only the container must still reach the open
// entry. The host sees one cancellation, the focus is cleared, and nothing is reported.
TEST(KitTextEdit, RemovingAFieldWhileTypingCancelsTheEntry)
{
    Panel p;
    auto* box = p.frame.add(std::make_unique<CViewContainer>(CRect(0, 0, 100, 100), &p.frame));
    box->add(std::make_unique<CTextEdit>(CRect(10, 10, 60, 22), &p.listener, 0, "Gain"));
    ScriptedKitHost::click(p.frame, {20, 15});
    ASSERT_TRUE(p.host.textOpen());
    p.frame.removeView(box);
    EXPECT_EQ(p.host.cancelledTextEntries, 1);
    EXPECT_FALSE(p.host.textOpen());
    EXPECT_EQ(p.frame.getFocusView(), nullptr);
    EXPECT_TRUE(p.listener.values.empty());
}

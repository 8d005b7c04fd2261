// The algorithm canvas under Xvfb: synthetic mouse and key events on the
// canvas of a new stereo effect, with the engine as the oracle.
#include "CanvasTestSupport.h"

#include "audio/AudioHandler.h"
#include "audio/AudioTestSupport.h"
#include "engine/ModuleTypes.h"
#include "engine/Params.h"
#include "modules/advanced/FftCollector.h"
#include "modules/advanced/Scope.h"
#include "services/Preferences.h"
#include "services/VisibleText.h"
#include "tests/content/WireLayout.h"
#include "workbench/dialogs/DialogIds.h"
#include "workbench/dialogs/ParamDialog.h"
#include "workbench/dialogs/PinDialog.h"
#include "workbench/shell/AnalyserWindow.h"
#include "workbench/shell/CommandIds.h"
#include "workbench/shell/LibraryDragObject.h"
#include "workbench/shell/MainFrame.h"

#include "support/RealKeys.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <wx/menu.h>
#include <wx/textctrl.h>

using namespace canvastest;

namespace
{

size_t snapshots(CompoundModule* fx)
{
    return fx->getUndoSnapshots().size();
}

const std::string kEllipsis = "\u2026";

// A text as shown in room pixels: whole where it fits, else the longest
// start of it that fits with "…" after it, without the blanks before the
// "…" ("Delay…" for "Delay Time", never "Delay …" nor "Dela…").
void expectShortened(const std::string& shown, const std::string& whole, int room)
{
    SCOPED_TRACE("\"" + whole + "\" in " + std::to_string(room) + " pixels shown as \"" + shown + "\"");
    if (canvasTextWidth(whole) <= room)
    {
        EXPECT_EQ(shown, whole);
        return;
    }
    EXPECT_LE(canvasTextWidth(shown), room);
    if (shown.empty())
    {
        EXPECT_GT(canvasTextWidth(kEllipsis), room);
        return;
    }
    ASSERT_GE(shown.size(), kEllipsis.size());
    ASSERT_EQ(shown.substr(shown.size() - kEllipsis.size()), kEllipsis);
    const std::string start = shown.substr(0, shown.size() - kEllipsis.size());
    ASSERT_EQ(whole.substr(0, start.size()), start);
    if (start.empty())
        return;
    EXPECT_NE(start.back(), ' ');
    // The next longer start (up to its next character that is not a blank)
    // would not have fitted.
    size_t next = start.size();
    while (next < whole.size() && whole[next] == ' ')
        ++next;
    do
        ++next;
    while (next < whole.size() && (static_cast<unsigned char>(whole[next]) & 0xC0) == 0x80);
    EXPECT_GT(canvasTextWidth(whole.substr(0, next) + kEllipsis), room);
}

// What a module's box shows stays inside it, each text apart from the next,
// placed as the drawing places it: the title; each parameter row's value
// and name, each shortened only where whole it would run past the box or
// into the value; each pin's name, apart from the other name of its row.
void expectTextsInside(const ModuleView& v)
{
    const ADspModule* m = v.getModule();
    ASSERT_NE(m, nullptr);
    const int gap = canvas::kParamTextGap;
    const int right = v.x + v.width;
    const std::string title = v.titleText();
    const canvas::Point at = canvas::titleOrigin(v.x, v.y, m->canBypass());
    EXPECT_LE(at.x + canvasTextWidth(title), right - canvas::kTextRightGap) << "title " << title;
    EXPECT_FALSE(title.empty());
    expectShortened(
        title, visibleName(m->getName()),
        canvas::titleRoom(v.width, m->canBypass(), dynamic_cast<const CompoundModule*>(m) != nullptr));
    for (const auto& pv : v.paramViews)
    {
        ADspParam* p = pv->param.load();
        ASSERT_NE(p, nullptr);
        const ModuleView::ParamRowText row = v.paramRowText(*p);
        const std::string value = canvasValueText(*p);
        SCOPED_TRACE(p->getName() + " = " + value + ", shown as " + row.name + " = " + row.value);
        EXPECT_GE(row.valueLeft, canvas::kParamNameLeft);
        EXPECT_LE(v.x + row.valueLeft + canvasTextWidth(row.value), right - canvas::kTextRightGap);
        expectShortened(row.value, value, v.width - canvas::kTextRightGap - row.valueLeft);
        EXPECT_EQ(row.value.empty(), value.empty());
        EXPECT_EQ(row.nameLeft, canvas::kParamNameLeft);
        if (!row.name.empty())
        {
            EXPECT_LE(row.nameLeft + canvasTextWidth(row.name) + gap, row.valueLeft);
        }
        expectShortened(row.name, visibleName(p->getName()), row.valueLeft - gap - row.nameLeft);
        // A value gives way only where the name keeps a few letters.
        if (row.value != value)
        {
            EXPECT_GE(row.valueLeft - gap - row.nameLeft,
                      std::min(canvas::kParamNameMinRoom, canvasNameWidth(p->getName())));
        }
    }
    // An input's name starts 15 into its row, an output's ends 4 before its
    // marker's row; the marker sits on the box's edge. Each name is drawn
    // whole, or shortened to its room in its row.
    std::vector<std::pair<int, int>> inputs, outputs; // left and right of each name
    std::vector<const APinView*> inputViews, outputViews;
    for (auto* list : {&v.monoInViews, &v.stereoInViews})
        for (const auto& pin : *list)
        {
            inputs.emplace_back(pin->x + 15, pin->x + 15 + canvasTextWidth(v.pinText(*pin)));
            inputViews.push_back(pin.get());
        }
    for (auto* list : {&v.monoOutViews, &v.stereoOutViews})
        for (const auto& pin : *list)
        {
            outputs.emplace_back(pin->x - 4, pin->x - 4 + canvasTextWidth(v.pinText(*pin)));
            outputViews.push_back(pin.get());
        }
    for (size_t k = 0; k < std::max(inputs.size(), outputs.size()); ++k)
    {
        const APinView* in = k < inputViews.size() ? inputViews[k] : nullptr;
        const APinView* out = k < outputViews.size() ? outputViews[k] : nullptr;
        const canvas::PinNameRooms rooms =
            canvas::pinNameRooms(v.width, in ? canvasNameWidth(in->pin->getName()) : -1,
                                 out ? canvasNameWidth(out->pin->getName()) : -1);
        if (in)
            expectShortened(v.pinText(*in), visibleName(in->pin->getName()), rooms.input);
        if (out)
            expectShortened(v.pinText(*out), visibleName(out->pin->getName()), rooms.output);
    }
    for (size_t k = 0; k < inputs.size(); ++k)
    {
        EXPECT_LE(inputs[k].second, right - canvas::kTextRightGap) << "input " << k;
        if (k < outputs.size())
        {
            EXPECT_LE(inputs[k].second + canvas::kPinNameGap, outputs[k].first) << "pin row " << k;
        }
    }
    for (size_t k = 0; k < outputs.size(); ++k)
    {
        EXPECT_GE(outputs[k].first, v.x + canvas::kParamNameLeft) << "output " << k;
        EXPECT_LE(outputs[k].second, right - canvas::kParamNameLeft) << "output " << k;
    }
}

// The box as drawn: its outlines reach one pixel past its rectangle.
canvas::Rect drawnBox(const ModuleView& v)
{
    return {v.x, v.y, v.width + 1, v.height + 1};
}

bool intersect(const canvas::Rect& a, const canvas::Rect& b)
{
    return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

} // namespace

TEST_F(CanvasTest, SelectionRubberBandAndMoves)
{
    ADspModule* a = add(moduletype::kVolume, 100, 150);
    ADspModule* b = add(moduletype::kVolume, 300, 150);
    ModuleView* va = viewOf(a);
    ModuleView* vb = viewOf(b);
    const size_t before = snapshots(effect());

    click(title(*va));
    EXPECT_TRUE(va->selected);
    EXPECT_FALSE(vb->selected);
    click(title(*vb), kShift); // adds to the selection
    EXPECT_TRUE(va->selected && vb->selected);
    EXPECT_EQ(snapshots(effect()), before); // clicks move nothing

    // Dragging one moves both; one undo snapshot for the whole drag.
    drag(title(*va), title(*va) + wxPoint(30, 20));
    EXPECT_EQ(a->getX(), 130);
    EXPECT_EQ(a->getY(), 170);
    EXPECT_EQ(b->getX(), 330);
    EXPECT_EQ(snapshots(effect()), before + 1);
    EXPECT_TRUE(canvas()->IsModified());

    // Left of the edge the drag stops at 0; the arrow keys go further.
    click({700, 20});
    click(title(*va));
    drag(title(*va), title(*va) + wxPoint(-500, 0));
    EXPECT_EQ(a->getX(), 0);
    key(WXK_LEFT);
    EXPECT_EQ(a->getX(), -1);
    key(WXK_RIGHT, kShift);
    EXPECT_EQ(a->getX(), 9);
    EXPECT_EQ(b->getX(), 330);
    EXPECT_EQ(snapshots(effect()), before + 2); // keys take none

    // A click on empty canvas deselects; a band selects what it covers wholly.
    click({700, 20});
    EXPECT_FALSE(va->selected || vb->selected);
    drag({vb->x - 10, vb->y - 10}, {vb->x + vb->width + 10, vb->y + vb->height + 10});
    EXPECT_TRUE(vb->selected);
    EXPECT_FALSE(va->selected);
    drag({vb->x + 10, vb->y - 10}, {vb->x + vb->width + 10, vb->y + vb->height + 10});
    EXPECT_FALSE(vb->selected); // partly covered

    // Snap to grid: 23 dragged by 4 lands on 25; moved by Right it lands on 25.
    gSnapToGrid = 1;
    va->setPosition(300, 400);
    for (bool byKey : {false, true})
    {
        SCOPED_TRACE(byKey ? "key" : "drag");
        vb->setPosition(23, 200);
        click(title(*vb));
        if (byKey)
            key(WXK_RIGHT);
        else
            drag(title(*vb), title(*vb) + wxPoint(4, 0));
        EXPECT_EQ(b->getX(), 25);
    }
    gSnapToGrid = 0;
}

// Each arrow key, pressed on the keyboard, moves every selected module
// along its own axis only, by its step (1, 10 with Shift, 5 on the grid);
// what is not selected stays, and no undo snapshot is taken.
TEST_F(CanvasTest, ArrowKeysMoveTheSelectionAlongTheirOwnAxis)
{
    ADspModule* a = add(moduletype::kVolume, 200, 200);
    ADspModule* b = add(moduletype::kVolume, 400, 150);
    ADspModule* still = add(moduletype::kVolume, 200, 400);
    ASSERT_TRUE(wxtest::focusWindow(*wb->frame())) << "no XTest on this server";
    canvas()->SetFocus();
    ASSERT_TRUE(wxtest::runUntil([this] { return wxWindow::FindFocus() == canvas(); }));
    // The frame laid out anew as it took the keys: its canvas is rebuilt,
    // which drops the selection.
    ASSERT_TRUE(wxtest::waitForPaint());
    const size_t before = snapshots(effect());
    struct Case
    {
        const char* keys;
        int snap, dx, dy;
    };
    const Case cases[] = {
        {"Left", 0, -1, 0},      {"Right", 0, 1, 0},        {"Up", 0, 0, -1},
        {"Down", 0, 0, 1},       {"shift+Left", 0, -10, 0}, {"shift+Right", 0, 10, 0},
        {"shift+Up", 0, 0, -10}, {"shift+Down", 0, 0, 10},  {"Left", 1, -5, 0},
        {"Right", 1, 5, 0},      {"Up", 1, 0, -5},          {"Down", 1, 0, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.keys) + (c.snap ? " on the grid" : ""));
        gSnapToGrid = c.snap;
        // On the grid already: the step alone moves them.
        viewOf(a)->setPosition(200, 200);
        viewOf(b)->setPosition(400, 150);
        click(title(*viewOf(a)));
        click(title(*viewOf(b)), kShift);
        ASSERT_TRUE(viewOf(a)->selected && viewOf(b)->selected && !viewOf(still)->selected);
        ASSERT_TRUE(wxtest::pressKeys(c.keys));
        ASSERT_TRUE(wxtest::runUntil([&] { return a->getX() != 200 || a->getY() != 200; }))
            << "nothing moved";
        EXPECT_EQ(a->getX(), 200 + c.dx);
        EXPECT_EQ(a->getY(), 200 + c.dy);
        EXPECT_EQ(b->getX(), 400 + c.dx);
        EXPECT_EQ(b->getY(), 150 + c.dy);
        EXPECT_EQ(still->getX(), 200);
        EXPECT_EQ(still->getY(), 400);
    }
    gSnapToGrid = 0;
    EXPECT_EQ(snapshots(effect()), before);
}

// The canvas scrolls as far as its lowest module reaches: a module far
// taller than wide, placed low, lies whole inside the scrolled area, as it
// is added and after it is dragged lower still.
TEST_F(CanvasTest, TheScrolledAreaReachesTheBottomOfATallModuleLowOnTheCanvas)
{
    ADspModule* mixer = add(moduletype::kMixer8V, 300, 900);
    ModuleView* v = viewOf(mixer);
    ASSERT_GT(v->height, 2 * v->width) << "a module far taller than wide";
    for (const int lower : {0, 150})
    {
        SCOPED_TRACE("dragged " + std::to_string(lower) + " pixels lower");
        if (lower)
            drag(title(*v), title(*v) + wxPoint(0, lower));
        ASSERT_EQ(mixer->getY(), 900 + lower);
        const int bottom = v->y + v->height;
        int width = 0, height = 0;
        canvas()->GetExtent(&width, &height);
        EXPECT_EQ(height, bottom + canvas::kExtentMargin);
        EXPECT_GE(canvas()->GetVirtualSize().GetHeight(), bottom + canvas::kExtentMargin);
        // Scrolled to its end, the canvas shows the module's lowest row.
        canvas()->Scroll(0, canvas()->GetVirtualSize().GetHeight());
        EXPECT_GE(canvas()->CalcUnscrolledPosition(wxPoint(0, canvas()->GetClientSize().GetHeight())).y,
                  bottom);
    }
}

TEST_F(CanvasTest, ValueDragsSpanTheRangeAndShiftGivesFineSteps)
{
    ADspModule* vol = add(moduletype::kVolume, 100, 150);
    ADspParam* level = vol->getParams().front(); // -100 .. 100
    const wxPoint row = centre(*viewOf(vol)->paramViews.front());
    struct Case
    {
        int mods, dy;
        float expected; // share of the range
    };
    const float span = level->getMax() - level->getMin();
    // 200 pixels span the range, 2000 with Shift; the value stays in the range.
    for (const Case& c : {Case{kNone, 50, 0.25f}, Case{kShift, 50, 0.025f}, Case{kNone, -300, -1.0f},
                          Case{kShift, -2000, -1.0f}, Case{kShift, -200, -0.1f}})
    {
        SCOPED_TRACE(c.dy);
        level->setValue(0.0f);
        const size_t before = snapshots(effect());
        drag(row, row - wxPoint(0, c.dy), c.mods);
        const float expected = std::clamp(c.expected * span, level->getMin(), level->getMax());
        EXPECT_NEAR(level->getTargetValue(), expected, 1e-3f);
        EXPECT_EQ(snapshots(effect()), before + 1);
        EXPECT_EQ(canvas()->GetCurrentParamView(), viewOf(vol)->paramViews.front().get());
    }
}

TEST_F(CanvasTest, WiringRulesConnectOrExplain)
{
    ADspModule* in = ofType(moduletype::kStereoAudioIn);
    ADspModule* stereoVol = add(moduletype::kVolumeSt, 200, 60);
    ADspModule* monoVol = add(moduletype::kVolume, 200, 200);
    ADspModule* control = add(moduletype::kUserControl, 40, 250);
    ADspModule* monoVol2 = add(moduletype::kVolume, 380, 200);
    auto anchor = [](const APinView& p) { return wxPoint(p.getAnchorX(), p.getAnchorY() + 3); };
    ModuleView* vIn = viewOf(in);
    ModuleView* vS = viewOf(stereoVol);
    ModuleView* vM = viewOf(monoVol);
    ModuleView* vC = viewOf(control);
    ModuleView* vM2 = viewOf(monoVol2);
    const std::string stereoToParam =
        "You can only connect mono outputs to parameters.\nUse the stereo-mono splitter module.";
    const std::string stereoToMono =
        "You can't connect a stereo output to a mono input.\nUse the stereo-mono "
        "splitter module.";
    const std::string monoToStereo =
        "You can't connect mono outputs to stereo inputs\nUse the mono-stereo converter module";
    struct Case
    {
        const char* what;
        const APinView* from;
        wxPoint to;
        std::string message;
        std::function<bool()> connected;
    };
    const Case cases[] = {
        {"stereo to stereo", vIn->stereoOutViews[0].get(), centre(*vS->stereoInViews[0]), "",
         [&] { return stereoVol->getStereoInput(0)->getSource() == in->getStereoOutput(0); }},
        {"stereo to parameter", vIn->stereoOutViews[0].get(), centre(*vM->paramViews[0]), stereoToParam,
         [&] { return !monoVol->getParams()[0]->isModulated(); }},
        {"stereo to mono", vS->stereoOutViews[0].get(), centre(*vM->monoInViews[0]), stereoToMono,
         [&] { return monoVol->getMonoInput(0)->getSource() == nullptr; }},
        {"mono to stereo", vC->monoOutViews[0].get(), centre(*vS->stereoInViews[0]), monoToStereo,
         [&] { return stereoVol->getStereoInput(0)->getSource() == in->getStereoOutput(0); }},
        {"mono to mono", vC->monoOutViews[0].get(), centre(*vM->monoInViews[0]), "",
         [&] { return monoVol->getMonoInput(0)->getSource() == control->getMonoOutput(0); }},
        {"mono to parameter", vM->monoOutViews[0].get(), centre(*vM2->paramViews[0]), "",
         [&] { return monoVol2->getParams()[0]->isModulated(); }},
        {"onto a module body", vM->monoOutViews[0].get(), title(*vS), "",
         [&] { return monoVol->getMonoOutput(0)->getConnections().size() == 1; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        wb->messages.clear();
        const size_t before = snapshots(effect());
        drag(anchor(*c.from) - wxPoint(3, 0), c.to);
        EXPECT_TRUE(c.connected());
        if (c.message.empty())
            EXPECT_TRUE(wb->messages.requests.empty());
        else
        {
            ASSERT_EQ(wb->messages.requests.size(), 1u);
            EXPECT_EQ(wb->messages.requests[0].text, c.message);
            EXPECT_EQ(wb->messages.requests[0].title, "Uh-oh!");
        }
        const bool made = c.message.empty() && std::string(c.what) != "onto a module body";
        EXPECT_EQ(snapshots(effect()), before + (made ? 1 : 0));
        EXPECT_EQ(canvas()->GetDragMode(), kDragIdle);
    }
    // A parameter fed by an output shows its value in brackets (drawn, not checked here);
    // Undo takes back one connection at a time.
    wb->command(ID_UNDO);
    EXPECT_FALSE(ofType(moduletype::kVolume) == nullptr);
}

TEST_F(CanvasTest, DeleteDisconnectAndUndo)
{
    ADspModule* in = ofType(moduletype::kStereoAudioIn);
    ADspModule* out = ofType(moduletype::kStereoAudioOut);
    ADspModule* v1 = add(moduletype::kVolumeSt, 200, 60);
    ADspModule* v2 = add(moduletype::kVolumeSt, 200, 160);
    ADspModule* v3 = add(moduletype::kVolumeSt, 200, 260);
    for (ADspModule* v : {v1, v2, v3})
        in->getStereoOutput(0)->connect(v->getStereoInput(0));
    effect()->pushUndo(false);
    canvas()->SetAlgorithm(effect(), -1, -1);
    canvas()->Render();

    // "Disconnect" on an output feeding three inputs removes them all in one step.
    const size_t before = snapshots(effect());
    canvas()->SetPopupPoint(centre(*viewOf(in)->stereoOutViews[0]));
    wxCommandEvent disconnect(wxEVT_MENU, ID_DISCONNECT_MODULE);
    canvas()->GetEventHandler()->ProcessEvent(disconnect);
    EXPECT_TRUE(in->getStereoOutput(0)->getConnections().empty());
    EXPECT_EQ(snapshots(effect()), before + 1);
    wb->command(ID_UNDO);
    EXPECT_EQ(ofType(moduletype::kStereoAudioIn)->getStereoOutput(0)->getConnections().size(), 3u);
    EXPECT_NE(effect()->findScopeModule(), nullptr); // the taps come back with the snapshot
    EXPECT_NE(effect()->findFFTCollector(), nullptr);

    // Delete: Audio Out stays with one message shown after the loop; the two others go.
    canvas()->Render();
    click(title(*viewOf(ofType(moduletype::kStereoAudioOut))));
    const auto& children = effect()->getChildren();
    int volumes = 0;
    for (const auto& m : children)
        if (m->getTypeId() == moduletype::kVolumeSt && volumes++ < 2)
            viewOf(m.get())->setSelected(true);
    wb->messages.clear();
    wb->command(ID_DELETE);
    int left = 0;
    for (const auto& m : effect()->getChildren())
        left += m->getTypeId() == moduletype::kVolumeSt ? 1 : 0;
    EXPECT_EQ(left, 1);
    EXPECT_NE(ofType(moduletype::kStereoAudioOut), nullptr);
    ASSERT_EQ(wb->messages.requests.size(), 1u);
    EXPECT_EQ(wb->messages.requests[0].text,
              "You can't delete input or output modules\n(Every effect needs an input & output)");
    EXPECT_EQ(wb->messages.requests[0].title, "Oops");
    wb->command(ID_UNDO);
    left = 0;
    for (const auto& m : effect()->getChildren())
        left += m->getTypeId() == moduletype::kVolumeSt ? 1 : 0;
    EXPECT_EQ(left, 3);
    (void)out;
    (void)v1;
    (void)v2;
    (void)v3;

    // Edit > Bypass and Edit > Disconnect act on the selection.
    ADspModule* v = ofType(moduletype::kVolumeSt);
    canvas()->Render();
    click(title(*viewOf(v)));
    wb->command(ID_BYPASS_MODULE);
    EXPECT_TRUE(v->isBypassed());
    wb->command(ID_DISCONNECT_MODULE);
    EXPECT_EQ(v->getStereoInput(0)->getSource(), nullptr);
    // The bypass button in the title bar flips it back.
    click({viewOf(v)->x + 8, viewOf(v)->y + 10});
    EXPECT_FALSE(v->isBypassed());
}

// "Disconnect" from the canvas's menu on a parameter row, on an input and
// on an output: the wires it took away are one undo step, and Undo brings
// them back.
TEST_F(CanvasTest, UndoAfterDisconnectOnARowBringsItsWiresBack)
{
    enum Row
    {
        Param,  // the volume's level row
        Input,  // the volume's input
        Output, // the control's output, feeding both
    };
    {
        ADspModule* control = add(moduletype::kUserControl, 40, 250);
        ADspModule* vol = add(moduletype::kVolume, 240, 200);
        control->getMonoOutput(0)->connectParam(vol->getParams().front());
        control->getMonoOutput(0)->connect(vol->getMonoInput(0));
        effect()->pushUndo(false);
    }
    for (Row row : {Param, Input, Output})
    {
        SCOPED_TRACE(row == Param ? "a parameter row" : row == Input ? "an input" : "an output");
        // Each case starts from the wires the Undo before it brought back.
        ADspModule* control = ofType(moduletype::kUserControl);
        ADspModule* vol = ofType(moduletype::kVolume);
        ASSERT_NE(control, nullptr);
        ASSERT_NE(vol, nullptr);
        canvas()->SetAlgorithm(effect(), -1, -1);
        canvas()->Render();
        const ModuleView* v = viewOf(vol);
        canvas()->SetPopupPoint(row == Param   ? centre(*v->paramViews.front())
                                : row == Input ? centre(*v->monoInViews.front())
                                               : centre(*viewOf(control)->monoOutViews.front()));
        const size_t before = snapshots(effect());
        wxCommandEvent disconnect(wxEVT_MENU, ID_DISCONNECT_MODULE);
        canvas()->GetEventHandler()->ProcessEvent(disconnect);
        EXPECT_EQ(vol->getParams().front()->isModulated(), row == Input);
        EXPECT_EQ(vol->getMonoInput(0)->getSource() != nullptr, row == Param);
        EXPECT_EQ(snapshots(effect()), before + 1);

        wb->command(ID_UNDO);
        ADspModule* back = ofType(moduletype::kVolume);
        ASSERT_NE(back, nullptr);
        ADspParam* level = back->getParams().front();
        ASSERT_TRUE(level->isModulated());
        ASSERT_NE(level->getSource(), nullptr);
        EXPECT_EQ(level->getSource()->getOwner()->getTypeId(), moduletype::kUserControl);
        ASSERT_NE(back->getMonoInput(0)->getSource(), nullptr);
        EXPECT_EQ(back->getMonoInput(0)->getSource()->getOwner()->getTypeId(), moduletype::kUserControl);
        EXPECT_EQ(snapshots(effect()), before);
    }
}

TEST_F(CanvasTest, DropsPlaceModulesAndEffectFilesAndRefuseForeignPayloads)
{
    shelltest::TempFolder folder;
    const std::string file = folder.file("inner.pub");
    {
        CompoundModule inner(kCompoundTypeId, "Inner", 44100u, nullptr);
        inner.addModule(moduletype::kStereoAudioIn)->setPosition(20, 20);
        inner.addModule(moduletype::kVolumeSt)->setPosition(150, 20);
        inner.addModule(moduletype::kStereoAudioOut)->setPosition(300, 20);
        ASSERT_TRUE(inner.saveToFile(file, false));
    }
    auto* target = static_cast<DndTgt*>(canvas()->GetDropTarget());
    auto* data = static_cast<CLibraryDragObject*>(target->GetDataObject());
    auto drop = [&](const ModuleSpec& spec, wxPoint at)
    {
        const auto bytes = encodeModuleSpec(spec);
        data->SetData(bytes.size(), bytes.data());
        return target->PlacePayload(at.x, at.y);
    };
    const size_t count = effect()->getChildren().size();
    EXPECT_EQ(drop({"Stereo Volume", moduletype::kVolumeSt}, {120, 130}), wxDragCopy);
    ADspModule* added = effect()->getChildren().back().get();
    EXPECT_EQ(added->getTypeId(), moduletype::kVolumeSt);
    EXPECT_EQ(added->getX(), 120);
    EXPECT_EQ(added->getY(), 130);
    EXPECT_NE(viewOf(added), nullptr);

    EXPECT_EQ(drop({"Folder", kNoModuleTypeId}, {10, 10}), wxDragCopy);
    EXPECT_EQ(effect()->getChildren().size(), count + 1);

    EXPECT_EQ(drop({file, kCompoundTypeId}, {300, 40}), wxDragCopy);
    auto* nested = dynamic_cast<CompoundModule*>(effect()->getChildren().back().get());
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->getX(), 300);

    // A short payload is refused and places nothing.
    const char shortPayload[10] = "Volume";
    data->SetData(sizeof shortPayload, shortPayload);
    EXPECT_EQ(target->PlacePayload(50, 50), wxDragNone);
    EXPECT_EQ(effect()->getChildren().size(), count + 2);
}

TEST_F(CanvasTest, NestedEffectFramesOpenByDoubleClickAndCloseWithTheirModule)
{
    shelltest::TempFolder folder;
    const std::string file = folder.file("inner.pub");
    {
        CompoundModule inner(kCompoundTypeId, "Inner", 44100u, nullptr);
        inner.addModule(moduletype::kStereoAudioIn)->setPosition(20, 20);
        inner.addModule(moduletype::kStereoAudioOut)->setPosition(300, 20);
        ASSERT_TRUE(inner.saveToFile(file, false));
    }
    CompoundModule* nested = gRootAlgorithmFrame->AddEffectAt(file, 200, 200);
    ASSERT_NE(nested, nullptr);
    effect()->pushUndo(false);
    canvas()->Render();
    CChildFrame* root = gRootAlgorithmFrame;

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round == 0 ? "deleted" : "replaced by undo");
        nested = nullptr;
        for (const auto& m : effect()->getChildren())
            if (auto* fx = dynamic_cast<CompoundModule*>(m.get()))
                nested = fx;
        ASSERT_NE(nested, nullptr);
        canvas()->Render();
        doubleClick(title(*viewOf(nested)));
        shelltest::pump();
        ASSERT_EQ(gAlgorithmFrames.size(), 2u);
        CChildFrame* sub = gAlgorithmFrames.back();
        EXPECT_EQ(sub->GetAlgorithm(), nested);
        EXPECT_EQ(gRootAlgorithmFrame, root); // a nested frame moves neither root nor audio
        EXPECT_NE(nested->findScopeModule(), nullptr);
        // Opening it again brings the same frame.
        EXPECT_EQ(wb->frame()->OpenSubAlgorithm(nested), sub);
        EXPECT_EQ(gAlgorithmFrames.size(), 2u);
        EXPECT_EQ(gActiveAlgorithmFrame, sub);

        if (round == 0)
        {
            for (auto& v : canvas()->GetViews())
                v->setSelected(v->getModule() == nested);
            gActiveAlgorithmFrame = root;
            wb->command(ID_DELETE);
            wb->command(ID_UNDO); // brings it back for the second round
        }
        else
            wb->command(ID_UNDO);
        EXPECT_EQ(gAlgorithmFrames.size(), 1u);
        EXPECT_NE(gActiveAlgorithmFrame, sub);
        shelltest::pump(); // the closed frame is destroyed here
    }
}

// A nested effect's terminals share one row: "St In" and "St Out" are read
// apart in a box of the usual width, shortened where the two would run
// together; boxes whose names fit show them whole.
TEST_F(CanvasTest, PinNamesSharingARowStandApart)
{
    shelltest::TempFolder folder;
    const std::string file = folder.file("inner.pub");
    {
        CompoundModule inner(kCompoundTypeId, "Inner", 44100u, nullptr);
        inner.addModule(moduletype::kStereoAudioIn)->setPosition(20, 20);
        inner.addModule(moduletype::kStereoAudioOut)->setPosition(300, 20);
        ASSERT_TRUE(inner.saveToFile(file, false));
    }
    CompoundModule* nested = gRootAlgorithmFrame->AddEffectAt(file, 200, 200);
    ASSERT_NE(nested, nullptr);
    canvas()->Render();
    const ModuleView* view = viewOf(nested);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->stereoInViews.size(), 1u);
    ASSERT_EQ(view->stereoOutViews.size(), 1u);
    const APinView& in = *view->stereoInViews[0];
    const APinView& out = *view->stereoOutViews[0];
    EXPECT_EQ(in.pin->getName(), "St In");
    EXPECT_EQ(out.pin->getName(), "St Out");
    EXPECT_EQ(view->width, canvas::moduleWidth(view->paramCount()));
    const int inNameEnd = in.x + 15 + canvasTextWidth(view->pinText(in));
    const int outNameStart = out.x - 4;
    EXPECT_GE(outNameStart - inNameEnd, canvas::kPinNameGap) << "the names run together";
    EXPECT_LE(outNameStart + canvasTextWidth(view->pinText(out)), view->x + view->width) << "inside the box";
    expectTextsInside(*view);

    // Boxes whose rows hold one pin, or names that fit, show them whole.
    for (const auto& v : canvas()->GetViews())
        if (v.get() != view && v->getModule()->isVisible())
        {
            SCOPED_TRACE(v->getModule()->getName());
            EXPECT_EQ(v->width, canvas::moduleWidth(v->paramCount()));
            for (const APinView* p : v->pinViews())
                EXPECT_EQ(v->pinText(*p), p->pin->getName());
        }
    const std::string shot = std::getenv("SDX_SCREENSHOT") ? std::getenv("SDX_SCREENSHOT") : "";
    if (!shot.empty())
        picture().SaveFile(wxString::FromUTF8(shot), wxBITMAP_TYPE_PNG);
}

// A pin renamed to a long name in Pin Properties: its box keeps its width,
// the name is drawn shortened with "…", Pin Properties still shows it whole,
// and the box's neighbour and the wire between them look as before (a
// Switch output's long name widened its box over the next box and its
// wire). Outputs and inputs, alone in their rows and sharing one, of module
// boxes and of a nested effect's box.
TEST_F(CanvasTest, ALongPinNameNeverWidensItsBox)
{
    shelltest::TempFolder folder;
    const std::string file = folder.file("inner.pub");
    {
        // Its terminals' names fit its box side by side.
        CompoundModule inner(kCompoundTypeId, "Inner", 44100u, nullptr);
        ADspModule* in = inner.addModule(moduletype::kStereoAudioIn);
        ADspModule* out = inner.addModule(moduletype::kStereoAudioOut);
        in->setPosition(20, 20);
        out->setPosition(300, 20);
        in->getStereoInputs().front()->setName("In");
        out->getStereoOutputs().front()->setName("Out");
        ASSERT_TRUE(inner.saveToFile(file, false));
    }
    const std::string longName = "Send to the long hall reverb";
    struct Case
    {
        const char* what;
        int typeId; // kCompoundTypeId: the nested effect of the file
        bool output;
        bool last; // the last pin of the list, else the first
    };
    const Case cases[] = {
        {"a Switch's last output, alone in its row", moduletype::kSwitch1NMono + 2, true, true},
        {"a stereo Switch's last output", moduletype::kSwitch1NStereo + 1, true, true},
        {"a Switch's last input, alone in its row", moduletype::kSwitchN1Mono + 2, false, true},
        {"an output sharing its row", moduletype::kVolume, true, false},
        {"an input sharing its row", moduletype::kVolume, false, false},
        {"a nested effect's output", kCompoundTypeId, true, false},
        {"a nested effect's input", kCompoundTypeId, false, false},
    };
    int y = 40;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ADspModule* m = c.typeId == kCompoundTypeId ? gRootAlgorithmFrame->AddEffectAt(file, 150, y)
                                                    : add(c.typeId, 150, y);
        ASSERT_NE(m, nullptr);
        const bool stereo = m->getMonoOutputs().empty();
        // The neighbour on the right, fed by the box's first output (or the
        // renamed one).
        ADspModule* next = add(stereo ? moduletype::kVolumeSt : moduletype::kVolume, 0, y);
        canvas()->Render();
        const int width = viewOf(m)->width;
        EXPECT_EQ(width, canvas::moduleWidth(viewOf(m)->paramCount()));
        next->setPosition(150 + width + 30, y);
        auto pinOf = [&](ADspModule* module, bool output, bool last) -> ADspConnectable*
        {
            std::vector<ADspConnectable*> pins;
            if (output)
            {
                for (auto* p : module->getMonoOutputs())
                    pins.push_back(p);
                for (auto* p : module->getStereoOutputs())
                    pins.push_back(p);
            }
            else
            {
                for (auto* p : module->getMonoInputs())
                    pins.push_back(p);
                for (auto* p : module->getStereoInputs())
                    pins.push_back(p);
            }
            return pins.empty() ? nullptr : (last ? pins.back() : pins.front());
        };
        ADspConnectable* renamed = pinOf(m, c.output, c.last);
        ASSERT_NE(renamed, nullptr);
        auto* source = pinOf(m, true, c.output && c.last);
        if (auto* mono = dynamic_cast<OutputPinM*>(source))
            mono->connect(next->getMonoInputs().front());
        else
            static_cast<OutputPinS*>(source)->connect(next->getStereoInputs().front());
        canvas()->SetAlgorithm(effect(), -1, -1);
        const wxImage before = picture();
        const canvas::Rect box = viewOf(m)->rect(), neighbour = viewOf(next)->rect();
        const std::vector<CanvasWire> wires = canvas()->GetWires();
        auto viewOfPin = [&](ADspConnectable* pin) -> const APinView*
        {
            for (const APinView* p : viewOf(m)->pinViews())
                if (p->pin == pin)
                    return p;
            return nullptr;
        };
        ASSERT_NE(viewOfPin(renamed), nullptr);
        EXPECT_EQ(viewOf(m)->pinText(*viewOfPin(renamed)), renamed->getName());

        // Renamed in Pin Properties, then opened again.
        for (const bool rename : {true, false})
        {
            bool seen = false;
            wxTheApp->CallAfter(
                [&]
                {
                    auto* dialog = dynamic_cast<CEditPinDlg*>(wxWindow::FindWindowById(ID_PIN_DIALOG));
                    ASSERT_NE(dialog, nullptr);
                    seen = true;
                    if (!rename)
                    {
                        EXPECT_EQ(dialog->nameControl()->GetValue().utf8_string(), longName) << "whole";
                        dialog->EndModal(0);
                        return;
                    }
                    dialog->nameControl()->SetValue(wxString::FromUTF8(longName));
                    wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
                    dialog->OnOK(press);
                });
            const APinView* pv = viewOfPin(renamed);
            ASSERT_NE(pv, nullptr);
            doubleClick(centre(*pv));
            EXPECT_TRUE(seen);
            canvas()->Render();
        }
        EXPECT_EQ(renamed->getName(), longName);

        const ModuleView* v = viewOf(m);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->rect().x, box.x);
        EXPECT_EQ(v->rect().width, box.width) << "the box widened";
        EXPECT_EQ(v->rect().height, box.height);
        EXPECT_EQ(viewOf(next)->rect().x, neighbour.x);
        EXPECT_FALSE(intersect(drawnBox(*v), drawnBox(*viewOf(next))));
        const std::string shown = v->pinText(*viewOfPin(renamed));
        EXPECT_NE(shown, longName);
        EXPECT_TRUE(shown.ends_with(kEllipsis)) << shown;
        expectTextsInside(*v);
        ASSERT_EQ(canvas()->GetWires().size(), wires.size());
        for (size_t k = 0; k < wires.size(); ++k)
            EXPECT_EQ(canvas()->GetWires()[k].route, wires[k].route) << "wire " << k;
        // Right of the box's output markers, up to the neighbour's far edge,
        // the canvas shows what it showed: the wire and the neighbour whole.
        const wxImage after = picture();
        const wxRect right(box.x + box.width + 14, box.y - 4,
                           neighbour.x + neighbour.width + 14 - (box.x + box.width + 14),
                           std::max(box.height, neighbour.height) + 8);
        int changed = 0;
        for (int py = right.GetTop(); py <= right.GetBottom(); ++py)
            for (int px = right.GetLeft(); px <= right.GetRight(); ++px)
                changed += before.GetRed(px, py) != after.GetRed(px, py) ||
                           before.GetGreen(px, py) != after.GetGreen(px, py) ||
                           before.GetBlue(px, py) != after.GetBlue(px, py);
        EXPECT_EQ(changed, 0) << "pixels changed right of the box";
        y += std::max(box.height, neighbour.height) + 40;
    }
    const std::string shot = std::getenv("SDX_SCREENSHOT") ? std::getenv("SDX_SCREENSHOT") : "";
    if (!shot.empty())
        picture().SaveFile(wxString::FromUTF8(shot), wxBITMAP_TYPE_PNG);
}

// A box with mono and stereo pins on one side counts its pin rows mono
// first: a long name is cut against the name across its own row, whatever
// the names of the other rows.
// Names from an effect file written elsewhere may hold bytes that are not
// UTF-8 ("Tim\xE9" in Latin-1): the box shows them written out, as
// messages do, where the toolkit would draw nothing at all; long ones are
// cut as they show.
TEST_F(CanvasTest, NamesThatAreNotUtf8ShowTheirBytesWrittenOut)
{
    ADspModule* m = add(moduletype::kVolume, 150, 100);
    ASSERT_FALSE(m->getParams().empty());
    ASSERT_FALSE(m->getMonoInputs().empty());
    m->setName("Vol\xE9");
    m->getParams()[0]->setName("Tim\xE9");
    m->getMonoInputs()[0]->setName("In\x01");
    canvas()->SetAlgorithm(effect(), -1, -1);
    canvas()->Render();
    const ModuleView* v = viewOf(m);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->titleText(), "Vol\\xE9");
    EXPECT_EQ(v->paramRowText(*m->getParams()[0]).name, "Tim\\xE9");
    EXPECT_EQ(v->pinText(*v->monoInViews.at(0)), "In\\x01");
    EXPECT_EQ(canvasTextWidth("Tim\xE9"), canvasTextWidth("Tim\\xE9"));
    expectTextsInside(*v);
    // A long one is cut where its written-out form no longer fits.
    m->getParams()[0]->setName("Feedback time of the tape \xE9"
                               "cho");
    canvas()->SetAlgorithm(effect(), -1, -1);
    canvas()->Render();
    v = viewOf(m);
    ASSERT_NE(v, nullptr);
    const std::string row = v->paramRowText(*m->getParams()[0]).name;
    EXPECT_EQ(row.substr(0, 8), "Feedback") << row;
    EXPECT_NE(row, "Feedback time of the tape \\xE9cho");
    expectTextsInside(*v);
}

TEST_F(CanvasTest, ALongPinNameIsCutAgainstItsOwnRow)
{
    shelltest::TempFolder folder;
    const std::string file = folder.file("mixed.pub");
    {
        CompoundModule inner(kCompoundTypeId, "Mixed", 44100u, nullptr);
        inner.addModule(moduletype::kMonoAudioIn)->setPosition(20, 20);
        inner.addModule(moduletype::kStereoAudioIn)->setPosition(20, 120);
        inner.addModule(moduletype::kMonoAudioOut)->setPosition(300, 20);
        inner.addModule(moduletype::kStereoAudioOut)->setPosition(300, 120);
        ASSERT_TRUE(inner.saveToFile(file, false));
    }
    ADspModule* m = gRootAlgorithmFrame->AddEffectAt(file, 150, 40);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->getMonoInputs().size(), 1u);
    ASSERT_EQ(m->getStereoInputs().size(), 1u);
    ASSERT_EQ(m->getMonoOutputs().size(), 1u);
    ASSERT_EQ(m->getStereoOutputs().size(), 1u);
    const std::string longName = "Send to the long hall reverb";
    const std::string wide = "Return from the hall";
    // The stereo pin's name as its row shows it, with the names across the
    // box in the mono row and in its own row.
    const auto shownWith = [&](bool input, const std::string& acrossMono, const std::string& acrossStereo)
    {
        ADspConnectable* renamed = input ? static_cast<ADspConnectable*>(m->getStereoInputs()[0])
                                         : static_cast<ADspConnectable*>(m->getStereoOutputs()[0]);
        renamed->setName(longName);
        (input ? static_cast<ADspConnectable*>(m->getMonoInputs()[0])
               : static_cast<ADspConnectable*>(m->getMonoOutputs()[0]))
            ->setName("m");
        (input ? static_cast<ADspConnectable*>(m->getMonoOutputs()[0])
               : static_cast<ADspConnectable*>(m->getMonoInputs()[0]))
            ->setName(acrossMono);
        (input ? static_cast<ADspConnectable*>(m->getStereoOutputs()[0])
               : static_cast<ADspConnectable*>(m->getStereoInputs()[0]))
            ->setName(acrossStereo);
        canvas()->SetAlgorithm(effect(), -1, -1);
        canvas()->Render();
        const ModuleView* v = viewOf(m);
        EXPECT_NE(v, nullptr);
        if (!v)
            return std::string();
        expectTextsInside(*v);
        for (const APinView* p : v->pinViews())
            if (p->pin == renamed)
                return v->pinText(*p);
        ADD_FAILURE() << "no view of the pin";
        return std::string();
    };
    for (const bool input : {true, false})
    {
        SCOPED_TRACE(input ? "a stereo input" : "a stereo output");
        const std::string alone = shownWith(input, "o", "o");
        EXPECT_TRUE(alone.ends_with(kEllipsis)) << alone;
        EXPECT_EQ(shownWith(input, wide, "o"), alone) << "the mono row's name cut it";
        const std::string against = shownWith(input, "o", wide);
        EXPECT_LT(canvasTextWidth(against), canvasTextWidth(alone)) << against << " against " << wide;
    }
}

TEST_F(CanvasTest, ProbesWireTheTapsAndMarkThePins)
{
    ADspModule* in = ofType(moduletype::kStereoAudioIn);
    ADspModule* vol = add(moduletype::kVolumeSt, 200, 60);
    in->getStereoOutput(0)->connect(vol->getStereoInput(0));
    canvas()->Render();
    auto* scope = effect()->findScopeModule();
    auto* fft = effect()->findFFTCollector();
    ASSERT_NE(scope, nullptr);
    ASSERT_NE(fft, nullptr);
    APinView* outPin = viewOf(vol)->stereoOutViews[0].get();
    APinView* inPin = viewOf(vol)->stereoInViews[0].get();

    mouse(wxEVT_LEFT_DOWN, centre(*outPin), kShift);
    mouse(wxEVT_LEFT_UP, centre(*outPin), kShift);
    EXPECT_EQ(scope->getStereoInput(0)->getSource(), vol->getStereoOutput(0));
    EXPECT_EQ(canvas()->GetScopePinView(), outPin);
    EXPECT_EQ(outPin->marks, kMarkBase | kMarkScope);
    ASSERT_NE(wb->frame()->GetScopeWindow(), nullptr);
    EXPECT_TRUE(wb->frame()->GetScopeWindow()->IsShown()); // the probe shows its window

    click(centre(*inPin), kAlt); // an input probes its source
    EXPECT_EQ(fft->getStereoInput(0)->getSource(), in->getStereoOutput(0));
    EXPECT_EQ(inPin->marks, kMarkBase | kMarkAnalyser);
    click(centre(*inPin), kShift | kAlt); // both windows: the scope moves here
    EXPECT_EQ(inPin->marks, kMarkBase | kMarkAnalyser | kMarkScope);
    EXPECT_EQ(outPin->marks, kMarkBase);
    EXPECT_TRUE(wb->frame()->GetAnalyserWindow()->IsShown());

    // Disconnecting the probed pin hides both windows, which take their marks away.
    canvas()->SetPopupPoint(centre(*inPin));
    wxCommandEvent disconnect(wxEVT_MENU, ID_DISCONNECT_MODULE);
    canvas()->GetEventHandler()->ProcessEvent(disconnect);
    EXPECT_EQ(inPin->marks, kMarkBase);
    EXPECT_FALSE(wb->frame()->GetScopeWindow()->IsShown());
    EXPECT_FALSE(wb->frame()->GetAnalyserWindow()->IsShown());
    EXPECT_EQ(vol->getStereoInput(0)->getSource(), nullptr);
    in->getStereoOutput(0)->connect(vol->getStereoInput(0));

    // An input without a cable is refused, and the message says why.
    ADspModule* lone = add(moduletype::kVolumeSt, 200, 200);
    wb->messages.clear();
    canvas()->SetPopupPoint(centre(*viewOf(lone)->stereoInViews[0]));
    wxCommandEvent connect(wxEVT_MENU, ID_CONNECT_SCOPE);
    canvas()->GetEventHandler()->ProcessEvent(connect);
    ASSERT_EQ(wb->messages.requests.size(), 1u);
    EXPECT_EQ(wb->messages.requests[0].text,
              "You can't add an Input to the Oscilloscope, if no cable is connected.");
    EXPECT_EQ(scope->getStereoInput(0)->getSource(), in->getStereoOutput(0));
}

TEST_F(CanvasTest, PixelsShowThePartsColours)
{
    ADspModule* in = ofType(moduletype::kStereoAudioIn);
    ADspModule* vol = add(moduletype::kVolumeSt, 250, 40);
    ADspModule* control = add(moduletype::kUserControl, 40, 200);
    ADspModule* mono = add(moduletype::kVolume, 250, 200);
    ADspModule* mono2 = add(moduletype::kVolume, 420, 200);
    in->getStereoOutput(0)->connect(vol->getStereoInput(0));
    control->getMonoOutput(0)->connect(mono->getMonoInput(0));
    mono->getMonoOutput(0)->connectParam(mono2->getParams()[0]);
    effect()->setParamExported(vol->getParams()[0], true);
    canvas()->SetAlgorithm(effect(), -1, -1);
    canvas()->Render();
    ModuleView* vIn = viewOf(in);
    ModuleView* vVol = viewOf(vol);
    ModuleView* vMono = viewOf(mono);
    ModuleView* vMono2 = viewOf(mono2);
    click(title(*vVol));

    canvas()->ConnectToAnalyser(vMono->monoOutViews[0].get(), true);
    canvas()->ConnectToScope(vVol->stereoOutViews[0].get(), true);
    const wxImage img = picture();

    EXPECT_TRUE(pixelIs(img, 700, 10, kCanvasBackground));
    EXPECT_TRUE(pixelIs(img, vIn->x + 60, vIn->y + 12, kTitleColour));
    EXPECT_TRUE(pixelIs(img, vVol->x + 90, vVol->y + 12, kSelectedTitleColour));
    EXPECT_TRUE(anyPixel(img, wxRect(vVol->x + 60, vVol->y + 25, 40, 12), kExportedRowColour));
    // Wires between the modules, in their colours.
    const int stereoWireX = (vIn->x + vIn->width + vVol->x) / 2;
    EXPECT_TRUE(anyPixel(img, wxRect(stereoWireX - 2, 0, 5, 300), kStereoColour));
    const int monoWireX = (viewOf(control)->x + viewOf(control)->width + vMono->x) / 2;
    EXPECT_TRUE(anyPixel(img, wxRect(monoWireX - 2, 150, 5, 200), kMonoColour));
    const int paramWireX = (vMono->x + vMono->width + vMono2->x) / 2;
    EXPECT_TRUE(anyPixel(img, wxRect(paramWireX - 2, 150, 5, 200), kParamColour));
    // Probe marks: yellow for the analyser, orange for the oscilloscope.
    const APinView& a = *vMono->monoOutViews[0];
    const APinView& s = *vVol->stereoOutViews[0];
    EXPECT_TRUE(anyPixel(img, wxRect(a.x + a.width - 12, a.y - 5, 20, 18), kAnalyserMarkColour));
    EXPECT_TRUE(anyPixel(img, wxRect(s.x + s.width - 12, s.y - 5, 20, 18), kScopeMarkColour));
}

TEST_F(CanvasTest, ContextMenuHoldsTheCommandsInOrder)
{
    wxMenu* menu = canvas()->GetPopupMenu();
    ASSERT_NE(menu, nullptr);
    const std::vector<std::pair<int, std::string>> expected = {{ID_DISCONNECT_MODULE, "&Disconnect"},
                                                               {ID_DELETE, "&Delete module"},
                                                               {ID_UNDO, "&Undo"},
                                                               {ID_PROPERTIES, "&Properties"},
                                                               {ID_CONNECT_TO_MENU, "&Connect to"}};
    ASSERT_EQ(menu->GetMenuItemCount(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(menu->FindItemByPosition(i)->GetId(), expected[i].first);
        EXPECT_EQ(menu->FindItemByPosition(i)->GetItemLabel().utf8_string(), expected[i].second);
    }
    wxMenu* sub = menu->FindItemByPosition(4)->GetSubMenu();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->FindItemByPosition(0)->GetId(), ID_CONNECT_SCOPE);
    EXPECT_EQ(sub->FindItemByPosition(1)->GetId(), ID_CONNECT_ANALYSER);
}

TEST_F(CanvasTest, DoubleClicksOpenThePinAndParameterDialogs)
{
    // The pin dialog is modal: end it from inside its own loop, renaming the
    // pin. OK leaves one snapshot and an unsaved change; Cancel neither.
    ADspModule* vol = nullptr;
    ModuleView* v = nullptr;
    for (const bool ok : {false, true})
    {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        vol = add(moduletype::kVolumeSt, ok ? 200 : 450, ok ? 60 : 300);
        v = viewOf(vol);
        const std::string oldName = vol->getStereoInput(0)->getName();
        const size_t before = snapshots(effect());
        clearAlgorithmModified();
        wxTheApp->CallAfter(
            [ok]
            {
                auto* dialog = dynamic_cast<CEditPinDlg*>(wxWindow::FindWindowById(ID_PIN_DIALOG));
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(dialog->GetTitle().utf8_string(), "Pin properties");
                dialog->nameControl()->SetValue("Main in");
                wxCommandEvent press(wxEVT_BUTTON, ok ? wxID_OK : wxID_CANCEL);
                if (ok)
                    dialog->OnOK(press);
                else
                    dialog->EndModal(0);
            });
        doubleClick(centre(*v->stereoInViews[0]));
        EXPECT_EQ(vol->getStereoInput(0)->getName(), ok ? "Main in" : oldName);
        EXPECT_EQ(snapshots(effect()), before + (ok ? 1 : 0));
        EXPECT_EQ(anyAlgorithmModified(), ok) << "closing the effect asks to save";
    }
    v = viewOf(vol);

    // The parameter dialog is modeless: a double-click opens it on the parameter.
    ASSERT_EQ(gParamDlg, nullptr);
    v = viewOf(vol);
    doubleClick(centre(*v->paramViews[0]));
    ASSERT_NE(gParamDlg, nullptr);
    EXPECT_EQ(gParamDlg->getParam(), vol->getParams()[0]);
    EXPECT_TRUE(v->paramViews[0]->current);
    gParamDlg->CloseDialog();
    shelltest::pump();
    EXPECT_EQ(gParamDlg, nullptr);
}

TEST_F(CanvasTest, ContextMenuDeleteAndUndoReachTheMainFrame)
{
    ADspModule* vol = add(moduletype::kVolumeSt, 200, 60);
    click(title(*viewOf(vol)));
    wxCommandEvent del(wxEVT_MENU, ID_DELETE);
    del.SetEventObject(canvas());
    canvas()->GetEventHandler()->ProcessEvent(del);
    EXPECT_EQ(ofType(moduletype::kVolumeSt), nullptr);
    wxCommandEvent undo(wxEVT_MENU, ID_UNDO);
    undo.SetEventObject(canvas());
    canvas()->GetEventHandler()->ProcessEvent(undo);
    EXPECT_NE(ofType(moduletype::kVolumeSt), nullptr);
}

TEST_F(CanvasTest, StructuralEditsWhileTheAudioRuns)
{
    // A looping sound file plays through the effect on the test device while the canvas edits it.
    shelltest::TempFolder files;
    const std::string wav = files.file("noise.wav");
    {
        audiotest::WavSpec w;
        for (int k = 0; k < 2 * 4410; ++k)
            audiotest::putLe(w.data, uint16_t(int16_t((k * 7919) % 20000 - 10000)), 2);
        audiotest::writeBytes(wav, audiotest::makeWav(w));
    }
    AudioHandler::setSoundFileChooser(
        [&](wxWindow*, const std::string&, const std::string&, const std::string&, std::string& chosen)
        {
            chosen = wav;
            return true;
        });
    AudioHandler* audio = AudioHandler::instance();
    wb->command(ID_OPEN_AUDIO);
    wb->command(ID_PLAY);
    AudioHandler::setSoundFileChooser({});
    ASSERT_TRUE(audio->isPlaying());
    ADspModule* in = ofType(moduletype::kStereoAudioIn);
    ADspModule* out = ofType(moduletype::kStereoAudioOut);
    for (int round = 0; round < 20; ++round)
    {
        ADspModule* vol =
            add(moduletype::kVolumeSt, 150 + (round % 5) * 130, 400 + (round / 5) * 80); // apart
        ModuleView* v = viewOf(vol);
        drag({viewOf(in)->stereoOutViews[0]->getAnchorX() - 3,
              viewOf(in)->stereoOutViews[0]->getAnchorY() + 3},
             centre(*v->stereoInViews[0]));
        drag({v->stereoOutViews[0]->getAnchorX() - 3, v->stereoOutViews[0]->getAnchorY() + 3},
             centre(*viewOf(out)->stereoInViews[0]));
        EXPECT_EQ(out->getStereoInput(0)->getSource(), vol->getStereoOutput(0));
        if (round % 2 == 0)
        {
            click(title(*v));
            wb->command(ID_DELETE);
        }
        else
            wb->command(ID_UNDO);
        in = ofType(moduletype::kStereoAudioIn);
        out = ofType(moduletype::kStereoAudioOut);
        ASSERT_TRUE(in && out);
    }
    EXPECT_TRUE(audio->isPlaying());
    EXPECT_GT(audio->framesProcessed(), 0u);
    wb->command(ID_PLAY);
    EXPECT_FALSE(audio->isPlaying());
}

// A switch's choices are its pins' names: the last one (which shares its
// row with no other pin) renamed long. True when the module is a switch.
bool renameLastSwitchPin(ADspModule& m)
{
    const int id = m.getTypeId();
    const bool oneToMany = id >= moduletype::kSwitch1NMono && id < moduletype::kSwitch1NStereo + 7;
    const bool manyToOne = id >= moduletype::kSwitchN1Mono && id < moduletype::kSwitchN1Stereo + 7;
    // The last pin of the list, which shares its row with no other pin.
    auto rename = [](auto& pins)
    {
        if (pins.size() > 1)
            pins.back()->setName("Long reverb send");
    };
    if (oneToMany)
    {
        rename(m.getMonoOutputs());
        rename(m.getStereoOutputs());
    }
    if (manyToOne)
    {
        rename(m.getMonoInputs());
        rename(m.getStereoInputs());
    }
    return oneToMany || manyToOne;
}

// Gives every parameter the value it shows widest: a long file name, the
// longest choice, the wider end of a range.
void showWidestValues(ADspModule& m)
{
    for (ADspParam* p : m.getParams())
    {
        if (p->isHidden())
            continue;
        if (auto* file = dynamic_cast<FilenameParam*>(p))
            file->setFileName("/home/sounds/Drum loop 120 bpm take 3.wav");
        else if (auto* choice = dynamic_cast<EnumParam*>(p))
        {
            int widest = 0;
            for (int i = 0; i < choice->getCount(); ++i)
                if (canvasTextWidth(choice->getItem(i)) > canvasTextWidth(choice->getItem(widest)))
                    widest = i;
            choice->setIndex(widest);
        }
        else
        {
            p->setValue(p->getMin());
            const int low = canvasTextWidth(canvasValueText(*p));
            p->setValue(p->getMax());
            if (canvasTextWidth(canvasValueText(*p)) < low)
                p->setValue(p->getMin());
        }
    }
}

// Every module of the library, its parameters at their defaults, at the
// ends of their ranges and at their widest values: the box keeps the width
// it has without values, and every text stays inside it, shortened with "…"
// where it is too wide ("Echo Time150 ms", a value past the box's edge over
// the next box, and boxes widened over their neighbours were all shown).
TEST_F(CanvasTest, EveryLibraryModuleShowsItsTextsInsideABoxOfFixedWidth)
{
    std::set<std::string> shortened; // the values shown shortened, "module: value"
    // One module at a time on the canvas, taken away once looked at: what is
    // checked is each box's own, and a canvas that kept every module would
    // lay out and draw all of them again for each one.
    const auto takeAway = [&](ADspModule* m)
    {
        effect()->deleteModule(m);
        canvas()->SetAlgorithm(effect(), -1, -1);
    };
    for (const ModuleTypeRow& row : kModuleTypeTable)
        for (int id = row.firstId; id < row.firstId + row.idCount; ++id)
        {
            if (id == moduletype::kCompoundModule)
                continue;
            ADspModule* m = effect()->addModuleAt(id, 20, 600);
            if (!m)
                continue;
            if (!m->isVisible())
            {
                takeAway(m);
                continue;
            }
            // Neither a long pin name nor a value widens a box.
            renameLastSwitchPin(*m);
            int width = 0;
            enum Values
            {
                Defaults,
                Bottom,
                Top,
                Widest
            };
            for (Values values : {Defaults, Bottom, Top, Widest})
            {
                for (ADspParam* p : m->getParams())
                    if ((values == Bottom || values == Top) && !p->isHidden())
                        p->setValue(values == Top ? p->getMax() : p->getMin());
                if (values == Widest)
                    showWidestValues(*m);
                canvas()->SetAlgorithm(effect(), -1, -1);
                canvas()->Render();
                const ModuleView* v = viewOf(m);
                ASSERT_NE(v, nullptr);
                static const char* const kValues[] = {" at its defaults", " at the bottom", " at the top",
                                                      " at its widest values"};
                SCOPED_TRACE(std::string(row.displayName) + kValues[values]);
                expectTextsInside(*v);
                for (const auto& pv : v->paramViews)
                    if (ADspParam* p = pv->param.load();
                        p && v->paramRowText(*p).value != canvasValueText(*p))
                        shortened.insert(m->getName() + ": " + canvasValueText(*p));
                if (width == 0)
                    width = v->width;
                EXPECT_EQ(v->width, width);
                EXPECT_EQ(v->width, canvas::moduleWidth(v->paramCount())); // 110, or 80 without rows
            }
            takeAway(m);
        }
    // The two values a user saw run out of their boxes are among the
    // shortened ones.
    for (const char* value : {"Drum loop 120 bpm take 3", "Long reverb send"}) // a file by its base name
    {
        EXPECT_TRUE(std::any_of(shortened.begin(), shortened.end(),
                                [&](const std::string& s) { return s.ends_with(std::string(": ") + value); }))
            << value << " in " << ::testing::PrintToString(shortened);
    }
}

// A text too wide for its room is cut after its longest start that fits
// with "…", without the blanks before it; the title, names and values of the
// boxes are all cut this way.
TEST_F(CanvasTest, ShortenedTextsKeepTheirLongestStartThatFits)
{
    struct Case
    {
        const char* text;
        std::string roomOf; // the room: as wide as this text
        const char* shown;
    };
    const Case cases[] = {
        {"Delay Time", "Delay Time", "Delay Time"},
        {"Delay Time", "Delay\u2026", "Delay\u2026"},                 // not "Delay \u2026"
        {"Delay Time", "Delay T\u2026", "Delay T\u2026"},             // not "Delay\u2026"
        {"Gr\u00f6\u00dfe Zeit", "Gr\u00f6\u2026", "Gr\u00f6\u2026"}, // whole characters
        {"Delay Time", "\u2026", "\u2026"},
        {"Delay Time", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text + std::string(" in the room of ") + c.roomOf);
        const int room = c.roomOf.empty() ? 0 : canvasTextWidth(c.roomOf);
        EXPECT_EQ(canvasFittedText(c.text, room), c.shown);
        expectShortened(canvasFittedText(c.text, room), c.text, room);
    }

    // In a box: a long name, a long parameter name and a long value.
    ADspModule* delay = add(moduletype::kModDelay, 200, 100);
    delay->setName("Delay line of the left side");
    ADspParam* time = delay->getParams().front();
    time->setName("Delay time of the echo");
    canvas()->SetAlgorithm(effect(), -1, -1);
    canvas()->Render();
    const ModuleView* v = viewOf(delay);
    ASSERT_NE(v, nullptr);
    EXPECT_NE(v->titleText(), delay->getName());
    EXPECT_NE(v->paramRowText(*time).name, time->getName());
    expectTextsInside(*v);
}

// Dragging a value, its modulation and an undo move its text, never the box.
TEST_F(CanvasTest, AValueDraggedOrModulatedNeverResizesItsBox)
{
    ADspModule* delay = add(moduletype::kModDelay, 200, 100);
    ADspModule* source = add(moduletype::kVolume, 20, 300);
    ModuleView* v = viewOf(delay);
    const canvas::Rect box = v->rect();
    EXPECT_EQ(box.width, canvas::moduleWidth(1));
    ADspParam* time = delay->getParams().front();
    time->setValue(time->getMin());
    canvas()->Render();
    const wxPoint row = centre(*v->paramViews.front());
    mouse(wxEVT_LEFT_DOWN, row);
    std::vector<std::string> shown;
    for (int dy = 0; dy <= 220; dy += 20)
    {
        mouse(wxEVT_MOTION, row - wxPoint(0, dy));
        canvas()->Render();
        shown.push_back(canvasValueText(*time));
        SCOPED_TRACE(shown.back());
        EXPECT_EQ(viewOf(delay)->rect().width, box.width);
        EXPECT_EQ(viewOf(delay)->rect().height, box.height);
        expectTextsInside(*viewOf(delay));
    }
    mouse(wxEVT_LEFT_UP, row - wxPoint(0, 220));
    EXPECT_EQ(time->getTargetValue(), time->getMax());
    EXPECT_NE(canvasTextWidth(shown.front()), canvasTextWidth(shown.back()));

    source->getMonoOutputs().front()->connectParam(time);
    canvas()->Render();
    EXPECT_EQ(viewOf(delay)->rect().width, box.width);
    expectTextsInside(*viewOf(delay));

    wb->command(ID_UNDO);
    canvas()->Render();
    ASSERT_NE(ofType(moduletype::kModDelay), nullptr);
    EXPECT_EQ(viewOf(ofType(moduletype::kModDelay))->rect().width, box.width);
}

// Every factory effect as a new user opens it: no box lies over another,
// every text stays inside its box, the designer's names are shown whole,
// and no box covers the end of a wire.
TEST_F(CanvasTest, EveryFactoryEffectShowsItsBoxesApartWithTheirTextsInside)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(SDX_DATA_STAGE_DIR) / "Factory Effects"))
        if (e.is_regular_file() && e.path().extension() == ".pub")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 30u);
    for (const fs::path& file : files)
    {
        SCOPED_TRACE(file.stem().string());
        wb->script.saveAnswers = {SaveAnswer::No};
        wb->script.openPath = file.string();
        wb->command(ID_OPEN);
        ASSERT_NE(gRootAlgorithmFrame, nullptr);
        ASSERT_EQ(gRootAlgorithmFrame->GetFilePath()->path(), file.string());
        canvas()->Render();
        std::vector<const ModuleView*> shown;
        for (const auto& v : canvas()->GetViews())
            if (v->getModule() && v->getModule()->isVisible())
                shown.push_back(v.get());
        ASSERT_GT(shown.size(), 2u);
        for (const ModuleView* v : shown)
        {
            SCOPED_TRACE(v->getModule()->getName());
            expectTextsInside(*v);
            EXPECT_EQ(v->width, canvas::moduleWidth(v->paramCount())); // as laid out
            EXPECT_EQ(v->titleText(), v->getModule()->getName());
            for (const APinView* p : v->pinViews()) // every pin named whole
                EXPECT_EQ(v->pinText(*p), p->pin->getName());
            for (size_t k = 0; k < shown.size(); ++k)
            {
                if (shown[k] != v)
                {
                    EXPECT_FALSE(intersect(drawnBox(*v), drawnBox(*shown[k])))
                        << "lies over " << shown[k]->getModule()->getName();
                }
            }
        }
        const auto& wires = canvas()->GetWires();
        EXPECT_FALSE(wires.empty());
        // The wires painted are those the factory effects' own check follows
        // (tests/content), point for point.
        const wirelayout::Layout layout = wirelayout::layoutOf(*effect());
        EXPECT_EQ(wires.size(), layout.wires.size());
        for (const CanvasWire& w : wires)
        {
            EXPECT_TRUE(std::any_of(layout.wires.begin(), layout.wires.end(),
                                    [&](const wirelayout::Wire& m)
                                    {
                                        return m.path.size() == w.path.size() &&
                                               std::equal(m.path.begin(), m.path.end(), w.path.begin(),
                                                          [](const canvas::PointF& a, const canvas::PointF& b)
                                                          { return a.x == b.x && a.y == b.y; });
                                    }))
                << "a wire from (" << w.route.front().x << ", " << w.route.front().y << ")";
        }
        for (const CanvasWire& w : wires)
            for (const canvas::Point& end : {w.route.front(), w.route.back()})
                for (const ModuleView* v : shown)
                {
                    // A wire's ends lie just outside their own boxes.
                    const canvas::Rect r = drawnBox(*v);
                    EXPECT_FALSE(r.x < end.x && end.x < r.x + r.width && r.y < end.y &&
                                 end.y < r.y + r.height)
                        << "a wire ends under " << v->getModule()->getName();
                }
    }
}

// Parameter Properties open on a parameter (at the top level or inside a
// nested effect) shows the value an undo gave it; the undo replaced every
// module, the dialog holds the new parameter.
TEST_F(CanvasTest, AnOpenParameterDialogFollowsAnUndo)
{
    ADspModule* vol = add(moduletype::kVolume, 200, 100);
    ADspParam* p = vol->getParams().front();
    p->setValue(-12.0f);
    effect()->pushUndo(false);
    gRootAlgorithmFrame->ShowParamDialog(effect(), p);
    ASSERT_NE(gParamDlg, nullptr);
    const std::string before = wxtest::textOf(*gParamDlg, kParamValueId);
    p->setValue(6.0f);
    effect()->pushUndo(false);
    gParamDlg->SetParam(effect(), p);
    ASSERT_NE(wxtest::textOf(*gParamDlg, kParamValueId), before);

    wb->command(ID_UNDO);
    ASSERT_NE(gParamDlg, nullptr);
    ADspParam* now = gParamDlg->getParam();
    ASSERT_NE(now, nullptr) << "the dialog was emptied";
    EXPECT_EQ(now->getName(), "Vol");
    EXPECT_FLOAT_EQ(now->getTargetValue(), -12.0f);
    EXPECT_EQ(gParamDlg->getEffect(), effect());
    EXPECT_EQ(wxtest::textOf(*gParamDlg, kParamValueId), before);
    gParamDlg->CloseDialog();
    shelltest::pump();
}

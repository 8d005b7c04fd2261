// The effect graph: defaults, children, exports, panel records, terminals.
#include "TestModules.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{

// Records every event code an observed object sends, in arrival order, so a test can compare the
// whole sequence against an expected vector instead of only counting.
struct EventLog : Observer
{
    std::vector<int> events;
    void update(Observable*, int e) override { events.push_back(e); }
};

// A fresh effect reports a host tempo of -1 together with hasHostTempo false, so -1 is the value
// it holds while no tempo is known.
TEST(Effect, NewEffectDefaults)
{
    auto fx = makeEffect();
    EXPECT_EQ(fx->getPanelWidth(), 500);
    EXPECT_EQ(fx->getPanelHeight(), 200);
    EXPECT_EQ(fx->getBackground(), "bg-standard-v2.bmp");
    EXPECT_FLOAT_EQ(fx->getHostTempo(), -1.0f);
    EXPECT_FALSE(fx->hasHostTempo());
    EXPECT_EQ(fx->getDescription(), "");
    EXPECT_FALSE(fx->isModified());
    EXPECT_FALSE(fx->isBypassed());
    EXPECT_EQ(fx->getTypeId(), kCompoundTypeId);
    EXPECT_TRUE(fx->isSource());
    EXPECT_FALSE(fx->canBypass());
    EXPECT_EQ(fx->getFileVersion(), 8);
}

TEST(Effect, AddingAndDeletingMarksModified)
{
    auto fx = makeEffect();
    auto* m = add<PassM>(*fx);
    EXPECT_TRUE(fx->isModified());
    // Clearing the flag between the add and the delete lets the next check show that the delete
    // sets it by itself, not the earlier add.
    fx->clearModified();
    fx->deleteModule(m);
    EXPECT_TRUE(fx->isModified());
    EXPECT_TRUE(fx->getChildren().empty());
}

TEST(Effect, SourcesAndVisibleModules)
{
    auto fx = makeEffect();
    auto* ramp = add<Ramp>(*fx);
    add<PassM>(*fx);
    ASSERT_EQ(fx->getSources().size(), 1u);
    EXPECT_EQ(fx->getSources()[0], ramp);
    // Only the Ramp counts as a source, while both children are visible: one source against two
    // visible modules.
    EXPECT_EQ(fx->getVisibleModules().size(), 2u);
}

TEST(Effect, BypassResetsOnceWhenSwitchedOn)
{
    auto fx = makeEffect();
    auto* m = add<PassM>(*fx);
    fx->setBypassed(true);
    // Switching bypass on reached the child module: its reset count went from 0 to 1.
    EXPECT_EQ(m->resets, 1);
    fx->setBypassed(true); // already bypassed: no second reset
    EXPECT_EQ(m->resets, 1);
    fx->setBypassed(false); // switching off does not reset
    EXPECT_EQ(m->resets, 1);
}

TEST(Effect, TerminalLookupTakesTheFirstOfEachKind)
{
    auto fx = makeEffect();
    auto* in1 = monoIn(*fx);
    // A second mono input is added on purpose, so the lookup below must pick the first one added,
    // not the last.
    monoIn(*fx);
    auto* out = monoOut(*fx);
    auto* sin = stereoIn(*fx);
    EXPECT_EQ(fx->findMonoAudioIn(), in1->getInputPin());
    EXPECT_EQ(fx->findMonoAudioOut(), out->getOutputPin());
    EXPECT_EQ(fx->findStereoAudioIn(), sin->getInputPin());
    // No stereo output terminal was added, so this lookup finds nothing and returns nullptr.
    EXPECT_EQ(fx->findStereoAudioOut(), nullptr);
    // In a top-level effect a terminal's input pin is hidden and its output pin is shown; the
    // nested test below expects the opposite for the pins a nested effect presents.
    EXPECT_TRUE(in1->getInputPin()->isHidden());
    EXPECT_FALSE(in1->getOutputPin()->isHidden());
    EXPECT_EQ(in1->getHelpKey(), "Terminator");
    EXPECT_EQ(out->getHelpKey(), "TerminatorA");
}

TEST(Effect, ExportingAParameterSendsOneEventAfterTheRebuild)
{
    EventLog log; // outlives the effect it watches
    auto fx = makeEffect();
    auto* m = add<PassM>(*fx);
    fx->attach(&log);
    fx->setParamExported(m->mGain, true);
    // Switching the export on produces exactly one EventExportedChanged, even though the exported
    // list is rebuilt behind it.
    EXPECT_EQ(log.events, std::vector<int>{EventExportedChanged});
    ASSERT_EQ(fx->getParams().size(), 1u);
    EXPECT_EQ(fx->getParams()[0], m->mGain);
    EXPECT_TRUE(fx->isParamExported(m->mGain));
    fx->setParamExported(m->mGain, true); // unchanged: nothing to tell
    EXPECT_EQ(log.events.size(), 1u);
    fx->setParamExported(m->mGain, false);
    EXPECT_EQ(log.events.size(), 2u);
    EXPECT_TRUE(fx->getParams().empty());
}

TEST(Effect, DeletingAModuleDropsItsExportedParameterAndRecord)
{
    auto fx = makeEffect();
    auto* m = add<PassM>(*fx);
    // The pointer is taken before the delete, so the later lookup asks about the very parameter
    // the removed module owned.
    ADspParam* gain = m->mGain;
    fx->setParamExported(gain, true);
    fx->setPinExported(m->mOut, true);
    fx->deleteModule(m);
    EXPECT_TRUE(fx->getParams().empty());
    EXPECT_EQ(fx->getParamTweaks(gain), nullptr);
    // The deleted module's pin is gone from the exported list too.
    EXPECT_TRUE(fx->getExportedPins().empty());
}

// Exports switched on twice are held once, so a single switch-off ends them;
// switching off what was never exported leaves the others as they were.
TEST(Effect, ExportSequencesKeepEachPinAndParameterOnce)
{
    auto fx = makeEffect();
    auto* a = add<PassM>(*fx, 0, "A");
    auto* b = add<PassM>(*fx, 0, "B");
    struct Step
    {
        int item; // 0 and 1: A's and B's output and gain, 2: A's input (pins only)
        bool on;
        std::vector<int> pins, params;
    };
    // Each row gives the item, on or off, then the expected pin and parameter indexes in list
    // order. For example, row 4 exports B while A is on, giving {0,1} for both lists. Row 5 then
    // drops A, leaving {1}, and row 6 repeats that switch-off with no change.
    const Step steps[] = {
        {0, true, {0}, {0}},  {0, true, {0}, {0}},  {1, false, {0}, {0}},   {1, true, {0, 1}, {0, 1}},
        {0, false, {1}, {1}}, {0, false, {1}, {1}}, {2, true, {1, 2}, {1}}, {1, false, {2}, {}},
        {1, false, {2}, {}},  {2, false, {}, {}},
    };
    const std::vector<ADspConnectable*> pins = {a->mOut, b->mOut, a->mIn};
    const std::vector<ADspParam*> params = {a->mGain, b->mGain};
    int n = 0;
    for (const Step& s : steps)
    {
        SCOPED_TRACE(testing::Message() << "step " << ++n);
        fx->setPinExported(pins[static_cast<size_t>(s.item)], s.on);
        // Item 2 is A's input pin, which has no gain, so only the pin export is switched for it.
        if (s.item < 2)
            fx->setParamExported(params[static_cast<size_t>(s.item)], s.on);
        std::vector<ADspConnectable*> wantPins;
        for (int i : s.pins)
            wantPins.push_back(pins[static_cast<size_t>(i)]);
        std::vector<ADspParam*> wantParams;
        for (int i : s.params)
            wantParams.push_back(params[static_cast<size_t>(i)]);
        EXPECT_EQ(fx->getExportedPins(), wantPins);
        EXPECT_EQ(fx->getParams(), wantParams);
        // Every pin is checked, exported or not, so a pin that has left the list but still reports
        // itself exported fails the step.
        for (size_t i = 0; i < pins.size(); ++i)
            EXPECT_EQ(fx->isPinExported(pins[i]), std::count(s.pins.begin(), s.pins.end(), int(i)) == 1) << i;
    }
}

TEST(Effect, PanelRecordsAndDefaults)
{
    auto fx = makeEffect();
    auto* m = add<PassM>(*fx);
    // A parameter of this effect with no position set reads -1 for x and shows its name.
    EXPECT_EQ(fx->getControlX(m->mGain), -1);
    EXPECT_TRUE(fx->getControlShowName(m->mGain));
    fx->setControlX(m->mGain, 40);
    fx->setControlGraphic(m->mGain, "knob-060.bmp");
    fx->setControlBehaviour(m->mGain, PanelSwitch);
    EXPECT_EQ(fx->getControlX(m->mGain), 40);
    EXPECT_EQ(fx->getControlGraphic(m->mGain), "knob-060.bmp");
    EXPECT_EQ(fx->getControlBehaviour(m->mGain), PanelSwitch);
    // A parameter that belongs to another effect has no record here: its getters return 0 and
    // false, and a setter stores nothing, as the read after setControlX shows.
    auto other = makeEffect();
    auto* stranger = add<PassM>(*other);
    EXPECT_EQ(fx->getControlX(stranger->mGain), 0); // no record: defaults
    EXPECT_FALSE(fx->getControlShowName(stranger->mGain));
    fx->setControlX(stranger->mGain, 5);
    EXPECT_EQ(fx->getControlX(stranger->mGain), 0);
}

// A nested effect shows its terminals' pins, unhidden, and exports of its
// inner modules; parameter exports reach its observers as one event each.
TEST(NestedEffect, ExportAndUnexport)
{
    EventLog log; // outlives the effect it watches
    auto fx = makeEffect();
    auto* nested = addNested(*fx, "Inner");
    auto* in = monoIn(*nested);
    auto* out = monoOut(*nested);
    auto* inner = add<PassM>(*nested);
    in->getOutputPin()->connect(inner->mIn);
    inner->mOut->connect(out->getInputPin());
    // After the parent's rebuild, the nested effect lists its terminals' pins as its own inputs
    // and outputs.
    fx->rebuildExports();

    ASSERT_EQ(nested->getMonoInputs().size(), 1u);
    ASSERT_EQ(nested->getMonoOutputs().size(), 1u);
    EXPECT_EQ(nested->getMonoInputs()[0], in->getInputPin());
    EXPECT_EQ(nested->getMonoOutputs()[0], out->getOutputPin());
    EXPECT_FALSE(in->getInputPin()->isHidden());
    EXPECT_FALSE(out->getOutputPin()->isHidden());

    // Exporting an inner module's pin adds a second mono output only once rebuildExports runs.
    nested->setPinExported(inner->mOut, true);
    nested->rebuildExports();
    EXPECT_EQ(nested->getMonoOutputs().size(), 2u);
    nested->setPinExported(inner->mOut, false);
    EXPECT_EQ(nested->getMonoOutputs().size(), 2u); // until the next rebuild
    nested->rebuildExports();
    EXPECT_EQ(nested->getMonoOutputs().size(), 1u);

    // From here the log watches the nested effect itself. Each parameter switch, on and off, adds
    // one event.
    nested->attach(&log);
    nested->setParamExported(inner->mGain, true);
    EXPECT_EQ(log.events, std::vector<int>{EventExportedChanged});
    EXPECT_EQ(nested->getParams().size(), 1u);
    nested->setParamExported(inner->mGain, false);
    EXPECT_EQ(log.events, (std::vector<int>{EventExportedChanged, EventExportedChanged}));
    EXPECT_TRUE(nested->getParams().empty());

    // The parent wires straight to the nested pins and runs the inner graph.
    auto* top = monoIn(*fx);
    auto* topOut = monoOut(*fx);
    top->getOutputPin()->connect(nested->getMonoInputs()[0]);
    nested->getMonoOutputs()[0]->connect(topOut->getInputPin());
    inner->mDelay = 7;
    // The parent's latency is taken through the nested effect's pins, so it depends on the inner
    // module's delay, set to 7 just before.
    EXPECT_EQ(fx->getLatency(false), 39);
}

TEST(NestedEffect, CollectCompoundsKeepsOneSectionPerName)
{
    auto fx = makeEffect("Top");
    auto* a = addNested(*fx, "Echo");
    addNested(*fx, "Echo");
    auto* c = addNested(*a, "Deep");
    std::vector<CompoundModule*> list;
    fx->collectCompounds(list);
    // Both nested effects are named Echo, and only the first is kept, followed by its own child
    // Deep. The list reads Top, the first Echo, Deep.
    EXPECT_EQ(list, (std::vector<CompoundModule*>{fx.get(), a, c}));
    // Child 1 is the second Echo. Its name is already in the list, so it clashes, while Deep's
    // name appears only once.
    EXPECT_TRUE(CompoundModule::hasNameClash(fx->getChildren()[1].get(), list));
    EXPECT_FALSE(CompoundModule::hasNameClash(c, list));
}

// Deleting a nested effect whose pins the parent wired cleans every link.
TEST(NestedEffect, DeletingANestedEffectLeavesNoDanglingPins)
{
    auto fx = makeEffect();
    auto* top = monoIn(*fx);
    auto* nested = addNested(*fx, "Inner");
    auto* in = monoIn(*nested);
    auto* inner = add<PassM>(*nested);
    in->getOutputPin()->connect(inner->mIn);
    nested->setPinExported(inner->mOut, true);
    fx->rebuildExports();
    fx->setPinExported(inner->mOut, true); // the parent exports it further
    top->getOutputPin()->connect(nested->getMonoInputs()[0]);
    // The parent both wired to and exported a pin inside the nested effect. The delete must clear
    // the top terminal's link, the parent's exported pin and the parent's mono outputs, all
    // checked below.
    fx->deleteModule(nested);
    EXPECT_TRUE(top->getOutputPin()->getConnections().empty());
    EXPECT_TRUE(fx->getExportedPins().empty());
    EXPECT_TRUE(fx->getMonoOutputs().empty());
}

} // namespace

// Register functions of the control families of the advanced library
// (switches, maths, tempo/frequency/note controls, resampling, comparator,
// rectifier and chaos, step sequencer, sample player, MIDI modules and the
// sidechain bus). Each family file defines its own; registerAdvancedModules()
// calls them.
#pragma once

#include "modules/ModuleCreators.h"

void registerSwitchModules();
void registerMathModules();
void registerTempoControlModules();
void registerResamplingModules();
void registerComparatorModules();
void registerStepSequencerModules();
void registerSamplePlayerModules();
void registerMidiModules();
void registerSidechainModules();

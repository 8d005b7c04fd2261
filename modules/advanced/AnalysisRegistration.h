// Register functions of the analysis and filter families of the advanced
// library (meter, taps, FFT, FIR and IIR filters, crossovers, equaliser).
// Each family file defines its own; registerAdvancedModules() calls them.
// The family files make their creators with modules/ModuleCreators.h.
#pragma once

#include "modules/ModuleCreators.h"

void registerMeterModules();
void registerScopeModules();
void registerFftCollectorModules();
void registerFftModules();
void registerFirFilterModules();
void registerCrossoverModules();
void registerFilterModules();
void registerEqualiserModules();

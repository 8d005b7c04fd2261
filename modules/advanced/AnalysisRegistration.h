// Register functions of the analysis and filter families of the advanced
// library (meter, taps, FFT, FIR and IIR filters, crossovers, equaliser).
// Each family file defines its own; registerAdvancedModules() calls them.
#pragma once

void registerMeterModules();
void registerScopeModules();
void registerFftCollectorModules();
void registerFftModules();
void registerFirFilterModules();
void registerCrossoverModules();
void registerFilterModules();
void registerEqualiserModules();

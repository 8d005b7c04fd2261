// Joins the advanced module library to the factory. Each family file defines
// its own register function; add one call per family here.
#include "modules/ModuleLibraries.h"
#include "modules/advanced/AnalysisRegistration.h"
#include "modules/advanced/ControlsRegistration.h"
#include "modules/advanced/DynamicsRegistration.h"

void registerAdvancedModules()
{
    registerMeterModules();
    registerScopeModules();
    registerFftCollectorModules();
    registerFftModules();
    registerFirFilterModules();
    registerCrossoverModules();
    registerFilterModules();
    registerEqualiserModules();
    registerCompressorModules();
    registerSaturationModules();
    registerLimiterModules();
    registerDitherModules();
    registerSwitchModules();
    registerMathModules();
    registerTempoControlModules();
    registerResamplingModules();
    registerComparatorModules();
    registerStepSequencerModules();
    registerSamplePlayerModules();
    registerMidiModules();
    registerSidechainModules();
}

// Joins the advanced module library to the factory. Each family file defines
// its own register function; add one call per family here.
#include "engine/DspModuleFactory.h"
#include "modules/advanced/AnalysisRegistration.h"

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
}

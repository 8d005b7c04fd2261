// Joins the basic module library to the factory: one call per family.
#include "modules/ModuleLibraries.h"
#include "modules/basic/Registration.h"

void registerBasicModules()
{
    registerLevelModules();
    registerRoutingModules();
    registerPannerModules();
    registerMixerModules();
    registerCrossfaderModules();
    registerEnvelopeFollowerModules();
    registerAllpassCombModules();
    registerDelayModules();
    registerOscillatorModules();
    registerNoiseModules();
    registerUserControlModules();
}

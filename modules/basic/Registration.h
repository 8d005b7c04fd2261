// How the basic library joins the factory: the shared creators, and one
// register function per family file.
#pragma once

#include "modules/ModuleCreators.h"

namespace basic
{
using namespace ::creators;
} // namespace basic

// One register function per family file; registerBasicModules() calls them all.
void registerLevelModules();
void registerRoutingModules();
void registerPannerModules();
void registerMixerModules();
void registerCrossfaderModules();
void registerEnvelopeFollowerModules();
void registerAllpassCombModules();
void registerDelayModules();
void registerOscillatorModules();
void registerNoiseModules();
void registerUserControlModules();

// Register functions of the dynamics families of the advanced library
// (compressors and expanders, saturation, limiter, dither). Each family file
// defines its own; registerAdvancedModules() calls them.
#pragma once

#include "modules/ModuleCreators.h"

void registerCompressorModules();
void registerSaturationModules();
void registerLimiterModules();
void registerDitherModules();

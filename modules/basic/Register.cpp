// Joins the basic module library to the factory. Each family file defines
// its own register function; add one call per family here.
#include "engine/DspModuleFactory.h"

void registerBasicModules()
{
}

// The module libraries' entry points: each registers the creators of its
// classes with the factory. Both are safe to call more than once; the
// deliverables and the tests call them at start.
#pragma once

void registerBasicModules();
void registerAdvancedModules();
inline void registerAllModules()
{
    registerBasicModules();
    registerAdvancedModules();
}

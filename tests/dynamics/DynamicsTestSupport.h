// Shared pieces of the dynamics module tests: registration, signals, and
// the rates every timing check runs at.
#pragma once

#include "engine/DspModuleFactory.h"
#include "modules/ModuleLibraries.h"
#include "modules/advanced/DynamicsRegistration.h"
#include "support/ModuleHarness.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace dyntest
{

using harness::Capture;
using harness::Feeder;
using harness::ModuleHarness;

// The rates at which every timing-related value is checked.
inline constexpr unsigned kRates[] = {44100, 48000, 96000};

inline void registerModules()
{
    registerBasicModules();
    registerCompressorModules();
    registerSaturationModules();
    registerLimiterModules();
    registerDitherModules();
}

inline double dbToGain(double dB)
{
    return std::pow(10.0, dB / 20.0);
}

inline std::vector<float> sine(double freq, double rate, size_t length, double amplitude = 1.0)
{
    std::vector<float> v(length);
    for (size_t i = 0; i < length; ++i)
        v[i] = static_cast<float>(amplitude *
                                  std::sin(2.0 * std::numbers::pi * freq * static_cast<double>(i) / rate));
    return v;
}

// A harness with the dynamics modules registered.
class DynamicsHarness : public ModuleHarness
{
  public:
    explicit DynamicsHarness(unsigned rate = harness::kRate) : ModuleHarness(rate) { registerModules(); }
};

inline ADspParam* param(ADspModule* m, const char* name)
{
    for (ADspParam* p : m->getParams())
        if (p->getName() == name)
            return p;
    return nullptr;
}

inline void setParam(ADspModule* m, const char* name, float value)
{
    param(m, name)->setValue(value);
}

inline void setChoice(ADspModule* m, const char* name, int index)
{
    static_cast<EnumParam*>(param(m, name))->setIndex(index);
}

} // namespace dyntest

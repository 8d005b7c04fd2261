// The effect's loading flag held up for the whole of a load or a restore,
// and put back as it was on every way out (a nested load leaves it set).
#pragma once

#include "engine/CompoundModule.h"

class LoadingScope
{
  public:
    explicit LoadingScope(CompoundModule& fx) : mFx(fx), mWas(fx.isLoading()) { mFx.setLoading(true); }
    ~LoadingScope() { mFx.setLoading(mWas); }
    LoadingScope(const LoadingScope&) = delete;
    LoadingScope& operator=(const LoadingScope&) = delete;

  private:
    CompoundModule& mFx;
    bool mWas;
};

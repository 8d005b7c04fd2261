// Panel records of parameters.
#include "engine/ParamTweaks.h"

ParamTweaks::~ParamTweaks()
{
    if (mExported)
    {
        // Cleared before notifying, so observers reading isExported during the event see false.
        mExported = false;
        notify(EventExportedChanged);
    }
}

void ParamTweaks::setExported(bool exported)
{
    // No event for an unchanged flag.
    if (exported == mExported)
        return;
    mExported = exported;
    notify(EventExportedChanged);
}

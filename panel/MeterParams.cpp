// Meter parameters as the front panel sees them.
#include "panel/MeterParams.h"

#include "modules/advanced/Meter.h"

bool isMeterParam(const ADspParam* param)
{
    return dynamic_cast<const VuParam*>(param) != nullptr;
}

bool isMeterDirectionDown(const ADspParam* param)
{
    auto* vu = dynamic_cast<const VuParam*>(param);
    return vu && vu->isDirectionDown();
}

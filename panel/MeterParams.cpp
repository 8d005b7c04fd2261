// Meter parameters as the front panel sees them: by the parameter's own
// meter trait.
#include "panel/MeterParams.h"

#include "engine/Params.h"

bool isMeterParam(const ADspParam* param)
{
    return param && param->meterTrait() != ADspParam::MeterTrait::None;
}

bool isMeterDirectionDown(const ADspParam* param)
{
    return param && param->meterTrait() == ADspParam::MeterTrait::Falling;
}

// How the front panel tells a meter's level parameter from the others: a
// meter gets a bar or LED view that is polled by a timer instead of
// following value notifications.
#pragma once

class ADspParam;

// The parameter is the level of a "Meter" module.
bool isMeterParam(const ADspParam* param);
// The meter's Direction is "Down" (its bar falls instead of rising); false
// for any other parameter.
bool isMeterDirectionDown(const ADspParam* param);

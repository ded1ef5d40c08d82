/*
 * Checks the values a client may give the global charging settings, each as a static predicate
 * with no state: the phase power limit, fractions, and an ordered pair of battery limits.
 */
#include "globalchargingsettings.h"

#include <tevra/jsonnumbers.h>

#include <limits>

bool GlobalChargingSettings::isPhasePowerLimit(const QVariant &ampere)
{
    return JsonNumbers::isWholeNumberIn(ampere, 0, std::numeric_limits<int>::max());
}

bool GlobalChargingSettings::isFraction(double value)
{
    return value >= 0.0 && value <= 1.0;
}

bool GlobalChargingSettings::areBatteryLevelLimits(double lower, double upper)
{
    // Equal limits pass, e.g. 0.9 and 0.9; 0.95 over 0.9 is refused.
    return isFraction(lower) && isFraction(upper) && lower <= upper;
}

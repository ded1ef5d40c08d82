/*
 * Checks a normal-mode charger's manual values: current and power against the ranges its thing
 * class declares for maxChargingCurrent and chargingPower, and the phase count against 1 or 3.
 */
#include "manualvaluecheck.h"
#include "declaredrange.h"

#include <tevra/thing.h>

ManualValueCheck::ManualValueCheck(const Thing *charger)
    : m_charger(charger)
{ }

bool ManualValueCheck::acceptsCurrent(double ampere) const
{
    return declaredRange("maxChargingCurrent").contains(ampere);
}

bool ManualValueCheck::acceptsPhaseCount(uint phaseCount) const
{
    return phaseCount == 1 || phaseCount == 3;
}

bool ManualValueCheck::acceptsPower(double watt) const
{
    return declaredRange("chargingPower").contains(watt);
}

// Looks the state type up by name on each call, so the charger pointer must stay valid for the
// object's lifetime.
DeclaredRange ManualValueCheck::declaredRange(const char *stateName) const
{
    return DeclaredRange(
        m_charger->thingClass().stateTypes().findByName(QString::fromLatin1(stateName)));
}

#include "manualvaluecheck.h"
#include "declaredrange.h"

#include <tevra/thing.h>

#include <cmath>

ManualValueCheck::ManualValueCheck(const Thing *charger)
    : m_charger(charger)
{ }

bool ManualValueCheck::acceptsCurrent(double ampere) const
{
    return DeclaredRange(m_charger->thingClass().stateTypes().findByName(
                             QStringLiteral("maxChargingCurrent")))
        .contains(ampere);
}

bool ManualValueCheck::acceptsPhaseCount(uint phaseCount) const
{
    return phaseCount == 1 || phaseCount == 3;
}

bool ManualValueCheck::acceptsPower(double watt) const
{
    const double limit = reportedLimit(watt < 0 ? "maxDischargingPower" : "maxChargingPower");
    return std::isfinite(watt) && (limit <= 0 || std::abs(watt) <= limit);
}

double ManualValueCheck::reportedLimit(const char *stateName) const
{
    const QString name = QString::fromLatin1(stateName);
    return m_charger->hasState(name) ? m_charger->stateValue(name).toDouble() : 0.0;
}

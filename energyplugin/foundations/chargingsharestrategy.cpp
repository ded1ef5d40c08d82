/*
 * Maps an installer-given strategy name to the enum by a case-insensitive lookup in a fixed table,
 * built once.
 */
#include "chargingsharestrategy.h"

#include <QPair>

ChargingShareStrategy chargingShareStrategyFromString(const QString &name,
                                                      ChargingShareStrategy fallback)
{
    static const QPair<QString, ChargingShareStrategy> strategies[] = {
        {QStringLiteral("EqualPower"), EqualPower},
        {QStringLiteral("Priority"), Priority},
        {QStringLiteral("RoundRobin"), RoundRobin},
        {QStringLiteral("WeightedPower"), WeightedPower},
    };
    for (const auto &strategy : strategies) {
        if (name.compare(strategy.first, Qt::CaseInsensitive) == 0)
            return strategy.second;
    }
    // Unknown names, or a near miss such as "Round Robin" with a space, give the fallback.
    return fallback;
}

#ifndef CHARGINGSHARESTRATEGY_H
#define CHARGINGSHARESTRATEGY_H

#include <QString>
#include <QtGlobal>

// How the charging-share calculator divides a budget. Installers may name any
// of them; the calculator currently gives every strategy the same division.
enum ChargingShareStrategy : qint32 {
    EqualPower = 0,
    Priority = 1,
    RoundRobin = 2,
    WeightedPower = 3
};

// The strategy whose name matches (in any letter case), else the fallback.
ChargingShareStrategy chargingShareStrategyFromString(const QString &name,
                                                      ChargingShareStrategy fallback);

#endif // CHARGINGSHARESTRATEGY_H

#ifndef CHARGINGSHARECALCULATOR_H
#define CHARGINGSHARECALCULATOR_H

#include "chargingsharerequest.h"
#include "chargingshareresult.h"
#include "chargingsharestrategy.h"

#include <QVector>

// Divides a power budget among chargers. Priority groups are served in
// ascending order, each with what the groups before it left. Within a group,
// chargers are admitted by fairness counter, then id, while their minimums fit;
// the admitted ones start at their minimum and the rest is spread equally,
// capped at each maximum.
class ChargingShareCalculator
{
public:
    // One result per request, in request order. The strategy is accepted for
    // future use; every strategy currently gives the same division.
    QVector<ChargingShareResult> calculate(const QVector<ChargingShareRequest> &requests,
                                           double budget, ChargingShareStrategy strategy) const;

private:
    struct Allocation
    {
        const ChargingShareRequest *request;
        double minimumPower;
        double power;
    };

    QVector<Allocation> shareWithinGroup(const QVector<const ChargingShareRequest *> &group,
                                         double budget) const;
};

#endif // CHARGINGSHARECALCULATOR_H

#ifndef ACSHARING_H
#define ACSHARING_H

#include "chargingsharerequest.h"

#include <QList>
#include <QVector>

class ChargingHousehold;
class EvChargerAc;
class ShareFairness;
struct ChargingCycleContext;
struct HomeBatterySummary;

// The AC stage that divides the power among the chargers that follow the same
// issuer: each issuer's group, from the highest priority down, shares what the
// groups before it left.
class AcSharing
{
public:
    AcSharing(ChargingHousehold &household, ShareFairness &fairness);

    void run(const ChargingCycleContext &context);

private:
    double groupBudget(const QList<EvChargerAc *> &group,
                       const QVector<ChargingShareRequest> &requests, double reserved,
                       const ChargingCycleContext &context) const;
    double groupSurplusBudget(const QList<EvChargerAc *> &group, double reserved,
                              const HomeBatterySummary &homeBatteries) const;
    void applyShareResult(EvChargerAc *evCharger, int issuer, double allocatedPower);

    ChargingHousehold &m_household;
    ShareFairness &m_fairness;
};

#endif // ACSHARING_H

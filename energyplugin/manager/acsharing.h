/*
 * Declares the AC sharing stage, which keeps only references to the household and to the fairness
 * state and is driven once per cycle through run() with the cycle's context. The private members
 * split that work per issuer group: choosing each charger's issuer, then for a group its phase
 * counts, its share requests built from those counts, its budget, and finally writing each
 * charger's allocated power back.
 */
#ifndef ACSHARING_H
#define ACSHARING_H

#include "chargingsharerequest.h"
#include "chargerrecord.h"

#include <QHash>
#include <QList>
#include <QVector>

// Declaring these types suffices, since they appear only as pointers or references in the
// declarations below.
class ChargingHousehold;
struct ChargingProcessInfo;
class ChargingShareCalculator;
class ChargingState;
class QDateTime;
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
    // Both arguments are bound as references, so the household and the fairness state must outlive
    // the stage.
    AcSharing(ChargingHousehold &household, ShareFairness &fairness);

    void run(const ChargingCycleContext &context);

private:
    // The issuer whose action the charger follows in sharing, 0 for none.
    int chooseActiveIssuer(EvChargerAc *evCharger, const QDateTime &currentDateTime);
    void updateChargeRefusal(EvChargerAc *evCharger, const QDateTime &currentDateTime);
    bool chargeTargetRemains(EvChargerAc *evCharger, const ChargingProcessInfo &info,
                             const ChargingState &state, bool stopOnTarget) const;
    int firstEnabledIssuer(EvChargerAc *evCharger, PlannedActions &actions, bool hasChargeTarget,
                           bool stopOnTarget) const;
    // reserved is taken by reference, so a change made while sharing one group reaches the calls
    // for the groups after it.
    void shareGroup(int issuer, QList<EvChargerAc *> group, double &reserved,
                    const ChargingCycleContext &context, const ChargingShareCalculator &calculator);
    QHash<EvChargerAc *, uint> groupPhaseCounts(const QList<EvChargerAc *> &group, int issuer,
                                                bool surplus, double surplusBudget);
    // Takes the phase counts that groupPhaseCounts returns for the same group, so those must be
    // worked out first.
    QVector<ChargingShareRequest> groupRequests(const QList<EvChargerAc *> &group, int issuer,
                                                bool surplus,
                                                const QHash<EvChargerAc *, uint> &phaseCounts);
    double groupBudget(const QList<EvChargerAc *> &group,
                       const QVector<ChargingShareRequest> &requests, double reserved,
                       const ChargingCycleContext &context) const;
    double groupSurplusBudget(const QList<EvChargerAc *> &group, double reserved,
                              const HomeBatterySummary &homeBatteries) const;
    void applyShareResult(EvChargerAc *evCharger, int issuer, double allocatedPower);

    // References, not owned; the stage changes them but never creates or destroys them.
    ChargingHousehold &m_household;
    ShareFairness &m_fairness;
};

#endif // ACSHARING_H

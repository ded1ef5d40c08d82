#ifndef CHARGERADJUSTMENT_H
#define CHARGERADJUSTMENT_H

#include "chargerrecord.h"
#include "chargingaction.h"
#include "chargingconfiguration.h"
#include "chargingstate.h"

#include <QDateTime>

class ChargingHousehold;
class ChargingStatePublisher;
class EvChargerAc;
struct ChargingCycleContext;

// The stage that turns each AC charger's planned actions, after the shares,
// into the one action it carries out, and the one place where an action reaches
// an AC charger.
class ChargerAdjustment
{
public:
    ChargerAdjustment(ChargingHousehold &household, ChargingStatePublisher &publisher);

    void run(const ChargingCycleContext &context);
    void execute(EvChargerAc *evCharger, const ChargingAction &action,
                 const QDateTime &currentDateTime);
    // Gives a charger in normal mode back the values its user last set by hand.
    void restoreManualValues(EvChargerAc *evCharger,
                             const ChargingConfiguration &chargingConfiguration);

private:
    // Puts a charger that is done, in manual mode, unavailable or unplugged idle;
    // returns whether it did.
    bool idleIfNotAdjustable(EvChargerAc *evCharger, const QDateTime &currentDateTime);
    void adjust(EvChargerAc *evCharger, const QDateTime &currentDateTime);
    void carryOutPlannedAction(EvChargerAc *evCharger, int issuer, const ChargingProcessInfo &info,
                               PlannedActions &actions, const QDateTime &currentDateTime);
    static ChargingState::Mode plannedActionMode(int issuer);
    double timeRequirementCurrent(EvChargerAc *evCharger, const ChargingProcessInfo &info) const;
    double rootMeterAllowance(const ChargingProcessInfo &info) const;
    void switchOff(EvChargerAc *evCharger, const ChargingProcessInfo &info,
                   const PlannedActions &actions, const QDateTime &currentDateTime);

    ChargingHousehold &m_household;
    ChargingStatePublisher &m_publisher;
};

#endif // CHARGERADJUSTMENT_H

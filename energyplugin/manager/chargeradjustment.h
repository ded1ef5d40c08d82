#ifndef CHARGERADJUSTMENT_H
#define CHARGERADJUSTMENT_H

#include "chargingaction.h"
#include "chargingconfiguration.h"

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
    ChargingHousehold &m_household;
    ChargingStatePublisher &m_publisher;
};

#endif // CHARGERADJUSTMENT_H

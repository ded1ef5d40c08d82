#ifndef TARGETPERCENTAGECHECK_H
#define TARGETPERCENTAGECHECK_H

#include "chargingconfiguration.h"

#include <tevra/typeduuid.h>

#include <QDateTime>

class ChargerAdjustment;
class ChargingHousehold;
class ChargingStatePublisher;
class EvChargerAc;
class EvChargerDc;

// Stops a charger in an eco mode whose user asked to stop on the target once the
// car's battery level reaches it, and drops the charger's plans.
class TargetPercentageCheck
{
public:
    TargetPercentageCheck(ChargingHousehold &household, ChargingStatePublisher &publisher,
                          ChargerAdjustment &adjustment);

    void evaluate(const ThingId &evChargerId, double batteryLevel,
                  const QDateTime &currentDateTime);

private:
    // Only the eco modes stop on a target, and only on one below 100 %.
    static bool stopsOnTarget(const ChargingConfiguration &configuration);
    void releaseTarget(const ThingId &evChargerId);
    void stopCharging(EvChargerAc *evCharger, EvChargerDc *dcEvCharger,
                      const QDateTime &currentDateTime);
    // Each returns whether schedules that clients show went with the plans.
    bool dropAcPlans(EvChargerAc *evCharger);
    bool dropDcPlans(EvChargerDc *dcEvCharger);
    void publishTargetReached(const ThingId &evChargerId);

    ChargingHousehold &m_household;
    ChargingStatePublisher &m_publisher;
    ChargerAdjustment &m_adjustment;
};

#endif // TARGETPERCENTAGECHECK_H

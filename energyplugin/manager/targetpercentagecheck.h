#ifndef TARGETPERCENTAGECHECK_H
#define TARGETPERCENTAGECHECK_H

#include <tevra/typeduuid.h>

#include <QDateTime>

class ChargerAdjustment;
class ChargingHousehold;
class ChargingStatePublisher;
class SmartChargingManager;

// Stops a charger in an eco mode whose user asked to stop on the target once the
// car's battery level reaches it, and drops the charger's plans.
class TargetPercentageCheck
{
public:
    TargetPercentageCheck(ChargingHousehold &household, ChargingStatePublisher &publisher,
                          ChargerAdjustment &adjustment, SmartChargingManager &manager);

    void evaluate(const ThingId &evChargerId, double batteryLevel,
                  const QDateTime &currentDateTime);

private:
    ChargingHousehold &m_household;
    ChargingStatePublisher &m_publisher;
    ChargerAdjustment &m_adjustment;
    SmartChargingManager &m_manager;
};

#endif // TARGETPERCENTAGECHECK_H

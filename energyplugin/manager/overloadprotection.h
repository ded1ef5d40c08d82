#ifndef OVERLOADPROTECTION_H
#define OVERLOADPROTECTION_H

#include <tevra/typeduuid.h>

class ChargerAdjustment;
class ChargingHousehold;
class ChargingStatePublisher;
class DcControl;
struct ChargingCycleContext;

// Keeps every phase of the root meter under the phase power limit: cuts the
// chargers when a phase is over, gives them their power back step by step when
// there is room again, and drops every mark when there is no limit to keep.
class OverloadProtection
{
public:
    OverloadProtection(ChargingHousehold &household, ChargingStatePublisher &publisher,
                       ChargerAdjustment &adjustment, DcControl &dcControl);

    // Returns whether a phase is over the limit and the chargers were cut.
    bool verify(const ChargingCycleContext &context);
    void recover(const ChargingCycleContext &context);

private:
    void release();
    double powerBeforeOverload(const ThingId &evChargerId, double power);

    ChargingHousehold &m_household;
    ChargingStatePublisher &m_publisher;
    ChargerAdjustment &m_adjustment;
    DcControl &m_dcControl;
};

#endif // OVERLOADPROTECTION_H

#ifndef OVERLOADPROTECTION_H
#define OVERLOADPROTECTION_H

#include "chargingsharestrategy.h"

#include <tevra/typeduuid.h>

#include <QHash>

class ChargerAdjustment;
class ChargingConfiguration;
class ChargingShareCalculator;
struct ChargingShareResult;
class EvChargerAc;
class EvChargerDc;
class QDateTime;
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
    // Gives the chargers in normal mode their user's values back as the phases leave room.
    void recover(const ChargingCycleContext &context);

private:
    void release();
    // Whether a phase is over the limit; fills each phase's overshoot and the worst (W).
    bool measureOvershoot(const ChargingCycleContext &context, QHash<QString, double> &overshoot,
                          double &worst) const;
    void clearOverloadMarks();
    double acMinimumCurrent(EvChargerAc *evCharger) const;
    double acMaximumCurrent(EvChargerAc *evCharger) const;
    double acFullPower(EvChargerAc *evCharger, uint phases);
    double dcFullPower(EvChargerDc *evCharger);
    void cutAcChargers(const QHash<QString, double> &overshoot, double worst,
                       const ChargingShareCalculator &calculator, ChargingShareStrategy strategy,
                       const QDateTime &currentDateTime);
    void switchOffAcCharger(EvChargerAc *evCharger, uint phases, const QDateTime &currentDateTime);
    void throttleAcCharger(EvChargerAc *evCharger, uint phases, double allocatedPower,
                           const QDateTime &currentDateTime);
    void cutDcChargers(double worst, const ChargingShareCalculator &calculator,
                       ChargingShareStrategy strategy);
    void throttleDcCharger(EvChargerDc *evCharger, const ChargingShareResult &result);
    double powerBeforeOverload(const ThingId &evChargerId, double power);

    template<typename EvCharger, typename Recovery>
    void forEachAwaitingRecovery(const QList<EvCharger *> &evChargers, const Recovery &recovery);
    void recoverAcCharger(EvChargerAc *evCharger, const ChargingConfiguration &configuration,
                          const ChargingCycleContext &context);
    void restartAtMinimumCurrent(EvChargerAc *evCharger, const ChargingConfiguration &configuration,
                                 const QHash<QString, double> &room,
                                 const QDateTime &currentDateTime);
    void restoreManualCurrent(EvChargerAc *evCharger, const ChargingConfiguration &configuration,
                              const QHash<QString, double> &room, const QDateTime &currentDateTime);
    void recoverDcCharger(EvChargerDc *evCharger, const ChargingConfiguration &configuration,
                          double headroom);
    void restoreDcPower(EvChargerDc *evCharger, double power);

    ChargingHousehold &m_household;
    ChargingStatePublisher &m_publisher;
    ChargerAdjustment &m_adjustment;
    DcControl &m_dcControl;
};

#endif // OVERLOADPROTECTION_H

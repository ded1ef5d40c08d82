#ifndef INFORMATIONPREPARATION_H
#define INFORMATIONPREPARATION_H

#include "chargingconfiguration.h"
#include "chargingprocessinfo.h"

#include <tevra/thing.h>

#include <QDateTime>
#include <QList>

class ChargingHousehold;
class ChargingSettingsStore;
class ChargingStatePublisher;
class EvChargerAc;
class TargetPercentageCheck;
struct ChargingCycleContext;

// The first AC stage of the cycle: gathers what each charger with an assigned
// car needs to be planned (limits, phases, the car's level, the energy still to
// charge and the time that takes) into the charger's working record, and clears
// the plans of the chargers without a car.
class InformationPreparation
{
public:
    InformationPreparation(ChargingHousehold &household, ChargingStatePublisher &publisher,
                           ChargingSettingsStore &settingsStore,
                           TargetPercentageCheck &targetPercentageCheck);

    void run(const ChargingCycleContext &context);

private:
    QList<EvChargerAc *> chargersWithAssignedCar(const QDateTime &currentDateTime);
    ChargingProcessInfo buildChargingProcessInfo(EvChargerAc *evCharger, Thing *car,
                                                 const ChargingConfiguration &configuration,
                                                 const ChargingCycleContext &context);
    // The steps of building the working record, in order.
    static void readCar(ChargingProcessInfo &info, EvChargerAc *evCharger, Thing *car);
    static void decidePhases(ChargingProcessInfo &info, EvChargerAc *evCharger);
    void calculateChargingRate(ChargingProcessInfo &info, EvChargerAc *evCharger) const;
    static void projectTarget(ChargingProcessInfo &info, const ChargingConfiguration &configuration,
                              const ChargingCycleContext &context);
    static void planDailySpotMarketShare(ChargingProcessInfo &info,
                                         const ChargingConfiguration &configuration);
    void resetPlannedActions(const QList<EvChargerAc *> &considered);
    bool resetEcoWithTargetTimeIfNoTarget(EvChargerAc *evCharger,
                                          ChargingConfiguration &configuration,
                                          const QDateTime &currentDateTime);

    ChargingHousehold &m_household;
    ChargingStatePublisher &m_publisher;
    ChargingSettingsStore &m_settingsStore;
    TargetPercentageCheck &m_targetPercentageCheck;
};

#endif // INFORMATIONPREPARATION_H

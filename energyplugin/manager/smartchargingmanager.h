#ifndef SMARTCHARGINGMANAGER_H
#define SMARTCHARGINGMANAGER_H

#include "chargerrecord.h"
#include "chargingaction.h"
#include "charginghousehold.h"
#include "chargingsettingsstore.h"
#include "chargingstatepublisher.h"
#include "chargingconfigurations.h"
#include "chargingprocessinfo.h"
#include "chargingschedules.h"
#include "chargingsharerequest.h"
#include "chargingstates.h"
#include "acsharing.h"
#include "chargeradjustment.h"
#include "chargingcyclecontext.h"
#include "dccontrol.h"
#include "overloadprotection.h"
#include "sharefairness.h"
#include "informationpreparation.h"
#include "socestimation.h"
#include "spotmarketplanning.h"
#include "surplusplanning.h"
#include "targetpercentagecheck.h"
#include "useractions.h"
#include "timeframes.h"

#include <tevra/action.h>
#include <tevra/thing.h>
#include <tevra/typeduuid.h>
#include <tevraenergy/energylogs.h>
#include <tevraenergy/energymanager.h>
#include <tevraenergy/powerbalancelogentry.h>
#include <tevraenergy/thingpowerlogentry.h>

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>

class EnergyManagerConfiguration;
class EvChargerAc;
class EvChargerDc;
class RootMeter;
class SpotMarketManager;
class ThingManager;

// Follows the household's chargers, cars, energy storages and root meter,
// keeps one charging configuration and one published charging state per
// charger together with the global settings, and runs the update cycle that
// turns all of them into charger actions.
class SmartChargingManager : public QObject
{
    Q_OBJECT

public:
    SmartChargingManager(EnergyManager *energyManager, ThingManager *thingManager,
                         SpotMarketManager *spotMarketManager,
                         EnergyManagerConfiguration *configuration, QObject *parent = nullptr);
    ~SmartChargingManager() override;

    uint phasePowerLimit() const;
    void setPhasePowerLimit(uint ampere);

    double acquisitionTolerance() const;
    void setAcquisitionTolerance(double acquisitionTolerance);

    double batteryLevelConsideration() const;
    void setBatteryLevelConsideration(double batteryLevelConsideration);

    double batteryLevelLowerLimit() const;
    double batteryLevelUpperLimit() const;
    void setBatteryLevelLimits(double lower, double upper);

    ChargingConfigurations chargingConfigurations() const;
    ChargingStates chargingStates() const;
    ChargingSchedules chargingSchedules() const;
    EnergyManager::EnergyError setChargingConfiguration(const ChargingConfiguration &configuration);

    ChargingConfiguration chargingConfiguration(const ThingId &evChargerId) const;
    ChargingState chargingState(const ThingId &evChargerId) const;

#ifdef TEVRA_ENERGY_SIMULATION_BUILD
    void simulationUpdate(const QDateTime &currentDateTime);
    void simulationUpdateManualSoCsWithMeter(EnergyLogs::SampleRate sampleRate,
                                             const ThingPowerLogEntry &entry);
#endif

signals:
    void phasePowerLimitChanged(int phasePowerLimit);
    void acquisitionToleranceChanged(double acquisitionTolerance);
    void batteryLevelConsiderationChanged(double batteryLevelConsideration);
    void batteryLevelLimitsChanged(double batteryLevelLowerLimit, double batteryLevelUpperLimit);
    void chargingConfigurationAdded(const ChargingConfiguration &chargingConfiguration);
    void chargingConfigurationRemoved(const ThingId &evChargerThingId);
    void chargingConfigurationChanged(const ChargingConfiguration &chargingConfiguration);
    void chargingStateAdded(const ChargingState &chargingState);
    void chargingStateRemoved(const ThingId &evChargerThingId);
    void chargingStateChanged(const ChargingState &chargingState);
    void chargingSchedulesChanged();
#ifdef TEVRA_ENERGY_SIMULATION_BUILD
    void chargingUpdated();
#endif

private slots:
    void update(const QDateTime &currentDateTime);
    void prepareInformation(const QDateTime &currentDateTime);
    void planSpotMarketCharging(const QDateTime &currentDateTime);
    void planSurplusCharging(const QDateTime &currentDateTime);
    void adjustEvChargers(const QDateTime &currentDateTime);
    void updateManualSoCsWithMeter(EnergyLogs::SampleRate sampleRate,
                                   const ThingPowerLogEntry &entry);
    void updateManualSoCsWithoutMeter(const QDateTime &currentDateTime);
    bool verifyOverloadProtection(const QDateTime &currentDateTime);
    void verifyOverloadProtectionRecovery(const QDateTime &currentDateTime);
    void updateDcChargers(const QDateTime &currentDateTime);
    void evaluateTargetPercentageReached(const ThingId &evChargerId, double batteryLevel,
                                         const QDateTime &currentDateTime);
    void onThingAdded(Thing *thing);
    void onThingRemoved(const ThingId &thingId);
    void onActionExecuted(const Action &action, Thing::ThingError status);
    void onChargingModeChanged(const ThingId &evChargerId,
                               const ChargingConfiguration &chargingConfiguration);

private:
    // The private slots above each run one stage on a context of their own; the
    // cycle runs them all on one.
    ChargingCycleContext cycleContext(const QDateTime &currentDateTime) const;
    void adjustChargers(const ChargingCycleContext &context);

    // Settings and configurations
    void saveGlobalSettingsAndUpdate(const QList<QPair<QString, QVariant>> &values);
    // Whether the configuration may be set on that charger; a broken rule is logged.
    bool acceptsChargingConfiguration(Thing *charger,
                                      const ChargingConfiguration &configuration) const;
    bool acceptsAssignedCar(Thing *charger, const ChargingConfiguration &configuration) const;
    // What a new car or charging mode starts on the charger.
    void actOnChargerChanges(Thing *charger, const ChargingConfiguration &stored,
                             const ChargingConfiguration &newConfiguration);
    void storeChargingConfiguration(Thing *charger, const ChargingConfiguration &configuration);

    // Thing tracking
    void trackEvChargerAc(Thing *thing);
    void trackEvChargerDc(Thing *thing);
    void trackCarOrEnergyStorage(Thing *thing);
    void addEvChargerAc(Thing *thing);
    void prepareLockCountdown(EvChargerAc *evCharger);
    void addEvChargerDc(Thing *thing);
    void trackEnergyStorage(Thing *thing);
    void addChargingConfigurationAndState(Thing *charger);
    void setupEvCharger(Thing *charger);
    void setupPushNotification(Thing *charger);
    void watchCarBatteryLevel(Thing *car);
    void watchEnergyStorage(Thing *storage);
    void setRootMeter(Thing *rootMeterThing);
    bool verifyAssignedCarBatteryLevel(const ChargingConfiguration &chargingConfiguration) const;

    // Plug-in, charger and car state changes
    void onPluggedInChanged(Thing *charger, const StateTypeId &stateTypeId, const QVariant &value);
    void onChargerStateValueChanged(Thing *charger, const StateTypeId &stateTypeId,
                                    const QVariant &value);
    void onCarBatteryLevelChanged(Thing *car, const StateTypeId &batteryLevelStateTypeId,
                                  const StateTypeId &stateTypeId, const QVariant &value);

    // Build-specific: the live build drives itself, the simulation is stepped.
    void connectLiveTriggers();
    void actOnChangedConfiguration();

#ifndef TEVRA_ENERGY_SIMULATION_BUILD
    // Live triggers: the platform's energy signals and the wall clock drive the
    // steps that the simulation runs with its replayed time. Kept out of the
    // meta-object on purpose, so that no client can invoke them by name.
    void onPowerBalanceEntryAdded(EnergyLogs::SampleRate sampleRate,
                                  const PowerBalanceLogEntry &entry);
    void onThingPowerEntryAdded(EnergyLogs::SampleRate sampleRate, const ThingPowerLogEntry &entry);
    void onPowerBalanceChanged();
    static bool isCurrentMinuteEntry(EnergyLogs::SampleRate sampleRate, const QDateTime &timestamp);
#endif

    ChargingHousehold m_household;
    EnergyManager *m_energyManager = nullptr;
    ThingManager *m_thingManager = nullptr;
    SpotMarketManager *m_spotMarketManager = nullptr;
    EnergyManagerConfiguration *m_configuration = nullptr;
    ChargingSettingsStore m_settingsStore;
    ChargingStatePublisher m_publisher;

    ShareFairness m_fairness;
    // The estimation, the preparation and the DC control keep a reference to the
    // target check declared after them: they bind it when built and use it only
    // in a cycle.
    SoCEstimation m_socEstimation;
    InformationPreparation m_informationPreparation;
    SpotMarketPlanning m_spotMarketPlanning;
    SurplusPlanning m_surplusPlanning;
    AcSharing m_acSharing;
    ChargerAdjustment m_chargerAdjustment;
    TargetPercentageCheck m_targetPercentageCheck;
    DcControl m_dcControl;
    UserActions m_userActions;
    OverloadProtection m_overloadProtection;
};

#endif // SMARTCHARGINGMANAGER_H

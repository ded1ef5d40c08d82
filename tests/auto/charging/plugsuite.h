#ifndef PLUGSUITE_H
#define PLUGSUITE_H

#include "energytestbase.h"

#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QVariant>

#include <array>

// The platform's reply checks and the shared steps below record a failure and
// return to their caller; this ends the calling slot as a failed QVERIFY does.
#define PLUGSUITE_STEP(step) \
    do { \
        step; \
        if (QTest::currentTestFailed()) \
            return; \
    } while (false)

// The charging verification program: drives the energy manager of an
// in-process core through "TevraEnergy" and mock things, and checks the
// charging-share calculator and the charge-refusal tracker directly. QTest
// runs the slots in declaration order; the global settings that one slot
// leaves are what the next one finds.
//
// The slots are implemented by topic: things, settings, charging modes, locks
// and the foundations' helpers in plugsuitesettingsandmodes.cpp; home battery,
// DC charging and overload protection in plugsuitestoragedcoverload.cpp.
class PlugSuite : public EnergyTestBase
{
    Q_OBJECT
public:
    explicit PlugSuite(QObject *parent = nullptr);

private slots:
    void testAddCharger();
    void testAddDcCharger();
    void testAddSimpleCharger();
    void testAddCar();
    void testAddDcVehicle();
    void testAddMeter();

    void getSetPhaseLimits();
    void getSetAcquisitionTolerance_data();
    void getSetAcquisitionTolerance();
    void getSetBatteryLevelConsideration_data();
    void getSetBatteryLevelConsideration();
    void getSetBatteryLevelLimits_data();
    void getSetBatteryLevelLimits();

    void getChargingState();
    void chargingStateSurplusCoverage();

    void addChargingConfiguration_data();
    void addChargingConfiguration();

    void testEcoMode_data();
    void testEcoMode();

    void testDcMode_data();
    void testDcMode();
    void testDcDischargingKeepsManagedPowerStable();
    void testDcDischargingShare();
    void dcBatteryLevelConsiderationStopsSurplusCharging();
    void dcBatteryLevelConsiderationUsesStorageChargingPower();

    void testEcoModePhaseSwitching_data();
    void testEcoModePhaseSwitching();

    void testBatteryLevelConsideration_data();
    void testBatteryLevelConsideration();
    void batteryLevelConsiderationStopCharging_data();
    void batteryLevelConsiderationStopCharging();
    void batteryStorageSurplusSharedByTwoAcChargers();
    void batteryStorageSurplusUsesFullBudgetForConnectedAcCharger();
    void batteryStorageSurplusIgnoresAcChargerAtTargetPercentage();
    void batteryStorageSurplusIncludesAcChargerAtReportedFullSoC();

    void acChargeRefusalUsesMeteredPowerAndGrace();

    void acSurplusRedistributesRunningChargerPowerToIdleConnectedCharger();
    void batteryStorageDischargeUpperLimitSharedByTwoAcChargers_data();
    void batteryStorageDischargeUpperLimitSharedByTwoAcChargers();

    void batteryPriorityStopSinglePhaseCarKeepsOnePhase();
    void restoreManualPhaseCountAfterSinglePhaseSmartCharging();

    void chargingEnabledLockPreventsSetpointDrift();

    void manualSocInitializationFollowsPlugInSession();
    void stopOnTargetPercentageTracksExternalBatteryUpdates();

    void testDcTargetTimeExecution();
    void testDcSpotMarketConfigurationExecution();

    void chargingShareCalculatorEqualSplit();
    void chargingShareCalculatorCappedRedistribution();
    void chargingShareCalculatorLowCapacityDeterministicSubset();
    void chargingShareCalculatorStableInputOrder();
    void chargingShareCalculatorEqualOverloadReduction();
    void chargingShareCalculatorOverloadRangeLimits();
    void chargingShareCalculatorOverloadInsufficientBudget();

    void testOverloadProtectionManualMode_data();
    void testOverloadProtectionManualMode();
    void testOverloadProtectionEcoMode_data();
    void testOverloadProtectionEcoMode();

private:
    // A mock thing's action history as read over HTTP.
    struct ActionHistory
    {
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QVariantList entries;
    };

    // Waits (once, up to 5 s) for a mock thing's reply unless it has come,
    // schedules its deletion and returns its network error.
    static QNetworkReply::NetworkError finishReply(QNetworkReply *reply);
    static void awaitReply(QNetworkReply *reply);
    // "params" of the newest captured notification of that full name; waits
    // once, up to 5 s, only while the spy has captured nothing at all.
    static QVariantMap waitForNotification(QSignalSpy &spy, const QString &notification);
    ActionHistory readActionHistory(quint16 port);
    // The history must be readable. PLUGSUITE_STEP.
    void readActionEntries(quint16 port, QVariantList *entries);
    // The newest value of the action's param of the same name, which every
    // action of the mock things has; invalid when the action is missing.
    static QVariant lastActionValue(const QVariantList &history, const QString &action);
    // The action must be in the history, its newest value as given.
    // PLUGSUITE_STEP.
    static void verifyLastAction(const QVariantList &history, const QString &action,
                                 const QVariant &expected);

    static QVariantMap replyParams(const QVariant &reply);
    QVariant setPhasePowerLimit(uint phasePowerLimit);
    QVariant setAcquisitionTolerance(double acquisitionTolerance);
    QVariant setBatteryLevelConsideration(double batteryLevelConsideration);
    QVariant setBatteryLevelLimits(double lowerLimit, double upperLimit);
    QVariant setChargingConfiguration(const QVariantMap &chargingConfiguration);
    QVariantList chargingStates();
    // The charging states must hold exactly one, the charger's. PLUGSUITE_STEP.
    void readOnlyChargingState(const ThingId &evChargerId, QVariantMap *state);
    // As reported for that charger; false when it has no state.
    static bool targetPercentageReached(const QVariantList &states, const ThingId &evChargerId);

    // A thing the harness added must have an id, and its
    // "Integrations.ThingAdded" must come. PLUGSUITE_STEP.
    static void verifyThingAdded(QSignalSpy &spy, const ThingId &thingId);
    // Adds the thing, then removes it without a thing error. PLUGSUITE_STEP.
    void verifyAddedAndRemoved(const ThingId &thingId);
    // Adds the mock meter and requires it to become the announced and
    // reported root meter. PLUGSUITE_STEP.
    void addRootMeter(QSignalSpy &spy, ThingId *meterId);
    // Sets the phase power limit, adds the root meter and gives it these phase
    // powers. PLUGSUITE_STEP.
    void prepareRootMeter(QSignalSpy &spy, uint phasePowerLimit, const QVariantMap &phasePowers,
                          ThingId *meterId);
    // Root meter with these phase powers, a charger with phase count
    // switching, a car and optionally a home battery, none of them with states
    // set yet. PLUGSUITE_STEP.
    void preparePhaseSwitchingHousehold(QSignalSpy &spy, uint phasePowerLimit,
                                        const QVariantMap &phasePowers,
                                        const QString &chargerPhases,
                                        double maxChargingCurrentUpperLimit, bool withEnergyStorage,
                                        ThingId *chargerId, ThingId *carId);
    // "Integrations.ExecuteAction" with one param, as a user sends it.
    QVariant executeThingAction(const ThingId &thingId, const QUuid &actionTypeId,
                                const QUuid &paramTypeId, const QVariant &value);
    // Sets the car's "batteryLevel" through "Integrations.ExecuteAction", as a
    // user does. PLUGSUITE_STEP.
    void executeCarBatteryLevelAction(const ThingId &carId, int batteryLevel);
    static Thing *configuredThing(const ThingId &thingId);
    static int carBatteryLevel(const ThingId &carId);

    // The last "maxChargingCurrent" (skipped when 0.0) and "power" actions
    // must carry these values. PLUGSUITE_STEP.
    static void verifyLastChargerActions(const QVariantList &history,
                                         double expectedMaxChargingCurrent, bool expectedPower);

    // One row of the eco-mode tables, without the phase-switching columns.
    struct EcoModeRow
    {
        int phasePowerLimit;
        double acquisitionTolerance;
        int targetPercentage;
        int hoursLeftToTargetTime;
        int carBatteryLevel;
        int carCapacity;
        int carMinChargingCurrent;
        int carPhaseCount;
        bool chargerConnected;
        bool chargerPower;
        QString chargerPhases;
        double chargerMaxChargingCurrent;
        int chargerMaxChargingCurrentMaxValue;
        QVariantMap meterPhasesPower;
        double expectedChargerMaxChargingCurrent;
        bool expectedChargerPower;
    };
    static void addEcoModeColumns(bool phaseSwitching);
    static EcoModeRow fetchEcoModeRow();
    // Root meter, charger and car of the row, up to the car's states; the
    // charger's states are left to the slot. PLUGSUITE_STEP.
    void prepareEcoModeHousehold(QSignalSpy &spy, const EcoModeRow &row, bool phaseSwitching,
                                 ThingId *chargerId, ThingId *carId);

    // The acquisition tolerance and the battery level consideration share
    // their contract: a fraction from 0 to 1, announced when it changes.
    static void addFractionSettingRows(const char *initialValueColumn, const char *valueColumn);
    void verifyFractionSetting(const QString &setting, double initialValue, double value,
                               EnergyManager::EnergyError expectedError,
                               const char *missingValueMessage);

    // A DC charger and its vehicle, 100 W to 7000 W either way.
    ThingId addDcChargerUpTo7kW(quint16 port);
    QNetworkReply *setPluggedInDcChargerStates(const QString &chargingCapabilities, quint16 port);
    QNetworkReply *setDcVehicleLevel(uint batteryLevel, quint16 port);
    // At the default ports; each must be announced. PLUGSUITE_STEP.
    void addDcChargerAndVehicle(QSignalSpy &spy, ThingId *chargerId, ThingId *vehicleId);
    // The vehicle's level, then its charger plugged in, switched off and
    // without charging power. PLUGSUITE_STEP.
    void plugInDcVehicle(uint batteryLevel, const QString &chargingCapabilities);
    // "power" and "chargingPower" of the charger as the core holds them.
    // PLUGSUITE_STEP.
    static void verifyDcChargerStates(const ThingId &chargerId, bool expectedPower,
                                      double expectedChargingPower);
    // Root meter, home battery, a charge-only DC charger and its vehicle at
    // 50 %, up to the eco configuration. PLUGSUITE_STEP.
    void prepareDcStorageHousehold(double batteryLevelConsideration, const QVariantMap &phasePowers,
                                   uint storageBatteryLevel, int storageCurrentPower,
                                   ThingId *chargerId);
    // Root meter, a bidirectional DC charger and its vehicle, before any
    // configuration. PLUGSUITE_STEP.
    void prepareBidirectionalDcHousehold(const QVariantMap &phasePowers, uint vehicleBatteryLevel,
                                         ThingId *chargerId, ThingId *vehicleId);

    // One row of the home-battery tables of AC charging.
    struct BatteryLevelRow
    {
        int phasePowerLimit;
        double acquisitionTolerance;
        double batteryLevelConsideration;
        int carBatteryLevel;
        int carCapacity;
        int carMinChargingCurrent;
        int carPhaseCount;
        bool chargerConnected;
        bool chargerPower;
        QString chargerPhases;
        int chargerMaxChargingCurrent;
        int chargerMaxChargingCurrentMaxValue;
        int chargerDesiredPhaseCount;
        QVariantMap meterPhasesPower;
        double energyStorageBatteryLevel;
        double energyStorageCurrentPower;
    };
    static void addBatteryLevelColumns(bool withLimitsAndExpectations);
    static BatteryLevelRow fetchBatteryLevelRow();
    // Household of the row, up to its acquisition tolerance. PLUGSUITE_STEP.
    void prepareBatteryLevelHousehold(QSignalSpy &spy, const BatteryLevelRow &row,
                                      ThingId *chargerId, ThingId *carId);
    // Car, charger and home battery states of the row. PLUGSUITE_STEP.
    void applyBatteryLevelStates(const BatteryLevelRow &row);

    // Two eco-mode chargers with phase count switching and their cars beside
    // a home battery.
    struct SurplusCharger
    {
        uint carBatteryLevel;
        bool power;
        bool pluggedIn;
        QString usedPhases;
        uint desiredPhaseCount;
        double maxChargingCurrent;
    };
    struct StorageSurplusSetup
    {
        QVariantMap meterPhasesPower;
        double batteryLevelUpperLimit;
        std::array<SurplusCharger, 2> chargers;
        // The levels reach the core once more as users' actions.
        bool carBatteryLevelsByAction;
        uint storageBatteryLevel;
        int storageCurrentPower;
        // Added to both eco configurations.
        QVariantMap configuration;
    };
    struct StorageSurplusHousehold
    {
        std::array<ThingId, 2> chargerIds;
        std::array<ThingId, 2> carIds;
        std::array<quint16, 2> chargerPorts;
        std::array<QVariantMap, 2> configurations;
    };
    // The household up to both configurations. PLUGSUITE_STEP.
    void prepareStorageSurplusHousehold(const StorageSurplusSetup &setup,
                                        StorageSurplusHousehold *household);
    // PLUGSUITE_STEP.
    void readChargerHistories(const StorageSurplusHousehold &household,
                              std::array<QVariantList, 2> *histories);
    // Both chargers' histories, each verified to end switched on. PLUGSUITE_STEP.
    void readHistoriesOfChargersSwitchedOn(const StorageSurplusHousehold &household,
                                           std::array<QVariantList, 2> *histories);
    // The first charger switched on with a current, the second off.
    // PLUGSUITE_STEP.
    void verifyOnlyFirstChargerTakesSurplus(const StorageSurplusHousehold &household);

    // One row of the overload tables.
    struct OverloadRow
    {
        int phasePowerLimit;
        int carPhaseCount;
        bool chargerPower;
        QString chargerPhases;
        int chargerMaxChargingCurrent;
        int chargerMaxChargingCurrentMaxValue;
        QVariantMap meterPhasesPower;
        QVariantMap triggerMeterPhasesPower;
        double expectedChargerMaxChargingCurrent;
        bool expectedChargerPower;
    };
    static void addOverloadColumns();
    static OverloadRow fetchOverloadRow();
    // Root meter, charger and car of the row, up to the charger's states.
    // PLUGSUITE_STEP.
    void prepareOverloadHousehold(QSignalSpy &spy, const OverloadRow &row, ThingId *chargerId,
                                  ThingId *carId);
    // A charger that the overload throttled. PLUGSUITE_STEP.
    void verifyOverloadStepsDown(const OverloadRow &row, double expectedThrottle,
                                 quint16 chargerPort);
    // A charger that the overload switched off. PLUGSUITE_STEP.
    void verifyOverloadSwitchOffHolds(const OverloadRow &row, const ThingId &chargerId,
                                      quint16 chargerPort);

    static QVariantMap phasePowers(int phaseA, int phaseB, int phaseC);
    // The first phases of "ABC", as many as the charger and the car both have.
    static QString usedPhases(const QString &chargerPhases, int carPhaseCount);
    static qint64 secondsSinceEpoch(const QDateTime &dateTime);
    static QVariantMap modeConfiguration(const ThingId &evChargerId, const ThingId &assignedCarId,
                                         const QString &chargingMode);
    static QVariantMap ecoWithTargetTimeConfiguration(const ThingId &evChargerId,
                                                      const ThingId &assignedCarId,
                                                      int hoursLeftToTargetTime,
                                                      int targetPercentage);
};

#endif // PLUGSUITE_H

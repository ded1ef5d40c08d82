#ifndef PLUGSUITE_H
#define PLUGSUITE_H

#include "energytestbase.h"

#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QVariant>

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
// and the foundations' helpers in plugsuitesettingsandmodes.cpp; storage,
// battery, DC and overload protection in a source file of their own, with
// their declarations in the places of the order below that they run in.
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

    void testEcoModePhaseSwitching_data();
    void testEcoModePhaseSwitching();

    void acChargeRefusalUsesMeteredPowerAndGrace();

    void batteryPriorityStopSinglePhaseCarKeepsOnePhase();
    void restoreManualPhaseCountAfterSinglePhaseSmartCharging();

    void chargingEnabledLockPreventsSetpointDrift();

    void manualSocInitializationFollowsPlugInSession();
    void stopOnTargetPercentageTracksExternalBatteryUpdates();

    void chargingShareCalculatorEqualSplit();
    void chargingShareCalculatorCappedRedistribution();
    void chargingShareCalculatorLowCapacityDeterministicSubset();
    void chargingShareCalculatorStableInputOrder();
    void chargingShareCalculatorEqualOverloadReduction();
    void chargingShareCalculatorOverloadRangeLimits();
    void chargingShareCalculatorOverloadInsufficientBudget();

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

    static QVariantMap replyParams(const QVariant &reply);
    QVariant setPhasePowerLimit(uint phasePowerLimit);
    QVariant setAcquisitionTolerance(double acquisitionTolerance);
    QVariant setChargingConfiguration(const QVariantMap &chargingConfiguration);
    QVariantList chargingStates();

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
    // Root meter with these phase powers (phase power limit 32 A), a
    // three-phase charger with phase count switching, a car and optionally a
    // home battery, none of them with states set yet. PLUGSUITE_STEP.
    void preparePhaseSwitchingHousehold(QSignalSpy &spy, const QVariantMap &phasePowers,
                                        bool withEnergyStorage, ThingId *chargerId, ThingId *carId);
    // Sets the car's "batteryLevel" through "Integrations.ExecuteAction", as a
    // user does. PLUGSUITE_STEP.
    void executeCarBatteryLevelAction(const ThingId &carId, int batteryLevel);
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

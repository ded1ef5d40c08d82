// The home battery against AC and DC charging, DC charging and discharging,
// and overload protection in manual and eco mode.

#include "plugsuite.h"

#include <tevra/thing.h>
#include <tevra/thingclass.h>
#include <tevracore/mocktcpserver.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QThread>

using tevraserver::MockTcpServer;

namespace {

// Checks the energy manager's charging decisions against mock chargers, vehicles, meters and a
// home battery, all reached through the mock TCP server. The areas covered are DC charging and
// discharging, the home battery's level consideration for DC and AC chargers, home-battery surplus
// shared by two AC chargers, and overload protection in normal and eco mode. Each test builds a
// household by setting the phase power limit, adding things and pushing mock states (each reply is
// awaited with finishReply). A charging configuration or setting change then triggers the
// manager's update. Results are read back from configured thing states, the action histories kept
// on the mock ports, and the manager's charging states. Data-driven tests pair a column helper
// with a fetch helper, so the column order, the row streams and the fetch order must all agree.
constexpr double dcMinimumPower = 100.0;
// Used as the charger's upper bound for both charging and discharging and as the vehicle's maximum
// charging power, so 7000 W is the ceiling the target-time rows expect.
constexpr double dcMaximumPower = 7000.0;
// With this 50 kWh capacity, a vehicle at 50 % that is aiming for 80 % lacks 15 kWh, which is the
// basis of the target-time timing below.
constexpr uint dcVehicleCapacity = 50;

// The phase power limit of the households with two AC chargers, A.
constexpr uint twoChargerPhasePowerLimit = 35;

// An overload row, from its household to its last check, takes about 3 s,
// and twice that in a sanitizer build on a loaded machine.
constexpr int overloadRowClearanceMs = 8000;

// The action names as they appear in the mock chargers' action histories, compared by
// verifyLastAction, verifyActionExecuted and lastActionValue.
const QString powerAction = QStringLiteral("power");
const QString maxChargingCurrentAction = QStringLiteral("maxChargingCurrent");
const QString chargingPowerAction = QStringLiteral("chargingPower");

// Takes the base map by value and returns the merged copy, so the caller's base configuration
// stays untouched. A key in entries overwrites the same key in the base, for example
// targetPercentage 100 replaces whatever modeConfiguration put there. An empty entries map returns
// the base unchanged.
QVariantMap withEntries(QVariantMap map, const QVariantMap &entries)
{
    // QVariantMap::insert replaces an existing key, so each key ends up with the value from
    // entries.
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry)
        map.insert(entry.key(), entry.value());
    return map;
}

} // namespace

// DC charging

ThingId PlugSuite::addDcChargerUpTo7kW(quint16 port)
{
    // Gives the charger the same 100 W to 7000 W band for charging and for discharging, on the
    // given mock port.
    return addDcCharger(port, dcMinimumPower, dcMaximumPower, dcMinimumPower, dcMaximumPower);
}

// Sends the same fixed flags and zero current power that testDcMode sends, so only the charging
// capabilities and the port vary between callers.
QNetworkReply *PlugSuite::setPluggedInDcChargerStates(const QString &chargingCapabilities,
                                                      quint16 port)
{
    // The power bounds repeat the ones from addDcChargerUpTo7kW so the reported states match the
    // charger's setup.
    return setDcChargerStates(true, false, true, 0.0, chargingCapabilities, dcMinimumPower,
                              dcMaximumPower, dcMinimumPower, dcMaximumPower, port);
}

// Only the battery level varies; the capacity and maximum charging power stay at the file's DC
// vehicle constants.
QNetworkReply *PlugSuite::setDcVehicleLevel(uint batteryLevel, quint16 port)
{
    return setDcVehicleStates(batteryLevel, dcVehicleCapacity, dcMaximumPower, port);
}

// Adds the charger, then the vehicle, both on mock port 0, and returns their ids through the two
// pointers, which must point to valid ThingIds.
void PlugSuite::addDcChargerAndVehicle(QSignalSpy &spy, ThingId *chargerId, ThingId *vehicleId)
{
    *chargerId = addDcChargerUpTo7kW(0);
    // The spy must already be listening and must hold only this charger's notifications, so
    // callers clear it after any earlier additions.
    PLUGSUITE_STEP(verifyThingAdded(spy, *chargerId));
    // Clearing here means the vehicle check below sees only the vehicle's notifications.
    spy.clear();
    *vehicleId = addDcVehicle(0);
    verifyThingAdded(spy, *vehicleId);
}

// Both replies go to mock port 0, so this helper only serves the single-charger households set up
// by addDcChargerAndVehicle.
void PlugSuite::plugInDcVehicle(uint batteryLevel, const QString &chargingCapabilities)
{
    // The vehicle's level is sent before the charger reports being plugged in.
    QCOMPARE(finishReply(setDcVehicleLevel(batteryLevel, 0)), QNetworkReply::NoError);
    QCOMPARE(finishReply(setPluggedInDcChargerStates(chargingCapabilities, 0)),
             QNetworkReply::NoError);
}

// Reads the states the core holds for the configured charger, not the mock's own view. QCOMPARE on
// doubles uses a fuzzy comparison, so -4500.0 must match closely, not merely in sign.
void PlugSuite::verifyDcChargerStates(const ThingId &chargerId, bool expectedPower,
                                      double expectedChargingPower)
{
    const Thing *charger = configuredThing(chargerId);
    QVERIFY(charger);
    QCOMPARE(charger->stateValue(QStringLiteral("power")).toBool(), expectedPower);
    QCOMPARE(charger->stateValue(QStringLiteral("chargingPower")).toDouble(),
             expectedChargingPower);
}

// The column order must match the value order streamed by addRow below; a mismatch fails at QFETCH
// time with a type error.
void PlugSuite::testDcMode_data()
{
    QTest::addColumn<int>("phasePowerLimit");
    QTest::addColumn<int>("vehicleBatteryLevel");
    QTest::addColumn<int>("vehicleCapacity");
    QTest::addColumn<double>("vehicleMaxChargingPower");
    QTest::addColumn<QString>("chargingMode");
    QTest::addColumn<int>("dailySpotMarketPercentage");
    QTest::addColumn<int>("targetPercentage");
    QTest::addColumn<int>("hoursLeftToTargetTime");
    QTest::addColumn<bool>("stopOnTargetPercentage");
    QTest::addColumn<bool>("useRootMeter");
    QTest::addColumn<QString>("chargingCapabilities");
    QTest::addColumn<double>("chargerMinChargingPower");
    QTest::addColumn<double>("chargerMaxChargingPower");
    QTest::addColumn<double>("chargerMinDischargingPower");
    QTest::addColumn<double>("chargerMaxDischargingPower");
    QTest::addColumn<QVariantMap>("meterPhasesPower");
    QTest::addColumn<bool>("expectedChargerPower");
    QTest::addColumn<double>("expectedChargingPower");

    // Every row: phase power limit 32 A, a vehicle of 50 kWh taking up to
    // 7000 W, and a charger of 100 W to 7000 W either way.
    const auto addRow
        = [](const char *name, int vehicleBatteryLevel, const QString &chargingMode,
             int dailySpotMarketPercentage, int targetPercentage, int hoursLeftToTargetTime,
             bool stopOnTargetPercentage, bool useRootMeter, const QString &chargingCapabilities,
             const QVariantMap &meterPhasesPower, bool expectedChargerPower,
             double expectedChargingPower) {
              // Fixed values per row: 32 A phase limit, 50 kWh vehicle capacity and 7000 W vehicle
              // maximum, then the charger's 100 W to 7000 W band for both directions.
              QTest::newRow(name) << 32 << vehicleBatteryLevel << 50 << dcMaximumPower
                                  << chargingMode << dailySpotMarketPercentage << targetPercentage
                                  << hoursLeftToTargetTime << stopOnTargetPercentage << useRootMeter
                                  << chargingCapabilities << dcMinimumPower << dcMaximumPower
                                  << dcMinimumPower << dcMaximumPower << meterPhasesPower
                                  << expectedChargerPower << expectedChargingPower;
          };
    // These strings are sent unchanged as the configuration's chargingMode and as the charger's
    // chargingCapabilities.
    const QString eco = QStringLiteral("ChargingModeEco");
    const QString ecoWithTargetTime = QStringLiteral("ChargingModeEcoWithTargetTime");
    const QString chargeOnly = QStringLiteral("charging");
    const QString bidirectional = QStringLiteral("bidirectional");
    // An export of 3 × 2000 W = 6000 W becomes a charging power of +6000 W, which stays inside the
    // 100 W to 7000 W band.
    addRow("DC surplus charging uses export as positive charging power", 50, eco, 0, 100, 6, false,
           true, chargeOnly, phasePowers(-2000, -2000, -2000), true, 6000.0);
    // An import of 3 × 1500 W = 4500 W with a bidirectional charger is met by discharging, so the
    // expected charging power is -4500 W.
    addRow("DC bidirectional eco discharges to offset house import", 60, eco, 0, 100, 6, false,
           true, bidirectional, phasePowers(1500, 1500, 1500), true, -4500.0);
    // One hour left with the vehicle at 50 % leaves no room for discharging, so the charger runs
    // at its full 7000 W despite the 3000 W import.
    addRow("DC target time forces positive charging instead of discharge", 50, ecoWithTargetTime, 0,
           100, 1, false, true, bidirectional, phasePowers(1000, 1000, 1000), true, 7000.0);
    // A nonzero daily spot-market share with no market data keeps the charger off, even though a
    // 4500 W import could be covered by discharging.
    addRow("DC daily spot market stays charge only when market is unavailable", 60, eco, 20, 100, 6,
           false, true, bidirectional, phasePowers(1500, 1500, 1500), false, 0.0);
    // Without a root meter there is no surplus or import to work from, and the target time alone
    // starts charging at 7000 W.
    addRow("DC target time without root meter still starts charging", 50, ecoWithTargetTime, 0, 100,
           1, false, false, chargeOnly, phasePowers(0, 0, 0), true, 7000.0);
    // The vehicle at 85 % is already past the 80 % target with the stop enabled, so nothing starts
    // even when the time is short.
    addRow("DC target time respects stop-on-target ceiling", 85, ecoWithTargetTime, 0, 80, 1, true,
           true, chargeOnly, phasePowers(0, 0, 0), false, 0.0);
    // The same ceiling in plain eco mode: a 6000 W export is ignored because the vehicle at 85 %
    // is beyond its 80 % target.
    addRow("DC eco respects stop-on-target ceiling", 85, eco, 0, 80, 6, true, true, chargeOnly,
           phasePowers(-2000, -2000, -2000), false, 0.0);
}

void PlugSuite::testDcMode()
{
    // Clears out the previous row's things so that each row starts from an empty household.
    removeAllThings();
    QFETCH(int, phasePowerLimit);
    QFETCH(int, vehicleBatteryLevel);
    QFETCH(int, vehicleCapacity);
    QFETCH(double, vehicleMaxChargingPower);
    QFETCH(QString, chargingMode);
    QFETCH(int, dailySpotMarketPercentage);
    QFETCH(int, targetPercentage);
    QFETCH(int, hoursLeftToTargetTime);
    QFETCH(bool, stopOnTargetPercentage);
    QFETCH(bool, useRootMeter);
    QFETCH(QString, chargingCapabilities);
    QFETCH(double, chargerMinChargingPower);
    QFETCH(double, chargerMaxChargingPower);
    QFETCH(double, chargerMinDischargingPower);
    QFETCH(double, chargerMaxDischargingPower);
    QFETCH(QVariantMap, meterPhasesPower);
    QFETCH(bool, expectedChargerPower);
    QFETCH(double, expectedChargingPower);

    // The spy must be connected before any thing is added, because verifyThingAdded looks for the
    // addition in the outgoing data it has recorded.
    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    PLUGSUITE_STEP(verifyEnergyError(setPhasePowerLimit(phasePowerLimit)));
    // With a root meter, the row's phase powers feed the manager. Without one, the test first
    // confirms that the core really has no root meter.
    if (useRootMeter) {
        ThingId meterId;
        PLUGSUITE_STEP(addRootMeter(spy, &meterId));
        spy.clear();
        QCOMPARE(finishReply(setMeterStates(meterPhasesPower, true, 0)), QNetworkReply::NoError);
    } else {
        // An empty parameter map from Energy.GetRootMeter shows that no root meter is left over
        // from an earlier test.
        QVERIFY(replyParams(injectAndWait(QStringLiteral("Energy.GetRootMeter"))).isEmpty());
    }

    // Uses the row's own power bounds rather than addDcChargerUpTo7kW, so that rows could vary
    // them.
    const ThingId chargerId = addDcCharger(0, chargerMinChargingPower, chargerMaxChargingPower,
                                           chargerMinDischargingPower, chargerMaxDischargingPower);
    PLUGSUITE_STEP(verifyThingAdded(spy, chargerId));
    spy.clear();
    const ThingId vehicleId = addDcVehicle(0);
    PLUGSUITE_STEP(verifyThingAdded(spy, vehicleId));
    // The vehicle's states go out before the charger's plugged-in states, as in plugInDcVehicle.
    QCOMPARE(finishReply(setDcVehicleStates(vehicleBatteryLevel, vehicleCapacity,
                                            vehicleMaxChargingPower, 0)),
             QNetworkReply::NoError);
    QCOMPARE(
        finishReply(setDcChargerStates(true, false, true, 0.0, chargingCapabilities,
                                       chargerMinChargingPower, chargerMaxChargingPower,
                                       chargerMinDischargingPower, chargerMaxDischargingPower, 0)),
        QNetworkReply::NoError);

    // The only trigger of the manager in this row.
    QVariantMap configuration = ecoWithTargetTimeConfiguration(
        chargerId, vehicleId, hoursLeftToTargetTime, targetPercentage);
    // These three inserts overwrite the base configuration, so the row decides between plain eco
    // and eco with target time.
    configuration.insert(QStringLiteral("chargingMode"), chargingMode);
    configuration.insert(QStringLiteral("stopOnTargetPercentage"), stopOnTargetPercentage);
    configuration.insert(QStringLiteral("dailySpotMarketPercentage"), dailySpotMarketPercentage);
    // This configuration change is the only point where the manager decides for this row.
    PLUGSUITE_STEP(verifyEnergyError(setChargingConfiguration(configuration)));

    // The state check comes before the history check, so a wrong decision is reported as a state
    // mismatch first.
    PLUGSUITE_STEP(verifyDcChargerStates(chargerId, expectedChargerPower, expectedChargingPower));
    QVariantList history;
    PLUGSUITE_STEP(readActionEntries(mockPorts[MockDcCharger], &history));
    // Rows expecting 0 W skip the chargingPower command check. The absolute value lets negative,
    // discharging commands such as -4500 W be checked as well.
    if (qAbs(expectedChargingPower) >= 1.0)
        PLUGSUITE_STEP(verifyLastAction(history, chargingPowerAction, expectedChargingPower));
    // A power action is only demanded when the charger is expected to be on; for rows expecting
    // off, no command is required at all.
    if (expectedChargerPower)
        QVERIFY(verifyActionExecuted(history, powerAction));
}

// Checks that, once a discharge is running, the manager reads the meter as already offset by it.
// The first update sees 4500 W of import and discharges 4500 W. The second sees 0 W at the meter
// and must keep -4500 W rather than drop to zero.
void PlugSuite::testDcDischargingKeepsManagedPowerStable()
{
    removeAllThings();
    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    PLUGSUITE_STEP(verifyEnergyError(setPhasePowerLimit(32)));
    // Here addMeter is used without a spy check; only a valid id is demanded.
    const ThingId meterId = addMeter(0);
    QVERIFY2(!meterId.isNull(), "Did not receive valid ThingId");
    QCOMPARE(finishReply(setMeterStates(phasePowers(1500, 1500, 1500), true, 0)),
             QNetworkReply::NoError);

    ThingId chargerId;
    ThingId vehicleId;
    PLUGSUITE_STEP(addDcChargerAndVehicle(spy, &chargerId, &vehicleId));
    PLUGSUITE_STEP(plugInDcVehicle(80, QStringLiteral("bidirectional")));

    // The 30 % discharge floor lies well below the vehicle's 80 %, so it does not limit this
    // discharge.
    const QVariantMap configuration
        = withEntries(modeConfiguration(chargerId, vehicleId, QStringLiteral("ChargingModeEco")),
                      {{QStringLiteral("targetPercentage"), 100},
                       {QStringLiteral("stopOnTargetPercentage"), false},
                       {QStringLiteral("dailySpotMarketPercentage"), 0},
                       {QStringLiteral("dischargeFloorPercentage"), 30}});
    PLUGSUITE_STEP(verifyEnergyError(setChargingConfiguration(configuration)));
    PLUGSUITE_STEP(verifyDcChargerStates(chargerId, true, -4500.0));

    // The meter now shows the house with the discharge in effect.
    QCOMPARE(finishReply(setMeterStates(phasePowers(0, 0, 0), true, 0)), QNetworkReply::NoError);
    // Re-sending the unchanged configuration is only a way to trigger a new update after the meter
    // change.
    PLUGSUITE_STEP(verifyEnergyError(setChargingConfiguration(configuration)));
    verifyDcChargerStates(chargerId, true, -4500.0);
}

// Two bidirectional DC chargers, each with a vehicle at 80 %, share one household's import evenly.
// 4500 W of import gives -2250 W each, and once the meter shows 0 W both must keep -2250 W.
void PlugSuite::testDcDischargingShare()
{
    removeAllThings();
    PLUGSUITE_STEP(verifyEnergyError(setPhasePowerLimit(32)));
    const ThingId meterId = addMeter(0);
    QVERIFY2(!meterId.isNull(), "Did not receive valid ThingId");
    QCOMPARE(finishReply(setMeterStates(phasePowers(0, 0, 0), true, 0)), QNetworkReply::NoError);

    // The two chargers and vehicles use the multi-device ports, so each pair can be addressed on
    // its own.
    const std::array<quint16, 2> chargerPorts {multiDcChargerPort(0), multiDcChargerPort(1)};
    const std::array<quint16, 2> vehiclePorts {multiDcVehiclePort(0), multiDcVehiclePort(1)};
    std::array<ThingId, 2> chargerIds;
    std::array<ThingId, 2> vehicleIds;
    // No spy is used in this test, so only a non-null id is checked for each added thing.
    for (int i = 0; i < 2; ++i) {
        chargerIds[i] = addDcChargerUpTo7kW(chargerPorts[i]);
        QVERIFY2(!chargerIds[i].isNull(), "Did not receive valid ThingId");
    }
    for (int i = 0; i < 2; ++i) {
        vehicleIds[i] = addDcVehicle(vehiclePorts[i]);
        QVERIFY2(!vehicleIds[i].isNull(), "Did not receive valid ThingId");
    }
    // All vehicle levels are sent before any charger reports being plugged in.
    for (const quint16 port : vehiclePorts)
        QCOMPARE(finishReply(setDcVehicleLevel(80, port)), QNetworkReply::NoError);
    for (const quint16 port : chargerPorts)
        QCOMPARE(finishReply(setPluggedInDcChargerStates(QStringLiteral("bidirectional"), port)),
                 QNetworkReply::NoError);

    std::array<QVariantMap, 2> configurations;
    // Each configuration is stored so that the second one can be re-sent later purely as a
    // trigger.
    for (int i = 0; i < 2; ++i) {
        configurations[i] = withEntries(
            modeConfiguration(chargerIds[i], vehicleIds[i], QStringLiteral("ChargingModeEco")),
            {{QStringLiteral("targetPercentage"), 100},
             {QStringLiteral("stopOnTargetPercentage"), false},
             {QStringLiteral("dailySpotMarketPercentage"), 0},
             {QStringLiteral("dischargeFloorPercentage"), 30}});
        PLUGSUITE_STEP(verifyEnergyError(setChargingConfiguration(configurations[i])));
    }

    // 4500 W of import, then the meter with the shared discharge in effect.
    for (const int phasePower : {1500, 0}) {
        QCOMPARE(
            finishReply(setMeterStates(phasePowers(phasePower, phasePower, phasePower), true, 0)),
            QNetworkReply::NoError);
        // The second pair's configuration is re-sent unchanged; the change is only there to make
        // the manager run again.
        PLUGSUITE_STEP(verifyEnergyError(setChargingConfiguration(configurations[1])));
        const Thing *first = configuredThing(chargerIds[0]);
        const Thing *second = configuredThing(chargerIds[1]);
        QVERIFY(first);
        QVERIFY(second);
        QCOMPARE(first->stateValue(QStringLiteral("power")).toBool(), true);
        QCOMPARE(second->stateValue(QStringLiteral("power")).toBool(), true);
        // The 4500 W of import split evenly gives 4500 / 2 = 2250 W of discharge on each charger.
        QCOMPARE(first->stateValue(QStringLiteral("chargingPower")).toDouble(), -2250.0);
        QCOMPARE(second->stateValue(QStringLiteral("chargingPower")).toDouble(), -2250.0);
    }
}

// Builds a household with a 32 A limit, the given battery-level consideration, a root meter, a
// home battery and a charge-only DC charger whose vehicle is at 50 %. The eco configuration with a
// 100 % target, sent at the end, is what triggers the manager. The charger id comes back through
// the chargerId pointer.
void PlugSuite::prepareDcStorageHousehold(double batteryLevelConsideration,
                                          const QVariantMap &phasePowers, uint storageBatteryLevel,
                                          int storageCurrentPower, ThingId *chargerId)
{
    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    PLUGSUITE_STEP(verifyEnergyError(setPhasePowerLimit(32)));
    // The consideration is a fraction, such as 0.4, while the storage level is a percentage, such
    // as 20. The tests pair 0.4 with 20 % and with 40 %.
    PLUGSUITE_STEP(verifyEnergyError(setBatteryLevelConsideration(batteryLevelConsideration)));
    ThingId meterId;
    PLUGSUITE_STEP(addRootMeter(spy, &meterId));
    spy.clear();
    QCOMPARE(finishReply(setMeterStates(phasePowers, true, 0)), QNetworkReply::NoError);

    // The storage parameters are the same ones the two-charger households use.
    const ThingId storageId = addEnergyStorage(10, 0, 5000.0, 11500.0);
    PLUGSUITE_STEP(verifyThingAdded(spy, storageId));
    spy.clear();
    QCOMPARE(finishReply(setEnergyStorageStates(storageBatteryLevel, storageCurrentPower, 0)),
             QNetworkReply::NoError);

    ThingId vehicleId;
    PLUGSUITE_STEP(addDcChargerAndVehicle(spy, chargerId, &vehicleId));
    PLUGSUITE_STEP(plugInDcVehicle(50, QStringLiteral("charging")));

    QVariantMap configuration
        = modeConfiguration(*chargerId, vehicleId, QStringLiteral("ChargingModeEco"));
    configuration.insert(QStringLiteral("targetPercentage"), 100);
    // The last trigger is checked without a step wrapper, as in the other helpers' final calls.
    verifyEnergyError(setChargingConfiguration(configuration));
}

// First shows that an export of 1333 + 1333 + 1334 = 4000 W reaches the vehicle when the
// consideration is 0. Then it shows that raising the consideration to 0.4 stops charging, because
// the home battery is at 20 %.
void PlugSuite::dcBatteryLevelConsiderationStopsSurplusCharging()
{
    removeAllThings();
    ThingId chargerId;
    // Nothing holds the 4000 W export back from the vehicle ...
    PLUGSUITE_STEP(
        prepareDcStorageHousehold(0.0, phasePowers(-1333, -1333, -1334), 20, 0, &chargerId));
    PLUGSUITE_STEP(verifyDcChargerStates(chargerId, true, 4000.0));

    // ... until the home battery at 20 % lies below the consideration.
    const quint16 chargerPort = mockPorts[MockDcCharger];
    // Clearing the charger's action history means the checks below see only the commands caused by
    // the raised consideration.
    QCOMPARE(finishReply(clearActionHistory(chargerPort)), QNetworkReply::NoError);
    // The consideration change is itself the trigger for the manager's update.
    PLUGSUITE_STEP(verifyEnergyError(setBatteryLevelConsideration(0.4)));
    PLUGSUITE_STEP(verifyDcChargerStates(chargerId, false, 0.0));

    QVariantMap state;
    PLUGSUITE_STEP(readOnlyChargingState(chargerId, &state));
    // The charging state reports why the charger waits, next to the flag saying the consideration
    // is in force.
    QCOMPARE(state.value(QStringLiteral("batteryLevelConsiderationActive")).toBool(), true);
    QCOMPARE(state.value(QStringLiteral("waitingReason")).toString(),
             QStringLiteral("WaitingReasonHomeBattery"));

    QVariantList history;
    PLUGSUITE_STEP(readActionEntries(chargerPort, &history));
    // Both commands are expected: a zero charging power and a switch-off.
    PLUGSUITE_STEP(verifyLastAction(history, chargingPowerAction, 0.0));
    verifyLastAction(history, powerAction, false);
}

// The home battery at 40 % sits exactly at the 0.4 consideration and takes 4000 W while the grid
// is balanced. The vehicle is given 4000 W, and the consideration is reported as inactive.
void PlugSuite::dcBatteryLevelConsiderationUsesStorageChargingPower()
{
    removeAllThings();
    ThingId chargerId;
    // The home battery at the consideration takes 4000 W, the grid nothing.
    PLUGSUITE_STEP(prepareDcStorageHousehold(0.4, phasePowers(0, 0, 0), 40, 4000, &chargerId));
    PLUGSUITE_STEP(verifyDcChargerStates(chargerId, true, 4000.0));

    QVariantMap state;
    PLUGSUITE_STEP(readOnlyChargingState(chargerId, &state));
    // A storage level equal to the consideration does not activate it; only a level below it does,
    // as the 20 % case shows.
    QCOMPARE(state.value(QStringLiteral("batteryLevelConsiderationActive")).toBool(), false);
    QCOMPARE(state.value(QStringLiteral("waitingReason")).toString(),
             QStringLiteral("WaitingReasonNone"));

    QVariantList history;
    PLUGSUITE_STEP(readActionEntries(mockPorts[MockDcCharger], &history));
    PLUGSUITE_STEP(verifyLastAction(history, chargingPowerAction, 4000.0));
    verifyLastAction(history, powerAction, true);
}

// Builds a 32 A household with a root meter and a bidirectional DC charger and vehicle on port 0.
// Here the meter states are sent after the things are added. No configuration is set, so the
// caller's first configuration change is the trigger.
void PlugSuite::prepareBidirectionalDcHousehold(const QVariantMap &phasePowers,
                                                uint vehicleBatteryLevel, ThingId *chargerId,
                                                ThingId *vehicleId)
{
    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    PLUGSUITE_STEP(verifyEnergyError(setPhasePowerLimit(32)));
    ThingId meterId;
    PLUGSUITE_STEP(addRootMeter(spy, &meterId));
    spy.clear();
    PLUGSUITE_STEP(addDcChargerAndVehicle(spy, chargerId, vehicleId));
    QCOMPARE(finishReply(setMeterStates(phasePowers, true, 0)), QNetworkReply::NoError);
    PLUGSUITE_STEP(plugInDcVehicle(vehicleBatteryLevel, QStringLiteral("bidirectional")));
    // Only checks that the charger is configured; its id comes back through the pointer.
    QVERIFY(configuredThing(*chargerId));
}

// With 8 hours left, the 15 kWh missing from 50 % to 80 % need only about 15 / 7 ≈ 2.1 h at 7000
// W, so the charger waits. Moving the end to 45 minutes ahead leaves too little time and starts
// charging. The vehicle's own report of 80 % then stops it.
void PlugSuite::testDcTargetTimeExecution()
{
    ThingId chargerId;
    ThingId vehicleId;
    PLUGSUITE_STEP(
        prepareBidirectionalDcHousehold(phasePowers(0, 0, 0), 50, &chargerId, &vehicleId));

    // 15 kWh are missing: about two hours at 7000 W.
    QVariantMap configuration = ecoWithTargetTimeConfiguration(chargerId, vehicleId, 8, 80);
    // With the stop enabled, reaching 80 % is what ends charging at the end of this test.
    configuration.insert(QStringLiteral("stopOnTargetPercentage"), true);
    PLUGSUITE_STEP(verifyEnergyError(setChargingConfiguration(configuration)));
    PLUGSUITE_STEP(verifyDcChargerStates(chargerId, false, 0.0));

    // An end time 2700 s (45 min) ahead is shorter than the roughly 2.1 h needed, so the time
    // requirement takes over from waiting.
    configuration.insert(QStringLiteral("endDateTime"),
                         secondsSinceEpoch(QDateTime::currentDateTime().addSecs(2700)));
    PLUGSUITE_STEP(verifyEnergyError(setChargingConfiguration(configuration)));
    const Thing *charger = configuredThing(chargerId);
    QVERIFY(charger);
    QCOMPARE(charger->stateValue(QStringLiteral("power")).toBool(), true);
    // Only a positive power is demanded here, not the exact 7000 W.
    QVERIFY(charger->stateValue(QStringLiteral("chargingPower")).toDouble() > 0.0);

    QVariantMap state;
    PLUGSUITE_STEP(readOnlyChargingState(chargerId, &state));
    // Shows that charging now comes from the time requirement, not from surplus.
    QCOMPARE(state.value(QStringLiteral("mode")).toString(), QStringLiteral("ModeTimeRequirement"));
    QCOMPARE(state.value(QStringLiteral("waitingReason")).toString(),
             QStringLiteral("WaitingReasonNone"));

    // The vehicle's own report at the target is the only trigger.
    QCOMPARE(finishReply(setDcVehicleLevel(80, 0)), QNetworkReply::NoError);
    // The level report from the vehicle alone is enough to trigger an update and switch the
    // charger off.
    PLUGSUITE_STEP(verifyDcChargerStates(chargerId, false, 0.0));
    PLUGSUITE_STEP(readOnlyChargingState(chargerId, &state));
    QCOMPARE(state.value(QStringLiteral("mode")).toString(), QStringLiteral("ModeIdle"));
    QCOMPARE(state.value(QStringLiteral("targetPercentageReached")).toBool(), true);
    QCOMPARE(state.value(QStringLiteral("waitingReason")).toString(),
             QStringLiteral("WaitingReasonNone"));
}

// Builds a household importing 3 × 2500 W = 7500 W with a bidirectional vehicle at 70 %. A 20 %
// daily spot-market share without market data keeps the charger off. Dropping the share to 0
// allows discharging, or at least no charging.
void PlugSuite::testDcSpotMarketConfigurationExecution()
{
    ThingId chargerId;
    ThingId vehicleId;
    PLUGSUITE_STEP(
        prepareBidirectionalDcHousehold(phasePowers(2500, 2500, 2500), 70, &chargerId, &vehicleId));

    // Without spot-market data a daily share keeps the charger off, although
    // the vehicle could cover the 7500 W import.
    QVariantMap configuration
        = modeConfiguration(chargerId, vehicleId, QStringLiteral("ChargingModeEco"));
    configuration.insert(QStringLiteral("targetPercentage"), 90);
    // The share is changed in the same stored map, so the second send differs from the first only
    // in this key.
    configuration.insert(QStringLiteral("dailySpotMarketPercentage"), 20);
    PLUGSUITE_STEP(verifyEnergyError(setChargingConfiguration(configuration)));
    PLUGSUITE_STEP(verifyDcChargerStates(chargerId, false, 0.0));

    configuration.insert(QStringLiteral("dailySpotMarketPercentage"), 0);
    PLUGSUITE_STEP(verifyEnergyError(setChargingConfiguration(configuration)));
    const Thing *charger = configuredThing(chargerId);
    QVERIFY(charger);
    // Zero or negative both pass: the test only rules out charging while the house imports.
    QVERIFY(charger->stateValue(QStringLiteral("chargingPower")).toDouble() <= 0.0);
}

// The home battery and AC charging

void PlugSuite::addBatteryLevelColumns(bool withLimitsAndExpectations)
{
    // When the flag is set, the upper limit is inserted right after the consideration and three
    // expectation columns are added at the end. Otherwise the column order matches the plain
    // stream in batteryLevelConsiderationStopCharging_data. fetchBatteryLevelRow reads only the
    // shared columns.
    QTest::addColumn<int>("phasePowerLimit");
    QTest::addColumn<double>("acquisitionTolerance");
    QTest::addColumn<double>("batteryLevelConsideration");
    if (withLimitsAndExpectations)
        QTest::addColumn<double>("batteryLevelUpperLimit");
    QTest::addColumn<int>("carBatteryLevel");
    QTest::addColumn<int>("carCapacity");
    QTest::addColumn<int>("carMinChargingCurrent");
    QTest::addColumn<int>("carPhaseCount");
    QTest::addColumn<bool>("chargerConnected");
    QTest::addColumn<bool>("chargerPower");
    QTest::addColumn<QString>("chargerPhases");
    QTest::addColumn<int>("chargerMaxChargingCurrent");
    QTest::addColumn<int>("chargerMaxChargingCurrentMaxValue");
    QTest::addColumn<int>("chargerDesiredPhaseCount");
    QTest::addColumn<QVariantMap>("meterPhasesPower");
    QTest::addColumn<double>("energyStorageBatteryLevel");
    QTest::addColumn<double>("energyStorageCurrentPower");
    if (withLimitsAndExpectations) {
        QTest::addColumn<int>("expectedChargerMaxChargingCurrent");
        QTest::addColumn<bool>("expectedChargerPower");
        QTest::addColumn<int>("expectedChargerDesiredPhaseCount");
    }
}

// Fetches the shared battery-level columns of the current row. The brace list fills
// BatteryLevelRow in its declaration order, so the two orders must stay in step. The upper limit
// and the expectations are fetched by the caller itself.
PlugSuite::BatteryLevelRow PlugSuite::fetchBatteryLevelRow()
{
    QFETCH(int, phasePowerLimit);
    QFETCH(double, acquisitionTolerance);
    QFETCH(double, batteryLevelConsideration);
    QFETCH(int, carBatteryLevel);
    QFETCH(int, carCapacity);
    QFETCH(int, carMinChargingCurrent);
    QFETCH(int, carPhaseCount);
    QFETCH(bool, chargerConnected);
    QFETCH(bool, chargerPower);
    QFETCH(QString, chargerPhases);
    QFETCH(int, chargerMaxChargingCurrent);
    QFETCH(int, chargerMaxChargingCurrentMaxValue);
    QFETCH(int, chargerDesiredPhaseCount);
    QFETCH(QVariantMap, meterPhasesPower);
    QFETCH(double, energyStorageBatteryLevel);
    QFETCH(double, energyStorageCurrentPower);
    return {phasePowerLimit,
            acquisitionTolerance,
            batteryLevelConsideration,
            carBatteryLevel,
            carCapacity,
            carMinChargingCurrent,
            carPhaseCount,
            chargerConnected,
            chargerPower,
            chargerPhases,
            chargerMaxChargingCurrent,
            chargerMaxChargingCurrentMaxValue,
            chargerDesiredPhaseCount,
            meterPhasesPower,
            energyStorageBatteryLevel,
            energyStorageCurrentPower};
}

void PlugSuite::prepareBatteryLevelHousehold(QSignalSpy &spy, const BatteryLevelRow &row,
                                             ThingId *chargerId, ThingId *carId)
{
    // The phase-switching household takes the limit, meter powers, charger phases and maximum
    // current from the row; the ids come back through the pointers.
    PLUGSUITE_STEP(preparePhaseSwitchingHousehold(
        spy, row.phasePowerLimit, row.meterPhasesPower, row.chargerPhases,
        row.chargerMaxChargingCurrentMaxValue, true, chargerId, carId));
    // The acquisition tolerance is set last, after the things exist.
    verifyEnergyError(setAcquisitionTolerance(row.acquisitionTolerance));
}

// Sends the car's states, then the charger's, then the storage's, all on port 0. The charger's
// used phases come from its own phases and the car's phase count, via usedPhases.
void PlugSuite::applyBatteryLevelStates(const BatteryLevelRow &row)
{
    QCOMPARE(finishReply(setCarStates(row.carBatteryLevel, row.carCapacity,
                                      row.carMinChargingCurrent, row.carPhaseCount, 0)),
             QNetworkReply::NoError);
    QCOMPARE(finishReply(setPhaseSwitchingChargerStates(
                 row.chargerConnected, row.chargerPower, true,
                 usedPhases(row.chargerPhases, row.carPhaseCount), row.chargerMaxChargingCurrent,
                 row.chargerMaxChargingCurrentMaxValue, row.chargerDesiredPhaseCount, 0)),
             QNetworkReply::NoError);
    // The storage takes whole numbers; the fractions are cut off.
    QCOMPARE(finishReply(setEnergyStorageStates(uint(row.energyStorageBatteryLevel),
                                                int(row.energyStorageCurrentPower), 0)),
             QNetworkReply::NoError);
}

void PlugSuite::testBatteryLevelConsideration_data()
{
    // These rows need the upper limit and the expectation columns.
    addBatteryLevelColumns(true);

    // Every row: phase power limit 32 A, tolerance 0.5, a car at 80 % with a
    // 6 A minimum, and a connected charger that starts switched off.
    const auto addRow
        = [](const char *name, double batteryLevelConsideration, double batteryLevelUpperLimit,
             int carCapacity, int carPhaseCount, const QString &chargerPhases,
             int chargerMaxChargingCurrent, int chargerMaxChargingCurrentMaxValue,
             int chargerDesiredPhaseCount, int meterPhaseAPower, double energyStorageBatteryLevel,
             double energyStorageCurrentPower, int expectedCurrent, bool expectedPower) {
              // Fixed values per row: 32 A, tolerance 0.5, car at 80 % with a 6 A minimum, a
              // connected charger that is switched off, a meter load on phase A only, and an
              // expected desired phase count of 1.
              QTest::newRow(name) << 32 << 0.5 << batteryLevelConsideration
                                  << batteryLevelUpperLimit << 80 << carCapacity << 6
                                  << carPhaseCount << true << false << chargerPhases
                                  << chargerMaxChargingCurrent << chargerMaxChargingCurrentMaxValue
                                  << chargerDesiredPhaseCount << phasePowers(meterPhaseAPower, 0, 0)
                                  << energyStorageBatteryLevel << energyStorageCurrentPower
                                  << expectedCurrent << expectedPower << 1;
          };
    const QString onePhase = QStringLiteral("A");
    const QString threePhases = QStringLiteral("ABC");
    // The storage at 80 % meets the 0.8 consideration and takes 3680 W, which is 16 A × 230 V. The
    // charger is expected at 16 A and switched on.
    addRow("Default: 1 phase, battery: 80% 3,6kW -> 16A, ON, 1P", 0.8, 1.0, 48, 1, onePhase, 6, 16,
           1, 0, 80.0, 3680.0, 16, true);
    // The same household with the storage at 79 %, just below 0.8, keeps the charger off and
    // expects no current command.
    addRow("Default: 1 phase, battery: 79% 3,6kW -> 6A, OFF, 1P", 0.8, 1.0, 48, 1, onePhase, 6, 16,
           1, 0, 79.0, 3680.0, 0, false);
    // The storage at 10 % is far below 0.9, so even a 1789 W export does not switch the charger
    // on.
    addRow("Default: battery below consideration stays OFF even with export", 0.9, 1.0, 48, 1,
           threePhases, 6, 16, 1, -1789, 10.0, 1000.0, 0, false);
    // The 600 W export equals the storage's 600 W discharge, and the charger stays off.
    addRow("Default: 1 phase, battery: 81% discharging 600W -> OFF, 1P", 0.8, 1.0, 48, 1, onePhase,
           6, 16, 1, -600, 81.0, -600.0, 0, false);
    // The storage level of 81.5 is sent as 81, above the 0.8 consideration. It charges at 100 W
    // while 600 W is exported, and the charger is still expected to stay off.
    addRow("Default: 1 phase, battery: 81.5% charging 100W with partial surplus -> OFF, 1P", 0.8,
           1.0, 48, 1, onePhase, 6, 16, 1, -600, 81.5, 100.0, 0, false);
    addRow("Default: 1 phase, battery: 100% idle with acquisition-only surplus -> OFF, 1P", 0.9,
           1.0, 50, 3, threePhases, 12, 32, 3, -912, 100.0, 0.0, 0, false);
    // With the upper limit at 0.8, the storage at 81 % (sent from 81.5) lies above it. Its 700 W
    // discharge is then allowed to feed the car, which starts at the 6 A minimum.
    addRow("Default: 1 phase, battery above upper limit, -700W -> 6A, ON, 1P", 0.8, 0.8, 48, 1,
           onePhase, 6, 16, 1, -700, 81.5, -700.0, 6, true);
}

void PlugSuite::testBatteryLevelConsideration()
{
    // The shared columns come from fetchBatteryLevelRow; the three extra columns are fetched here,
    // since only this test's data has them.
    const BatteryLevelRow row = fetchBatteryLevelRow();
    QFETCH(double, batteryLevelUpperLimit);
    QFETCH(int, expectedChargerMaxChargingCurrent);
    QFETCH(bool, expectedChargerPower);

    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    ThingId chargerId;
    ThingId carId;
    PLUGSUITE_STEP(prepareBatteryLevelHousehold(spy, row, &chargerId, &carId));
    // The limits are set before the device states, so the first decision already uses them.
    PLUGSUITE_STEP(verifyEnergyError(
        setBatteryLevelLimits(row.batteryLevelConsideration, batteryLevelUpperLimit)));
    PLUGSUITE_STEP(applyBatteryLevelStates(row));

    // The configuration change makes the manager decide about the charger.
    PLUGSUITE_STEP(verifyEnergyError(setChargingConfiguration(
        modeConfiguration(chargerId, carId, QStringLiteral("ChargingModeEco")))));

    QVariantList history;
    // The car's charger is the single phase-switching charger on its mock port;
    // verifyLastChargerActions checks its last current and power commands.
    PLUGSUITE_STEP(readActionEntries(mockPorts[MockPhaseSwitchingCharger], &history));
    PLUGSUITE_STEP(
        verifyLastChargerActions(history, expectedChargerMaxChargingCurrent, expectedChargerPower));
    // Runs only when every check above passed, because a failing check returns from the test
    // early.
    removeAllThings();
}

void PlugSuite::batteryLevelConsiderationStopCharging_data()
{
    // The stream below has the 16 shared values only, with no upper limit and no expectations.
    addBatteryLevelColumns(false);
    const QVariantMap meterPhasesPower {
        {QStringLiteral("A"), 0.0}, {QStringLiteral("B"), 0}, {QStringLiteral("C"), 0}};
    // Consideration 0.8, car at 80 %, a charger already on across three phases at 6 A, a balanced
    // meter, and the storage at 20 % with no current power.
    QTest::newRow("Default:") << 32 << 0.5 << 0.8 << 80 << 48 << 6 << 1 << true << true
                              << QStringLiteral("ABC") << 6 << 16 << 1 << meterPhasesPower << 20.0
                              << 0.0;
}

// Starts with the consideration at 0 so that both modes may charge. Then it raises the
// consideration to 0.8 with the home battery at 20 %, and expects the charger to be switched off
// with the home battery given as the waiting reason.
void PlugSuite::batteryLevelConsiderationStopCharging()
{
    const BatteryLevelRow row = fetchBatteryLevelRow();

    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    ThingId chargerId;
    ThingId carId;
    PLUGSUITE_STEP(prepareBatteryLevelHousehold(spy, row, &chargerId, &carId));
    PLUGSUITE_STEP(verifyEnergyError(setBatteryLevelConsideration(0.0)));
    PLUGSUITE_STEP(applyBatteryLevelStates(row));
    // Normal mode is configured first and eco mode last, so the raised consideration acts on an
    // eco configuration.
    for (const QString &chargingMode :
         {QStringLiteral("ChargingModeNormal"), QStringLiteral("ChargingModeEco")})
        PLUGSUITE_STEP(verifyEnergyError(
            setChargingConfiguration(modeConfiguration(chargerId, carId, chargingMode))));

    // The home battery at 20 % now lies below the consideration.
    const quint16 chargerPort = mockPorts[MockPhaseSwitchingCharger];
    // Clearing the history makes the last power action below come from the raised consideration
    // alone.
    QCOMPARE(finishReply(clearActionHistory(chargerPort)), QNetworkReply::NoError);
    PLUGSUITE_STEP(verifyEnergyError(setBatteryLevelConsideration(row.batteryLevelConsideration)));
    QVariantList history;
    PLUGSUITE_STEP(readActionEntries(chargerPort, &history));
    // The JSON dump of the history only feeds the debug log.
    qCDebug(dcTests) << "Actions after the consideration was raised"
                     << qUtf8Printable(QJsonDocument::fromVariant(history).toJson());
    PLUGSUITE_STEP(verifyLastAction(history, powerAction, false));

    QVariantMap state;
    PLUGSUITE_STEP(readOnlyChargingState(chargerId, &state));
    QCOMPARE(state.value(QStringLiteral("batteryLevelConsiderationActive")).toBool(), true);
    QCOMPARE(state.value(QStringLiteral("waitingReason")).toString(),
             QStringLiteral("WaitingReasonHomeBattery"));
}

// Home-battery surplus shared by two AC chargers

void PlugSuite::prepareStorageSurplusHousehold(const StorageSurplusSetup &setup,
                                               StorageSurplusHousehold *household)
{
    // Builds a 35 A household with a root meter, two three-phase AC chargers of up to 32 A, two
    // cars and a home battery. Ids, ports and the sent configurations are stored in household for
    // the later checks and re-sends. The eco configurations, one per charger, are sent last and
    // are what run the manager.
    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    PLUGSUITE_STEP(verifyEnergyError(setPhasePowerLimit(twoChargerPhasePowerLimit)));
    ThingId meterId;
    PLUGSUITE_STEP(addRootMeter(spy, &meterId));
    spy.clear();
    QCOMPARE(finishReply(setMeterStates(setup.meterPhasesPower, true, 0)), QNetworkReply::NoError);

    std::array<quint16, 2> carPorts;
    for (int i = 0; i < 2; ++i) {
        // The ports are stored in household, so later reads and history clears can reach each
        // charger separately.
        household->chargerPorts[i] = multiAcChargerPort(i);
        carPorts[i] = multiAcCarPort(i);
    }
    for (int i = 0; i < 2; ++i) {
        household->chargerIds[i]
            = addPhaseSwitchingCharger(QStringLiteral("ABC"), household->chargerPorts[i], 32.0);
        PLUGSUITE_STEP(verifyThingAdded(spy, household->chargerIds[i]));
    }
    for (int i = 0; i < 2; ++i) {
        household->carIds[i] = addCar(carPorts[i]);
        PLUGSUITE_STEP(verifyThingAdded(spy, household->carIds[i]));
    }
    // Only the addition of the storage is verified; its id is not kept.
    PLUGSUITE_STEP(verifyThingAdded(spy, addEnergyStorage(10, 0, 5000.0, 11500.0)));

    PLUGSUITE_STEP(verifyEnergyError(setAcquisitionTolerance(0.5)));
    // The consideration is fixed at 0.25 while the upper limit comes from the setup, which the
    // discharge rows vary.
    PLUGSUITE_STEP(verifyEnergyError(setBatteryLevelLimits(0.25, setup.batteryLevelUpperLimit)));

    // Every car gets a capacity of 50, a 6 A minimum and three phases; only the battery level
    // comes from the setup.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(
            finishReply(setCarStates(setup.chargers[i].carBatteryLevel, 50, 6, 3, carPorts[i])),
            QNetworkReply::NoError);
    // When requested, the level is also set through an action on the car thing, on top of the mock
    // state.
    if (setup.carBatteryLevelsByAction) {
        for (int i = 0; i < 2; ++i)
            PLUGSUITE_STEP(executeCarBatteryLevelAction(household->carIds[i],
                                                        setup.chargers[i].carBatteryLevel));
    }
    for (int i = 0; i < 2; ++i) {
        const SurplusCharger &charger = setup.chargers[i];
        // Every charger is reported as connected, with a 32 A maximum; power, plug, used phases,
        // current and desired phase count come from the setup.
        QCOMPARE(finishReply(setPhaseSwitchingChargerStates(
                     true, charger.power, charger.pluggedIn, charger.usedPhases,
                     charger.maxChargingCurrent, 32.0, charger.desiredPhaseCount,
                     household->chargerPorts[i])),
                 QNetworkReply::NoError);
    }
    // The storage sits on port 0; its level and current power are the last states sent before the
    // configurations.
    QCOMPARE(finishReply(
                 setEnergyStorageStates(setup.storageBatteryLevel, setup.storageCurrentPower, 0)),
             QNetworkReply::NoError);

    // Each configuration change runs the manager's update at once.
    for (int i = 0; i < 2; ++i) {
        // The setup's extra keys override the eco base, for example a target percentage of 80 with
        // the stop enabled.
        household->configurations[i]
            = withEntries(modeConfiguration(household->chargerIds[i], household->carIds[i],
                                            QStringLiteral("ChargingModeEco")),
                          setup.configuration);
        PLUGSUITE_STEP(verifyEnergyError(setChargingConfiguration(household->configurations[i])));
    }
}

void PlugSuite::readChargerHistories(const StorageSurplusHousehold &household,
                                     std::array<QVariantList, 2> *histories)
{
    // The histories are indexed like the chargers, so entry 0 is always the first charger's.
    for (int i = 0; i < 2; ++i)
        PLUGSUITE_STEP(readActionEntries(household.chargerPorts[i], &(*histories)[i]));
}

void PlugSuite::readHistoriesOfChargersSwitchedOn(const StorageSurplusHousehold &household,
                                                  std::array<QVariantList, 2> *histories)
{
    PLUGSUITE_STEP(readChargerHistories(household, histories));
    // Each charger's last power command must be a switch-on.
    for (const QVariantList &history : *histories)
        PLUGSUITE_STEP(verifyLastAction(history, powerAction, true));
}

// Passes when the first charger is switched on with a current command while the second's last
// power command is a switch-off.
void PlugSuite::verifyOnlyFirstChargerTakesSurplus(const StorageSurplusHousehold &household)
{
    std::array<QVariantList, 2> histories;
    PLUGSUITE_STEP(readChargerHistories(household, &histories));
    PLUGSUITE_STEP(verifyLastAction(histories[0], powerAction, true));
    QVERIFY(verifyActionExecuted(histories[0], maxChargingCurrentAction));
    verifyLastAction(histories[1], powerAction, false);
}

void PlugSuite::batteryStorageSurplusSharedByTwoAcChargers()
{
    // The home battery takes 9290 W while the grid is balanced.
    const SurplusCharger waiting {0, false, true, QStringLiteral("ABC"), 3, 8.0};
    // Both chargers wait unpowered on three phases. The storage at 33 % takes 9290 W with the grid
    // balanced, and both chargers are expected to be switched on.
    const StorageSurplusSetup setup {
        phasePowers(0, 0, 0), 1.0, {waiting, waiting}, false, 33, 9290, {}};
    StorageSurplusHousehold household;
    PLUGSUITE_STEP(prepareStorageSurplusHousehold(setup, &household));

    std::array<QVariantList, 2> histories;
    PLUGSUITE_STEP(readHistoriesOfChargersSwitchedOn(household, &histories));
}

void PlugSuite::batteryStorageSurplusUsesFullBudgetForConnectedAcCharger()
{
    const SurplusCharger waiting {0, false, true, QStringLiteral("ABC"), 3, 8.0};
    // Copied from the waiting charger, with only the plug flag cleared.
    SurplusCharger unplugged = waiting;
    unplugged.pluggedIn = false;
    // Only the first charger is plugged in, so it alone takes the storage's 9290 W.
    const StorageSurplusSetup setup {
        phasePowers(0, 0, 0), 1.0, {waiting, unplugged}, false, 33, 9290, {}};
    StorageSurplusHousehold household;
    PLUGSUITE_STEP(prepareStorageSurplusHousehold(setup, &household));

    verifyOnlyFirstChargerTakesSurplus(household);
}

void PlugSuite::batteryStorageSurplusIgnoresAcChargerAtTargetPercentage()
{
    // The second car, running, is beyond its target of 80 %.
    const StorageSurplusSetup setup {
        phasePowers(0, 0, 0),
        1.0,
        {SurplusCharger {21, false, true, QStringLiteral("ABC"), 3, 8.0},
         SurplusCharger {98, true, true, QStringLiteral("ABC"), 3, 6.0}},
        true,
        77,
        9290,
        {{QStringLiteral("targetPercentage"), 80},
         {QStringLiteral("stopOnTargetPercentage"), true}}};
    StorageSurplusHousehold household;
    PLUGSUITE_STEP(prepareStorageSurplusHousehold(setup, &household));
    // The charging state must report the second charger's target as reached before the surplus
    // check.
    QCOMPARE(targetPercentageReached(chargingStates(), household.chargerIds[1]), true);

    verifyOnlyFirstChargerTakesSurplus(household);
}

void PlugSuite::batteryStorageSurplusIncludesAcChargerAtReportedFullSoC()
{
    // The second car reports full, without a stop at its target of 100 %.
    const StorageSurplusSetup setup {
        phasePowers(0, 0, 0),
        1.0,
        {SurplusCharger {22, true, true, QStringLiteral("A"), 1, 16.0},
         SurplusCharger {100, false, true, QStringLiteral("A"), 1, 16.0}},
        true,
        79,
        3672,
        {{QStringLiteral("targetPercentage"), 100},
         {QStringLiteral("stopOnTargetPercentage"), false}}};
    // Both chargers run on phase A. The storage at 79 % takes 3672 W, and both chargers end up
    // switched on because a full car without the stop does not count as having reached its target.
    StorageSurplusHousehold household;
    PLUGSUITE_STEP(prepareStorageSurplusHousehold(setup, &household));
    QCOMPARE(targetPercentageReached(chargingStates(), household.chargerIds[1]), false);

    std::array<QVariantList, 2> histories;
    PLUGSUITE_STEP(readHistoriesOfChargersSwitchedOn(household, &histories));

    // The stop alone does not mark the target as reached.
    QVariantMap secondConfiguration = household.configurations[1];
    // Turning on the stop for the second charger is sent as a new configuration, and the target
    // must still be reported as not reached.
    secondConfiguration.insert(QStringLiteral("stopOnTargetPercentage"), true);
    PLUGSUITE_STEP(verifyEnergyError(setChargingConfiguration(secondConfiguration)));
    QCOMPARE(targetPercentageReached(chargingStates(), household.chargerIds[1]), false);

    // A charger just switched on that reports drawing nothing stays on.
    const quint16 firstPort = household.chargerPorts[0];
    QCOMPARE(finishReply(clearActionHistory(firstPort)), QNetworkReply::NoError);
    // The first charger now reports that it is not charging and draws 0 W.
    QCOMPARE(finishReply(setChargerChargingStates(false, 0.0, firstPort)), QNetworkReply::NoError);
    // The tolerance change from 0.5 to 0.51 exists only to run one more update.
    PLUGSUITE_STEP(verifyEnergyError(setAcquisitionTolerance(0.51)));
    QVariantList history;
    PLUGSUITE_STEP(readActionEntries(firstPort, &history));
    verifyLastAction(history, powerAction, true);
}

// One charger waits while the other draws 11 A on three phases, with the storage nearly idle at 7
// W. The running charger's power is expected to be shared: both chargers are switched on, moved to
// one phase, and given equal currents.
void PlugSuite::acSurplusRedistributesRunningChargerPowerToIdleConnectedCharger()
{
    // The second charger draws 11 A on three phases, the first waits.
    const StorageSurplusSetup setup {
        phasePowers(0, 0, 0),
        1.0,
        {SurplusCharger {20, false, true, QStringLiteral("ABC"), 3, 6.0},
         SurplusCharger {99, true, true, QStringLiteral("ABC"), 3, 11.0}},
        false,
        78,
        7,
        {{QStringLiteral("targetPercentage"), 100},
         {QStringLiteral("stopOnTargetPercentage"), true}}};
    StorageSurplusHousehold household;
    PLUGSUITE_STEP(prepareStorageSurplusHousehold(setup, &household));

    std::array<QVariantList, 2> histories;
    PLUGSUITE_STEP(readHistoriesOfChargersSwitchedOn(household, &histories));
    for (const QVariantList &history : histories)
        PLUGSUITE_STEP(verifyLastAction(history, QStringLiteral("desiredPhaseCount"), 1));
    for (const QVariantList &history : histories)
        QVERIFY(verifyActionExecuted(history, maxChargingCurrentAction));
    // Both chargers must end up with the same last current command.
    QCOMPARE(lastActionValue(histories[0], maxChargingCurrentAction).toDouble(),
             lastActionValue(histories[1], maxChargingCurrentAction).toDouble());
}

void PlugSuite::batteryStorageDischargeUpperLimitSharedByTwoAcChargers_data()
{
    QTest::addColumn<double>("batteryLevelUpperLimit");
    QTest::addColumn<uint>("energyStorageBatteryLevel");
    QTest::addColumn<int>("expectedEnabledChargers");

    // At exactly the 80 % upper limit the storage's discharge stays reserved and neither charger
    // is switched on.
    QTest::newRow("battery at upper limit keeps discharge reserved") << 0.8 << 80u << 0;
    // One point above the limit, the discharge may join the export, and both chargers are switched
    // on.
    QTest::newRow("battery above upper limit allows discharge for surplus") << 0.8 << 81u << 2;
}

void PlugSuite::batteryStorageDischargeUpperLimitSharedByTwoAcChargers()
{
    QFETCH(double, batteryLevelUpperLimit);
    QFETCH(uint, energyStorageBatteryLevel);
    QFETCH(int, expectedEnabledChargers);

    // 4000 W exported while the home battery gives 3000 W.
    const SurplusCharger waiting {0, false, true, QStringLiteral("ABC"), 3, 8.0};
    // The export is on phase A only, while the storage discharges 3000 W.
    const StorageSurplusSetup setup {phasePowers(-4000, 0, 0),
                                     batteryLevelUpperLimit,
                                     {waiting, waiting},
                                     false,
                                     energyStorageBatteryLevel,
                                     -3000,
                                     {}};
    StorageSurplusHousehold household;
    PLUGSUITE_STEP(prepareStorageSurplusHousehold(setup, &household));

    std::array<QVariantList, 2> histories;
    PLUGSUITE_STEP(readChargerHistories(household, &histories));
    // Every charger must have received some power command before the last ones are counted.
    for (const QVariantList &history : histories)
        QVERIFY(verifyActionExecuted(history, powerAction));
    int enabledChargers = 0;
    for (const QVariantList &history : histories) {
        // Counts the chargers whose last power command is a switch-on.
        if (lastActionValue(history, powerAction).toBool())
            ++enabledChargers;
    }
    QCOMPARE(enabledChargers, expectedEnabledChargers);
}

// Overload protection

void PlugSuite::addOverloadColumns()
{
    // The order must match fetchOverloadRow. The manual-mode data adds its throttle column after
    // these.
    QTest::addColumn<int>("phasePowerLimit");
    QTest::addColumn<int>("carPhaseCount");
    QTest::addColumn<bool>("chargerPower");
    QTest::addColumn<QString>("chargerPhases");
    QTest::addColumn<int>("chargerMaxChargingCurrent");
    QTest::addColumn<int>("chargerMaxChargingCurrentMaxValue");
    QTest::addColumn<QVariantMap>("meterPhasesPower");
    QTest::addColumn<QVariantMap>("triggerMeterPhasesPower");
    QTest::addColumn<double>("expectedChargerMaxChargingCurrent");
    QTest::addColumn<bool>("expectedChargerPower");
}

// Fetches the shared overload columns of the current row; the brace list follows OverloadRow's
// declaration order.
PlugSuite::OverloadRow PlugSuite::fetchOverloadRow()
{
    QFETCH(int, phasePowerLimit);
    QFETCH(int, carPhaseCount);
    QFETCH(bool, chargerPower);
    QFETCH(QString, chargerPhases);
    QFETCH(int, chargerMaxChargingCurrent);
    QFETCH(int, chargerMaxChargingCurrentMaxValue);
    QFETCH(QVariantMap, meterPhasesPower);
    QFETCH(QVariantMap, triggerMeterPhasesPower);
    QFETCH(double, expectedChargerMaxChargingCurrent);
    QFETCH(bool, expectedChargerPower);
    return {phasePowerLimit,
            carPhaseCount,
            chargerPower,
            chargerPhases,
            chargerMaxChargingCurrent,
            chargerMaxChargingCurrentMaxValue,
            meterPhasesPower,
            triggerMeterPhasesPower,
            expectedChargerMaxChargingCurrent,
            expectedChargerPower};
}

// Waits out the turn of the minute, sets up the root meter with the row's limit and normal load,
// and adds a charger and a car on port 0. It then sends the charger's running states. The caller's
// configuration change comes next.
void PlugSuite::prepareOverloadHousehold(QSignalSpy &spy, const OverloadRow &row,
                                         ThingId *chargerId, ThingId *carId)
{
    // Overload protection may only step as the row's meter values make it:
    // the update at the turn of a minute would act on the row's trigger too.
    waitOutMinuteTurn(overloadRowClearanceMs);
    ThingId meterId;
    // The meter starts at the row's normal load, before the overload is triggered.
    PLUGSUITE_STEP(prepareRootMeter(spy, row.phasePowerLimit, row.meterPhasesPower, &meterId));
    spy.clear();
    *chargerId = addCharger(row.chargerPhases, 0, row.chargerMaxChargingCurrentMaxValue);
    PLUGSUITE_STEP(verifyThingAdded(spy, *chargerId));
    spy.clear();
    *carId = addCar(0);
    PLUGSUITE_STEP(verifyThingAdded(spy, *carId));
    // The charger starts at the row's power and current, on the phases usedPhases derives from the
    // charger and the car.
    QCOMPARE(finishReply(setChargerStates(
                 true, row.chargerPower, true, usedPhases(row.chargerPhases, row.carPhaseCount),
                 row.chargerMaxChargingCurrent, row.chargerMaxChargingCurrentMaxValue, 0)),
             QNetworkReply::NoError);
}

// Fixed values per row: 32 A, charger on at 16 A out of 16. The extra column is the expected
// throttle.
void PlugSuite::testOverloadProtectionManualMode_data()
{
    addOverloadColumns();
    QTest::addColumn<double>("expectedOverloadProtectionThrottle");

    const auto addRow
        = [](const char *name, int carPhaseCount, const QString &chargerPhases,
             const QVariantMap &meterPhasesPower, const QVariantMap &triggerMeterPhasesPower,
             double expectedCurrent, bool expectedPower, double expectedThrottle) {
              QTest::newRow(name) << 32 << carPhaseCount << true << chargerPhases << 16 << 16
                                  << meterPhasesPower << triggerMeterPhasesPower << expectedCurrent
                                  << expectedPower << expectedThrottle;
          };
    // Phase A carries 4680 W, about 20.35 A, against a limit of 32 × 230 = 7360 W.
    const QVariantMap onePhaseLoad = phasePowers(4680, 2000, -6000);
    // 8680 W on phase A is 1320 W, about 5.74 A, over the limit. 16 - 5.74 = 10.26 A, floored onto
    // the 0.1 A grid as 10.2 A. The throttle of 0.58 matches the 5.8 A cut over the 10 A span from
    // 16 A down to 6 A.
    addRow("Default: 1 phase, 16A -> 10.2A", 1, QStringLiteral("A"), onePhaseLoad,
           phasePowers(8680, 2000, -6000), 10.2, true, 0.58);
    // 8510 W is 1150 W, exactly 5 A, over the limit. That gives 11 A, and the throttle of 0.5
    // matches a 5 A cut over 10 A.
    addRow("Default: 1 phase, 16A -> 11A", 1, QStringLiteral("A"), onePhaseLoad,
           phasePowers(8510, 2000, -6000), 11.0, true, 0.5);
    // 9820 W is 2460 W, about 10.7 A, over the limit. 16 - 10.7 = 5.3 A is below the 6 A minimum,
    // so the charger is switched off, keeps its 16 A setting, and the throttle is full at 1.0.
    addRow("Default: 1 phase, 16A -> OFF", 1, QStringLiteral("A"), onePhaseLoad,
           phasePowers(9820, 2000, -6000), 16.0, false, 1.0);
    // Three phases, with phase B at 8280 W, which is 920 W or 4 A over. That gives 12 A, and the
    // throttle of 0.4 matches a 4 A cut over 10 A.
    addRow("Default: 3 phase, 16A -> 10A", 3, QStringLiteral("ABC"), phasePowers(4680, 2000, 3200),
           phasePowers(4680, 8280, 3200), 12.0, true, 0.4);
}

void PlugSuite::testOverloadProtectionManualMode()
{
    const OverloadRow row = fetchOverloadRow();
    QFETCH(double, expectedOverloadProtectionThrottle);

    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    ThingId chargerId;
    ThingId carId;
    PLUGSUITE_STEP(prepareOverloadHousehold(spy, row, &chargerId, &carId));
    // Normal mode is configured first, so the charger runs before the trigger.
    PLUGSUITE_STEP(verifyEnergyError(setChargingConfiguration(
        modeConfiguration(chargerId, carId, QStringLiteral("ChargingModeNormal")))));

    // The trigger meter values alone cause the overload decision.
    QCOMPARE(finishReply(setMeterStates(row.triggerMeterPhasesPower, true, 0)),
             QNetworkReply::NoError);
    const quint16 chargerPort = mockPorts[MockCharger];
    QVariantList history;
    PLUGSUITE_STEP(readActionEntries(chargerPort, &history));
    PLUGSUITE_STEP(verifyLastChargerActions(history, row.expectedChargerMaxChargingCurrent,
                                            row.expectedChargerPower));

    QVariantMap state;
    PLUGSUITE_STEP(readOnlyChargingState(chargerId, &state));
    QCOMPARE(state.value(QStringLiteral("overloadProtectionActive")).toBool(), true);
    // The throttle is compared in hundredths, so 0.58 must round to 58.
    QCOMPARE(qRound(state.value(QStringLiteral("overloadProtectionThrottle")).toDouble() * 100),
             qRound(expectedOverloadProtectionThrottle * 100));
    // Only a switch locks the power, for at most the 300 s charging-enabled lock.
    const int powerLockSeconds = state.value(QStringLiteral("powerLockSeconds")).toInt();
    // The charger starts switched on, so this branch covers the rows where it stays on.
    if (row.expectedChargerPower == row.chargerPower) {
        QCOMPARE(powerLockSeconds, -1);
    } else {
        // A switch-off must start a lock of between 1 s and 300 s.
        QVERIFY(powerLockSeconds > 0);
        QVERIFY(powerLockSeconds <= 300);
    }

    // Rows that keep the charger on must step down again on a repeated overload; rows that switch
    // it off must keep it off.
    if (row.expectedChargerPower)
        PLUGSUITE_STEP(
            verifyOverloadStepsDown(row, expectedOverloadProtectionThrottle, chargerPort));
    else
        PLUGSUITE_STEP(verifyOverloadSwitchOffHolds(row, chargerId, chargerPort));
    removeAllThings();
}

// Shows that a second, smaller overload cuts the current further while the charger stays on. It
// also checks that a load just over the limit on every phase never raises the current again. This
// relies on testOverloadProtectionManualMode having just applied the row's first cut.
void PlugSuite::verifyOverloadStepsDown(const OverloadRow &row, double expectedThrottle,
                                        quint16 chargerPort)
{
    // Clearing first makes the history below hold only the second step.
    QCOMPARE(finishReply(clearActionHistory(chargerPort)), QNetworkReply::NoError);
    // Beyond the 1 s charging-current lock.
    QTest::qWait(2100);

    // The used phases about 1 A above the limit again.
    const double reductionPower
        = (row.chargerMaxChargingCurrent - row.expectedChargerMaxChargingCurrent) * 230;
    QVariantMap repeatPhasesPower = row.triggerMeterPhasesPower;
    // Only the charger's used phases are lowered. Phase A in the 10.2 A row becomes 8680 - 1334 +
    // 230 = 7576 W, which is 216 W over 7360 W.
    for (const QChar phase : usedPhases(row.chargerPhases, row.carPhaseCount)) {
        const QString key(phase);
        repeatPhasesPower.insert(key,
                                 repeatPhasesPower.value(key).toDouble() - reductionPower + 230);
    }
    QCOMPARE(finishReply(setMeterStates(repeatPhasesPower, true, 0)), QNetworkReply::NoError);

    QVariantList history;
    PLUGSUITE_STEP(readActionEntries(chargerPort, &history));
    QVERIFY(verifyActionExecuted(history, maxChargingCurrentAction));
    const double repeatedMaxChargingCurrent
        = lastActionValue(history, maxChargingCurrentAction).toDouble();
    // The new current must lie strictly below the first step's, for example below 10.2 A.
    QVERIFY2(
        repeatedMaxChargingCurrent < row.expectedChargerMaxChargingCurrent,
        qPrintable(QStringLiteral("Expected overload protection to step down from %1 A, got %2 A")
                       .arg(row.expectedChargerMaxChargingCurrent, 0, 'g', 6)
                       .arg(repeatedMaxChargingCurrent, 0, 'g', 6)));
    PLUGSUITE_STEP(verifyLastAction(history, powerAction, true));

    // The household has one charger, so there must be exactly one charging state.
    const QVariantList states = chargingStates();
    QCOMPARE(states.count(), 1);
    const QVariantMap state = states.first().toMap();
    QCOMPARE(state.value(QStringLiteral("overloadProtectionActive")).toBool(), true);
    // A further cut may only keep or raise the throttle, never lower it.
    QVERIFY(qRound(state.value(QStringLiteral("overloadProtectionThrottle")).toDouble() * 100)
            >= qRound(expectedThrottle * 100));

    // A load just above the limit on every phase never raises the current.
    QCOMPARE(finishReply(clearActionHistory(chargerPort)), QNetworkReply::NoError);
    // 32 × 230 + 1 = 7361 W on each phase, one watt over the limit.
    const double limitPower = row.phasePowerLimit * 230.0 + 1;
    QCOMPARE(finishReply(setMeterStates({{QStringLiteral("A"), limitPower},
                                         {QStringLiteral("B"), limitPower},
                                         {QStringLiteral("C"), limitPower}},
                                        true, 0)),
             QNetworkReply::NoError);
    PLUGSUITE_STEP(readActionEntries(chargerPort, &history));
    // A current command here is optional, but if one is sent it must not exceed the last
    // stepped-down current.
    if (verifyActionExecuted(history, maxChargingCurrentAction))
        QVERIFY(lastActionValue(history, maxChargingCurrentAction).toDouble()
                <= repeatedMaxChargingCurrent);
}

// Shows that an overload switch-off holds. A user's switch-on during the overload is answered by a
// new switch-off with a power lock. The charger stays off and protection stays active after the
// load returns to normal. Only the user's own switch-off ends the protection, and the charger
// still stays off afterwards.
void PlugSuite::verifyOverloadSwitchOffHolds(const OverloadRow &row, const ThingId &chargerId,
                                             quint16 chargerPort)
{
    const Thing *charger = configuredThing(chargerId);
    QVERIFY(charger);
    // The power state type's id is used to build the user's power action on the charger thing.
    const StateTypeId powerTypeId
        = charger->thingClass().stateTypes().findByName(QStringLiteral("power")).id();
    const auto userSwitches = [this, &chargerId, &powerTypeId](bool power) {
        // Goes through the thing action, like a user's switch, rather than through the mock's
        // states.
        verifyThingError(executeThingAction(chargerId, powerTypeId, powerTypeId, power));
    };
    // Reads the first charging state, which here is the single charger's.
    const auto overloadProtectionActive = [this]() {
        return chargingStates().value(0).toMap().value(QStringLiteral("overloadProtectionActive"));
    };
    // Passes only when no power command reached the mock and the core still holds the charger as
    // off.
    const auto verifyStaysOff = [&]() {
        QVariantList history;
        PLUGSUITE_STEP(readActionEntries(chargerPort, &history));
        QVERIFY(!verifyActionExecuted(history, powerAction));
        QCOMPARE(charger->stateValue(QStringLiteral("power")).toBool(), false);
    };

    // An update while the overload lasts.
    PLUGSUITE_STEP(verifyEnergyError(setAcquisitionTolerance(0.49)));
    QCOMPARE(overloadProtectionActive(), QVariant(true));

    // The user's switch-on is answered by a new switch-off.
    QCOMPARE(finishReply(clearActionHistory(chargerPort)), QNetworkReply::NoError);
    PLUGSUITE_STEP(userSwitches(true));
    QVariantList history;
    PLUGSUITE_STEP(readActionEntries(chargerPort, &history));
    PLUGSUITE_STEP(verifyLastAction(history, powerAction, false));
    // The re-issued switch-off must come with a running power lock.
    QVERIFY(chargingStates().value(0).toMap().value(QStringLiteral("powerLockSeconds")).toInt()
            > 0);

    // The load is back to normal; the charger stays off.
    QCOMPARE(finishReply(clearActionHistory(chargerPort)), QNetworkReply::NoError);
    // The row's normal load, with no phase over the limit.
    QCOMPARE(finishReply(setMeterStates(row.meterPhasesPower, true, 0)), QNetworkReply::NoError);
    PLUGSUITE_STEP(verifyEnergyError(setAcquisitionTolerance(0.51)));
    PLUGSUITE_STEP(verifyStaysOff());
    QCOMPARE(overloadProtectionActive(), QVariant(true));

    // The user's own switch-off ends the protection.
    PLUGSUITE_STEP(userSwitches(false));
    const QVariantMap state = chargingStates().value(0).toMap();
    QCOMPARE(state.value(QStringLiteral("overloadProtectionActive")).toBool(), false);
    // Ending the protection also resets the throttle to zero.
    QCOMPARE(state.value(QStringLiteral("overloadProtectionThrottle")).toDouble(), 0.0);

    QCOMPARE(finishReply(clearActionHistory(chargerPort)), QNetworkReply::NoError);
    // One more update after the protection ended must still not switch the charger on.
    PLUGSUITE_STEP(verifyEnergyError(setAcquisitionTolerance(0.52)));
    verifyStaysOff();
}

void PlugSuite::testOverloadProtectionEcoMode_data()
{
    // Only one row, with no throttle column.
    addOverloadColumns();
    // The charger runs at 16 A on A, B and C (11040 W); the car keeps its default
    // phase count of 1, so the manager plans one phase (A).
    // Eco set, meter 4680 / 2000 / -6000 W: load 680 W, surplus -2.96 A; the charger
    // could take 48 - 2.96 = 45.04 A on one phase. Phase A has 32 - 20.35 = 11.65 A
    // left, plus the charger's own 16 A per phase = 27.65 A: capped at the 16 A
    // maximum, so the charger stays at 16 A.
    // Overload, phase A at 8680 W against 32 A x 230 V = 7360 W: 1320 W over. The
    // three-phase charger is cut by 3 x 1320 = 3960 W: budget 11040 - 3960 = 7080 W,
    // above its 6 A x 3 x 230 V = 4140 W minimum, so it stays on with
    // 7080 / 690 = 10.26 A, floored onto the 0.1 A grid: 10.2 A. Phase A then
    // carries 8680 - 5.8 A x 230 V = 7346 W (31.9 A), under the limit.
    QTest::newRow("Default: 1 phase, 16A -> 10A")
        << 32 << 3 << true << QStringLiteral("ABC") << 16 << 16 << phasePowers(4680, 2000, -6000)
        << phasePowers(8680, 2000, -6000) << 10.2 << true;
}

void PlugSuite::testOverloadProtectionEcoMode()
{
    // The eco test uses only the shared columns.
    const OverloadRow row = fetchOverloadRow();

    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    ThingId chargerId;
    ThingId carId;
    // Eco mode is configured right after the household is built, so the eco decision comes before
    // the overload.
    PLUGSUITE_STEP(prepareOverloadHousehold(spy, row, &chargerId, &carId));
    PLUGSUITE_STEP(verifyEnergyError(setChargingConfiguration(
        modeConfiguration(chargerId, carId, QStringLiteral("ChargingModeEco")))));
    // Beyond the 1 s charging-current lock, without letting anything run.
    QThread::msleep(1500);

    // The overload comes only from these meter values, after the sleep.
    QCOMPARE(finishReply(setMeterStates(row.triggerMeterPhasesPower, true, 0)),
             QNetworkReply::NoError);
    QVariantList history;
    PLUGSUITE_STEP(readActionEntries(mockPorts[MockCharger], &history));
    // The expected values are the 10.2 A and switch-on traced in the data comment.
    PLUGSUITE_STEP(verifyLastChargerActions(history, row.expectedChargerMaxChargingCurrent,
                                            row.expectedChargerPower));
    // Runs only when every check above passed, since a failing check returns from the test early.
    removeAllThings();
}

// Things, global settings, charging states and configurations, eco mode with
// and without phase switching, locks, the manual state of charge, and the
// charging-share calculator and charge-refusal tracker called directly.

#include "plugsuite.h"

#include "chargerefusaltracker.h"
#include "chargingsharecalculator.h"

#include <tevracore/mocktcpserver.h>

#include <QDateTime>
#include <QHash>

using tevraserver::MockTcpServer;

namespace {

// Energy error 2, with which the handler refuses a parameter value; its key
// comes from the platform's meta-enumeration.
const auto invalidParameterError = static_cast<EnergyManager::EnergyError>(2);

// A one-phase request of priority 0.
ChargingShareRequest shareRequest(const char *id, double minimumPower, double maximumPower,
                                  double measuredPower, uint orderingKey)
{
    // The braced values fill ChargingShareRequest's members in declaration order: the id, the
    // minimum and maximum power in watts, the phase count 1, the measured power, priority 0 and
    // the ordering key. In this file 1380 W to 3680 W is the 6 A to 16 A range on one phase at 230
    // V, the same volts per phase as the 10 A, 6900 W three-phase figure further down.
    return {QString::fromLatin1(id), minimumPower, maximumPower, 1, measuredPower, 0, orderingKey};
}

// Builds a new calculator for each call and always asks for the EqualPower split. The results come
// back as a vector and their order is not relied on; callers that need a particular charger go
// through shareById.
QVector<ChargingShareResult> shareEqually(const QVector<ChargingShareRequest> &requests,
                                          double budget)
{
    return ChargingShareCalculator().calculate(requests, budget, EqualPower);
}

// Every result, enabled or not, by its id.
QHash<QString, ChargingShareResult> shareById(const QVector<ChargingShareRequest> &requests,
                                              double budget)
{
    // Keyed by the request id. QHash::insert replaces an existing entry, so two requests with the
    // same id would leave only the later result. Every caller here uses distinct ids.
    QHash<QString, ChargingShareResult> byId;
    // Disabled results are kept as well, so tests can check both the enabled flag and an
    // allocation of 0 for a charger left out.
    for (const ChargingShareResult &result : shareEqually(requests, budget))
        byId.insert(result.id, result);
    return byId;
}

// Two equal one-phase requests of 6 to 16 A, measured at the same power, must
// both be enabled with the same allocation.
void verifyEqualShareOfTwo(double measuredPower, double budget, int expectedAllocation)
{
    // Both requests are identical: same range, same measured power and ordering key 0. An equal
    // split is the only outcome both QCOMPAREs accept. For example, a 4600 W budget gives 2300 W
    // each, inside the 1380 W to 3680 W range.
    const QVector<ChargingShareResult> results
        = shareEqually({shareRequest("charger-a", 1380, 3680, measuredPower, 0),
                        shareRequest("charger-b", 1380, 3680, measuredPower, 0)},
                       budget);
    // One result per request, including disabled ones, so two requests must give exactly two
    // results.
    QCOMPARE(results.count(), 2);
    for (const ChargingShareResult &result : results) {
        QVERIFY(result.enabled);
        // qRound turns the allocation into whole watts, so a floating result such as 2299.9999
        // still matches 2300.
        QCOMPARE(qRound(result.allocatedPower), expectedAllocation);
    }
}

} // namespace

// Shared tail of the add tests. A null id means the add failed, so there is nothing to remove and
// the QVERIFY2 stops the test before removeThing is called.
void PlugSuite::verifyAddedAndRemoved(const ThingId &thingId)
{
    QVERIFY2(!thingId.isNull(), "Did not receive valid ThingId");
    verifyThingError(removeThing(thingId));
}

void PlugSuite::testAddCharger()
{
    // An AC charger on phases "ABC" whose maximum charging current may go up to 16 A. The same
    // argument order is used by prepareEcoModeHousehold.
    verifyAddedAndRemoved(addCharger(QStringLiteral("ABC"), 0, 16.0));
}

void PlugSuite::testAddDcCharger()
{
    // A DC charger given two power ranges, both 1000 W to 11000 W.
    verifyAddedAndRemoved(addDcCharger(0, 1000.0, 11000.0, 1000.0, 11000.0));
}

void PlugSuite::testAddSimpleCharger()
{
    verifyAddedAndRemoved(addSimpleCharger(0, 20.0));
}

void PlugSuite::testAddCar()
{
    verifyAddedAndRemoved(addCar(0));
}

void PlugSuite::testAddDcVehicle()
{
    verifyAddedAndRemoved(addDcVehicle(0));
}

void PlugSuite::testAddMeter()
{
    // The spy is created before the meter is added, so the RootMeterChanged notification sent
    // during the add is recorded and not lost.
    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);

    // With no meter present, GetRootMeter still succeeds but returns empty params, not a null id.
    QVariantMap reply = injectAndWait(QStringLiteral("Energy.GetRootMeter")).toMap();
    QVERIFY(reply.value(QStringLiteral("params")).toMap().isEmpty());
    QVERIFY(reply.value(QStringLiteral("status")).toString() == QLatin1String("success"));

    const ThingId meterThingId = addMeter(0);
    QVERIFY2(!meterThingId.isNull(), "Did not receive valid ThingId");
    // The meter just added becomes the root meter. This shows in the notification and, just below,
    // in a fresh GetRootMeter reply.
    QCOMPARE(waitForNotification(spy, QStringLiteral("Energy.RootMeterChanged"))
                 .value(QStringLiteral("rootMeterThingId"))
                 .toUuid(),
             QUuid(meterThingId));
    reply = injectAndWait(QStringLiteral("Energy.GetRootMeter")).toMap();
    QCOMPARE(replyParams(reply).value(QStringLiteral("rootMeterThingId")).toUuid(),
             QUuid(meterThingId));

    // Clearing drops the notifications of the add, so only messages sent because of the removal
    // are looked at.
    spy.clear();
    qCDebug(dcTests) << "Removed meter" << removeThing(meterThingId).toMap();
    // The spy waits only if nothing has arrived yet. QSignalSpy::wait returns at the first
    // emission or after 5000 ms, whichever comes first.
    if (spy.isEmpty())
        spy.wait(5000);
    // The unset root meter is announced, without any id.
    const QVariant unsetNotification
        = checkNotification(spy, QStringLiteral("Energy.RootMeterChanged"));
    // An invalid variant here means no RootMeterChanged was found among the recorded messages.
    QVERIFY(unsetNotification.isValid());
    QVERIFY(replyParams(unsetNotification).isEmpty());

    // Once the root meter is gone, the reply again matches the empty state checked at the start of
    // the test.
    reply = injectAndWait(QStringLiteral("Energy.GetRootMeter")).toMap();
    QVERIFY(reply.value(QStringLiteral("params")).toMap().isEmpty());
    QVERIFY(reply.value(QStringLiteral("status")).toString() == QLatin1String("success"));
}

void PlugSuite::getSetPhaseLimits()
{
    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);

    // The current limit is read first because the core keeps it from earlier tests, and a set to
    // the same value would not produce a change notification.
    const uint currentLimit
        = replyParams(injectAndWait(QStringLiteral("TevraEnergy.GetPhasePowerLimit")))
              .value(QStringLiteral("phasePowerLimit"))
              .toUInt();
    // The first new limit always differs from the current one.
    const uint newPhasePowerLimit = currentLimit == 30 ? 31 : 30;

    // Both values in turn differ from the value before them. If the current limit is 30, the loop
    // sets 31 and then 30000; otherwise it sets 30 and then 30000. Each set must therefore trigger
    // PhasePowerLimitChanged.
    for (const uint phasePowerLimit : {newPhasePowerLimit, 30000u}) {
        // Clearing per pass keeps waitForNotification from matching the notification of the
        // previous pass.
        spy.clear();
        // The energyError parameter carries the enumerator's name as a string, so success is the
        // text EnergyErrorNoError.
        QVERIFY(replyParams(setPhasePowerLimit(phasePowerLimit))
                    .value(QStringLiteral("energyError"))
                    .toString()
                == QLatin1String("EnergyErrorNoError"));
        QCOMPARE(waitForNotification(spy, QStringLiteral("TevraEnergy.PhasePowerLimitChanged"))
                     .value(QStringLiteral("phasePowerLimit"))
                     .toUInt(),
                 phasePowerLimit);
        QCOMPARE(replyParams(injectAndWait(QStringLiteral("TevraEnergy.GetPhasePowerLimit")))
                     .value(QStringLiteral("phasePowerLimit"))
                     .toUInt(),
                 phasePowerLimit);
    }
}

// Adds the three columns and four rows shared by the fraction settings. The two column names are
// passed in because each test's QFETCH must use the same names. The rows cover a change, a repeat
// of the same value, and values just outside 0.0 to 1.0.
void PlugSuite::addFractionSettingRows(const char *initialValueColumn, const char *valueColumn)
{
    QTest::addColumn<double>(initialValueColumn);
    QTest::addColumn<double>(valueColumn);
    QTest::addColumn<EnergyManager::EnergyError>("expectedError");

    // "Default" moves from 0.1 to 0.5, so a Changed notification is awaited. "Unchanged" sets 0.5
    // twice, so none is awaited.
    QTest::newRow("Default") << 0.1 << 0.5 << EnergyManager::EnergyErrorNoError;
    QTest::newRow("Unchanged") << 0.5 << 0.5 << EnergyManager::EnergyErrorNoError;
    // -1.0 and 2.0 lie outside 0.0 to 1.0 and expect energy error 2. The initial 0.5 is then still
    // set.
    QTest::newRow("< 0.0") << 0.5 << -1.0 << invalidParameterError;
    QTest::newRow("> 1.0") << 0.5 << 2.0 << invalidParameterError;
}

// Drives one fraction setting through its JSON methods, all derived from the setting name. For
// example, "AcquisitionTolerance" gives the parameter key "acquisitionTolerance", the methods
// TevraEnergy.SetAcquisitionTolerance and TevraEnergy.GetAcquisitionTolerance, and the
// notification TevraEnergy.AcquisitionToleranceChanged. The setting must not be empty, since its
// first character is read.
void PlugSuite::verifyFractionSetting(const QString &setting, double initialValue, double value,
                                      EnergyManager::EnergyError expectedError,
                                      const char *missingValueMessage)
{
    // The first character is lowercased and the rest kept, turning the method suffix into the JSON
    // parameter name.
    const QString key = setting.at(0).toLower() + setting.mid(1);
    // The lambda captures setting and key by reference, so it is only valid while this function
    // runs.
    const auto set = [this, &setting, &key](double fraction) {
        return injectAndWait(QStringLiteral("TevraEnergy.Set") + setting, {{key, fraction}});
    };

    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    // The first set puts a known value in place, so the second set is judged against initialValue
    // and not against what an earlier test left. This first set must succeed in every row.
    PLUGSUITE_STEP(verifyEnergyError(set(initialValue)));
    PLUGSUITE_STEP(verifyEnergyError(set(value), expectedError));

    // A Changed notification is only awaited when the value was accepted and differs from the
    // initial one. A refused or repeated value sends none to wait for.
    if (expectedError == EnergyManager::EnergyErrorNoError && !qFuzzyCompare(value, initialValue)) {
        const QVariantMap notification
            = waitForNotification(spy, QStringLiteral("TevraEnergy.%1Changed").arg(setting));
        // QCOMPARE compares doubles fuzzily, so a value that round-trips through JSON as a nearby
        // double still matches.
        QCOMPARE(notification.value(key).toDouble(), value);
    }

    // Whether or not the set was refused, Get must still return the key. Only its presence is
    // checked here, not its value.
    const QVariantMap params
        = replyParams(injectAndWait(QStringLiteral("TevraEnergy.Get") + setting));
    QVERIFY2(params.contains(key), missingValueMessage);
}

void PlugSuite::getSetAcquisitionTolerance_data()
{
    // These column names must match the QFETCH names in getSetAcquisitionTolerance.
    addFractionSettingRows("initialAcquisitionTolerance", "acquisitionTolerance");
}

void PlugSuite::getSetAcquisitionTolerance()
{
    QFETCH(double, initialAcquisitionTolerance);
    QFETCH(double, acquisitionTolerance);
    QFETCH(EnergyManager::EnergyError, expectedError);

    // The error message is passed as a C string and shown only if Get omits the key.
    verifyFractionSetting(QStringLiteral("AcquisitionTolerance"), initialAcquisitionTolerance,
                          acquisitionTolerance, expectedError, "Did not get aquisition tolerance.");
}

void PlugSuite::getSetBatteryLevelConsideration_data()
{
    // These column names must match the QFETCH names in getSetBatteryLevelConsideration.
    addFractionSettingRows("initialBatteryLevelConsideration", "batteryLevelConsideration");
}

void PlugSuite::getSetBatteryLevelConsideration()
{
    QFETCH(double, initialBatteryLevelConsideration);
    QFETCH(double, batteryLevelConsideration);
    QFETCH(EnergyManager::EnergyError, expectedError);

    // The setting name yields the key batteryLevelConsideration and the methods
    // TevraEnergy.Set/GetBatteryLevelConsideration.
    verifyFractionSetting(QStringLiteral("BatteryLevelConsideration"),
                          initialBatteryLevelConsideration, batteryLevelConsideration,
                          expectedError, "Did not get battery level consideration.");
}

// Every row starts from the pair 0.5 and 0.9. Each bound is tried below 0.0 and above 1.0 while
// the other stays valid, and one row has two in-range values in the wrong order.
void PlugSuite::getSetBatteryLevelLimits_data()
{
    QTest::addColumn<double>("initialBatteryLevelLowerLimit");
    QTest::addColumn<double>("initialBatteryLevelUpperLimit");
    QTest::addColumn<double>("batteryLevelLowerLimit");
    QTest::addColumn<double>("batteryLevelUpperLimit");
    QTest::addColumn<EnergyManager::EnergyError>("expectedError");

    const EnergyManager::EnergyError noError = EnergyManager::EnergyErrorNoError;
    // "Default" changes both bounds to 0.6 and 0.8. "Unchanged" repeats 0.5 and 0.9, so no
    // notification is expected.
    QTest::newRow("Default") << 0.5 << 0.9 << 0.6 << 0.8 << noError;
    QTest::newRow("Unchanged") << 0.5 << 0.9 << 0.5 << 0.9 << noError;
    QTest::newRow("Lower < 0.0") << 0.5 << 0.9 << -1.0 << 0.8 << invalidParameterError;
    QTest::newRow("Lower > 1.0") << 0.5 << 0.9 << 2.0 << 0.8 << invalidParameterError;
    QTest::newRow("Upper < 0.0") << 0.5 << 0.9 << 0.6 << -1.0 << invalidParameterError;
    QTest::newRow("Upper > 1.0") << 0.5 << 0.9 << 0.6 << 2.0 << invalidParameterError;
    // 0.9 and 0.8 are each inside 0.0 to 1.0. The pair is still refused because the lower limit
    // lies above the upper.
    QTest::newRow("Lower > upper") << 0.5 << 0.9 << 0.9 << 0.8 << invalidParameterError;
}

void PlugSuite::getSetBatteryLevelLimits()
{
    QFETCH(double, initialBatteryLevelLowerLimit);
    QFETCH(double, initialBatteryLevelUpperLimit);
    QFETCH(double, batteryLevelLowerLimit);
    QFETCH(double, batteryLevelUpperLimit);
    QFETCH(EnergyManager::EnergyError, expectedError);

    const auto getLimits = [this]() {
        return replyParams(injectAndWait(QStringLiteral("TevraEnergy.GetBatteryLevelLimits")));
    };

    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    // The initial pair is valid in every row and must be accepted. This gives the refused rows a
    // known pair to fall back to.
    PLUGSUITE_STEP(verifyEnergyError(
        setBatteryLevelLimits(initialBatteryLevelLowerLimit, initialBatteryLevelUpperLimit)));
    PLUGSUITE_STEP(verifyEnergyError(
        setBatteryLevelLimits(batteryLevelLowerLimit, batteryLevelUpperLimit), expectedError));

    const bool accepted = expectedError == EnergyManager::EnergyErrorNoError;
    // A notification is awaited only if the pair was accepted and at least one bound actually
    // changed. "Unchanged" skips this block.
    if (accepted
        && (!qFuzzyCompare(batteryLevelLowerLimit, initialBatteryLevelLowerLimit)
            || !qFuzzyCompare(batteryLevelUpperLimit, initialBatteryLevelUpperLimit))) {
        const QVariantMap notification
            = waitForNotification(spy, QStringLiteral("TevraEnergy.BatteryLevelLimitsChanged"));
        QCOMPARE(notification.value(QStringLiteral("batteryLevelLowerLimit")).toDouble(),
                 batteryLevelLowerLimit);
        QCOMPARE(notification.value(QStringLiteral("batteryLevelUpperLimit")).toDouble(),
                 batteryLevelUpperLimit);
    }

    // Both keys must be present whatever the row, even after a refusal.
    QVariantMap limits = getLimits();
    QVERIFY2(limits.contains(QStringLiteral("batteryLevelLowerLimit")),
             "Did not get battery level lower limit.");
    QVERIFY2(limits.contains(QStringLiteral("batteryLevelUpperLimit")),
             "Did not get battery level upper limit.");
    // A refused pair leaves both limits of the first call in force.
    const double expectedBatteryLevelLowerLimit
        = accepted ? batteryLevelLowerLimit : initialBatteryLevelLowerLimit;
    const double expectedBatteryLevelUpperLimit
        = accepted ? batteryLevelUpperLimit : initialBatteryLevelUpperLimit;
    QCOMPARE(limits.value(QStringLiteral("batteryLevelLowerLimit")).toDouble(),
             expectedBatteryLevelLowerLimit);
    QCOMPARE(limits.value(QStringLiteral("batteryLevelUpperLimit")).toDouble(),
             expectedBatteryLevelUpperLimit);
    // A refused row ends here. The consideration step below needs the accepted limits in place.
    if (!accepted)
        return;

    // The consideration is the lower limit; the upper limit stays.
    const double legacyBatteryLevelConsideration = 0.7;
    spy.clear();
    // 0.7 lies inside both accepted pairs, 0.6 to 0.8 and 0.5 to 0.9.
    PLUGSUITE_STEP(
        verifyEnergyError(setBatteryLevelConsideration(legacyBatteryLevelConsideration)));
    spy.clear();
    limits = getLimits();
    // For example, "Default" goes from 0.6 and 0.8 to 0.7 and 0.8, and "Unchanged" goes from 0.5
    // and 0.9 to 0.7 and 0.9.
    QCOMPARE(limits.value(QStringLiteral("batteryLevelLowerLimit")).toDouble(),
             legacyBatteryLevelConsideration);
    QCOMPARE(limits.value(QStringLiteral("batteryLevelUpperLimit")).toDouble(),
             expectedBatteryLevelUpperLimit);
}

void PlugSuite::getChargingState()
{
    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    // The limit is set before removeAllThings. The meter and charger added next then meet a known
    // limit, not one left by an earlier test.
    PLUGSUITE_STEP(verifyEnergyError(setPhasePowerLimit(25000)));
    // Removing all things leaves the new charger as the only one, which is why exactly one
    // charging state is expected.
    removeAllThings();

    ThingId meterThingId;
    PLUGSUITE_STEP(addRootMeter(spy, &meterThingId));

    spy.clear();
    // No charging configuration is set by this test. The state read below is the one the core
    // holds for a charger that was just added.
    const ThingId evChargerId = addCharger(QStringLiteral("ABC"), 0, 16.0);
    PLUGSUITE_STEP(verifyThingAdded(spy, evChargerId));

    const QVariantList states = chargingStates();
    QCOMPARE(states.count(), 1);
    const QVariantMap state = states.first().toMap();
    QCOMPARE(state.value(QStringLiteral("evChargerId")).toUuid(), QUuid(evChargerId));
    // A new charger's state is idle, with no overload protection, no throttle, no overshoot, no
    // target reached, no battery consideration and no waiting reason.
    QCOMPARE(state.value(QStringLiteral("mode")).toString(), QStringLiteral("ModeIdle"));
    QCOMPARE(state.value(QStringLiteral("overloadProtectionActive")).toBool(), false);
    QCOMPARE(state.value(QStringLiteral("overloadProtectionThrottle")).toDouble(), 0.0);
    QCOMPARE(state.value(QStringLiteral("targetTimeOvershot")).toInt(), 0);
    QCOMPARE(state.value(QStringLiteral("targetPercentageReached")).toBool(), false);
    QCOMPARE(state.value(QStringLiteral("batteryLevelConsiderationActive")).toBool(), false);
    QCOMPARE(state.value(QStringLiteral("waitingReason")).toString(),
             QStringLiteral("WaitingReasonNone"));
    // -1.0 is expected here, before any meter, storage or charger state has been pushed.
    // chargingStateSurplusCoverage gets a real value only after such pushes.
    QCOMPARE(state.value(QStringLiteral("surplusCoverage")).toDouble(), -1.0);
    // The key must be absent altogether, not merely false.
    QVERIFY(!state.contains(QStringLiteral("chargingTargetUnreachable")));
}

void PlugSuite::chargingStateSurplusCoverage()
{
    // Things are removed before the spy is created, so the spy sees none of the removal traffic.
    removeAllThings();
    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);

    ThingId meterThingId;
    PLUGSUITE_STEP(addRootMeter(spy, &meterThingId));

    spy.clear();
    const ThingId evChargerId = addCharger(QStringLiteral("ABC"), 0, 16.0);
    PLUGSUITE_STEP(verifyThingAdded(spy, evChargerId));
    spy.clear();
    // A home battery is added so that its charging power is part of the coverage figures.
    const ThingId storageId = addEnergyStorage(10, 0, 5000.0, 11500.0);
    PLUGSUITE_STEP(verifyThingAdded(spy, storageId));
    spy.clear();

    // The mock charger draws 10 A on three phases, 6900 W; the grid gives
    // 2300 W. Only these state changes bring the coverage up to date.
    finishReply(setMeterStates(phasePowers(2300, 0, 0), true, 0));
    // The battery is at 80 % and takes a positive 1150 W. With the grid's 2300 W this makes 3450 W
    // that the first coverage figure counts against the charger's 6900 W.
    finishReply(setEnergyStorageStates(80, 1150, 0));
    finishReply(setChargerStates(true, true, true, QStringLiteral("ABC"), 10.0, 16.0, 0));

    // The states are read only after all three replies have finished, so the coverage reflects all
    // three pushed states.
    QVariantList states = chargingStates();
    QCOMPARE(states.count(), 1);
    QCOMPARE(states.first().toMap().value(QStringLiteral("evChargerId")).toUuid(),
             QUuid(evChargerId));
    // 1 - (2300 W + 1150 W) / 6900 W
    QCOMPARE(states.first().toMap().value(QStringLiteral("surplusCoverage")).toDouble(), 0.5);

    // A discharging home battery counts as 0: 1 - 2300 W / 6900 W.
    finishReply(setEnergyStorageStates(80, -3000, 0));
    states = chargingStates();
    QCOMPARE(states.count(), 1);
    // 1 - 2300 / 6900 is 0.6666…. Multiplied by 100 and rounded by qRound, it becomes 67, which
    // avoids comparing a repeating fraction.
    QCOMPARE(
        qRound(states.first().toMap().value(QStringLiteral("surplusCoverage")).toDouble() * 100),
        67);
}

// Each row chooses which things exist. A flag that is false for the charger makes the test send a
// random id instead, and carValid false replaces the car id with a random one. jsonSuccess false
// means the request is refused as a whole, with status "error"; otherwise the reply succeeds and
// carries the expected energy error.
void PlugSuite::addChargingConfiguration_data()
{
    QTest::addColumn<bool>("addingCharger");
    QTest::addColumn<bool>("addingDcCharger");
    QTest::addColumn<bool>("addingCar");
    QTest::addColumn<bool>("addingDcVehicle");
    QTest::addColumn<bool>("carValid");
    QTest::addColumn<QString>("chargingMode");
    QTest::addColumn<QDateTime>("endDateTime");
    QTest::addColumn<QList<int>>("repeatDays");
    QTest::addColumn<int>("targetPercentage");
    QTest::addColumn<int>("dailySpotMarketPercentage");
    QTest::addColumn<double>("acquisitionTolerance");
    QTest::addColumn<bool>("jsonSuccess");
    QTest::addColumn<EnergyManager::EnergyError>("expectedError");

    // The end time is tomorrow at 07:00 local time, so it always lies in the future when the test
    // runs.
    QDateTime endDateTime = QDateTime::currentDateTime().addDays(1);
    endDateTime.setTime(QTime(7, 0));
    const QString normal = QStringLiteral("ChargingModeNormal");
    const QString eco = QStringLiteral("ChargingModeEco");
    const QString ecoWithTargetTime = QStringLiteral("ChargingModeEcoWithTargetTime");
    const EnergyManager::EnergyError accepted = EnergyManager::EnergyErrorNoError;
    const EnergyManager::EnergyError refused = invalidParameterError;

    // clang-format off
    //                                        AC charger DC charger AC car  DC vehicle carValid mode
    QTest::newRow("Default")                    << true  << false << true  << false << true  << normal
        << endDateTime << QList<int>() << 100 << 0 << 0.5 << true << accepted;
    QTest::newRow("Default Eco")                << true  << false << true  << false << true  << eco
        << endDateTime << QList<int>() << 100 << 0 << 0.5 << true << accepted;
    // An unknown mode name fails at the JSON level. The test returns before expectedError is read,
    // so the accepted value in this row has no effect.
    QTest::newRow("Invalid mode")               << true  << false << true  << false << true
        << QStringLiteral("ChargingModeBlablaa")
        << endDateTime << QList<int>() << 100 << 0 << 0.5 << false << accepted;
    // No charger is added, so the configuration names a random id and must be refused.
    QTest::newRow("Invalid charger")            << false << false << true  << false << true  << normal
        << endDateTime << QList<int>() << 100 << 0 << 0.5 << true << refused;
    // No car is added and carValid is true, so assignedCarId stays null and the key is left out of
    // the request altogether.
    QTest::newRow("with repeatdays")            << true  << false << false << false << true  << normal
        << endDateTime << QList<int>({1, 3, 6}) << 100 << 0 << 0.5 << true << accepted;
    // The same request as the row above, except that the day list contains 0. That alone turns
    // acceptance into refusal.
    QTest::newRow("Invalid repeatDays")         << true  << false << false << false << true  << normal
        << endDateTime << QList<int>({0, 1, 2}) << 100 << 0 << 0.5 << true << refused;
    // A car is added, but its id is replaced by a random one before the request is sent.
    QTest::newRow("Invalid car")                << true  << false << true  << false << false << eco
        << endDateTime << QList<int>() << 100 << 0 << 0.5 << true << refused;
    // A target of 200 % is outside the accepted range.
    QTest::newRow("Invalid %")                  << true  << false << true  << false << true  << normal
        << endDateTime << QList<int>() << 200 << 0 << 0.5 << true << refused;
    // The DC rows use a target of 90 % and try the target time and the daily spot-market share of
    // 25 %, each alone and both together.
    QTest::newRow("DC target time")             << false << true  << false << true  << true  << ecoWithTargetTime
        << endDateTime << QList<int>() << 90 << 0 << 0.5 << true << accepted;
    QTest::newRow("DC daily spot market")       << false << true  << false << true  << true  << eco
        << endDateTime << QList<int>() << 90 << 25 << 0.5 << true << accepted;
    QTest::newRow("DC target + spot market")    << false << true  << false << true  << true  << ecoWithTargetTime
        << endDateTime << QList<int>() << 90 << 25 << 0.5 << true << accepted;
    // A DC charger given an AC car is refused, even though both things exist.
    QTest::newRow("DC charger with AC vehicle") << false << true  << true  << false << true  << eco
        << endDateTime << QList<int>() << 90 << 25 << 0.5 << true << refused;
    QTest::newRow("Invalid DC vehicle")         << false << true  << false << true  << false << ecoWithTargetTime
        << endDateTime << QList<int>() << 90 << 25 << 0.5 << true << refused;
    // clang-format on
}

void PlugSuite::addChargingConfiguration()
{
    QFETCH(bool, addingCharger);
    QFETCH(bool, addingDcCharger);
    QFETCH(bool, addingCar);
    QFETCH(bool, addingDcVehicle);
    QFETCH(bool, carValid);
    QFETCH(QString, chargingMode);
    QFETCH(QDateTime, endDateTime);
    QFETCH(QList<int>, repeatDays);
    QFETCH(int, targetPercentage);
    QFETCH(int, dailySpotMarketPercentage);
    QFETCH(double, acquisitionTolerance);
    QFETCH(bool, jsonSuccess);
    QFETCH(EnergyManager::EnergyError, expectedError);

    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    // The limit is set and all things removed first, so every row starts from the same empty
    // household.
    PLUGSUITE_STEP(verifyEnergyError(setPhasePowerLimit(25000)));
    removeAllThings();

    ThingId meterThingId;
    PLUGSUITE_STEP(addRootMeter(spy, &meterThingId));
    spy.clear();

    ThingId evChargerId;
    // No row asks for both chargers. If one did, the AC charger would be chosen by the ternary.
    if (addingCharger || addingDcCharger) {
        evChargerId = addingCharger ? addCharger(QStringLiteral("ABC"), 0, 16.0)
                                    : addDcCharger(0, 1000.0, 11000.0, 1000.0, 11000.0);
        PLUGSUITE_STEP(verifyThingAdded(spy, evChargerId));
    } else {
        // A fresh random id that names no thing, used to test the charger check.
        evChargerId = ThingId::createUuid();
    }

    ThingId assignedCarId;
    if (addingCar || addingDcVehicle) {
        assignedCarId = addingCar ? addCar(0) : addDcVehicle(0);
        PLUGSUITE_STEP(verifyThingAdded(spy, assignedCarId));
    }
    // For carValid false the id is always replaced. The assignedCarId key is then sent even when
    // no car was added.
    if (!carValid)
        assignedCarId = ThingId::createUuid();

    // The tolerance is set per row; every current row uses 0.5.
    PLUGSUITE_STEP(verifyEnergyError(setAcquisitionTolerance(acquisitionTolerance)));

    spy.clear();
    // The ints are copied into a QVariantList so they can be sent as a JSON array.
    QVariantList repeatDayList;
    for (const int day : qAsConst(repeatDays))
        repeatDayList.append(day);
    // The end time is sent as seconds since the epoch through the suite's helper, not as a
    // QDateTime.
    QVariantMap configuration {
        {QStringLiteral("evChargerId"), evChargerId.toString()},
        {QStringLiteral("chargingMode"), chargingMode},
        {QStringLiteral("endDateTime"), secondsSinceEpoch(endDateTime)},
        {QStringLiteral("repeatDays"), repeatDayList},
        {QStringLiteral("targetPercentage"), targetPercentage},
        {QStringLiteral("dailySpotMarketPercentage"), dailySpotMarketPercentage}};
    // A null car id leaves the key out, which is the "no car assigned" case.
    if (!assignedCarId.isNull())
        configuration.insert(QStringLiteral("assignedCarId"), assignedCarId.toString());

    const QVariant reply = setChargingConfiguration(configuration);
    // A refused request has status "error" and no energy error to inspect, so the row ends here.
    if (!jsonSuccess) {
        QCOMPARE(reply.toMap().value(QStringLiteral("status")).toString(), QStringLiteral("error"));
        return;
    }
    QCOMPARE(reply.toMap().value(QStringLiteral("status")).toString(), QStringLiteral("success"));
    // The energy error is only checked once the JSON layer has accepted the request.
    PLUGSUITE_STEP(verifyEnergyError(reply, expectedError));

    const QVariantMap params
        = replyParams(injectAndWait(QStringLiteral("TevraEnergy.GetChargingConfigurations")));
    QVERIFY2(params.contains(QStringLiteral("chargingConfigurations")),
             "Did not get chargingconfigurations.");
    const QVariantList configurations
        = params.value(QStringLiteral("chargingConfigurations")).toList();
    qCDebug(dcTests) << "Charging configurations" << configurations;
    // An accepted configuration replaces the one made for the new charger.
    if (expectedError == EnergyManager::EnergyErrorNoError)
        QCOMPARE(configurations.count(), 1);
}

// Column order must match the order in which each addRow lambda streams its values. With phase
// switching, the desired phase count goes right after chargerMaxChargingCurrentMaxValue, and the
// expected desired count goes last.
void PlugSuite::addEcoModeColumns(bool phaseSwitching)
{
    QTest::addColumn<int>("phasePowerLimit");
    QTest::addColumn<double>("acquisitionTolerance");
    QTest::addColumn<int>("targetPercentage");
    QTest::addColumn<int>("hoursLeftToTargetTime");
    QTest::addColumn<int>("carBatteryLevel");
    QTest::addColumn<int>("carCapacity");
    QTest::addColumn<int>("carMinChargingCurrent");
    QTest::addColumn<int>("carPhaseCount");
    QTest::addColumn<bool>("chargerConnected");
    QTest::addColumn<bool>("chargerPower");
    QTest::addColumn<QString>("chargerPhases");
    QTest::addColumn<double>("chargerMaxChargingCurrent");
    QTest::addColumn<int>("chargerMaxChargingCurrentMaxValue");
    if (phaseSwitching)
        QTest::addColumn<int>("chargerDesiredPhaseCount");
    QTest::addColumn<QVariantMap>("meterPhasesPower");
    QTest::addColumn<double>("expectedChargerMaxChargingCurrent");
    QTest::addColumn<bool>("expectedChargerPower");
    if (phaseSwitching)
        QTest::addColumn<int>("expectedChargerDesiredPhaseCount");
}

// Fetches only the columns shared by both eco-mode tables. The two phase-count columns are fetched
// by testEcoModePhaseSwitching itself. QFETCH reads the current test's data row, so this helper
// must be called from inside the data-driven test function. The braced values must follow the
// declaration order of EcoModeRow's members.
PlugSuite::EcoModeRow PlugSuite::fetchEcoModeRow()
{
    QFETCH(int, phasePowerLimit);
    QFETCH(double, acquisitionTolerance);
    QFETCH(int, targetPercentage);
    QFETCH(int, hoursLeftToTargetTime);
    QFETCH(int, carBatteryLevel);
    QFETCH(int, carCapacity);
    QFETCH(int, carMinChargingCurrent);
    QFETCH(int, carPhaseCount);
    QFETCH(bool, chargerConnected);
    QFETCH(bool, chargerPower);
    QFETCH(QString, chargerPhases);
    QFETCH(double, chargerMaxChargingCurrent);
    QFETCH(int, chargerMaxChargingCurrentMaxValue);
    QFETCH(QVariantMap, meterPhasesPower);
    QFETCH(double, expectedChargerMaxChargingCurrent);
    QFETCH(bool, expectedChargerPower);
    return {phasePowerLimit,
            acquisitionTolerance,
            targetPercentage,
            hoursLeftToTargetTime,
            carBatteryLevel,
            carCapacity,
            carMinChargingCurrent,
            carPhaseCount,
            chargerConnected,
            chargerPower,
            chargerPhases,
            chargerMaxChargingCurrent,
            chargerMaxChargingCurrentMaxValue,
            meterPhasesPower,
            expectedChargerMaxChargingCurrent,
            expectedChargerPower};
}

// Sets up the household shared by the eco-mode rows, in a fixed order: the root meter with the
// row's phase limit and per-phase powers, then the charger, the car, the tolerance and finally the
// car's state. The new ids are written through chargerId and carId, which must point at the
// caller's locals.
void PlugSuite::prepareEcoModeHousehold(QSignalSpy &spy, const EcoModeRow &row, bool phaseSwitching,
                                        ThingId *chargerId, ThingId *carId)
{
    ThingId meterId;
    PLUGSUITE_STEP(prepareRootMeter(spy, row.phasePowerLimit, row.meterPhasesPower, &meterId));

    // Clearing before each add lets verifyThingAdded match that add's notification and not an
    // earlier one.
    spy.clear();
    *chargerId = phaseSwitching
        ? addPhaseSwitchingCharger(row.chargerPhases, 0, row.chargerMaxChargingCurrentMaxValue)
        : addCharger(row.chargerPhases, 0, row.chargerMaxChargingCurrentMaxValue);
    PLUGSUITE_STEP(verifyThingAdded(spy, *chargerId));
    spy.clear();
    *carId = addCar(0);
    PLUGSUITE_STEP(verifyThingAdded(spy, *carId));

    PLUGSUITE_STEP(verifyEnergyError(setAcquisitionTolerance(row.acquisitionTolerance)));
    // The arguments are the battery level, capacity, minimum charging current, phase count and a
    // trailing 0. The reply must finish without a network error.
    QCOMPARE(finishReply(setCarStates(row.carBatteryLevel, row.carCapacity,
                                      row.carMinChargingCurrent, row.carPhaseCount, 0)),
             QNetworkReply::NoError);
}

void PlugSuite::testEcoMode_data()
{
    addEcoModeColumns(false);

    // Every row: tolerance 0.5, 100 % within 6 h, a car at 80 % of 48 kWh with
    // a 6 A minimum, and a connected charger that starts switched off at 6 A.
    const auto addRow = [](const char *name, int phasePowerLimit, int carPhaseCount,
                           const QString &chargerPhases, int chargerMaxChargingCurrentMaxValue,
                           const QVariantMap &meterPhasesPower, double expectedCurrent) {
        // Streams the row in the column order of addEcoModeColumns(false). The constants are
        // tolerance 0.5, target 100, 6 hours, level 80, capacity 48, minimum 6 A, a connected
        // charger that is off at 6.0 A, and an expected power of true.
        QTest::newRow(name) << phasePowerLimit << 0.5 << 100 << 6 << 80 << 48 << 6 << carPhaseCount
                            << true << false << chargerPhases << 6.0
                            << chargerMaxChargingCurrentMaxValue << meterPhasesPower
                            << expectedCurrent << true;
    };
    const QString onePhase = QStringLiteral("A");
    // phasePowers gives one value per phase; the sum here is -4000 W. 4000 W on one phase at 230 V
    // would be about 17.4 A, above the charger's 16 A top, and the row expects 16.0 A.
    addRow("Default: 1 phase, p: 4kW, 16A, ON", 32, 1, onePhase, 16, phasePowers(0, 2000, -6000),
           16.0);
    // The row named for a disabled limit passes 0 where the first row passes 32. It expects the
    // same 16.0 A.
    addRow("Phase limit disabled: 1 phase, p: 4kW, 16A, ON", 0, 1, onePhase, 16,
           phasePowers(0, 2000, -6000), 16.0);
    // The phases sum to -2000 W under a 16 A phase limit. The expected 7.3 A is not a whole number
    // of amps.
    addRow("Default: 1 phase, p: 2kW, 7A, ON", 16, 1, onePhase, 16, phasePowers(2000, -2000, -2000),
           7.3);
    // The phases sum to -3000 W. 3000 / 230 is about 13.04 A, and the row expects 13.0 A with a 32
    // A top.
    addRow("Default: 1 phase, p: -6kW, 13A, ON", 16, 1, onePhase, 32,
           phasePowers(-3000, 3000, -3000), 13.0);
    // The phases sum to -8000 W on two phases. 8000 / (2 × 230) is about 17.4 A, the expected
    // value.
    addRow("Default: 2 phase, p: -8kW, 17A, ON", 32, 2, QStringLiteral("AB"), 32,
           phasePowers(-4000, -5000, 1000), 17.4);
    // The phases sum to -3000 W on three phases. 3000 / (3 × 230) is about 4.3 A, below the car's
    // 6 A minimum, and the row still expects 6.0 A with the charger on.
    addRow("Default: 3 phase, p: -3kW, 6A, ON", 32, 3, QStringLiteral("ABC"), 32,
           phasePowers(-1000, -1000, -1000), 6.0);
}

void PlugSuite::testEcoMode()
{
    const EcoModeRow row = fetchEcoModeRow();

    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    ThingId chargerId;
    ThingId carId;
    PLUGSUITE_STEP(prepareEcoModeHousehold(spy, row, false, &chargerId, &carId));
    // The level reaches the core both as the car's state and as a user's action.
    PLUGSUITE_STEP(executeCarBatteryLevelAction(carId, row.carBatteryLevel));
    // The charger's reported state comes from the row, with the phases in use worked out by
    // usedPhases from the charger's phases and the car's phase count.
    QCOMPARE(finishReply(setChargerStates(row.chargerConnected, row.chargerPower, true,
                                          usedPhases(row.chargerPhases, row.carPhaseCount),
                                          row.chargerMaxChargingCurrent,
                                          row.chargerMaxChargingCurrentMaxValue, 0)),
             QNetworkReply::NoError);

    // The configuration change runs the manager's cycle before the reply.
    PLUGSUITE_STEP(verifyEnergyError(setChargingConfiguration(ecoWithTargetTimeConfiguration(
        chargerId, carId, row.hoursLeftToTargetTime, row.targetPercentage))));

    // The mock charger keeps a history of the actions the core executed on it. Only this history
    // is used to judge the manager's decision.
    const ActionHistory history = readActionHistory(mockPorts[MockCharger]);
    QCOMPARE(history.error, QNetworkReply::NoError);
    PLUGSUITE_STEP(verifyLastChargerActions(history.entries, row.expectedChargerMaxChargingCurrent,
                                            row.expectedChargerPower));
    // Everything is removed at the end, so the next row again starts with exactly one meter,
    // charger and car.
    removeAllThings();
}

void PlugSuite::testEcoModePhaseSwitching_data()
{
    addEcoModeColumns(true);

    // Every row: phase power limit 32 A, 100 % within 6 h, a car at 80 % of
    // 48 kWh with a 6 A minimum, and a connected three-phase charger of up to
    // 16 A that the manager must leave switched on.
    const auto addRow = [](const char *name, double acquisitionTolerance, int carPhaseCount,
                           bool chargerPower, double chargerMaxChargingCurrent,
                           int chargerDesiredPhaseCount, const QVariantMap &meterPhasesPower,
                           double expectedCurrent, int expectedDesiredPhaseCount) {
        // Streams the row in the column order of addEcoModeColumns(true). Phase limit 32, target
        // 100, 6 hours, level 80, capacity 48, minimum 6 A, connected, phases "ABC" and a 16 A top
        // are fixed. The desired phase count sits after the 16 and the expected count last.
        QTest::newRow(name) << 32 << acquisitionTolerance << 100 << 6 << 80 << 48 << 6
                            << carPhaseCount << true << chargerPower << QStringLiteral("ABC")
                            << chargerMaxChargingCurrent << 16 << chargerDesiredPhaseCount
                            << meterPhasesPower << expectedCurrent << true
                            << expectedDesiredPhaseCount;
    };
    // With tolerance 1.0 and one phase kept, the row expects the full 16.0 A; the phases sum to
    // -1600 W.
    addRow("1 phase, p: 3,8kW, 10A, ON, No phase switch, no aquisition", 1.0, 3, true, 10.0, 1,
           phasePowers(2300, -1900, -2000), 16.0, 1);
    // Here and in the next row the charger starts off on one phase and must end on three at 6.0 A.
    // The sums are -3800 W and -4000 W.
    addRow("1 phase, p: 3,8kW, 6A, ON, Switch 3 phase with aquisition", 0.5, 3, false, 6.0, 1,
           phasePowers(0, 2000, -5800), 6.0, 3);
    addRow("3 phase, p: 4kW, 6A, ON, Switch 1 -> 3", 0.5, 3, false, 6.0, 1,
           phasePowers(0, 2000, -6000), 6.0, 3);
    // The phases sum to -800 W. The charger starts on three phases at 10.0 A and must move to one
    // phase at 6.0 A.
    addRow("3 phase, p: 800W, 6A, ON, Switch 3 -> 1", 0.5, 3, false, 10.0, 3,
           phasePowers(0, 900, -1700), 6.0, 1);
    // The phases sum to -1400 W. 1400 / 230 is about 6.09 A, which matches the expected 6.1 A on
    // one phase.
    addRow("3 phase charger, p: 1,38kW, 6A, ON, Start 1-phase", 0.01, 3, false, 6.0, 3,
           phasePowers(-1400, 2000, -2000), 6.1, 1);
    addRow("3 phase charger, p: 200W, 6A, ON, Start 1-phase", 0.01, 3, false, 6.0, 3,
           phasePowers(-200, 2000, -2000), 6.0, 1);
    addRow("3 phase charger, p: 3,7kW, 6A, ON, Start 3-phase", 0.01, 3, false, 6.0, 3,
           phasePowers(-3700, 2000, -2000), 6.0, 3);
    // A one-phase car behind the three-phase charger, with a net export of 3650 W. The desired
    // count must go from 3 to 1 at 16.0 A.
    addRow("3 phase charger 1 phase car, p: 3,7kW, 6A, ON, ", 0.01, 1, true, 6.0, 3,
           phasePowers(-3650, 2000, -2000), 16.0, 1);
}

void PlugSuite::testEcoModePhaseSwitching()
{
    const EcoModeRow row = fetchEcoModeRow();
    // These two columns exist only in the phase-switching table, so fetchEcoModeRow leaves them to
    // this test.
    QFETCH(int, chargerDesiredPhaseCount);
    QFETCH(int, expectedChargerDesiredPhaseCount);

    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    ThingId chargerId;
    ThingId carId;
    PLUGSUITE_STEP(prepareEcoModeHousehold(spy, row, true, &chargerId, &carId));
    // Unlike testEcoMode, the charger also reports the row's desired phase count, the figure the
    // manager may switch.
    QCOMPARE(finishReply(setPhaseSwitchingChargerStates(
                 row.chargerConnected, row.chargerPower, true,
                 usedPhases(row.chargerPhases, row.carPhaseCount), row.chargerMaxChargingCurrent,
                 row.chargerMaxChargingCurrentMaxValue, chargerDesiredPhaseCount, 0)),
             QNetworkReply::NoError);

    PLUGSUITE_STEP(verifyEnergyError(setChargingConfiguration(ecoWithTargetTimeConfiguration(
        chargerId, carId, row.hoursLeftToTargetTime, row.targetPercentage))));

    // The history comes from the phase-switching mock's own port, not the plain charger's.
    const ActionHistory history = readActionHistory(mockPorts[MockPhaseSwitchingCharger]);
    QCOMPARE(history.error, QNetworkReply::NoError);
    // Where the phase count should stay, any phase action (or none) passes.
    if (chargerDesiredPhaseCount != expectedChargerDesiredPhaseCount)
        QCOMPARE(getLastValueFromExecutedAction(history.entries,
                                                QStringLiteral("desiredPhaseCount"),
                                                QStringLiteral("desiredPhaseCount")),
                 QVariant(expectedChargerDesiredPhaseCount));
    // The current and power checks apply to every row, whether or not the phase count changed.
    PLUGSUITE_STEP(verifyLastChargerActions(history.entries, row.expectedChargerMaxChargingCurrent,
                                            row.expectedChargerPower));
    removeAllThings();
}

void PlugSuite::acChargeRefusalUsesMeteredPowerAndGrace()
{
    const int graceSeconds = 300;
    // Every update is an offset from one fixed time, so the grace timing does not depend on how
    // long the test takes to run.
    const QDateTime n = QDateTime::currentDateTime();
    ChargeRefusalTracker tracker;
    // Plugged in with charging enabled and no metered power, unless given.
    const auto update = [&tracker, &n](qint64 seconds, bool pluggedIn = true,
                                       double meteredPower = 0.0, bool applies = true) {
        tracker.update(applies, pluggedIn, true, graceSeconds, n.addSecs(seconds), meteredPower);
    };
    const bool unplugged = false;

    update(0);
    QVERIFY(!tracker.latched());
    update(299);
    QVERIFY(!tracker.latched());
    // Exactly 300 s after the start the grace time is used up and the tracker latches. At 299 s it
    // has not.
    update(300);
    QVERIFY(tracker.latched());
    // The latch holds when the conditions break, until power is metered.
    update(301, unplugged);
    QVERIFY(tracker.latched());
    update(302, true, 1500.0);
    QVERIFY(!tracker.latched());

    // After power cleared the latch, an update with no power at 302 starts a new window. It
    // latches at 602 = 302 + 300 and not at 601.
    update(302);
    update(601);
    QVERIFY(!tracker.latched());
    update(602);
    QVERIFY(tracker.latched());
    update(602, true, 1500.0);
    QVERIFY(!tracker.latched());

    // A break in the conditions restarts the grace time.
    update(603);
    QVERIFY(!tracker.latched());
    // The window begun at 603 would latch at 903. Unplugging at 902 restarts it from 903, so at
    // 1202 only 299 s have passed.
    update(902, unplugged);
    update(903);
    update(1202);
    QVERIFY(!tracker.latched());

    // A charger without its own metering never latches.
    update(1202, true, 1500.0);
    update(0, true, 0.0, false);
    update(300, true, 0.0, false);
    QVERIFY(!tracker.latched());
}

// Like prepareEcoModeHousehold, but always with a phase-switching charger and without setting
// tolerance or car state. The home battery is optional, and its id is not passed back.
void PlugSuite::preparePhaseSwitchingHousehold(QSignalSpy &spy, uint phasePowerLimit,
                                               const QVariantMap &phasePowers,
                                               const QString &chargerPhases,
                                               double maxChargingCurrentUpperLimit,
                                               bool withEnergyStorage, ThingId *chargerId,
                                               ThingId *carId)
{
    ThingId meterId;
    PLUGSUITE_STEP(prepareRootMeter(spy, phasePowerLimit, phasePowers, &meterId));

    spy.clear();
    *chargerId = addPhaseSwitchingCharger(chargerPhases, 0, maxChargingCurrentUpperLimit);
    PLUGSUITE_STEP(verifyThingAdded(spy, *chargerId));
    spy.clear();
    *carId = addCar(0);
    PLUGSUITE_STEP(verifyThingAdded(spy, *carId));
    if (withEnergyStorage) {
        spy.clear();
        verifyThingAdded(spy, addEnergyStorage(10, 0, 5000.0, 11500.0));
    }
}

void PlugSuite::batteryPriorityStopSinglePhaseCarKeepsOnePhase()
{
    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    ThingId chargerId;
    ThingId carId;
    // All three phases are at 0 W, so there is no surplus. This is the household with a home
    // battery.
    PLUGSUITE_STEP(preparePhaseSwitchingHousehold(
        spy, 32, phasePowers(0, 0, 0), QStringLiteral("ABC"), 16.0, true, &chargerId, &carId));

    PLUGSUITE_STEP(verifyEnergyError(setAcquisitionTolerance(0.5)));
    // The consideration of 0.8 lies above the battery's 20 % set just below.
    PLUGSUITE_STEP(verifyEnergyError(setBatteryLevelConsideration(0.8)));
    // A one-phase car behind a charger that the user set to three phases at
    // 6 A; the home battery at 20 % lies below the consideration.
    QCOMPARE(finishReply(setCarStates(80, 48, 6, 1, 0)), QNetworkReply::NoError);
    QCOMPARE(finishReply(setPhaseSwitchingChargerStates(true, true, true, QStringLiteral("ABC"),
                                                        6.0, 16.0, 3, 0)),
             QNetworkReply::NoError);
    // The battery is at 20 % with 0 W flow.
    QCOMPARE(finishReply(setEnergyStorageStates(20, 0, 0)), QNetworkReply::NoError);

    // Normal mode first, then the history is cleared. What remains afterwards are only the actions
    // caused by switching to eco.
    PLUGSUITE_STEP(verifyEnergyError(setChargingConfiguration(
        modeConfiguration(chargerId, carId, QStringLiteral("ChargingModeNormal")))));
    const quint16 chargerPort = mockPorts[MockPhaseSwitchingCharger];
    QCOMPARE(finishReply(clearActionHistory(chargerPort)), QNetworkReply::NoError);
    PLUGSUITE_STEP(verifyEnergyError(setChargingConfiguration(
        modeConfiguration(chargerId, carId, QStringLiteral("ChargingModeEco")))));

    const ActionHistory history = readActionHistory(chargerPort);
    QCOMPARE(history.error, QNetworkReply::NoError);
    // The stop must still set one phase for the one-phase car, not leave the three phases set for
    // the charger.
    QVERIFY(verifyActionExecuted(history.entries, QStringLiteral("desiredPhaseCount")));
    QCOMPARE(getLastValueFromExecutedAction(history.entries, QStringLiteral("desiredPhaseCount"),
                                            QStringLiteral("desiredPhaseCount")),
             QVariant(1));
    QVERIFY(verifyActionExecuted(history.entries, QStringLiteral("power")));
    QCOMPARE(getLastValueFromExecutedAction(history.entries, QStringLiteral("power"),
                                            QStringLiteral("power")),
             QVariant(false));
}

void PlugSuite::restoreManualPhaseCountAfterSinglePhaseSmartCharging()
{
    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    ThingId chargerId;
    ThingId carId;
    // The phases sum to -3650 W, the same figures as the last phase-switching row, where a
    // one-phase car led to one phase. No home battery is added.
    PLUGSUITE_STEP(preparePhaseSwitchingHousehold(spy, 32, phasePowers(-3650, 2000, -2000),
                                                  QStringLiteral("ABC"), 16.0, false, &chargerId,
                                                  &carId));

    PLUGSUITE_STEP(verifyEnergyError(setAcquisitionTolerance(0.01)));
    QCOMPARE(finishReply(setCarStates(80, 48, 6, 1, 0)), QNetworkReply::NoError);
    // The charger reports three phases desired, which stands for the user's own choice.
    QCOMPARE(finishReply(setPhaseSwitchingChargerStates(true, true, true, QStringLiteral("ABC"),
                                                        6.0, 16.0, 3, 0)),
             QNetworkReply::NoError);

    const quint16 chargerPort = mockPorts[MockPhaseSwitchingCharger];
    // Reads the history from the charger's port and checks the last desired phase count sent. Each
    // caller clears the history beforehand as needed.
    const auto verifyLastPhaseCount = [this, chargerPort](int expectedPhaseCount) {
        const ActionHistory history = readActionHistory(chargerPort);
        QCOMPARE(history.error, QNetworkReply::NoError);
        QVERIFY(verifyActionExecuted(history.entries, QStringLiteral("desiredPhaseCount")));
        QCOMPARE(getLastValueFromExecutedAction(history.entries,
                                                QStringLiteral("desiredPhaseCount"),
                                                QStringLiteral("desiredPhaseCount")),
                 QVariant(expectedPhaseCount));
    };

    // Smart charging on one phase for the one-phase car ...
    PLUGSUITE_STEP(verifyEnergyError(
        setChargingConfiguration(ecoWithTargetTimeConfiguration(chargerId, carId, 6, 100))));
    PLUGSUITE_STEP(verifyLastPhaseCount(1));
    // The history is cleared so the next check only sees actions caused by the return to normal
    // mode.
    QCOMPARE(finishReply(clearActionHistory(chargerPort)), QNetworkReply::NoError);

    // ... and the user's three phases back in normal mode.
    PLUGSUITE_STEP(verifyEnergyError(setChargingConfiguration(
        modeConfiguration(chargerId, carId, QStringLiteral("ChargingModeNormal")))));
    // Three is the count the charger reported before smart charging took over.
    verifyLastPhaseCount(3);
}

void PlugSuite::chargingEnabledLockPreventsSetpointDrift()
{
    PLUGSUITE_STEP(verifyEnergyError(setPhasePowerLimit(32)));
    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    // Waits for the named notification and then clears the spy, so the next wait cannot match an
    // older message.
    const auto waitAndClear = [&spy](const QString &notification) {
        waitForNotification(spy, notification);
        spy.clear();
    };

    const ThingId meterId = addMeter(0);
    QVERIFY2(!meterId.isNull(), "Did not receive valid ThingId");
    waitAndClear(QStringLiteral("Energy.RootMeterChanged"));
    // 15000 W imported, no surplus at all.
    QCOMPARE(finishReply(setMeterStates(phasePowers(5000, 5000, 5000), true, 0)),
             QNetworkReply::NoError);

    // A one-phase charger on phase "A" with a 16 A top.
    const ThingId chargerId = addCharger(QStringLiteral("A"), 0, 16.0);
    QVERIFY2(!chargerId.isNull(), "Did not receive valid ThingId");
    waitAndClear(QStringLiteral("Integrations.ThingAdded"));
    const ThingId carId = addCar(0);
    QVERIFY2(!carId.isNull(), "Did not receive valid ThingId");
    waitAndClear(QStringLiteral("Integrations.ThingAdded"));

    PLUGSUITE_STEP(verifyEnergyError(setAcquisitionTolerance(0.5)));
    QCOMPARE(finishReply(setCarStates(80, 48, 6, 1, 0)), QNetworkReply::NoError);
    // The charger is on at 16 A before eco mode starts, so the manager has to switch it off.
    QCOMPARE(finishReply(setChargerStates(true, true, true, QStringLiteral("A"), 16.0, 16.0, 0)),
             QNetworkReply::NoError);

    // Eco mode without surplus switches the charger off, which starts its
    // 300 s charging-enabled lock.
    PLUGSUITE_STEP(verifyEnergyError(setChargingConfiguration(
        modeConfiguration(chargerId, carId, QStringLiteral("ChargingModeEco")))));
    const quint16 chargerPort = mockPorts[MockCharger];
    ActionHistory history = readActionHistory(chargerPort);
    QCOMPARE(history.error, QNetworkReply::NoError);
    // The off action must be in the history, otherwise no lock would have started.
    QVERIFY(verifyActionExecuted(history.entries, QStringLiteral("power")));
    QCOMPARE(getLastValueFromExecutedAction(history.entries, QStringLiteral("power"),
                                            QStringLiteral("power")),
             QVariant(false));
    // The history is cleared, so any action found below was sent during the lock.
    QCOMPARE(finishReply(clearActionHistory(chargerPort)), QNetworkReply::NoError);

    // A net export of 4000 W and a prompt, all within the lock: the charger
    // must neither be switched on nor get a new current.
    QCOMPARE(finishReply(setMeterStates(phasePowers(0, 2000, -6000), true, 0)),
             QNetworkReply::NoError);
    // The unchanged tolerance is sent again as the prompt. Its reply comes back before the history
    // is read.
    PLUGSUITE_STEP(verifyEnergyError(setAcquisitionTolerance(0.5)));
    history = readActionHistory(chargerPort);
    QCOMPARE(history.error, QNetworkReply::NoError);
    // Neither an on action nor a new current may appear while the lock holds, despite the 4000 W
    // export.
    QVERIFY(!verifyActionExecuted(history.entries, QStringLiteral("power")));
    QVERIFY(!verifyActionExecuted(history.entries, QStringLiteral("maxChargingCurrent")));
    removeAllThings();
}

void PlugSuite::manualSocInitializationFollowsPlugInSession()
{
    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    // The limit and tolerance are set before any thing is added, so the meter and charger meet
    // known settings.
    PLUGSUITE_STEP(verifyEnergyError(setPhasePowerLimit(32)));
    PLUGSUITE_STEP(verifyEnergyError(setAcquisitionTolerance(0.5)));

    const ThingId meterId = addMeter(0);
    QVERIFY2(!meterId.isNull(), "Did not receive valid ThingId");
    waitForNotification(spy, QStringLiteral("Energy.RootMeterChanged"));
    spy.clear();
    // Phase A exports 4000 W, enough surplus for eco mode to switch the charger on later.
    QCOMPARE(finishReply(setMeterStates(phasePowers(-4000, 0, 0), true, 0)),
             QNetworkReply::NoError);

    const ThingId chargerId = addCharger(QStringLiteral("A"), 0, 16.0);
    QVERIFY2(!chargerId.isNull(), "Did not receive valid ThingId");
    const ThingId carId = addCar(0);
    QVERIFY2(!carId.isNull(), "Did not receive valid ThingId");

    // Only the plugged-in flag changes between calls. The charger stays reported as off, on phase
    // "A", at 16 A of 16 A.
    const auto setPluggedIn = [this](bool pluggedIn) {
        return finishReply(
            setChargerStates(true, false, pluggedIn, QStringLiteral("A"), 16.0, 16.0, 0));
    };
    // Capacity 48, minimum 6 A and one phase stay fixed; only the reported level changes.
    const auto setCarBatteryLevel = [this](uint batteryLevel) {
        return finishReply(setCarStates(batteryLevel, 48, 6, 1, 0));
    };
    QVariantMap configuration
        = modeConfiguration(chargerId, carId, QStringLiteral("ChargingModeNormal"));
    configuration.insert(QStringLiteral("targetPercentage"), 100);
    configuration.insert(QStringLiteral("stopOnTargetPercentage"), true);
    // The lambda writes into the captured configuration, so each call keeps the mode it sets for
    // the next request.
    const auto setMode = [this, &configuration](const QString &chargingMode) {
        configuration.insert(QStringLiteral("chargingMode"), chargingMode);
        return setChargingConfiguration(configuration);
    };

    // The charger is unplugged when the configuration is first sent. The manual level below is
    // therefore entered outside any plug-in session.
    QCOMPARE(setPluggedIn(false), QNetworkReply::NoError);
    PLUGSUITE_STEP(verifyEnergyError(setChargingConfiguration(configuration)));

    // The user's 25 % is the car's manual state of charge.
    PLUGSUITE_STEP(executeCarBatteryLevelAction(carId, 25));
    QCOMPARE(carBatteryLevel(carId), 25);

    // A plug-in in normal mode keeps what the car reports ...
    QCOMPARE(setCarBatteryLevel(100), QNetworkReply::NoError);
    QCOMPARE(setPluggedIn(true), QNetworkReply::NoError);
    QCOMPARE(carBatteryLevel(carId), 100);

    // ... until a smart mode is entered during the session.
    QCOMPARE(finishReply(clearActionHistory(mockPorts[MockCharger])), QNetworkReply::NoError);
    PLUGSUITE_STEP(verifyEnergyError(setMode(QStringLiteral("ChargingModeEco"))));
    // The car reported 100, but the manual 25 % takes over once the smart mode starts.
    QCOMPARE(carBatteryLevel(carId), 25);

    // value(0) yields an empty map if no state exists, and the comparisons below would then fail.
    const QVariantMap state = chargingStates().value(0).toMap();
    QCOMPARE(state.value(QStringLiteral("targetPercentageReached")).toBool(), false);
    // With the 4000 W export the manager charges on surplus. With the level at 25 % of a 100 %
    // target, the target is not yet reached.
    QCOMPARE(state.value(QStringLiteral("mode")).toString(), QStringLiteral("ModeSurplusCharging"));
    const ActionHistory history = readActionHistory(mockPorts[MockCharger]);
    QCOMPARE(history.error, QNetworkReply::NoError);
    QVERIFY(verifyActionExecuted(history.entries, QStringLiteral("power")));
    QCOMPARE(getLastValueFromExecutedAction(history.entries, QStringLiteral("power"),
                                            QStringLiteral("power")),
             QVariant(true));
    QVERIFY(verifyActionExecuted(history.entries, QStringLiteral("maxChargingCurrent")));

    // Within the same session the car's own report stands.
    QCOMPARE(setCarBatteryLevel(35), QNetworkReply::NoError);
    // Switching to normal and back to eco within the same session does not bring back the manual
    // 25 %.
    PLUGSUITE_STEP(verifyEnergyError(setMode(QStringLiteral("ChargingModeNormal"))));
    PLUGSUITE_STEP(verifyEnergyError(setMode(QStringLiteral("ChargingModeEco"))));
    QCOMPARE(carBatteryLevel(carId), 35);

    // A new plug-in in a smart mode applies the manual level at once.
    QCOMPARE(setPluggedIn(false), QNetworkReply::NoError);
    QCOMPARE(setCarBatteryLevel(100), QNetworkReply::NoError);
    QCOMPARE(setPluggedIn(true), QNetworkReply::NoError);
    // After the new plug-in the car reports 100 again, but eco mode is already set, so the level
    // becomes 25.
    QCOMPARE(carBatteryLevel(carId), 25);
    removeAllThings();
}

void PlugSuite::stopOnTargetPercentageTracksExternalBatteryUpdates()
{
    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    const ThingId chargerId = addCharger(QStringLiteral("A"), 0, 16.0);
    PLUGSUITE_STEP(verifyThingAdded(spy, chargerId));
    spy.clear();
    const ThingId carId = addCar(0);
    PLUGSUITE_STEP(verifyThingAdded(spy, carId));

    const auto setChargerReady = [this]() {
        return finishReply(setChargerStates(true, true, true, QStringLiteral("A"), 16.0, 16.0, 0));
    };
    // The car starts at 75 %, below the 80 % target.
    QCOMPARE(finishReply(setCarStates(75, 48, 6, 1, 0)), QNetworkReply::NoError);
    QCOMPARE(setChargerReady(), QNetworkReply::NoError);

    QVariantMap configuration = ecoWithTargetTimeConfiguration(chargerId, carId, 6, 80);
    configuration.insert(QStringLiteral("stopOnTargetPercentage"), true);
    PLUGSUITE_STEP(verifyEnergyError(setChargingConfiguration(configuration)));
    // The charger's ready state is sent again after the configuration.
    QCOMPARE(setChargerReady(), QNetworkReply::NoError);
    // The history is cleared, so the off action checked below must come from the car's report
    // alone.
    QCOMPARE(finishReply(clearActionHistory(mockPorts[MockCharger])), QNetworkReply::NoError);

    // The car's own report is the only trigger.
    QCOMPARE(finishReply(setCarStates(80, 48, 6, 1, 0)), QNetworkReply::NoError);

    const QVariantList states = chargingStates();
    QCOMPARE(states.count(), 1);
    const QVariantMap state = states.first().toMap();
    QCOMPARE(state.value(QStringLiteral("evChargerId")).toUuid(), QUuid(chargerId));
    // The car's 80 % equals the target, so the state must show it as reached.
    QCOMPARE(state.value(QStringLiteral("targetPercentageReached")).toBool(), true);

    const ActionHistory history = readActionHistory(mockPorts[MockCharger]);
    QCOMPARE(history.error, QNetworkReply::NoError);
    QVERIFY(verifyActionExecuted(history.entries, QStringLiteral("power")));
    // With stopOnTargetPercentage set, reaching the target must switch the charger off.
    QCOMPARE(getLastValueFromExecutedAction(history.entries, QStringLiteral("power"),
                                            QStringLiteral("power")),
             QVariant(false));
}

void PlugSuite::chargingShareCalculatorEqualSplit()
{
    // Nothing is measured yet. 4600 W split equally gives 2300 W each, inside the 1380 W to 3680 W
    // range.
    verifyEqualShareOfTwo(0, 4600, 2300);
}

void PlugSuite::chargingShareCalculatorCappedRedistribution()
{
    // 6000 W split equally would give 3000 W each. charger-a is capped at its 2000 W maximum, and
    // the 1000 W left over goes to charger-b, giving 4000 W, still under its 5000 W.
    const auto allocations = shareById(
        {shareRequest("charger-a", 1000, 2000, 0, 0), shareRequest("charger-b", 1000, 5000, 0, 0)},
        6000);
    QCOMPARE(qRound(allocations.value(QStringLiteral("charger-a")).allocatedPower), 2000);
    QCOMPARE(qRound(allocations.value(QStringLiteral("charger-b")).allocatedPower), 4000);
}

void PlugSuite::chargingShareCalculatorLowCapacityDeterministicSubset()
{
    // Equal ordering keys: the lower id wins, although it comes second.
    const auto enabled = shareById(
        {shareRequest("charger-b", 1380, 3680, 0, 0), shareRequest("charger-a", 1380, 3680, 0, 0)},
        2000);
    QVERIFY(enabled.value(QStringLiteral("charger-a")).enabled);
    QVERIFY(!enabled.value(QStringLiteral("charger-b")).enabled);
}

void PlugSuite::chargingShareCalculatorStableInputOrder()
{
    const ChargingShareRequest a = shareRequest("charger-a", 1000, 3000, 0, 1);
    const ChargingShareRequest b = shareRequest("charger-b", 1000, 3000, 0, 2);
    const ChargingShareRequest c = shareRequest("charger-c", 1000, 3000, 0, 3);
    // 2500 W covers two 1000 W minimums but not three. Each request keeps its own ordering key in
    // both permutations.
    const auto firstEnabled = shareById({c, a, b}, 2500);
    const auto secondEnabled = shareById({b, c, a}, 2500);
    // Only the enabled flags are compared across the two input orders, not the allocations. Which
    // chargers are chosen must not depend on their position in the input.
    for (const QString &id : {a.id, b.id, c.id})
        QCOMPARE(firstEnabled.value(id).enabled, secondEnabled.value(id).enabled);
}

// Both chargers report 3680 W, which is 16 A at 230 V. A 5980 W budget then gives each 2990 W.
void PlugSuite::chargingShareCalculatorEqualOverloadReduction()
{
    // Two chargers running at 16 A share a smaller budget equally.
    verifyEqualShareOfTwo(3680, 5980, 2990);
}

void PlugSuite::chargingShareCalculatorOverloadRangeLimits()
{
    // 5000 W split equally would give 2500 W each. charger-a is capped at its 2300 W maximum, and
    // the 200 W it cannot take goes to charger-b, giving 2700 W, inside its 3680 W range.
    const auto allocations = shareById({shareRequest("charger-a", 1380, 2300, 2300, 0),
                                        shareRequest("charger-b", 1380, 3680, 3680, 0)},
                                       5000);
    QCOMPARE(qRound(allocations.value(QStringLiteral("charger-a")).allocatedPower), 2300);
    QCOMPARE(qRound(allocations.value(QStringLiteral("charger-b")).allocatedPower), 2700);
}

void PlugSuite::chargingShareCalculatorOverloadInsufficientBudget()
{
    // Two minimums of 1380 W do not fit into 2000 W: one charger keeps all.
    const auto resultById = shareById({shareRequest("charger-b", 1380, 3680, 3680, 0),
                                       shareRequest("charger-a", 1380, 3680, 3680, 0)},
                                      2000);
    // As in the low-capacity case, charger-a wins despite coming second. It gets the whole 2000 W,
    // which lies between its 1380 W minimum and 3680 W maximum.
    QVERIFY(resultById.value(QStringLiteral("charger-a")).enabled);
    QCOMPARE(qRound(resultById.value(QStringLiteral("charger-a")).allocatedPower), 2000);
    QVERIFY(!resultById.value(QStringLiteral("charger-b")).enabled);
    // The refused charger is both disabled and given 0 W, not a partial share.
    QCOMPARE(qRound(resultById.value(QStringLiteral("charger-b")).allocatedPower), 0);
}

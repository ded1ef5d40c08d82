/*
 * Drives the smart charging manager's update cycle at chosen clock times against mock devices
 * reached over HTTP on loopback, then checks the currents, power switches, charging states and
 * schedules that result. Each test first adds things and sets their states, then writes the
 * charger's configuration to "energy.conf", and only then creates the manager, so the manager
 * starts with that configuration. A test runs either a whole cycle through simulationUpdate or a
 * single named stage. Local time is Vienna time for the whole run, which the clock-change cases
 * depend on. Spot-market cases switch on a mock price provider that is loaded from a bundled
 * dataset.
 */
#include "managertestbase.h"
#include "plugininfo.h"

#include "smartchargingmanager.h"
#include "spotmarketdataprovidermock.h"
#include "spotmarketmanager.h"
#include "tevraenergyjsonhandler.h"

#include <tevra/jsonrpcserver.h>
#include <tevra/thingmanager.h>
#include <tevracore/tevracore.h>

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <ctime>

using namespace tevraserver;

namespace {

// Built without a time spec, so it counts as local time, which initTestCase sets to Vienna's.
const QDateTime cycleTime(QDate(2026, 12, 14), QTime(11, 0));
// Prices from midnight UTC of the cycle's day, as the day-ahead market gives them at 13:00.
const QDateTime priceTime(QDate(2026, 12, 14), QTime(13, 0), Qt::UTC);

// From an hour later the cheapest hour left for a small share lies late in the evening.
const QDateTime eveningWindowTime = priceTime.addSecs(3600);

// The chargers whose announcements a cycle is counted for.
enum AnnouncingCharger { AcTargetTimeFarAway, AcSpotMarketShare, DcSpotMarketShare };

} // namespace

// The stages of the update cycle, driven with chosen times.
class TestManagerCycle : public ManagerTestBase
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // TZ is set before the base starts the core, and tzset makes the C library read it. From
        // then on every local time in these tests, including the manager's own, follows Vienna's
        // zone and its clock changes.
        qputenv("TZ", "Europe/Vienna");
        tzset();
        ManagerTestBase::initTestCase();
    }
    void cleanupTestCase() { ManagerTestBase::cleanupTestCase(); }
    void cleanup() { ManagerTestBase::cleanup(); }

    void overloadProtection_data();
    void overloadProtection();
    void overloadRecovery();
    void dcOverloadRecoveryWithinReportedMaximum();
    void manualSwitchOffEndsOverloadHold();
    void overloadLimitBeyond32Bits();
    void overloadReleasedWithoutLimit_data();
    void overloadReleasedWithoutLimit();
    void surplusCharging_data();
    void surplusCharging();
    void surplusSharedBetweenChargers();
    void surplusCappedByPhaseLimitStaysSteady();
    void timeRequirement_data();
    void timeRequirement();
    void timeRequirementGroupWithoutPhaseLimit();
    void repeatingTargetWhereTheClocksChange_data();
    void repeatingTargetWhereTheClocksChange();
    void spotMarketPlanning();
    void droppedDcFramesAnnounced();
    void dcControl_data();
    void dcControl();
    void stateOfChargeWithMeter();
    void stateOfChargeWithoutMeter();
    void announcementsPerCycle_data();
    void announcementsPerCycle();
    void removedChargerAnnouncesSchedules_data();
    void removedChargerAnnouncesSchedules();

private:
    // Sets up the charger of that kind on ports 1 to 3 with an empty meter reading. For the
    // spot-market kinds it also switches the market on at eveningWindowTime, and returns nullptr
    // when that fails.
    Thing *addAnnouncingCharger(AnnouncingCharger kind);
    Thing *addDcSpotMarketCharger(uint dailySpotMarketPercentage);
    // What "TevraEnergy.GetChargingSchedules" replies.
    QVariantList chargingSchedulesOverJsonRpc();
    // The mock provider with the first dataset, selected, switched on and offering
    // prices at that time; nullptr when that fails.
    SpotMarketDataProviderMock *enableMockSpotMarket(const QDateTime &now = priceTime);
    Thing *addEcoCharger(const QByteArray &phases, int carPhases, int carMaxCurrent,
                         const QVariantMap &globals, const QVariantMap &configuration = {},
                         bool phaseSwitching = false);
};

// A root meter on port 1, a charger on port 2 and its car on port 3 in eco mode.
Thing *TestManagerCycle::addEcoCharger(const QByteArray &phases, int carPhases, int carMaxCurrent,
                                       const QVariantMap &globals, const QVariantMap &configuration,
                                       bool phaseSwitching)
{
    // The things are added and the settings written before createManager, so the manager reads
    // this charger's configuration when it starts.
    Thing *meter = addThing(meterThingClassId, "Meter", 1);
    const ThingClassId chargerClass
        = phaseSwitching ? chargerPhaseSwitchingThingClassId : chargerThingClassId;
    Thing *charger = addThing(chargerClass, "Charger", 2, {{"phases", phases}});
    Thing *car = addThing(carThingClassId, "Car", 3);
    // If any thing is missing, setup ends here with nullptr and no manager is created; each
    // caller's QVERIFY turns that into a failure.
    if (!meter || !charger || !car)
        return nullptr;
    // The charger starts plugged in but switched off, reporting 6 A, and uses the given phases.
    // Whatever current a cycle chooses therefore shows up as a new maxChargingCurrent action.
    setStates(
        2, "connected=true&pluggedIn=true&power=false&maxChargingCurrent=6&usedPhases=" + phases);
    // The car accepts 6 A up to carMaxCurrent on carPhases phases and holds 50 % of 50 kWh. Tests
    // that need another capacity overwrite it after setup.
    setStates(3,
              QStringLiteral("batteryLevel=50&capacity=50&acMinChargingCurrent=6&"
                             "acMaxChargingCurrent=%1&acPhaseCount=%2")
                  .arg(carMaxCurrent)
                  .arg(carPhases)
                  .toUtf8());
    // Mode 1 is eco, with the car assigned and a 100 % target. The test's configuration is then
    // merged over these keys, so a given chargingMode or targetPercentage replaces the default.
    QVariantMap values {
        {"chargingMode", 1}, {"assignedCarId", QUuid(car->id())}, {"targetPercentage", 100u}};
    for (auto it = configuration.constBegin(); it != configuration.constEnd(); ++it)
        values.insert(it.key(), it.value());
    writeSettings(charger->id(), values, globals);
    createManager();
    setRootMeter(meter);
    // Actions the charger received during setup are cleared, so lastActionValue on port 2 sees
    // only what the test's own cycles send.
    clearActionHistory(2);
    return charger;
}

// A root meter on port 1 and on port 2 a charging-only DC charger in eco mode
// with a daily spot-market share for the vehicle on port 3.
Thing *TestManagerCycle::addDcSpotMarketCharger(uint dailySpotMarketPercentage)
{
    Thing *meter = addThing(meterThingClassId, "Meter", 1);
    Thing *charger = addThing(dcChargerThingClassId, "DC charger", 2);
    Thing *vehicle = addThing(dcVehicleThingClassId, "DC vehicle", 3);
    if (!meter || !charger || !vehicle)
        return nullptr;
    // Unlike the bidirectional chargers in dcControl, this charger only offers charging. The
    // vehicle on port 3 holds 50 % of 40 kWh.
    setStates(2, "connected=true&pluggedIn=true&chargingCapabilities=charging");
    setStates(3, "capacity=40&batteryLevel=50");
    // Eco mode with an 80 % target, so 30 % of 40 kWh is still missing. lockOnUnplug is what
    // droppedDcFramesAnnounced depends on when it unplugs. Unlike addEcoCharger, the action
    // history is kept.
    writeSettings(charger->id(),
                  {{"chargingMode", 1},
                   {"assignedCarId", QUuid(vehicle->id())},
                   {"targetPercentage", 80u},
                   {"dailySpotMarketPercentage", dailySpotMarketPercentage},
                   {"lockOnUnplug", true}});
    createManager();
    setRootMeter(meter);
    return charger;
}

SpotMarketDataProviderMock *TestManagerCycle::enableMockSpotMarket(const QDateTime &now)
{
    auto *provider = new SpotMarketDataProviderMock(nullptr, m_spotMarketManager);
    // The provider must be registered before it can be selected by its id. Failure at either step,
    // or at any later step, returns nullptr.
    if (!m_spotMarketManager->registerProvider(provider)
        || !m_spotMarketManager->changeProvider(provider->providerId()))
        return nullptr;
    // The market is switched on before the provider loads its prices.
    m_spotMarketManager->setEnabled(true);
    // The provider loads the bundled price dataset as seen at now, and its clock is then set to
    // the same time, so the market's prices line up with the cycle the test runs at now.
    if (!provider->prepareResourceData(":/resources/dataset-1.json", now))
        return nullptr;
    provider->setCurrentDateTime(now);
    // The provider is returned only when the manager reports the market as available, which every
    // planning test relies on.
    return m_spotMarketManager->available() ? provider : nullptr;
}

void TestManagerCycle::overloadProtection_data()
{
    QTest::addColumn<QByteArray>("phases");
    QTest::addColumn<QByteArray>("meter");
    QTest::addColumn<QVariant>("current"); // invalid: no current is sent
    QTest::addColumn<bool>("power");
    QTest::addColumn<double>("throttle");

    // Each row starts from addNormalModeCharger: the user's 16 A and a 32 A limit, which is 7360 W
    // per phase at 230 V. The excess is converted to amps and taken off the 16 A: 8694 − 7360 =
    // 1334 W, 1334 / 230 = 5.8 A, so 10.2 A is sent.
    QTest::newRow("single phase, 1334 W over")
        << QByteArray("A")
        << QByteArray("currentPowerPhaseA=8694&currentPowerPhaseB=0&currentPowerPhaseC=0")
        << QVariant(10.2) << true << 0.58;
    // 1150 W is 5 A, so 11 A is sent. The throttles in these rows equal the missing amps divided
    // by the 10 A between 16 A and a 6 A minimum: 5.8 / 10 = 0.58 above, 5 / 10 = 0.5 here.
    QTest::newRow("single phase, 1150 W over")
        << QByteArray("A")
        << QByteArray("currentPowerPhaseA=8510&currentPowerPhaseB=0&currentPowerPhaseC=0")
        << QVariant(11.0) << true << 0.5;
    // 9800 − 7360 = 2440 W is 10.6 A, more than the 10 A above the minimum. The charger is
    // switched off with a full throttle, and the last current sent is still 16 A.
    QTest::newRow("single phase, more over than above the minimum")
        << QByteArray("A")
        << QByteArray("currentPowerPhaseA=9800&currentPowerPhaseB=0&currentPowerPhaseC=0")
        << QVariant(16.0) << false << 1.0;
    // Only the worst phase counts. A is 920 W over, which is 4 A, giving 12 A and a throttle of 4
    // / 10. B, at 7000 W, stays under 7360 W.
    QTest::newRow("three phases, worst 920 W over")
        << QByteArray("ABC")
        << QByteArray("currentPowerPhaseA=8280&currentPowerPhaseB=7000&currentPowerPhaseC=0")
        << QVariant(12.0) << true << 0.4;
    // Phase B is over the limit, but this charger draws only on A, so it gets no action, no mark
    // and no throttle.
    QTest::newRow("single phase charger, only phase B over")
        << QByteArray("A")
        << QByteArray("currentPowerPhaseA=0&currentPowerPhaseB=8694&currentPowerPhaseC=0")
        << QVariant() << true << 0.0;
}

void TestManagerCycle::overloadProtection()
{
    QFETCH(QByteArray, phases);
    QFETCH(QByteArray, meter);
    QFETCH(QVariant, current);
    QFETCH(bool, power);
    QFETCH(double, throttle);

    Thing *charger = addNormalModeCharger(phases);
    QVERIFY(charger);
    setStates(1, meter);

    // Each row has some phase over the limit, so the pass reports true, even in the row where this
    // charger is left untouched.
    QVERIFY(runOverloadProtection(cycleTime));
    const ChargingState state = m_manager->chargingState(charger->id());
    // lastActionValue gives an invalid QVariant when no action of that name was sent, so the last
    // row expects no current action at all.
    QCOMPARE(lastActionValue(2, "maxChargingCurrent"), current);
    QCOMPARE(charger->stateValue("power").toBool(), power);
    // The charger is marked exactly in the rows that send a current, including the switched-off
    // row, which still sends 16 A.
    QCOMPARE(state.overloadProtectionActive(), current.isValid());
    // Throttles are compared in hundredths, so 0.58 matches despite floating-point rounding.
    QCOMPARE(qRound(state.overloadProtectionThrottle() * 100), qRound(throttle * 100));
    // Switching off engages the charging-enabled lock.
    if (!power)
        QCOMPARE(state.powerLockSeconds(), 300);
}

void TestManagerCycle::overloadRecovery()
{
    Thing *charger = addNormalModeCharger("A");
    QVERIFY(charger);
    setStates(1, "currentPowerPhaseA=8694&currentPowerPhaseB=0&currentPowerPhaseC=0");
    QVERIFY(runOverloadProtection(cycleTime));
    // The same case as the first row of overloadProtection_data: 5.8 A off the 16 A.
    QCOMPARE(charger->stateValue("maxChargingCurrent").toDouble(), 10.2);

    // Still too little room for the 5.8 A that are missing: the mark stays.
    setStates(1, "currentPowerPhaseA=6500&currentPowerPhaseB=0&currentPowerPhaseC=0");
    // 6500 W is under 7360 W, so the protection pass finds nothing over the limit and returns
    // false. Whether current comes back is then up to the recovery stage alone.
    QVERIFY(!runOverloadProtection(cycleTime.addSecs(60)));
    // 7360 − 6500 leaves 860 W, about 3.7 A, which is less than the 5.8 A taken.
    runStage("verifyOverloadProtectionRecovery", cycleTime.addSecs(60));
    QVERIFY(m_manager->chargingState(charger->id()).overloadProtectionActive());
    QCOMPARE(charger->stateValue("maxChargingCurrent").toDouble(), 10.2);

    // With 1334 W free on phase A the user's 16 A come back and the mark goes.
    setStates(1, "currentPowerPhaseA=6000&currentPowerPhaseB=0&currentPowerPhaseC=0");
    // The recovery stage runs on its own here, with no protection pass before it, and restores the
    // full 16 A in one step.
    runStage("verifyOverloadProtectionRecovery", cycleTime.addSecs(120));
    QCOMPARE(charger->stateValue("maxChargingCurrent").toDouble(), 16.0);
    const ChargingState state = m_manager->chargingState(charger->id());
    QVERIFY(!state.overloadProtectionActive());
    // A complete recovery clears the throttle as well as the mark.
    QCOMPARE(state.overloadProtectionThrottle(), 0.0);
}

// A DC charger's manual power above the maximum it reports comes back as that
// maximum, and the recovery ends there.
void TestManagerCycle::dcOverloadRecoveryWithinReportedMaximum()
{
    Thing *meter = addThing(meterThingClassId, "Meter", 1);
    Thing *charger = addThing(dcChargerThingClassId, "DC charger", 2);
    QVERIFY(meter && charger);
    setStates(2, "connected=true&pluggedIn=true&power=true&chargingPower=11000");
    // Normal mode with manual charging at 20000 W, above the 11000 W the charger reports. A 100 A
    // limit is 23000 W per phase at 230 V.
    writeSettings(charger->id(),
                  {{"chargingMode", 0},
                   {"targetPercentage", 80u},
                   {"manualChargingEnabled", true},
                   {"manualChargingPower", 20000.0}},
                  {{"phasePowerConsumptionLimit", 100u}});
    createManager();
    setRootMeter(meter);
    // 25000 W on phase A is 2000 W over 23000 W, so the pass lowers the charging power below what
    // the charger reported.
    setStates(1, "currentPowerPhaseA=25000&currentPowerPhaseB=0&currentPowerPhaseC=0");
    QVERIFY(runOverloadProtection(cycleTime));
    QVERIFY(m_manager->chargingState(charger->id()).overloadProtectionActive());
    QVERIFY(charger->stateValue("chargingPower").toDouble() < 11000.0);

    setStates(1, "currentPowerPhaseA=0&currentPowerPhaseB=0&currentPowerPhaseC=0");
    // An empty meter leaves room for the full 20000 W, yet the check expects the reported 11000 W,
    // with the mark cleared in the same stage.
    runStage("verifyOverloadProtectionRecovery", cycleTime.addSecs(60));
    QCOMPARE(charger->stateValue("chargingPower").toDouble(), 11000.0);
    QVERIFY(!m_manager->chargingState(charger->id()).overloadProtectionActive());
}

void TestManagerCycle::manualSwitchOffEndsOverloadHold()
{
    Thing *charger = addNormalModeCharger("A");
    QVERIFY(charger);
    setStates(1, "currentPowerPhaseA=8694&currentPowerPhaseB=0&currentPowerPhaseC=0");
    QVERIFY(runOverloadProtection(cycleTime));
    QVERIFY(m_manager->chargingState(charger->id()).overloadProtectionActive());

    // Runs as a user action and not in a cycle, so the hold must end at once on that action alone.
    executeUserAction(charger, "power", false);
    const ChargingState state = m_manager->chargingState(charger->id());
    QVERIFY(!state.overloadProtectionActive());
    QCOMPARE(state.overloadProtectionThrottle(), 0.0);
    // Switching off by hand also clears the configuration's manual charging flag.
    QVERIFY(!m_manager->chargingConfiguration(charger->id()).manualChargingEnabled());
}

void TestManagerCycle::overloadLimitBeyond32Bits()
{
    Thing *charger = addNormalModeCharger("A");
    QVERIFY(charger);
    setStates(1, "currentPowerPhaseA=8694&currentPowerPhaseB=0&currentPowerPhaseC=0");
    // As in the first row of overloadProtection_data: 10.2 A are left after the overload.
    QVERIFY(runOverloadProtection(cycleTime));
    QCOMPARE(charger->stateValue("maxChargingCurrent").toDouble(), 10.2);

    // 18,673,771 A x 230 V exceed 32 bits (they would wrap to 34 W): no phase is
    // over such a limit, and the recovery finds room for the user's 16 A.
    m_manager->setPhasePowerLimit(18673771);
    // Lets any work queued by the limit change run before the next pass.
    QCoreApplication::processEvents();
    // No phase can be over such a limit, so the pass reports false. The 16 A checked right after
    // are expected from this single call, with no separate recovery stage run.
    QVERIFY(!runOverloadProtection(cycleTime.addSecs(60)));
    QCOMPARE(charger->stateValue("maxChargingCurrent").toDouble(), 16.0);
    QVERIFY(!m_manager->chargingState(charger->id()).overloadProtectionActive());
}

void TestManagerCycle::overloadReleasedWithoutLimit_data()
{
    QTest::addColumn<bool>("removeRootMeter");

    QTest::newRow("phase power limit unset") << false;
    QTest::newRow("root meter gone") << true;
}

void TestManagerCycle::overloadReleasedWithoutLimit()
{
    QFETCH(bool, removeRootMeter);

    Thing *charger = addNormalModeCharger("A");
    QVERIFY(charger);
    // 9800 W is the case that switches the charger off (see overloadProtection_data), and that
    // switch-off also sets the 300 s power lock.
    setStates(1, "currentPowerPhaseA=9800&currentPowerPhaseB=0&currentPowerPhaseC=0");
    QVERIFY(runOverloadProtection(cycleTime));
    QVERIFY(!charger->stateValue("power").toBool());

    // The spy starts after the overload, so it counts only the release.
    QSignalSpy stateChanged(m_manager, &SmartChargingManager::chargingStateChanged);
    if (removeRootMeter) {
        // Without a root meter there is no reading to compare, and the pass reports no overload.
        // The release is expected to come from this pass.
        setRootMeter(nullptr);
        QVERIFY(!runOverloadProtection(cycleTime.addSecs(60)));
    } else {
        // A limit of 0 counts as unset here. Only processing events follows, with no stage run, so
        // the change itself must bring the release.
        m_manager->setPhasePowerLimit(0);
        QCoreApplication::processEvents();
    }
    // Nothing can be over any more: the user's values come back, past the lock.
    const ChargingState state = m_manager->chargingState(charger->id());
    QVERIFY(!state.overloadProtectionActive());
    QCOMPARE(state.overloadProtectionThrottle(), 0.0);
    QVERIFY(!stateChanged.isEmpty());
    // Power comes back on even though at most 60 s of the 300 s lock have passed.
    QVERIFY(charger->stateValue("power").toBool());
    QCOMPARE(charger->stateValue("maxChargingCurrent").toDouble(), 16.0);
}

void TestManagerCycle::surplusCharging_data()
{
    QTest::addColumn<QByteArray>("phases");
    QTest::addColumn<int>("carPhases");
    QTest::addColumn<int>("carMaxCurrent");
    QTest::addColumn<QByteArray>("meter");
    QTest::addColumn<QByteArray>("storage"); // empty: no energy storage
    QTest::addColumn<QVariantMap>("globals");
    QTest::addColumn<double>("current");
    QTest::addColumn<bool>("power");
    QTest::addColumn<int>("waitingReason");
    QTest::addColumn<int>("desiredPhaseCount"); // 0: a charger without phase switching

    const QVariantMap none;
    const int noReason = ChargingState::WaitingReasonNone;
    // At 230 V, 2300 W exported on one phase is 10 A.
    QTest::newRow("10 A of surplus on one phase")
        << QByteArray("A") << 1 << 16
        << QByteArray("currentPowerPhaseA=-2300&currentPowerPhaseB=0&currentPowerPhaseC=0")
        << QByteArray() << none << 10.0 << true << noReason << 0;
    // 1000 W is 4.35 A, under the car's 6 A minimum, yet the tolerance still starts the charger at
    // 6 A.
    QTest::newRow("tolerance lets 4.35 A start at the minimum")
        << QByteArray("A") << 1 << 16
        << QByteArray("currentPowerPhaseA=-1000&currentPowerPhaseB=0&currentPowerPhaseC=0")
        << QByteArray() << none << 6.0 << true << noReason << 0;
    // The export is the same, but now an idle home battery at 95 % is present. The 6 A minimum is
    // still sent, yet power stays off and the reason is surplus power.
    QTest::newRow("idle home battery asks for the whole minimum")
        << QByteArray("A") << 1 << 16
        << QByteArray("currentPowerPhaseA=-1000&currentPowerPhaseB=0&currentPowerPhaseC=0")
        << QByteArray("batteryLevel=95&currentPower=0") << none << 6.0 << false
        << int(ChargingState::WaitingReasonSurplusPower) << 0;
    // The battery is at 20 %, under the 25 % consideration level, and charges with 9290 W. Even a
    // 9000 W export does not start the car, and the reason names the home battery.
    QTest::newRow("home battery below the consideration level")
        << QByteArray("A") << 1 << 16
        << QByteArray("currentPowerPhaseA=-9000&currentPowerPhaseB=0&currentPowerPhaseC=0")
        << QByteArray("batteryLevel=20&currentPower=9290")
        << QVariantMap {{"batteryLevelConsideration", 0.25}} << 6.0 << false
        << int(ChargingState::WaitingReasonHomeBattery) << 0;
    // Nothing is exported, but the battery's 2300 W charge is counted as available: 2300 / 230 =
    // 10 A.
    QTest::newRow("charging home battery lends its power")
        << QByteArray("A") << 1 << 16
        << QByteArray("currentPowerPhaseA=0&currentPowerPhaseB=0&currentPowerPhaseC=0")
        << QByteArray("batteryLevel=33&currentPower=2300")
        << QVariantMap {{"batteryLevelConsideration", 0.25}} << 10.0 << true << noReason << 0;
    // Above its 80 % upper limit the battery discharges 1000 W, and the result equals the 2300 W
    // export alone: 10 A.
    QTest::newRow("home battery above its upper limit may discharge into the car")
        << QByteArray("A") << 1 << 16
        << QByteArray("currentPowerPhaseA=-2300&currentPowerPhaseB=0&currentPowerPhaseC=0")
        << QByteArray("batteryLevel=81&currentPower=-1000")
        << QVariantMap {{"batteryLevelConsideration", 0.25}, {"batteryLevelUpperLimit", 0.8}}
        << 10.0 << true << noReason << 0;
    // 2300 W less the 1000 W discharge leaves 1300 W. That is short of the 1380 W that 6 A need on
    // one phase, and the row expects the car to wait.
    QTest::newRow("home battery at its upper limit keeps its discharge")
        << QByteArray("A") << 1 << 16
        << QByteArray("currentPowerPhaseA=-2300&currentPowerPhaseB=0&currentPowerPhaseC=0")
        << QByteArray("batteryLevel=80&currentPower=-1000")
        << QVariantMap {{"batteryLevelConsideration", 0.25}, {"batteryLevelUpperLimit", 0.8}} << 6.0
        << false << int(ChargingState::WaitingReasonSurplusPower) << 0;
    // A 16 A limit is 3680 W per phase. Phase A already draws 2000 W, which leaves 1680 W, or 7.3
    // A, even though B and C export 4000 W between them.
    QTest::newRow("phase A allows only 7.3 A")
        << QByteArray("A") << 1 << 16
        << QByteArray("currentPowerPhaseA=2000&currentPowerPhaseB=-2000&currentPowerPhaseC=-2000")
        << QByteArray() << QVariantMap {{"phasePowerConsumptionLimit", 16u}} << 7.3 << true
        << noReason << 0;
    // The net export of 4000 + 5000 − 1000 = 8000 W over the car's two phases gives 8000 / 460 =
    // 17.4 A per phase. That is well under the 32 A limit, even on phase C with its 1000 W.
    QTest::newRow("two-phase car on a three-phase charger")
        << QByteArray("ABC") << 2 << 32
        << QByteArray("currentPowerPhaseA=-4000&currentPowerPhaseB=-5000&currentPowerPhaseC=1000")
        << QByteArray() << QVariantMap {{"phasePowerConsumptionLimit", 32u}} << 17.4 << true
        << noReason << 0;
    // 3000 W over three phases is 4.35 A per phase, so the charger starts at the 6 A minimum.
    QTest::newRow("three phases at 4.35 A start at the minimum")
        << QByteArray("ABC") << 3 << 32
        << QByteArray("currentPowerPhaseA=-1000&currentPowerPhaseB=-1000&currentPowerPhaseC=-1000")
        << QByteArray() << QVariantMap {{"phasePowerConsumptionLimit", 32u}} << 6.0 << true
        << noReason << 0;
    // A phase count of 0 is handled like one phase: 2300 W gives 10 A.
    QTest::newRow("car without a phase count charges on one phase")
        << QByteArray("A") << 0 << 16
        << QByteArray("currentPowerPhaseA=-2300&currentPowerPhaseB=0&currentPowerPhaseC=0")
        << QByteArray() << none << 10.0 << true << noReason << 0;
    // 4600 W over three phases is 6.67 A, sent as 6.7 A. That reaches the 6 A minimum, so three
    // phases are asked for.
    QTest::newRow("phase switching: enough for three phases")
        << QByteArray("ABC") << 3 << 16
        << QByteArray("currentPowerPhaseA=-4600&currentPowerPhaseB=0&currentPowerPhaseC=0")
        << QByteArray() << none << 6.7 << true << noReason << 3;
    // On three phases 2300 W would be only 3.33 A. On one phase it is 10 A, so one phase is asked
    // for and nothing is drawn from the grid.
    QTest::newRow("phase switching: one phase without acquisition")
        << QByteArray("ABC") << 3 << 16
        << QByteArray("currentPowerPhaseA=-2300&currentPowerPhaseB=0&currentPowerPhaseC=0")
        << QByteArray() << none << 10.0 << true << noReason << 1;
}

void TestManagerCycle::surplusCharging()
{
    QFETCH(QByteArray, phases);
    QFETCH(int, carPhases);
    QFETCH(int, carMaxCurrent);
    QFETCH(QByteArray, meter);
    QFETCH(QByteArray, storage);
    QFETCH(QVariantMap, globals);
    QFETCH(double, current);
    QFETCH(bool, power);
    QFETCH(int, waitingReason);
    QFETCH(int, desiredPhaseCount);

    // The storage is added before addEcoCharger creates the manager, so the manager knows it from
    // the start. Port 4 is free because the eco setup uses ports 1 to 3.
    if (!storage.isEmpty()) {
        QVERIFY(addThing(energyStorageThingClassId, "Storage", 4));
        setStates(4, storage);
    }
    // Only rows that expect a desired phase count use the phase-switching charger class.
    Thing *charger
        = addEcoCharger(phases, carPhases, carMaxCurrent, globals, {}, desiredPhaseCount != 0);
    QVERIFY(charger);
    setStates(1, meter);

    // A single full cycle runs at cycleTime. processEvents then lets pending events run before any
    // state is read.
    m_manager->simulationUpdate(cycleTime);
    QCoreApplication::processEvents();
    QCOMPARE(lastActionValue(2, "maxChargingCurrent").toDouble(), current);
    QCOMPARE(charger->stateValue("power").toBool(), power);
    const ChargingState state = m_manager->chargingState(charger->id());
    QCOMPARE(int(state.waitingReason()), waitingReason);
    // Rows where the charger waits expect the idle mode.
    QCOMPARE(state.mode(), power ? ChargingState::ModeSurplusCharging : ChargingState::ModeIdle);
    // A start on the manager's own account locks the charger.
    QCOMPARE(state.powerLockSeconds(), power ? 300 : -1);
    if (desiredPhaseCount != 0)
        QCOMPARE(lastActionValue(2, "desiredPhaseCount").toInt(), desiredPhaseCount);
}

void TestManagerCycle::surplusSharedBetweenChargers()
{
    Thing *meter = addThing(meterThingClassId, "Meter", 1);
    QVERIFY(meter);
    QList<Thing *> chargers;
    for (int i = 0; i < 2; ++i) {
        // The chargers sit on ports 2 and 4 and their cars on 3 and 5. Each pair is in eco mode
        // with a one-phase car of up to 16 A.
        Thing *charger = addThing(chargerThingClassId, "Charger", 2 + 2 * i);
        Thing *car = addThing(carThingClassId, "Car", 3 + 2 * i);
        QVERIFY(charger && car);
        setStates(2 + 2 * i, "connected=true&pluggedIn=true&power=false");
        setStates(3 + 2 * i, "batteryLevel=50&acPhaseCount=1&acMaxChargingCurrent=16");
        writeSettings(charger->id(), {{"chargingMode", 1}, {"assignedCarId", QUuid(car->id())}});
        chargers.append(charger);
    }
    createManager();
    setRootMeter(meter);
    // 6900 W at 230 V is 30 A, which splits into 15 A for each charger.
    setStates(1, "currentPowerPhaseA=-6900&currentPowerPhaseB=0&currentPowerPhaseC=0");

    // Each alone could take 16 A; together they share the 6900 W equally.
    m_manager->simulationUpdate(cycleTime);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(chargers.at(i)->stateValue("maxChargingCurrent").toDouble(), 15.0);
        QVERIFY(chargers.at(i)->stateValue("power").toBool());
    }
}

void TestManagerCycle::surplusCappedByPhaseLimitStaysSteady()
{
    // A 32 A limit on phase A is 7360 W.
    Thing *charger = addEcoCharger("A", 1, 32, {{"phasePowerConsumptionLimit", 32u}});
    QVERIFY(charger);

    // The house draws 20 A on phase A while B and C export: 23.5 A of surplus, of
    // which phase A has room for 12 A. The meter follows the charger's own draw.
    QList<double> currents;
    for (int minute = 0; minute < 4; ++minute) {
        // Each minute the meter shows the house's own 4600 W on phase A plus whatever the charger
        // drew after the previous minute, so every cycle sees the effect of its predecessor's
        // choice.
        const int chargerPower = qRound(charger->stateValue("currentPower").toDouble());
        setStates(1,
                  QStringLiteral("currentPowerPhaseA=%1&currentPowerPhaseB=-5000&"
                                 "currentPowerPhaseC=-5000")
                      .arg(4600 + chargerPower)
                      .toUtf8());
        m_manager->simulationUpdate(cycleTime.addSecs(60 * minute));
        QCoreApplication::processEvents();
        currents.append(charger->stateValue("maxChargingCurrent").toDouble());
    }
    // All four cycles must land on the same 12 A, so the charger's own draw fed back into phase A
    // must not shrink the room the next cycle finds.
    QCOMPARE(currents, QList<double>({12.0, 12.0, 12.0, 12.0}));
    QVERIFY(charger->stateValue("power").toBool());
}

void TestManagerCycle::timeRequirement_data()
{
    QTest::addColumn<int>("minutesToTarget");
    QTest::addColumn<bool>("forced");

    // At 230 V and 90 % efficiency, 16 A store 3312 W, so 10 kWh take about 3.02 h. That is more
    // than the 110 minutes left to the internal target, which lies 10 minutes before the user's.
    QTest::newRow("target in 2 h, 3 h needed") << 120 << true;
    // 590 minutes to the internal target leave more than enough time, so nothing is forced yet.
    QTest::newRow("target in 10 h, 3 h needed") << 600 << false;
    // The internal target already lies 5 minutes in the past.
    QTest::newRow("target in 5 min, inside the 10 min margin") << 5 << true;
}

void TestManagerCycle::timeRequirement()
{
    QFETCH(int, minutesToTarget);
    QFETCH(bool, forced);

    const QDateTime target = cycleTime.addSecs(minutesToTarget * 60);
    // Mode 2 replaces the eco default, and endDateTime is the user's target.
    Thing *charger = addEcoCharger("A", 1, 16, {}, {{"chargingMode", 2}, {"endDateTime", target}});
    QVERIFY(charger);
    // With the 50 % level and the 100 % target from addEcoCharger, a 20 kWh capacity leaves 10 kWh
    // to charge.
    setStates(3, "capacity=20");
    setStates(1, "currentPowerPhaseA=0&currentPowerPhaseB=0&currentPowerPhaseC=0");

    m_manager->simulationUpdate(cycleTime);
    // 50 % of 20 kWh at 16 A on one phase with 10 % loss.
    const double hoursNeeded = 0.5 * 20000 / (0.9 * 16 * 230);
    // The manager plans for 10 minutes before the user's target.
    const QDateTime internalTarget = target.addSecs(-600);
    const ChargingSchedules schedules = m_manager->chargingSchedules();
    QCOMPARE(schedules.count(), 1);
    QCOMPARE(schedules.first().action().issuer(),
             ChargingAction::ChargingActionIssuerTimeRequirement);
    // A schedule never ends before it starts.
    QCOMPARE(schedules.first().endDateTime(), qMax(internalTarget, cycleTime));
    const ChargingState state = m_manager->chargingState(charger->id());
    if (forced) {
        QCOMPARE(schedules.first().startDateTime(), cycleTime);
        // 3.02 h is 10869 s. With the internal target 6600 s ahead, that is 4269 s too late; with
        // the target 300 s behind, it is 11169 s.
        QCOMPARE(state.targetTimeOvershot(),
                 int(qint64(hoursNeeded * 3600) - cycleTime.secsTo(internalTarget)));
        QCOMPARE(state.mode(), ChargingState::ModeTimeRequirement);
        QVERIFY(charger->stateValue("power").toBool());
        // Without a phase power limit the charger's maximum less the 1 A margin.
        QCOMPARE(charger->stateValue("maxChargingCurrent").toDouble(), 15.0);
    } else {
        // 10869 s are 181.2 minutes, which round up to 182.
        QCOMPARE(schedules.first().durationMinutes(), int(std::ceil(hoursNeeded * 60)));
        QCOMPARE(state.targetTimeOvershot(), 0);
        // The surplus pass runs after the time requirement and has the last word.
        QCOMPARE(state.waitingReason(), ChargingState::WaitingReasonSurplusPower);
        QVERIFY(!charger->stateValue("power").toBool());
    }
}

void TestManagerCycle::repeatingTargetWhereTheClocksChange_data()
{
    // Times in UTC; a target time of 02:30 local time.
    QTest::addColumn<QList<int>>("repeatDays");
    QTest::addColumn<QDateTime>("cycle");
    QTest::addColumn<QDateTime>("expectedTarget");

    const auto utc = [](int month, int day, int hour, int minute) {
        return QDateTime(QDate(2022, month, day), QTime(hour, minute), Qt::UTC);
    };
    // On Sunday 27 March 2022, Vienna's clocks jump from 02:00 to 03:00, so 02:30 does not exist.
    // The target expected is 01:30 UTC, which is 02:30 on the winter offset. The cycle runs at
    // Saturday 20:00 local time.
    QTest::newRow("spring gap, Sundays, Saturday evening")
        << QList<int> {7} << utc(3, 26, 19, 0) << utc(3, 27, 1, 30);
    // On 30 October 2022, 02:30 comes twice. At 00:00 UTC, the first 02:00, the first 02:30 (00:30
    // UTC) is still ahead and becomes the target.
    QTest::newRow("autumn repeat, every day, before the target")
        << QList<int> {1, 2, 3, 4, 5, 6, 7} << utc(10, 30, 0, 0) << utc(10, 30, 0, 30);
    // At 01:00 UTC, the second 02:00, the second 02:30 (01:30 UTC) is not used. The target moves
    // to Monday 02:30, which is 01:30 UTC.
    QTest::newRow("autumn repeat, every day, second 02:00: tomorrow")
        << QList<int> {1, 2, 3, 4, 5, 6, 7} << utc(10, 30, 1, 0) << utc(10, 31, 1, 30);
}

// The target time of a weekly schedule stays set, and its plan follows it.
void TestManagerCycle::repeatingTargetWhereTheClocksChange()
{
    QFETCH(QList<int>, repeatDays);
    QFETCH(QDateTime, cycle);
    QFETCH(QDateTime, expectedTarget);

    QVariantList days;
    for (int day : repeatDays)
        days.append(day);
    // Only its 02:30 time of day bears on the expected targets; the January date lies before every
    // cycle.
    const QDateTime endDateTime(QDate(2022, 1, 5), QTime(2, 30));
    Thing *charger = addEcoCharger(
        "A", 1, 16, {}, {{"chargingMode", 2}, {"endDateTime", endDateTime}, {"repeatDays", days}});
    QVERIFY(charger);
    setStates(3, "capacity=20");
    setStates(1, "currentPowerPhaseA=0&currentPowerPhaseB=0&currentPowerPhaseC=0");
    // The row's UTC time as local time; this local cycleTime shadows the namespace constant.
    const QDateTime cycleTime = cycle.toLocalTime();
    // The C library's mktime remembers the second 02:30 as winter time.
    QDateTime(QDate(2022, 10, 30), QTime(1, 30), Qt::UTC).toLocalTime();

    m_manager->simulationUpdate(cycleTime);

    QCOMPARE(m_manager->chargingConfiguration(charger->id()).chargingMode(),
             ChargingConfiguration::ChargingModeEcoWithTargetTime);
    const ChargingSchedules schedules = m_manager->chargingSchedules();
    QCOMPARE(schedules.count(), 1);
    QCOMPARE(schedules.first().action().issuer(),
             ChargingAction::ChargingActionIssuerTimeRequirement);
    // The schedule ends 10 minutes before the expected target, the same margin as in
    // timeRequirement.
    QCOMPARE(schedules.first().endDateTime().toUTC(), expectedTarget.addSecs(-600));
}

void TestManagerCycle::timeRequirementGroupWithoutPhaseLimit()
{
    Thing *meter = addThing(meterThingClassId, "Meter", 1);
    QVERIFY(meter);
    const QDateTime target = cycleTime.addSecs(2 * 3600);
    QList<Thing *> chargers;
    for (int i = 0; i < 2; ++i) {
        // The chargers sit on ports 2 and 4 and their cars on 3 and 5. Each charger has the same 2
        // h target and a 100 % goal.
        Thing *charger = addThing(chargerThingClassId, "Charger", 2 + 2 * i);
        Thing *car = addThing(carThingClassId, "Car", 3 + 2 * i);
        QVERIFY(charger && car);
        setStates(2 + 2 * i, "connected=true&pluggedIn=true&power=false");
        // About 9 hours to charge at 16 A: the target in 2 hours forces both.
        setStates(3 + 2 * i, "batteryLevel=10&capacity=37&acPhaseCount=1&acMaxChargingCurrent=16");
        writeSettings(charger->id(),
                      {{"chargingMode", 2},
                       {"assignedCarId", QUuid(car->id())},
                       {"targetPercentage", 100u},
                       {"endDateTime", target}});
        chargers.append(charger);
    }
    createManager();
    setRootMeter(meter);
    // An empty meter reading gives no surplus, so only the time requirement can switch the
    // chargers on.
    setStates(1, "currentPowerPhaseA=0&currentPowerPhaseB=0&currentPowerPhaseC=0");

    // No phase power limit: nothing shared bounds the two idle chargers.
    m_manager->simulationUpdate(cycleTime);
    QCoreApplication::processEvents();
    for (Thing *charger : qAsConst(chargers)) {
        QVERIFY(charger->stateValue("power").toBool());
        QCOMPARE(m_manager->chargingState(charger->id()).mode(),
                 ChargingState::ModeTimeRequirement);
    }
}

void TestManagerCycle::spotMarketPlanning()
{
    const QDateTime now = priceTime;
    // A 20 % daily share with a capacity of 40 kWh makes the share 8 kWh.
    Thing *charger = addEcoCharger("A", 1, 16, {}, {{"dailySpotMarketPercentage", 20u}});
    QVERIFY(charger);
    setStates(3, "capacity=40");
    SpotMarketDataProviderMock *provider = enableMockSpotMarket();
    QVERIFY(provider);

    // The spy is set before the first cycle, so planning must be announced exactly once.
    QSignalSpy schedulesChanged(m_manager, &SmartChargingManager::chargingSchedulesChanged);
    m_manager->simulationUpdate(now);
    QCOMPARE(schedulesChanged.count(), 1);
    const ChargingSchedules planned = m_manager->chargingSchedules();
    QVERIFY(!planned.isEmpty());
    int minutes = 0;
    for (const ChargingSchedule &schedule : planned) {
        QCOMPARE(schedule.action().issuer(),
                 ChargingAction::ChargingActionIssuerSpotMarketCharging);
        minutes += schedule.durationMinutes();
    }
    // 20 % of 40 kWh at 3680 W with 10 % loss: 144 whole minutes.
    QVERIFY2(minutes >= 144, qPrintable(QString::number(minutes)));

    // Outside every window the charger waits; inside one it charges with its maximum.
    const ChargingSchedule first = planned.first();
    // The waiting reason is checked only when the first window starts after now.
    const QDateTime waiting = first.startDateTime() > now ? now : QDateTime();
    if (waiting.isValid())
        QCOMPARE(m_manager->chargingState(charger->id()).waitingReason(),
                 ChargingState::WaitingReasonSpotMarketWindow);
    // One minute into the first window.
    const QDateTime inside = first.startDateTime().addSecs(60);
    // The provider's clock moves with the cycle, so the market's current time matches the time the
    // manager runs at.
    provider->setCurrentDateTime(inside);
    m_manager->simulationUpdate(inside);
    QCOMPARE(m_manager->chargingState(charger->id()).mode(), ChargingState::ModeSpotMarketCharging);
    QVERIFY(charger->stateValue("power").toBool());
    QCOMPARE(charger->stateValue("maxChargingCurrent").toDouble(), 16.0);

    // A market that is no longer available takes every spot-market schedule away at once.
    schedulesChanged.clear();
    provider->disable();
    // A single cycle after the provider is disabled must clear the schedules and announce that
    // once.
    m_manager->simulationUpdate(inside.addSecs(60));
    QCOMPARE(schedulesChanged.count(), 1);
    QVERIFY(m_manager->chargingSchedules().isEmpty());
}

void TestManagerCycle::droppedDcFramesAnnounced()
{
    // A 20 % daily share of the DC vehicle's 40 kWh, planned with the market at priceTime.
    Thing *charger = addDcSpotMarketCharger(20);
    QVERIFY(charger);
    QVERIFY(enableMockSpotMarket());
    m_manager->simulationUpdate(priceTime);
    QVERIFY(!m_manager->chargingSchedules().isEmpty());

    // Unplugging with lock on unplug drops the planned frames; clients hear of it.
    QSignalSpy schedulesChanged(m_manager, &SmartChargingManager::chargingSchedulesChanged);
    // No cycle runs between the unplug and the checks, so the change of state alone must drop the
    // frames and send one announcement.
    setStates(2, "pluggedIn=false");
    QVERIFY(m_manager->chargingSchedules().isEmpty());
    QCOMPARE(schedulesChanged.count(), 1);
}

void TestManagerCycle::dcControl_data()
{
    QTest::addColumn<int>("chargers");
    QTest::addColumn<QByteArray>("meter");
    QTest::addColumn<int>("batteryLevel");
    QTest::addColumn<QByteArray>("storage");
    QTest::addColumn<double>("chargingPower");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("waitingReason");

    // Exporting is 6000 W over three phases; importing, below, is 4500 W drawn.
    const QByteArray exporting
        = "currentPowerPhaseA=-2000&currentPowerPhaseB=-2000&currentPowerPhaseC=-2000";
    const QByteArray importing
        = "currentPowerPhaseA=1500&currentPowerPhaseB=1500&currentPowerPhaseC=1500";
    // The DC charger takes the whole 6000 W surplus as charging power.
    QTest::newRow("surplus") << 1 << exporting << 60 << QByteArray() << 6000.0
                             << int(ChargingState::ModeSurplusCharging)
                             << int(ChargingState::WaitingReasonNone);
    // A bidirectional charger covers the whole 4500 W import by discharging, which shows as
    // negative charging power.
    QTest::newRow("discharge to cover the import")
        << 1 << importing << 60 << QByteArray() << -4500.0 << int(ChargingState::ModeDischarging)
        << int(ChargingState::WaitingReasonNone);
    // Two chargers split the 4500 W import, 2250 W each.
    QTest::newRow("two chargers share the import")
        << 2 << importing << 60 << QByteArray() << -2250.0 << int(ChargingState::ModeDischarging)
        << int(ChargingState::WaitingReasonNone);
    // A vehicle at 30 % sits at the 30 % discharge floor every charger in dcControl gets, so it
    // neither discharges nor charges.
    QTest::newRow("vehicle at its discharge floor")
        << 1 << importing << 30 << QByteArray() << 0.0 << int(ChargingState::ModeIdle)
        << int(ChargingState::WaitingReasonSurplusPower);
    // Even with an export, a home battery at 20 % keeps the charger idle, and the reason names the
    // home battery.
    QTest::newRow("home battery below the consideration level")
        << 1 << exporting << 60 << QByteArray("batteryLevel=20&currentPower=0") << 0.0
        << int(ChargingState::ModeIdle) << int(ChargingState::WaitingReasonHomeBattery);
}

void TestManagerCycle::dcControl()
{
    QFETCH(int, chargers);
    QFETCH(QByteArray, meter);
    QFETCH(int, batteryLevel);
    QFETCH(QByteArray, storage);
    QFETCH(double, chargingPower);
    QFETCH(int, mode);
    QFETCH(int, waitingReason);

    Thing *meterThing = addThing(meterThingClassId, "Meter", 1);
    QVERIFY(meterThing);
    if (!storage.isEmpty()) {
        // The storage takes port 2, so the chargers start on port 3, each with its vehicle on the
        // next port.
        QVERIFY(addThing(energyStorageThingClassId, "Storage", 2));
        setStates(2, storage);
    }
    QList<Thing *> dcChargers;
    for (int i = 0; i < chargers; ++i) {
        Thing *charger = addThing(dcChargerThingClassId, "DC charger", 3 + 2 * i);
        Thing *vehicle = addThing(dcVehicleThingClassId, "DC vehicle", 4 + 2 * i);
        QVERIFY(charger && vehicle);
        setStates(3 + 2 * i, "connected=true&pluggedIn=true&chargingCapabilities=bidirectional");
        setStates(4 + 2 * i, "capacity=60&batteryLevel=" + QByteArray::number(batteryLevel));
        // Eco mode with an 80 % target and a 30 % discharge floor for every charger.
        writeSettings(charger->id(),
                      {{"chargingMode", 1},
                       {"assignedCarId", QUuid(vehicle->id())},
                       {"targetPercentage", 80u},
                       {"dischargeFloorPercentage", 30u}});
        dcChargers.append(charger);
    }
    createManager();
    setRootMeter(meterThing);
    setStates(1, meter);

    m_manager->simulationUpdate(cycleTime);
    for (Thing *charger : qAsConst(dcChargers)) {
        QCOMPARE(charger->stateValue("chargingPower").toDouble(), chargingPower);
        // Power is expected on whenever the charging power is nonzero, in either direction.
        QCOMPARE(charger->stateValue("power").toBool(), chargingPower != 0);
        const ChargingState state = m_manager->chargingState(charger->id());
        QCOMPARE(int(state.mode()), mode);
        QCOMPARE(int(state.waitingReason()), waitingReason);
    }
}

void TestManagerCycle::stateOfChargeWithMeter()
{
    Thing *charger = addEcoCharger("A", 1, 16, {});
    QVERIFY(charger);
    // The car is found through the assigned car id in the manager's configuration. The estimate is
    // read from the car's dynamic properties.
    Thing *car = TevraCore::instance()->thingManager()->thingById(
        m_manager->chargingConfiguration(charger->id()).assignedCarId());
    QVERIFY(car);
    // 40 % replaces the 50 % from addEcoCharger as the starting level; the capacity stays at 50
    // kWh.
    setStates(3, "batteryLevel=40");

    // One metered minute at 11 kW into 50 kWh with the default 10 % loss: 0.33 %.
    const ThingPowerLogEntry entry(cycleTime, charger->id(), 11000, 0, 0);
    m_manager->simulationUpdateManualSoCsWithMeter(EnergyLogs::SampleRate1Min, entry);
    QCOMPARE(qRound(car->property("preciseSoC").toDouble() * 1000), 40330);
    // totalEnergyCharged is checked in thousandths: 0.165 gives 165.
    QCOMPARE(qRound(car->property("totalEnergyCharged").toDouble() * 1000), 165);
    // 40.33 still rounds to 40, the level the car already reports, so no batteryLevel action is
    // sent.
    QCOMPARE(actionCount(3, "batteryLevel"), 0);

    // An estimate that rounds to another level is published; none passes 100 %.
    car->setProperty("preciseSoC", 99.9);
    m_manager->simulationUpdateManualSoCsWithMeter(EnergyLogs::SampleRate1Min, entry);
    QCOMPARE(car->property("preciseSoC").toDouble(), 100.0);
    QCOMPARE(lastActionValue(3, "batteryLevel").toInt(), 100);
}

void TestManagerCycle::stateOfChargeWithoutMeter()
{
    // A charger without a meter of its own, in normal mode so that it keeps charging.
    Thing *charger = addThing(simpleChargerThingClassId, "Charger", 2);
    Thing *car = addThing(carThingClassId, "Car", 3);
    QVERIFY(charger && car);
    // Switched on at 32 A, and no root meter is set in this test.
    setStates(2, "connected=true&power=true&maxChargingCurrent=32");
    setStates(3, "batteryLevel=50&capacity=40");
    writeSettings(charger->id(), {{"chargingMode", 0}, {"assignedCarId", QUuid(car->id())}});
    createManager();

    // The first cycle only takes the car's level as its start.
    m_manager->simulationUpdate(cycleTime);
    // The first cycle only records a start: the car's 50 % and the cycle's time.
    QCOMPARE(car->property("preciseSoC").toInt(), 50);
    QCOMPARE(car->property("lastSoCCalculation").toDateTime(), cycleTime);

    // 60 s at 32 A x 230 V with 10 % loss into 40 kWh.
    m_manager->simulationUpdate(cycleTime.addSecs(60));
    // 60 s at 7360 W is 122.7 Wh, or 110.4 Wh after the loss. That is 0.276 % of 40 kWh, so the
    // expected value is 50.276.
    const double expected = 50 + 100 * (60000.0 * 7360 / 1000 / 3600 / 1000 * 0.9) / 40;
    // Compared to four decimal places.
    QCOMPARE(qRound(car->property("preciseSoC").toDouble() * 10000), qRound(expected * 10000));
    // 50.276 still rounds to 50, so no batteryLevel action is sent.
    QCOMPARE(actionCount(3, "batteryLevel"), 0);
}

Thing *TestManagerCycle::addAnnouncingCharger(AnnouncingCharger kind)
{
    Thing *charger = nullptr;
    switch (kind) {
    case AcTargetTimeFarAway:
        // 3 h of charging are needed, the target lies 10 h ahead.
        charger = addEcoCharger(
            "A", 1, 16, {},
            {{"chargingMode", 2}, {"endDateTime", eveningWindowTime.addSecs(36000)}});
        setStates(3, "capacity=20");
        break;
    case AcSpotMarketShare:
        // A small 5 % share of 40 kWh, planned from eveningWindowTime.
        charger = addEcoCharger("A", 1, 16, {}, {{"dailySpotMarketPercentage", 5u}});
        setStates(3, "capacity=40");
        break;
    case DcSpotMarketShare:
        charger = addDcSpotMarketCharger(5);
        break;
    }
    // Only the spot-market kinds switch the market on, with eveningWindowTime as its current time.
    if (kind != AcTargetTimeFarAway && !enableMockSpotMarket(eveningWindowTime))
        return nullptr;
    // An empty meter, so no kind sees any surplus.
    setStates(1, "currentPowerPhaseA=0&currentPowerPhaseB=0&currentPowerPhaseC=0");
    return charger;
}

void TestManagerCycle::announcementsPerCycle_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("dcControlAlone"); // as the live wiring runs it between cycles
    QTest::addColumn<int>("port"); // of the thing changed after the first cycle; 0: none
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<int>("waitingReason"); // of the charger in the end
    QTest::addColumn<int>("stateChanges");
    QTest::addColumn<int>("scheduleChanges");

    const int surplusPower = ChargingState::WaitingReasonSurplusPower;
    const int spotMarketWindow = ChargingState::WaitingReasonSpotMarketWindow;
    // Waiting unchanged through three cycles announces nothing.
    QTest::newRow("AC waiting for a target time far away")
        << int(AcTargetTimeFarAway) << false << 0 << QByteArray() << surplusPower << 0 << 0;
    // 2300 W of surplus after the first cycle starts the charger. Over the three counted cycles
    // that is one state change and no schedule change.
    QTest::newRow("AC target time far away, surplus appears")
        << int(AcTargetTimeFarAway) << false << 1
        << QByteArray("currentPowerPhaseA=-2300&currentPowerPhaseB=0&currentPowerPhaseC=0")
        << int(ChargingState::WaitingReasonNone) << 1 << 0;
    // The surplus pass has the last word on an AC charger outside its window.
    QTest::newRow("AC waiting for a spot-market window")
        << int(AcSpotMarketShare) << false << 0 << QByteArray() << surplusPower << 0 << 0;
    // A larger battery on the car's port 3 grows the 5 % share, so the plan changes once, while
    // the waiting reason stays the same.
    QTest::newRow("AC spot-market share, larger battery")
        << int(AcSpotMarketShare) << false << 3 << QByteArray("capacity=60") << surplusPower << 0
        << 1;
    // Each DC row runs twice, once with whole cycles and once with only the DC stage, and both
    // runs expect the same counts.
    for (bool alone : {false, true}) {
        const char *suffix = alone ? ", DC control alone" : "";
        QTest::addRow("DC daily share, unchanged prices%s", suffix)
            << int(DcSpotMarketShare) << alone << 0 << QByteArray() << spotMarketWindow << 0 << 0;
        QTest::addRow("DC daily share, larger battery%s", suffix)
            << int(DcSpotMarketShare) << alone << 3 << QByteArray("capacity=60") << spotMarketWindow
            << 0 << 1;
    }
}

void TestManagerCycle::announcementsPerCycle()
{
    QFETCH(int, kind);
    QFETCH(bool, dcControlAlone);
    QFETCH(int, port);
    QFETCH(QByteArray, change);
    QFETCH(int, waitingReason);
    QFETCH(int, stateChanges);
    QFETCH(int, scheduleChanges);

    Thing *charger = addAnnouncingCharger(AnnouncingCharger(kind));
    QVERIFY(charger);
    // A first, uncounted full cycle plans and settles the state before the change is applied.
    m_manager->simulationUpdate(eveningWindowTime);
    if (port != 0)
        setStates(port, change);

    // Counted within the cycles: what the things report after a cycle is told
    // as it comes.
    QSignalSpy states(m_manager, &SmartChargingManager::chargingStateChanged);
    QSignalSpy schedules(m_manager, &SmartChargingManager::chargingSchedulesChanged);
    int stateCount = 0;
    int scheduleCount = 0;
    for (int minute = 1; minute <= 3; ++minute) {
        // Events left over from earlier changes run first and the spies are cleared afterwards, so
        // only signals raised by this minute's cycle or stage are counted.
        QCoreApplication::processEvents();
        states.clear();
        schedules.clear();
        const QDateTime now = eveningWindowTime.addSecs(60 * minute);
        if (dcControlAlone)
            runStage("updateDcChargers", now);
        else
            m_manager->simulationUpdate(now);
        stateCount += states.count();
        scheduleCount += schedules.count();
    }
    QCOMPARE(int(m_manager->chargingState(charger->id()).waitingReason()), waitingReason);
    QCOMPARE(stateCount, stateChanges);
    QCOMPARE(scheduleCount, scheduleChanges);
}

QVariantList TestManagerCycle::chargingSchedulesOverJsonRpc()
{
    // The request goes through the test base. A missing map or key at any level gives an empty
    // list, because Qt's conversions of an invalid QVariant yield empty values.
    return injectAndWait("TevraEnergy.GetChargingSchedules")
        .toMap()
        .value("params")
        .toMap()
        .value("chargingSchedules")
        .toList();
}

void TestManagerCycle::removedChargerAnnouncesSchedules_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("planned"); // a cycle planned before the charger goes

    QTest::newRow("AC spot-market share") << int(AcSpotMarketShare) << true;
    QTest::newRow("AC target time") << int(AcTargetTimeFarAway) << true;
    QTest::newRow("DC daily share") << int(DcSpotMarketShare) << true;
    // Removed before any cycle, so no schedule was ever planned and removal must announce nothing.
    QTest::newRow("DC daily share, removed before planning") << int(DcSpotMarketShare) << false;
}

void TestManagerCycle::removedChargerAnnouncesSchedules()
{
    QFETCH(int, kind);
    QFETCH(bool, planned);

    Thing *charger = addAnnouncingCharger(AnnouncingCharger(kind));
    QVERIFY(charger);
    // The namespace is served while the manager lives.
    auto *handler = new TevraEnergyJsonHandler(m_spotMarketManager, m_manager, m_manager);
    // Registration has to succeed so that GetChargingSchedules has a handler.
    QVERIFY(TevraCore::instance()->jsonRpcServer()->registerJsonHandler(handler, 0, 2));
    const ThingId chargerId = charger->id();
    if (planned)
        m_manager->simulationUpdate(eveningWindowTime);
    // True when any entry in the reply names this charger by its id.
    const auto listsCharger = [chargerId](const QVariantList &schedules) {
        return std::any_of(schedules.cbegin(), schedules.cend(),
                           [chargerId](const QVariant &entry) {
                               return entry.toMap().value("evChargerId").toUuid() == chargerId;
                           });
    };
    // The charger appears over JSON-RPC only when a cycle planned for it.
    QCOMPARE(listsCharger(chargingSchedulesOverJsonRpc()), planned);

    QSignalSpy schedulesChanged(m_manager, &SmartChargingManager::chargingSchedulesChanged);
    // Removal alone, with no cycle after it, must drop and announce this charger's schedules.
    removeThing(charger);
    QCOMPARE(schedulesChanged.count(), planned ? 1 : 0);
    QVERIFY(m_manager->chargingSchedules().isEmpty());
    // The JSON-RPC reply must no longer list the charger either.
    QVERIFY(!listsCharger(chargingSchedulesOverJsonRpc()));
}

QTEST_MAIN(TestManagerCycle)
#include "testmanagercycle.moc"

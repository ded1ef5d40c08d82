#include "managertestbase.h"
#include "plugininfo.h"

#include "evchargerac.h"
#include "smartchargingmanager.h"

#include <tevra/thingmanager.h>
#include <tevracore/tevracore.h>

#include <QSignalSpy>
#include <QTest>

using namespace tevraserver;

namespace {

enum Stamp { StampCurrentMinute, StampPreviousMinute, StampOtherDate, StampUtc };

// The start of the current minute, so that only the seconds differ from now.
QDateTime stampFor(Stamp stamp)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime minute(now.date(), QTime(now.time().hour(), now.time().minute()));
    switch (stamp) {
    case StampCurrentMinute:
        return minute;
    case StampPreviousMinute:
        return minute.addSecs(-60);
    case StampOtherDate:
        return minute.addDays(-1);
    case StampUtc:
        return now.toUTC();
    }
    return QDateTime();
}

// Keeps a test's stamp and the clock reading of the handler in the same minute.
void stayClearOfMinuteEnd()
{
    while (QTime::currentTime().second() >= 58)
        QTest::qWait(200);
}

} // namespace

// The live build drives itself: energy log entries, power-balance changes and
// configuration changes run its steps, and charger locks count down by themselves.
class TestManagerLive : public ManagerTestBase
{
    Q_OBJECT

private slots:
    void initTestCase() { ManagerTestBase::initTestCase(); }
    void cleanupTestCase() { ManagerTestBase::cleanupTestCase(); }
    void cleanup() { ManagerTestBase::cleanup(); }

    void logEntries_data();
    void logEntries();
    void powerBalanceChangeProtectsWithoutRecovery();
    void powerBalanceChangeControlsDcChargers();
    void configurationChange_data();
    void configurationChange();
    void lockCountsDown_data();
    void lockCountsDown();

private:
    Thing *addEstimatingCharger();
    Thing *assignedCar(Thing *charger) const;
};

// A charger without a meter of its own on port 2, switched off, with a car on
// port 3 whose level the manager estimates. Every cycle stamps the car with
// its time ("lastSoCCalculation"); every metered step adds "totalEnergyCharged".
Thing *TestManagerLive::addEstimatingCharger()
{
    Thing *charger = addThing(simpleChargerThingClassId, "Charger", 2);
    Thing *car = addThing(carThingClassId, "Car", 3);
    if (!charger || !car)
        return nullptr;
    setStates(2, "connected=true&power=false&maxChargingCurrent=16");
    setStates(3, "batteryLevel=50&capacity=40");
    writeSettings(
        charger->id(),
        {{"chargingMode", 0}, {"assignedCarId", QUuid(car->id())}, {"targetPercentage", 80u}});
    createManager();
    return charger;
}

Thing *TestManagerLive::assignedCar(Thing *charger) const
{
    return TevraCore::instance()->thingManager()->thingById(
        m_manager->chargingConfiguration(charger->id()).assignedCarId());
}

void TestManagerLive::logEntries_data()
{
    QTest::addColumn<bool>("powerBalance"); // else a thing-power entry of the charger
    QTest::addColumn<int>("sampleRate");
    QTest::addColumn<int>("stamp");
    QTest::addColumn<bool>("cycle");
    QTest::addColumn<bool>("meteredStep");

    QTest::newRow("power balance, current minute")
        << true << 1 << int(StampCurrentMinute) << true << false;
    QTest::newRow("power balance, 15-minute rate")
        << true << 15 << int(StampCurrentMinute) << false << false;
    QTest::newRow("power balance, previous minute")
        << true << 1 << int(StampPreviousMinute) << false << false;
    QTest::newRow("power balance, same minute on another date")
        << true << 1 << int(StampOtherDate) << false << false;
    QTest::newRow("power balance, stamped in UTC") << true << 1 << int(StampUtc) << false << false;
    QTest::newRow("thing power, current minute")
        << false << 1 << int(StampCurrentMinute) << false << true;
    QTest::newRow("thing power, 15-minute rate")
        << false << 15 << int(StampCurrentMinute) << false << false;
    QTest::newRow("thing power, previous minute")
        << false << 1 << int(StampPreviousMinute) << false << false;
}

void TestManagerLive::logEntries()
{
    QFETCH(bool, powerBalance);
    QFETCH(int, sampleRate);
    QFETCH(int, stamp);
    QFETCH(bool, cycle);
    QFETCH(bool, meteredStep);

    Thing *charger = addEstimatingCharger();
    QVERIFY(charger);
    Thing *car = assignedCar(charger);
    QVERIFY(car);

    stayClearOfMinuteEnd();
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime timestamp = stampFor(static_cast<Stamp>(stamp));
    const auto rate = static_cast<EnergyLogs::SampleRate>(sampleRate);
    if (powerBalance)
        emit m_energyManager->logs()->powerBalanceEntryAdded(
            rate, PowerBalanceLogEntry(timestamp, 0, 0, 0, 0, 0, 0, 0, 0));
    else
        emit m_energyManager->logs()->thingPowerEntryAdded(
            rate, ThingPowerLogEntry(timestamp, charger->id(), 11000, 0, 0));
    QCoreApplication::processEvents();

    // The cycle runs with the time of its run, not with the entry's stamp.
    const QDateTime cycleTime = car->property("lastSoCCalculation").toDateTime();
    QCOMPARE(cycleTime.isValid(), cycle);
    if (cycle)
        QVERIFY(cycleTime >= before);
    QCOMPARE(car->property("totalEnergyCharged").toDouble() > 0, meteredStep);
}

void TestManagerLive::powerBalanceChangeProtectsWithoutRecovery()
{
    Thing *charger = addNormalModeCharger("A");
    QVERIFY(charger);
    setStates(1, "currentPowerPhaseA=8694&currentPowerPhaseB=0&currentPowerPhaseC=0");
    emit m_energyManager->powerBalanceChanged();
    QCoreApplication::processEvents();
    QCOMPARE(charger->stateValue("maxChargingCurrent").toDouble(), 10.2);
    QVERIFY(m_manager->chargingState(charger->id()).overloadProtectionActive());

    // Room for the user's 16 A again: only a full cycle would recover them.
    setStates(1, "currentPowerPhaseA=6000&currentPowerPhaseB=0&currentPowerPhaseC=0");
    emit m_energyManager->powerBalanceChanged();
    QCoreApplication::processEvents();
    QCOMPARE(charger->stateValue("maxChargingCurrent").toDouble(), 10.2);
    QVERIFY(m_manager->chargingState(charger->id()).overloadProtectionActive());
}

void TestManagerLive::powerBalanceChangeControlsDcChargers()
{
    Thing *meter = addThing(meterThingClassId, "Meter", 1);
    Thing *charger = addThing(dcChargerThingClassId, "DC charger", 2);
    Thing *vehicle = addThing(dcVehicleThingClassId, "DC vehicle", 3);
    QVERIFY(meter && charger && vehicle);
    setStates(2, "connected=true&pluggedIn=true&chargingCapabilities=bidirectional");
    setStates(3, "capacity=60&batteryLevel=60");
    writeSettings(charger->id(),
                  {{"chargingMode", 1},
                   {"assignedCarId", QUuid(vehicle->id())},
                   {"targetPercentage", 80u},
                   {"dischargeFloorPercentage", 30u}});
    createManager();
    setRootMeter(meter);
    setStates(1, "currentPowerPhaseA=-2000&currentPowerPhaseB=-2000&currentPowerPhaseC=-2000");

    emit m_energyManager->powerBalanceChanged();
    QCoreApplication::processEvents();
    QCOMPARE(charger->stateValue("chargingPower").toDouble(), 6000.0);
    QCOMPARE(m_manager->chargingState(charger->id()).mode(), ChargingState::ModeSurplusCharging);
}

void TestManagerLive::configurationChange_data()
{
    QTest::addColumn<uint>("targetPercentage"); // the stored one is 80
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("cycle");

    QTest::newRow("changed") << 90u << int(EnergyManager::EnergyErrorNoError) << true;
    QTest::newRow("unchanged") << 80u << int(EnergyManager::EnergyErrorNoError) << false;
    QTest::newRow("invalid") << 101u << int(EnergyManager::EnergyErrorInvalidParameter) << false;
}

void TestManagerLive::configurationChange()
{
    QFETCH(uint, targetPercentage);
    QFETCH(int, error);
    QFETCH(bool, cycle);

    Thing *charger = addEstimatingCharger();
    QVERIFY(charger);
    Thing *car = assignedCar(charger);
    QVERIFY(car);
    ChargingConfiguration configuration = m_manager->chargingConfiguration(charger->id());
    configuration.setTargetPercentage(targetPercentage);

    // Listeners of the change (the notification among them) see it before the cycle.
    bool cycleBeforeSignal = false;
    connect(m_manager, &SmartChargingManager::chargingConfigurationChanged, this,
            [&]() { cycleBeforeSignal = car->property("lastSoCCalculation").isValid(); });
    QSignalSpy changed(m_manager, &SmartChargingManager::chargingConfigurationChanged);

    QCOMPARE(int(m_manager->setChargingConfiguration(configuration)), error);
    QCOMPARE(changed.count(), cycle ? 1 : 0);
    QVERIFY(!cycleBeforeSignal);
    QCOMPARE(car->property("lastSoCCalculation").toDateTime().isValid(), cycle);
}

void TestManagerLive::lockCountsDown_data()
{
    QTest::addColumn<bool>("addedLater");
    QTest::newRow("charger known at start") << false;
    QTest::newRow("charger added later") << true;
}

void TestManagerLive::lockCountsDown()
{
    QFETCH(bool, addedLater);

    if (addedLater)
        createManager();
    Thing *charger = addThing(simpleChargerThingClassId, "Charger", 2);
    QVERIFY(charger);
    setStates(2, "connected=true&power=false&maxChargingCurrent=16");
    if (!addedLater)
        createManager();
    EvChargerAc *evCharger = charger->findChild<EvChargerAc *>();
    QVERIFY(evCharger);
    QVERIFY(evCharger->lockCountdownEnabled());

    // A switch-on that applies the lock; no cycle runs afterwards, yet the
    // charger's state follows the seconds as they run out.
    QVERIFY(evCharger->setPower(true, QDateTime::currentDateTime(), true, true));
    QTRY_VERIFY(evCharger->chargingEnabledLocked());
    const int engaged = m_manager->chargingState(charger->id()).powerLockSeconds();
    QVERIFY(engaged > 0);
    QTRY_VERIFY(m_manager->chargingState(charger->id()).powerLockSeconds() < engaged);
}

QTEST_MAIN(TestManagerLive)
#include "testmanagerlive.moc"

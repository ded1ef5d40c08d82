#include "managertestbase.h"
#include "plugininfo.h"

#include "energysettings.h"
#include "evchargerac.h"
#include "smartchargingmanager.h"
#include "tevraenergyjsonhandler.h"

#include <tevra/jsonrpcserver.h>
#include <tevra/tevrasettings.h>
#include <tevra/thingmanager.h>
#include <tevracore/jsontext.h>
#include <tevracore/mocktcpserver.h>
#include <tevracore/tevracore.h>
#include <tevratests/warningcollector.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>

#include <chrono>
#include <csignal>
#include <future>
#include <memory>
#include <thread>

using namespace tevraserver;

namespace {

enum Stamp { StampCurrentMinute, StampPreviousMinute, StampOtherDate, StampOtherClock };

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
    case StampOtherClock:
        // The same instant on a clock an hour ahead of the local one, in
        // whatever zone the test runs (in UTC, a UTC stamp is the local clock).
        return now.toOffsetFromUtc(now.offsetFromUtc() + 3600);
    }
    return QDateTime();
}

// Keeps a test's stamp and the clock reading of the handler in the same minute.
void stayClearOfMinuteEnd()
{
    while (QTime::currentTime().second() >= 58)
        QTest::qWait(200);
}

// How long a write waits at most for another process's lock on the settings
// folder, and what a reply or a cycle may take on top of it.
constexpr int lockWaitBoundMs = 2000;
constexpr int lockWaitMarginMs = 3000;

QByteArray settingsFileContent()
{
    QFile file(TevraSettings::settingsPath() + QStringLiteral("/energy.conf"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool fileHoldsPhasePowerLimit(uint limit)
{
    return settingsFileContent().contains(
        "\nphasePowerConsumptionLimit=" + QByteArray::number(limit) + "\n");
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
    void lockedSettingsFolder_data();
    void lockedSettingsFolder();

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
    QTest::newRow("power balance, stamped on another clock")
        << true << 1 << int(StampOtherClock) << false << false;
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

void TestManagerLive::lockedSettingsFolder_data()
{
    QTest::addColumn<int>("holdSeconds");
    QTest::addColumn<bool>("heldPastWait");
    // The holder also holds QSettings' lock beside the file, and is stopped.
    QTest::addColumn<bool>("stoppedInWrite");

    QTest::newRow("held past the wait") << 20 << true << false;
    QTest::newRow("stopped inside a write") << 20 << true << true;
    QTest::newRow("let go within the wait") << 1 << false << false;
}

// Another process holds the settings folder's lock (as a stopped core would):
// a setter's reply, a second client's reply and the next cycle come within a
// short wait. A holder that lets go within it is waited for, and the change
// is stored. Past the wait, the file stays as it is: the change is kept in
// memory, where the getters find it, and warned once; later writes neither
// wait nor warn again. Once the holder is gone, the kept change reaches the
// file without a further write, and writes take the lock at once again.
void TestManagerLive::lockedSettingsFolder()
{
    QFETCH(int, holdSeconds);
    QFETCH(bool, heldPastWait);
    QFETCH(bool, stoppedInWrite);

    Thing *charger = addEstimatingCharger();
    QVERIFY(charger);
    Thing *car = assignedCar(charger);
    QVERIFY(car);
    const std::unique_ptr<TevraEnergyJsonHandler> handler(
        new TevraEnergyJsonHandler(m_spotMarketManager, m_manager));
    QVERIFY(TevraCore::instance()->jsonRpcServer()->registerJsonHandler(handler.get(), 0, 2));
    const QUuid secondClient = QUuid::createUuid();
    m_mockTcpServer->clientConnected(secondClient);

    QElapsedTimer clock;
    QHash<QString, qint64> replyTimes;
    QHash<QString, QVariantMap> replies;
    connect(m_mockTcpServer, &MockTcpServer::outgoingData, handler.get(),
            [&](const QUuid &client, const QByteArray &data) {
                const QVariantMap message = QJsonDocument::fromJson(data).toVariant().toMap();
                if (message.contains(QStringLiteral("notification")))
                    return;
                const QString key = client.toString() + message.value("id").toString();
                replyTimes.insert(key, clock.elapsed());
                replies.insert(key, message.value("params").toMap());
            });
    int requestId = 1000;
    const auto send = [&](const QUuid &client, const QString &method, const QVariantMap &params) {
        const int id = ++requestId;
        m_mockTcpServer->injectData(
            client,
            JsonText::toJson(QVariantMap {{"id", id}, {"method", method}, {"params", params}})
                + '\n');
        return client.toString() + QString::number(id);
    };

    // flock locks the folder (and QSettings' lock file, which the shell fills
    // as QLockFile does), then runs the shell in its own place, which says so
    // and becomes the sleep that holds the locks.
    const QString folder = TevraSettings::settingsPath();
    const QString file = energySettingsPath();
    const QString qtLock = folder + QStringLiteral("/energy.conf.lock");
    QStringList arguments {QStringLiteral("--no-fork"), folder};
    if (stoppedInWrite)
        arguments << QStringLiteral("flock") << QStringLiteral("--no-fork") << qtLock;
    arguments << QStringLiteral("sh") << QStringLiteral("-c")
              << QStringLiteral(
                     "[ -z \"$1\" ] || printf '%s\\n%s\\n%s\\n' $$ writer \"$2\" > \"$1\"; "
                     "echo held; exec sleep $3")
              << QStringLiteral("sh") << (stoppedInWrite ? qtLock : QString())
              << QSysInfo::machineHostName() << QString::number(holdSeconds);
    stayClearOfMinuteEnd();
    QProcess holder;
    // A failed check leaves neither the holder nor a kept change to the tests
    // after it: the opening stores what is kept once the lock is free.
    const auto release = qScopeGuard([&holder]() {
        if (holder.state() != QProcess::NotRunning) {
            holder.kill();
            holder.waitForFinished();
        }
        const EnergySettings settings;
    });
    holder.start(QStringLiteral("flock"), arguments);
    QVERIFY2(holder.waitForStarted(), qPrintable(holder.errorString()));
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readAllStandardOutput(), QByteArray("held\n"));
    // Let go on before its time ends, should a write wait for it.
    std::promise<void> resumption;
    std::thread resumer;
    if (stoppedInWrite) {
        QCOMPARE(::kill(pid_t(holder.processId()), SIGSTOP), 0);
        const pid_t holderId = pid_t(holder.processId());
        resumer = std::thread([holderId, resumed = resumption.get_future()]() {
            if (resumed.wait_for(std::chrono::seconds(15)) == std::future_status::timeout)
                ::kill(holderId, SIGCONT);
        });
    }
    const auto resume = qScopeGuard([&]() {
        if (!resumer.joinable())
            return;
        resumption.set_value();
        resumer.join();
    });

    const QByteArray before = settingsFileContent();
    WarningCollector warnings;
    clock.start();
    const QString set = send(m_clientId, QStringLiteral("TevraEnergy.SetPhasePowerLimit"),
                             {{"phasePowerLimit", 20}});
    const QString get = send(secondClient, QStringLiteral("TevraEnergy.GetPhasePowerLimit"), {});
    // The minute's entry comes while the setter waits.
    qint64 cycleEnd = -1;
    QTimer::singleShot(100, handler.get(), [&]() {
        car->setProperty("lastSoCCalculation", QVariant());
        emit m_energyManager->logs()->powerBalanceEntryAdded(
            EnergyLogs::SampleRate1Min,
            PowerBalanceLogEntry(stampFor(StampCurrentMinute), 0, 0, 0, 0, 0, 0, 0, 0));
        if (car->property("lastSoCCalculation").isValid())
            cycleEnd = clock.elapsed();
    });
    const int bound = lockWaitBoundMs + lockWaitMarginMs;
    QTRY_VERIFY_WITH_TIMEOUT(replies.contains(set) && replies.contains(get) && cycleEnd >= 0,
                             holdSeconds * 1000 + 5000);
    QVERIFY2(replyTimes.value(set) < bound, qPrintable(QString::number(replyTimes.value(set))));
    QVERIFY2(replyTimes.value(get) < bound, qPrintable(QString::number(replyTimes.value(get))));
    QVERIFY2(cycleEnd < bound, qPrintable(QString::number(cycleEnd)));
    QCOMPARE(replies.value(set).value("energyError").toString(), QString("EnergyErrorNoError"));
    QCOMPARE(replies.value(get).value("phasePowerLimit").toUInt(), 20u);
    if (heldPastWait)
        QCOMPARE(settingsFileContent(), before);
    else
        QVERIFY(fileHoldsPhasePowerLimit(20));

    // The one warning names the file and the folder; the stopped holder's
    // QSettings lock stays while it lives.
    const QString notStoring
        = QStringLiteral("Not storing settings in \"%1\" yet: another process has held the lock "
                         "on the folder \"%2\" for 2 s. The change is kept, and stored once the "
                         "lock is free.")
              .arg(file, folder);
    QStringList expectedWarnings;
    if (heldPastWait)
        expectedWarnings << notStoring;
    QCOMPARE(warnings.warnings().filter(folder), expectedWarnings);
    QCOMPARE(QFileInfo::exists(qtLock), stoppedInWrite);
    if (heldPastWait) {
        // The holder still holds the folder: the next write neither waits nor warns.
        QCOMPARE(holder.state(), QProcess::Running);
        clock.restart();
        const QString setAgain = send(m_clientId, QStringLiteral("TevraEnergy.SetPhasePowerLimit"),
                                      {{"phasePowerLimit", 21}});
        QTRY_VERIFY_WITH_TIMEOUT(replies.contains(setAgain), holdSeconds * 1000);
        QVERIFY2(replyTimes.value(setAgain) < lockWaitBoundMs,
                 qPrintable(QString::number(replyTimes.value(setAgain))));
        QCOMPARE(replies.value(setAgain).value("energyError").toString(),
                 QString("EnergyErrorNoError"));
        QCOMPARE(m_manager->phasePowerLimit(), 21u);
        QCOMPARE(settingsFileContent(), before);
        QCOMPARE(warnings.warnings().filter(folder), expectedWarnings);
        holder.kill();
    }

    // Reaped before the event loop runs again, the holder is no process that
    // a retry could take for the owner of its QSettings lock.
    QVERIFY(holder.state() == QProcess::NotRunning || holder.waitForFinished());
    QCOMPARE(holder.exitStatus(), heldPastWait ? QProcess::CrashExit : QProcess::NormalExit);
    if (!heldPastWait)
        QCOMPARE(holder.exitCode(), 0);
    QCOMPARE(holder.readAllStandardError(), QByteArray());
    if (heldPastWait) {
        // The kept change reaches the file without a further write, and the
        // stopped holder's QSettings lock goes.
        QTest::ignoreMessage(QtInfoMsg,
                             qPrintable(QStringLiteral("Stored the settings kept for \"%1\" now "
                                                       "that no other writer holds it.")
                                            .arg(file)));
        QTRY_VERIFY_WITH_TIMEOUT(fileHoldsPhasePowerLimit(21), 5000);
        if (stoppedInWrite)
            expectedWarnings
                << QStringLiteral("Removed the abandoned settings lock \"%1\"").arg(qtLock);
        QCOMPARE(warnings.warnings().filter(folder), expectedWarnings);
    }
    QVERIFY(!QFile::exists(qtLock));

    // The lock is free: the next write stores at once, without a warning.
    verifyEnergyError(
        injectAndWait(QStringLiteral("TevraEnergy.SetPhasePowerLimit"), {{"phasePowerLimit", 22}}));
    QVERIFY(fileHoldsPhasePowerLimit(22));
    QCOMPARE(warnings.warnings().filter(folder), expectedWarnings);
    m_mockTcpServer->clientDisconnected(secondClient);
}

QTEST_MAIN(TestManagerLive)
#include "testmanagerlive.moc"

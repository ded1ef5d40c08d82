/*
 * Tests the Energy JSON-RPC handler against a log laid out like the recorded ones, plus things
 * added through the core. initTestCase writes fixture balance and per-thing rows, then builds an
 * energy manager mock and the handler on it. It also registers the handler, subscribes to Energy
 * notifications and adds a meter and a charger. Later slots read this shared state. The rootMeter
 * rows depend on running in order, and notifications removes the rows it adds so counts elsewhere
 * stay fixed. rootMeterIsRestored and corruptDatabase build managers of their own.
 */
#include "energyjsonhandler.h"
#include "energylogger.h"
#include "energymanagermock.h"
#include "recordedlog.h"

#include <tevra/jsonrpcserver.h>
#include <tevra/tevrasettings.h>
#include <tevra/thingmanager.h>
#include <tevracore/mocktcpserver.h>
#include <tevracore/tevracore.h>
#include <tevraenergy/energylogs.h>
#include <tevratests/tevratestbase.h>

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tevraserver;

namespace {

// addThing passes these class ids to Integrations.AddThing. The rootMeter rows expect meterClassId
// to give an energy meter and chargerClassId to give a thing that is not one.
const ThingClassId meterClassId("7d2a9b4c-5e63-4fa0-9c8d-9e0f1a2b3c4d");
const ThingClassId chargerClassId("8e3b0c5d-6f74-40b1-8d9e-0f1a2b3c4d5e");
// thingA and thingB are never added as things. They appear only as ids in the fixture log, so
// their logs are found by id alone.
const QUuid thingA(QStringLiteral("{11111111-0000-4000-8000-000000000001}"));
const QUuid thingB(QStringLiteral("{22222222-0000-4000-8000-000000000002}"));
// Only the notification test logs for this thing, and it removes its rows again.
const QUuid thingC(QStringLiteral("{33333333-0000-4000-8000-000000000003}"));

// ISO text without an offset parses as local time, so the fixture's epoch values depend on the
// machine's time zone. Expectations are computed through this same function.
QDateTime local(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODate);
}

// A reply without params gives an empty map, so callers can read values without first checking the
// status.
QVariantMap paramsOf(const QVariant &reply)
{
    return reply.toMap().value(QStringLiteral("params")).toMap();
}

} // namespace

class TestEnergyJsonHandler : public TevraTestBase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void registration();
    void rootMeter_data();
    void rootMeter();
    void rootMeterMissingInDirectCall();
    void rootMeterIsRestored();
    void powerBalance();
    void powerBalanceLogs_data();
    void powerBalanceLogs();
    void thingPowerLogs_data();
    void thingPowerLogs();
    void notifications();
    void boundFromSeconds_data();
    void boundFromSeconds();
    void corruptDatabase();

private:
    ThingId addThing(const ThingClassId &thingClassId);
    ThingManager *thingManager() const { return TevraCore::instance()->thingManager(); }

    QTemporaryDir m_dir;
    QString m_logPath;
    EnergyManagerMock *m_energyManager = nullptr;
    EnergyJsonHandler *m_handler = nullptr;
    ThingId m_meterId;
    ThingId m_chargerId;
};

void TestEnergyJsonHandler::initTestCase()
{
    // Only this program's things, and no experience that serves "Energy" already.
    qputenv("TEVRA_PLUGINS_PATH", TEST_PLUGIN_DIR);
    qputenv("TEVRA_EXPERIENCE_PLUGINS_PATH", "");
    qputenv("TEVRA_EXPERIENCE_PLUGINS_EXTRA_PATH", "");
    // rootMeterIsRestored writes energy.conf. A leftover file could restore a root meter and break
    // the first rootMeter rows, which expect none.
    QFile::remove(TevraSettings::settingsPath() + QStringLiteral("/energy.conf"));
    TevraTestBase::initTestCase(QStringLiteral("*.debug=false"));

    m_logPath = m_dir.filePath(QStringLiteral("energylogs.sqlite"));
    // The file is laid out fresh in Create mode. This log's connection stays open until the end of
    // this function, after the manager mock has opened the same file.
    RecordedLog log(m_logPath);
    // These three 15-minute rows, 900 seconds apart, are what powerBalanceLogs expects. The 1-hour
    // row at 13:00 is the newest and carries the totals 20 and 3 that powerBalance and
    // notifications check.
    log.addPowerBalance(local("2022-06-22T12:00:00"), 15, 100, 10);
    log.addPowerBalance(local("2022-06-22T12:15:00"), 15, 110, 11);
    log.addPowerBalance(local("2022-06-22T12:30:00"), 15, 120, 12);
    log.addPowerBalance(local("2022-06-22T13:00:00"), 60, 105, 20, 3);
    // The three 15-minute thing rows, two for thingA and one for thingB, give the counts 3 and 2
    // that thingPowerLogs expects.
    log.addThingPower(local("2022-06-22T12:00:00"), 15, thingA, 10);
    log.addThingPower(local("2022-06-22T12:15:00"), 15, thingA, 11);
    log.addThingPower(local("2022-06-22T12:00:00"), 15, thingB, 20);
    // These 1-minute rows are timed relative to now. thingA's row 10 seconds ago is reported as
    // current, and thingB's row an hour ago is not, which the includeCurrent rows rely on.
    const QDateTime now = QDateTime::currentDateTime();
    log.addThingPower(now.addSecs(-10), 1, thingA, 12);
    log.addThingPower(now.addSecs(-3600), 1, thingB, 21);

    // Both the mock and the handler are parented to the test object and live for the whole run.
    m_energyManager = new EnergyManagerMock(thingManager(), m_logPath, this);
    m_handler = new EnergyJsonHandler(m_energyManager, this);
    // If registration fails, QVERIFY ends initTestCase and no test slot runs.
    QVERIFY(TevraCore::instance()->jsonRpcServer()->registerJsonHandler(m_handler, 0, 2));
    // The subscription lets Energy notifications reach the mock TCP server, which rootMeter and
    // notifications spy on.
    enableNotifications({QStringLiteral("Energy")});
    // The ids are set once here and are shared by the rootMeter rows and rootMeterIsRestored.
    m_meterId = addThing(meterClassId);
    m_chargerId = addThing(chargerClassId);
}

void TestEnergyJsonHandler::cleanupTestCase()
{
    TevraTestBase::cleanupTestCase();
}

// Returns the id from the reply's params. A reply without one converts to a null id.
ThingId TestEnergyJsonHandler::addThing(const ThingClassId &thingClassId)
{
    const QVariant reply = injectAndWait(QStringLiteral("Integrations.AddThing"),
                                         {{"thingClassId", thingClassId.toString()},
                                          {"name", "Test thing"},
                                          {"thingParams", QVariantList()}});
    verifyThingError(reply);
    return ThingId(paramsOf(reply).value(QStringLiteral("thingId")).toUuid());
}

// The handler's declared methods, notifications, enums and objects are compared with literal maps.
// Any change to a description, parameter type or key prefix must be mirrored here.
void TestEnergyJsonHandler::registration()
{
    // Spelled exactly as the handler declares it, because jsonMethods is compared as one whole
    // map.
    const QString thingLogs = QStringLiteral(
        "Get logs for one or more things power values. If thingIds is not given, logs for all "
        "energy related things will be returned. If from is not given, the log will start at "
        "the beginning of recording. If to is not given, the logs will and at the last sample "
        "for this sample rate before now. If the parameter \"includeCurrent\" is set to true, "
        "the result will contain the newest log entries available, regardless of the sample "
        "rate (that is, 1 minute). This may be useful to calculate the difference to the newest "
        "entry of the fetched sample rate and the current values to display the live value "
        "until the current sample is completed.");
    // GetPowerBalance's returns and PowerBalanceChanged's params both use these same eight fields.
    const QVariantMap balance {
        {"currentPowerConsumption", "Double"}, {"currentPowerProduction", "Double"},
        {"currentPowerAcquisition", "Double"}, {"currentPowerStorage", "Double"},
        {"totalConsumption", "Double"},        {"totalProduction", "Double"},
        {"totalAcquisition", "Double"},        {"totalReturn", "Double"}};
    // Every method is expected to carry PermissionScopeAll.
    auto method
        = [](const QString &description, const QVariantMap &params, const QVariantMap &returns) {
              return QVariantMap {{"description", description},
                                  {"params", params},
                                  {"returns", returns},
                                  {"permissionScope", "PermissionScopeAll"}};
          };
    const QVariantMap methods {
        {"GetRootMeter",
         method("Get the root meter ID. If there is no root meter set, the params will be empty.",
                {}, {{"o:rootMeterThingId", "Uuid"}})},
        {"SetRootMeter",
         method("Set the root meter.", {{"rootMeterThingId", "Uuid"}},
                {{"energyError", "$ref:EnergyError"}})},
        {"GetPowerBalance",
         method("Get the current power balance. That is, production, consumption and "
                "acquisition.",
                {}, balance)},
        {"GetPowerBalanceLogs",
         method("Get logs for the power balance. If from is not give, the log will start at the "
                "beginning of recording. If to is not given, the logs will and at the last sample "
                "for this sample rate before now.",
                {{"sampleRate", "$ref:SampleRate"}, {"o:from", "Uint"}, {"o:to", "Uint"}},
                {{"powerBalanceLogEntries", "$ref:PowerBalanceLogEntries"}})},
        {"GetThingPowerLogs",
         method(thingLogs,
                {{"sampleRate", "$ref:SampleRate"},
                 {"o:thingIds", QVariantList {"Uuid"}},
                 {"o:from", "Uint"},
                 {"o:to", "Uint"},
                 {"o:includeCurrent", "Bool"}},
                {{"thingPowerLogEntries", "$ref:ThingPowerLogEntries"},
                 {"o:currentEntries", "$ref:ThingPowerLogEntries"}})},
    };
    auto notification = [](const QString &description, const QVariantMap &params) {
        return QVariantMap {{"description", description}, {"params", params}};
    };
    const QVariantMap notifications {
        {"RootMeterChanged",
         notification("Emitted whenever the root meter id changes. If the root meter has been "
                      "unset, the params will be empty.",
                      {{"o:rootMeterThingId", "Uuid"}})},
        {"PowerBalanceChanged",
         notification("Emitted whenever the energy balance changes. That is, when the current "
                      "consumption, production or acquisition changes. Typically they will all "
                      "change at the same time.",
                      balance)},
        {"PowerBalanceLogEntryAdded",
         notification("Emitted whenever an entry is added to the power balance log.",
                      {{"sampleRate", "$ref:SampleRate"},
                       {"powerBalanceLogEntry", "$ref:PowerBalanceLogEntry"}})},
        {"ThingPowerLogEntryAdded",
         notification("Emitted whenever an entry is added to the thing power log.",
                      {{"sampleRate", "$ref:SampleRate"},
                       {"thingPowerLogEntry", "$ref:ThingPowerLogEntry"}})},
    };

    QCOMPARE(m_handler->name(), QStringLiteral("Energy"));
    QCOMPARE(m_handler->jsonMethods(), methods);
    QCOMPARE(m_handler->jsonNotifications(), notifications);
    const QVariantMap enums = m_handler->jsonEnums();
    // Only the enum names, the first EnergyError value and the count of SampleRate values are
    // pinned. Error values appended after the first do not change this test.
    QCOMPARE(enums.keys(), QStringList({"EnergyError", "SampleRate"}));
    QCOMPARE(enums.value("EnergyError").toStringList().value(0),
             QStringLiteral("EnergyErrorNoError"));
    QCOMPARE(enums.value("SampleRate").toStringList().count(), 9);
    QCOMPARE(m_handler->jsonObjects().keys(),
             QStringList({"PowerBalanceLogEntries", "PowerBalanceLogEntry", "ThingPowerLogEntries",
                          "ThingPowerLogEntry"}));
}

// The rows run in order and share the root meter.
void TestEnergyJsonHandler::rootMeter_data()
{
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QString>("expectedError"); // empty: the core refuses the call
    QTest::addColumn<bool>("notified");
    QTest::addColumn<QUuid>("expectedRootMeter");

    // Until the energy meter row runs, no root meter is set, so these rows expect a null id.
    QTest::newRow("missing param is refused by the core")
        << QVariantMap() << QString() << false << QUuid();
    QTest::newRow("thing that is no energy meter")
        << QVariantMap {{"rootMeterThingId", m_chargerId.toString()}}
        << "EnergyErrorInvalidParameter" << false << QUuid();
    QTest::newRow("unknown thing")
        << QVariantMap {{"rootMeterThingId", QUuid::createUuid().toString()}}
        << "EnergyErrorInvalidParameter" << false << QUuid();
    // Text that is no UUID is refused by the core like the missing parameter, so no energyError is
    // checked.
    QTest::newRow("text that is no id")
        << QVariantMap {{"rootMeterThingId", "meter"}} << QString() << false << QUuid();
    QTest::newRow("energy meter") << QVariantMap {{"rootMeterThingId", m_meterId.toString()}}
                                  << "EnergyErrorNoError" << true << QUuid(m_meterId);
    // Setting the current meter again succeeds but sends no RootMeterChanged.
    QTest::newRow("same meter again") << QVariantMap {{"rootMeterThingId", m_meterId.toString()}}
                                      << "EnergyErrorNoError" << false << QUuid(m_meterId);
    // A refused set keeps the meter from the earlier row.
    QTest::newRow("charger leaves the meter in place")
        << QVariantMap {{"rootMeterThingId", m_chargerId.toString()}}
        << "EnergyErrorInvalidParameter" << false << QUuid(m_meterId);
}

void TestEnergyJsonHandler::rootMeter()
{
    QFETCH(QVariantMap, params);
    QFETCH(QString, expectedError);
    QFETCH(bool, notified);
    QFETCH(QUuid, expectedRootMeter);
    // The spy starts before the call so that any notification it causes is captured.
    QSignalSpy outgoing(m_mockTcpServer, &MockTcpServer::outgoingData);

    const QVariant reply = injectAndWait(QStringLiteral("Energy.SetRootMeter"), params);

    // An empty expectedError marks rows the core rejects before the handler runs. For those, only
    // the error status is checked.
    if (expectedError.isEmpty()) {
        QCOMPARE(reply.toMap().value(QStringLiteral("status")).toString(), QStringLiteral("error"));
    } else {
        verifyError(reply, QStringLiteral("energyError"), expectedError);
    }
    // An invalid variant means no such notification went out, and the notified column is compared
    // against that.
    const QVariant notification = checkNotification(outgoing, "Energy.RootMeterChanged");
    QCOMPARE(notification.isValid(), notified);
    if (notified)
        QCOMPARE(paramsOf(notification).value("rootMeterThingId").toUuid(), expectedRootMeter);
    const QVariantMap rootMeter = paramsOf(injectAndWait(QStringLiteral("Energy.GetRootMeter")));
    QCOMPARE(rootMeter.value(QStringLiteral("rootMeterThingId")).toUuid(), expectedRootMeter);
    // With no root meter, the params are empty rather than holding a null id.
    QCOMPARE(rootMeter.isEmpty(), expectedRootMeter.isNull());
}

// The core refuses a call without the id; a direct call gets its own error.
void TestEnergyJsonHandler::rootMeterMissingInDirectCall()
{
    // Calling the slot directly skips the core's parameter check. The scoped pointer deletes the
    // returned reply.
    QScopedPointer<JsonReply> reply(m_handler->SetRootMeter(QVariantMap()));
    QCOMPARE(reply->data().value(QStringLiteral("energyError")).toString(),
             QStringLiteral("EnergyErrorMissingParameter"));
}

// A manager of its own stores the meter, so that the served root meter stays as the
// other tests find it.
void TestEnergyJsonHandler::rootMeterIsRestored()
{
    // With the file removed first, the value read below can only come from this setRootMeter.
    QFile::remove(TevraSettings::settingsPath() + QStringLiteral("/energy.conf"));
    EnergyManagerMock chooser(thingManager(), m_logPath);
    QCOMPARE(chooser.setRootMeter(m_meterId), EnergyManager::EnergyErrorNoError);

    // Reading the file separately shows the id is stored under rootMeterThingId, not only held in
    // memory.
    QSettings settings(TevraSettings::settingsPath() + QStringLiteral("/energy.conf"),
                       QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("rootMeterThingId")).toUuid(), QUuid(m_meterId));

    // A second manager restores the meter at construction from the settings alone, with no set
    // call.
    EnergyManagerMock restored(thingManager(), m_logPath);
    QVERIFY(restored.rootMeter());
    QCOMPARE(restored.rootMeter()->id(), m_meterId);
}

void TestEnergyJsonHandler::powerBalance()
{
    const QVariantMap balance = paramsOf(injectAndWait(QStringLiteral("Energy.GetPowerBalance")));

    // Current values stay zero; the totals are those of the newest row of any rate.
    const QVariantMap expected {{"currentPowerConsumption", 0.0}, {"currentPowerProduction", 0.0},
                                {"currentPowerAcquisition", 0.0}, {"currentPowerStorage", 0.0},
                                {"totalConsumption", 20.0},       {"totalProduction", 0.0},
                                {"totalAcquisition", 0.0},        {"totalReturn", 3.0}};
    // Comparing keys catches extra fields; the loop alone would also pass a missing field that
    // reads as 0.
    QCOMPARE(balance.keys(), expected.keys());
    // Values are compared as doubles, so an integer-typed value in the reply still matches.
    for (auto value = expected.cbegin(); value != expected.cend(); ++value)
        QCOMPARE(balance.value(value.key()).toDouble(), value->toDouble());
}

void TestEnergyJsonHandler::powerBalanceLogs_data()
{
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QList<qint64>>("expectedTimestamps"); // seconds; empty list for none

    // This is derived with the same local() parse as the fixture rows. quarterPast is 900 seconds
    // later and halfPast 1800 seconds later.
    const qint64 twelve = local("2022-06-22T12:00:00").toSecsSinceEpoch();
    const qint64 quarterPast = twelve + 900;
    const qint64 halfPast = twelve + 1800;
    QTest::newRow("every 15-min row") << QVariantMap {{"sampleRate", "SampleRate15Mins"}}
                                      << QList<qint64> {twelve, quarterPast, halfPast};
    QTest::newRow("bounds are inclusive") << QVariantMap {{"sampleRate", "SampleRate15Mins"},
                                                          {"from", quarterPast},
                                                          {"to", quarterPast}}
                                          << QList<qint64> {quarterPast};
    // A from of 0 is a real bound at the epoch, not an absent one. The 12:00 row is still returned
    // because to equals twelve.
    QTest::newRow("from 0 is a bound at the epoch")
        << QVariantMap {{"sampleRate", "SampleRate15Mins"}, {"from", 0}, {"to", twelve}}
        << QList<qint64> {twelve};
    // 4294967295, the largest 32-bit unsigned value, must be accepted as an upper bound. With from
    // at halfPast, only the 12:30 row is left.
    QTest::newRow("largest unsigned bound")
        << QVariantMap {{"sampleRate", "SampleRate15Mins"}, {"from", halfPast}, {"to", 4294967295u}}
        << QList<qint64> {halfPast};
    // A valid rate with no rows must still succeed and return an empty list.
    QTest::newRow("rate without rows")
        << QVariantMap {{"sampleRate", "SampleRate1Year"}} << QList<qint64>();
}

void TestEnergyJsonHandler::powerBalanceLogs()
{
    QFETCH(QVariantMap, params);
    QFETCH(QList<qint64>, expectedTimestamps);

    const QVariant reply = injectAndWait(QStringLiteral("Energy.GetPowerBalanceLogs"), params);

    // Every row here expects success. Timestamps come back in seconds, and the list comparison
    // also checks their order.
    QCOMPARE(reply.toMap().value(QStringLiteral("status")).toString(), QStringLiteral("success"));
    QList<qint64> timestamps;
    const QVariantList entries = paramsOf(reply).value("powerBalanceLogEntries").toList();
    for (const QVariant &entry : entries)
        timestamps.append(entry.toMap().value(QStringLiteral("timestamp")).toLongLong());
    QCOMPARE(timestamps, expectedTimestamps);
}

void TestEnergyJsonHandler::thingPowerLogs_data()
{
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("expectedCount");
    QTest::addColumn<int>("expectedCurrent"); // -1: no "currentEntries"

    const QVariantMap quarters {{"sampleRate", "SampleRate15Mins"}};
    QVariantMap ofA = quarters;
    ofA.insert("thingIds", QVariantList {thingA.toString()});
    QVariantMap ofB = quarters;
    ofB.insert("thingIds", QVariantList {thingB.toString()});
    // params is taken by value, so each row gets its own copy and quarters stays unchanged.
    auto with = [](QVariantMap params, const QString &key, const QVariant &value) {
        params.insert(key, value);
        return params;
    };
    // All three 15-minute rows across thingA and thingB are counted. The 1-minute rows are not
    // counted at this rate.
    QTest::newRow("every thing") << quarters << 3 << -1;
    QTest::newRow("one thing") << ofA << 2 << -1;
    QTest::newRow("includeCurrent false") << with(quarters, "includeCurrent", false) << 3 << -1;
    // Across every thing, only thingA's row from 10 seconds ago is current; thingB's hour-old
    // minute row is not.
    QTest::newRow("includeCurrent: newest minute of every thing")
        << with(quarters, "includeCurrent", true) << 3 << 1;
    // When the chosen thing has no recent minute row, currentEntries is present but empty.
    QTest::newRow("includeCurrent: thing without a recent minute")
        << with(ofB, "includeCurrent", true) << 1 << 0;
    // A SampleRate name the enum lacks fails the core's parameter check, so only the error status
    // is tested.
    QTest::newRow("unknown sample rate key is refused")
        << QVariantMap {{"sampleRate", "SampleRate5Mins"}} << -1 << -1;
}

void TestEnergyJsonHandler::thingPowerLogs()
{
    QFETCH(QVariantMap, params);
    QFETCH(int, expectedCount);
    QFETCH(int, expectedCurrent);

    const QVariant reply = injectAndWait(QStringLiteral("Energy.GetThingPowerLogs"), params);

    // A negative expectedCount marks the refused row. An error reply has no entries to count.
    if (expectedCount < 0) {
        QCOMPARE(reply.toMap().value(QStringLiteral("status")).toString(), QStringLiteral("error"));
        return;
    }
    const QVariantMap result = paramsOf(reply);
    QCOMPARE(result.value(QStringLiteral("thingPowerLogEntries")).toList().count(), expectedCount);
    // Unless includeCurrent was true, currentEntries must be absent, not just empty.
    QCOMPARE(result.contains(QStringLiteral("currentEntries")), expectedCurrent >= 0);
    if (expectedCurrent >= 0)
        QCOMPARE(result.value(QStringLiteral("currentEntries")).toList().count(), expectedCurrent);
}

void TestEnergyJsonHandler::notifications()
{
    // insertThingPower and the entry signal belong to the concrete EnergyLogger. QVERIFY ends the
    // test if the manager's logs object is some other type.
    auto *logger = qobject_cast<EnergyLogger *>(m_energyManager->logs());
    QVERIFY(logger);
    QSignalSpy outgoing(m_mockTcpServer, &MockTcpServer::outgoingData);
    const QDateTime timestamp = local("2022-06-22T12:45:00");
    // The log the other tests count stays as the fixture wrote it.
    const auto removeRow = qScopeGuard([logger] { logger->removeThingLogs(ThingId(thingC)); });

    // No thing signal is emitted by hand, so ThingPowerLogEntryAdded must come from this insert
    // itself.
    QVERIFY(logger->insertThingPower(timestamp, EnergyLogs::SampleRate15Mins, thingC, 42, 5, 6));
    // Eight distinct values make the field mapping visible. The check below expects totalReturn to
    // carry the last one, 8.
    emit logger->powerBalanceEntryAdded(EnergyLogs::SampleRate1Hour,
                                        PowerBalanceLogEntry(timestamp, 1, 2, 3, 4, 5, 6, 7, 8));
    emit m_energyManager->powerBalanceChanged();

    const QVariantMap thingEntry
        = paramsOf(checkNotification(outgoing, "Energy.ThingPowerLogEntryAdded"));
    QCOMPARE(thingEntry.value("sampleRate").toString(), QStringLiteral("SampleRate15Mins"));
    const QVariantMap packedThing = thingEntry.value("thingPowerLogEntry").toMap();
    QCOMPARE(packedThing.value("thingId").toUuid(), thingC);
    QCOMPARE(packedThing.value("currentPower").toDouble(), 42.0);
    // The logger was given a QDateTime, but the notification carries the timestamp in seconds.
    QCOMPARE(packedThing.value("timestamp").toLongLong(), timestamp.toSecsSinceEpoch());

    const QVariantMap balanceEntry
        = paramsOf(checkNotification(outgoing, "Energy.PowerBalanceLogEntryAdded"));
    QCOMPARE(balanceEntry.value("sampleRate").toString(), QStringLiteral("SampleRate1Hour"));
    QCOMPARE(balanceEntry.value("powerBalanceLogEntry").toMap().value("totalReturn").toDouble(),
             8.0);

    const QVariantMap balance = paramsOf(checkNotification(outgoing, "Energy.PowerBalanceChanged"));
    // The change notification reports the manager's state: the fixture's total of 20, not a value
    // from the entry emitted above.
    QCOMPARE(balance.value("totalConsumption").toDouble(), 20.0);
    QCOMPARE(balance.value("currentPowerConsumption").toDouble(), 0.0);
}

void TestEnergyJsonHandler::boundFromSeconds_data()
{
    QTest::addColumn<QVariant>("seconds");
    QTest::addColumn<QDateTime>("expected");

    // latest and earliest are the limits that out-of-range inputs are expected to clamp to.
    const QDateTime latest = QDateTime::fromSecsSinceEpoch(253402300799LL);
    const QDateTime earliest = QDateTime::fromSecsSinceEpoch(-62135596800LL);
    // An absent value gives a null QDateTime, meaning no bound, while 0 gives the epoch.
    QTest::newRow("absent: no bound") << QVariant() << QDateTime();
    QTest::newRow("0: the epoch") << QVariant(0) << QDateTime::fromSecsSinceEpoch(0);
    QTest::newRow("ordinary seconds")
        << QVariant(qint64(1655892000)) << QDateTime::fromSecsSinceEpoch(1655892000);
    // 1e17 seconds is 1e20 milliseconds, past the qint64 limit of about 9.2e18, so it must clamp
    // to latest rather than overflow.
    QTest::newRow("double beyond milliseconds") << QVariant(1e17) << latest;
    QTest::newRow("largest unsigned") << QVariant(std::numeric_limits<quint64>::max()) << latest;
    QTest::newRow("largest signed") << QVariant(std::numeric_limits<qint64>::max()) << latest;
    // At the other end, the most negative qint64 must clamp to earliest.
    QTest::newRow("most negative") << QVariant(std::numeric_limits<qint64>::min()) << earliest;
}

void TestEnergyJsonHandler::boundFromSeconds()
{
    QFETCH(QVariant, seconds);
    QFETCH(QDateTime, expected);

    const QDateTime bound = EnergyLogs::boundFromSeconds(seconds);

    // Nullness is checked on its own, so a null bound cannot pass as the epoch through its
    // millisecond value.
    QCOMPARE(bound.isNull(), expected.isNull());
    QCOMPARE(bound.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
}

void TestEnergyJsonHandler::corruptDatabase()
{
    const QString path = m_dir.filePath(QStringLiteral("corrupt.sqlite"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' are no SQLite header. The first statement on the file fails, which gives
    // the metadata table error expected below.
    file.write(QByteArray(4096, 'x'));
    file.close();

    // Each expected message is declared before the constructor prints it. QTest fails the test if
    // an ignored message never appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Error creating metadata table"));
    QTest::ignoreMessage(QtCriticalMsg,
                         "Unable to open energy log. Energy logs will not be available.");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Error obtaining latest log entry"));
    EnergyManagerMock energyManager(thingManager(), path);

    // With the log unavailable, the totals fall back to 0 and construction still completes.
    QCOMPARE(energyManager.totalConsumption(), 0.0);
    QCOMPARE(energyManager.totalReturn(), 0.0);
    // Queries on the failed log return an empty list, and each one logs its own warning.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Error fetching thing power logs:"));
    QVERIFY(energyManager.logs()->thingPowerLogs(EnergyLogs::SampleRate15Mins).isEmpty());
}

QTEST_GUILESS_MAIN(TestEnergyJsonHandler)
#include "tst_energyjsonhandler.moc"

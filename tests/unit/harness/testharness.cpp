/*
 * Tests EnergyTestBase, the harness that the energy tests build on, by running it against a live
 * core with mock devices. TestHarness derives from the harness so that it can call its protected
 * helpers directly. QTest runs the slots in the order they are declared, and several tests depend
 * on that order: initTestCase leaves old files that startUp expects to be replaced,
 * startWithoutEnergyExperience restarts the core twice and leaves it running with the experience,
 * and leaveThingsBehind leaves things that startsWithoutThings must not see. Small local
 * QTcpServers act as control servers to check that each request is sent once and that failures are
 * reported.
 */
#include "energytestbase.h"
#include "plugininfo.h"
#include "standinenergyhandler.h"

#include <tevra/jsonrpcserver.h>
#include <tevra/tevrasettings.h>
#include <tevracore/mocktcpserver.h>
#include <tevracore/tevracore.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QScopedPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

using namespace tevraserver;

class TestHarness : public EnergyTestBase
{
    Q_OBJECT
public:
    using EnergyTestBase::EnergyTestBase;

    using Adder = std::function<ThingId(TestHarness &)>;
    using Request = std::function<QNetworkReply *(TestHarness &)>;

private slots:
    void initTestCase();

    void construction_data();
    void construction();
    void startUp();
    void startWithoutEnergyExperience();
    void missingExperience_data();
    void missingExperience();

    void addAndRemove_data();
    void addAndRemove();
    void leaveThingsBehind();
    void startsWithoutThings();

    void setStates_data();
    void setStates();
    void actionHistory();
    void historyPortIsNotDefaulted();
    void controlRequestsLeaveOnce();
    void controlRequestFailures_data();
    void controlRequestFailures();
    void historyLookups_data();
    void historyLookups();

private:
    void startCore(bool withEnergyExperience, bool checkExperienceLoaded);
    // A port at a fixed offset from the meter's mock port; each test that needs its own port uses
    // a different offset (50, 51, 90, 91).
    quint16 freePort(int offset) const
    {
        return static_cast<quint16>(mockPorts[MockMeter] + offset);
    }
    QVariantList things();
    QVariantMap thingEntry(const ThingId &thingId);
    QVariant executeAction(const ThingId &thingId, const QUuid &actionTypeId,
                           const QVariant &value);
    bool readActionHistory(quint16 port, QVariantList *history);
};

// These metatype declarations let QTest data columns hold the add and request callables.
Q_DECLARE_METATYPE(TestHarness::Adder)
Q_DECLARE_METATYPE(TestHarness::Request)

namespace {

// Both translations are checked by startUp; initTestCase makes the first one stale.
const QString languages[] = {QStringLiteral("de"), QStringLiteral("en_US")};

QString translationFile(const QString &language)
{
    // For example, "de" gives "<translationsPath>/tevrad-de.qm".
    return TevraSettings::translationsPath() + QStringLiteral("/tevrad-") + language
        + QStringLiteral(".qm");
}

QString energySettingsFile()
{
    return TevraSettings::settingsPath() + QStringLiteral("/energy.conf");
}

void waitForReply(QNetworkReply *reply)
{
    // Waits at most 5 seconds and does not fail on a timeout; callers check the reply's error or
    // isFinished() themselves.
    if (!reply->isFinished())
        QSignalSpy(reply, &QNetworkReply::finished).wait(5000);
}

// A list of {"<idKey>": id, "value": v} as a map from the braced id to v.
QVariantMap valuesById(const QVariantList &entries, const QString &idKey)
{
    QVariantMap values;
    for (const QVariant &entry : entries) {
        const QVariantMap map = entry.toMap();
        // toUuid().toString() turns braced or unbraced ids into the braced form that the tests'
        // expected keys use. An entry with the same id overwrites the earlier one.
        values.insert(map.value(idKey).toUuid().toString(), map.value(QStringLiteral("value")));
    }
    return values;
}

// Numbers read back from JSON are doubles; derived powers may carry rounding noise.
bool sameValue(const QVariant &actual, const QVariant &expected)
{
    // Adding 1.0 to both sides lets zero compare equal: qFuzzyCompare(0.0, 0.0) is false, but
    // qFuzzyCompare(1.0, 1.0) is true. Bools and strings are compared through their text form, so
    // true matches "true".
    if (expected.type() == QVariant::Double || expected.type() == QVariant::Int)
        return actual.canConvert<double>()
            && qFuzzyCompare(1.0 + actual.toDouble(), 1.0 + expected.toDouble());
    return actual.toString() == expected.toString();
}

void setEnvironment(const char *name, const QByteArray &value)
{
    // A null QByteArray unsets the variable, while an empty but non-null one sets it to the empty
    // string; the construction rows depend on this difference.
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

QVariantMap historyEntry(const QString &name, const QVariantList &params)
{
    // Builds an action history entry of the form the mock control server returns, for
    // historyLookups_data.
    return {{QStringLiteral("name"), name}, {QStringLiteral("params"), params}};
}

QVariantMap historyParam(const QString &name, const QVariant &value)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("value"), value}};
}

} // namespace

void TestHarness::initTestCase()
{
    // Left-overs of an earlier run that the start-up must replace.
    QVERIFY(QDir().mkpath(TevraSettings::translationsPath()));
    // This file and the stale settings key are written before the core starts, so that startUp can
    // verify that start-up replaced them.
    QFile stale(translationFile(languages[0]));
    QVERIFY(stale.open(QFile::WriteOnly));
    stale.write("a translation from an earlier run");
    stale.close();
    QSettings(energySettingsFile(), QSettings::IniFormat).setValue(QStringLiteral("stale"), 1);

    startCore(true, true);
}

// withEnergyExperience decides whether the "TevraEnergy" namespace is registered.
// checkExperienceLoaded is passed on to the base, which checks that the experience is loaded.
void TestHarness::startCore(bool withEnergyExperience, bool checkExperienceLoaded)
{
    if (withEnergyExperience) {
        TevraCore *core = TevraCore::instance();
        // The handler can only be registered once the core has its JSON-RPC server, so
        // registration waits for initialized. Version 1.1 matches the "TevraEnergy 1.1" that
        // missingExperience() looks for.
        connect(core, &TevraCore::initialized, this, [core] {
            JsonRpcServer *server = core->jsonRpcServer();
            server->registerJsonHandler(new StandInEnergyHandler(server), 1, 1);
        });
    }
    EnergyTestBase::initTestCase(QString(), checkExperienceLoaded);
}

void TestHarness::construction_data()
{
    QTest::addColumn<QByteArray>("simulationPortBase");
    QTest::addColumn<QByteArray>("testPortBase");
    QTest::addColumn<int>("firstPort");
    QTest::addColumn<QByteArray>("pluginsExtraPath");
    QTest::addColumn<QByteArray>("instanceId");
    QTest::addColumn<QString>("organizationName");

    // Rows that leave TEVRA_SIMULATION_INSTANCE_ID unset expect the organization name to stay as
    // it is.
    const QString unchanged = QCoreApplication::organizationName();
    // A numeric simulation base wins over the test base; the instance id "3" is appended to the
    // organization name.
    QTest::newRow("simulation port base")
        << QByteArray("30000") << QByteArray("21300") << 30000 << QByteArray("/opt/plugins")
        << QByteArray("3") << QStringLiteral("tevra-simulation-3");
    // A base that does not parse as a number falls back to the test port base.
    QTest::newRow("test port base when no simulation base")
        << QByteArray("abc") << QByteArray("21300") << 21300 << QByteArray() << QByteArray()
        << unchanged;
    // With neither base set, the ports start at 26655. An instance id that is set but empty still
    // renames the organization, to "tevra-simulation-".
    QTest::newRow("default ports") << QByteArray() << QByteArray() << 26655 << QByteArray("")
                                   << QByteArray("") << QStringLiteral("tevra-simulation-");
    // mockPorts are cast to quint16, so 65534 + 2 becomes 0, and multiAcChargerPort(1) becomes
    // 65555 - 65536 = 19.
    QTest::newRow("ports wrap at 16 bits") << QByteArray("65534") << QByteArray() << 65534
                                           << QByteArray() << QByteArray() << unchanged;
}

void TestHarness::construction()
{
    QFETCH(QByteArray, simulationPortBase);
    QFETCH(QByteArray, testPortBase);
    QFETCH(int, firstPort);
    QFETCH(QByteArray, pluginsExtraPath);
    QFETCH(QByteArray, instanceId);
    QFETCH(QString, organizationName);

    const char *const names[]
        = {"TEVRA_SIMULATION_PORT_BASE", "TEVRA_TEST_PORT_BASE", "TEVRA_PLUGINS_EXTRA_PATH",
           "TEVRA_SIMULATION_INSTANCE_ID", "TEVRA_ENERGY_PLUGINS_EXTRA_PATH"};
    // Unset variables are saved as null, so the restore step unsets them again.
    QList<QByteArray> saved;
    for (const char *name : names)
        saved.append(qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
    const QString savedOrganization = QCoreApplication::organizationName();
    // The guard restores the environment and organization name even when a QCOMPARE returns early,
    // so later tests see the original settings.
    const auto restore = qScopeGuard([&] {
        for (int i = 0; i < saved.size(); ++i)
            setEnvironment(names[i], saved.at(i));
        QCoreApplication::setOrganizationName(savedOrganization);
    });
    // TEVRA_ENERGY_PLUGINS_EXTRA_PATH is preset to "/elsewhere" to show that construction
    // overwrites it instead of appending to it.
    const QList<QByteArray> values {simulationPortBase, testPortBase, pluginsExtraPath, instanceId,
                                    QByteArray("/elsewhere")};
    for (int i = 0; i < values.size(); ++i)
        setEnvironment(names[i], values.at(i));

    // Constructing a second harness is the only step under test; it reads the variables set above.
    const TestHarness probe;

    // Each mock kind gets the next port after the first one, and the multi-device ports sit at
    // fixed offsets from it.
    for (int i = 0; i < MockKindCount; ++i)
        QCOMPARE(probe.mockPorts[i], static_cast<quint16>(firstPort + i));
    QCOMPARE(probe.multiAcChargerPort(1), static_cast<quint16>(firstPort + 21));
    QCOMPARE(probe.multiAcCarPort(0), static_cast<quint16>(firstPort + 40));
    QCOMPARE(probe.multiDcChargerPort(2), static_cast<quint16>(firstPort + 62));
    QCOMPARE(probe.multiDcVehiclePort(0), static_cast<quint16>(firstPort + 80));

    // The working directory is this program's binary directory.
    const QString mockPluginPath = QStringLiteral(FAKEGRID_PLUGIN_DIR);
    // The mock plug-in directory is appended after any existing extra path with ':', or stands
    // alone when the path is empty or unset.
    QCOMPARE(qgetenv("TEVRA_PLUGINS_EXTRA_PATH"),
             pluginsExtraPath.isEmpty() ? mockPluginPath.toUtf8()
                                        : pluginsExtraPath + ':' + mockPluginPath.toUtf8());
    QCOMPARE(qgetenv("TEVRA_ENERGY_PLUGINS_EXTRA_PATH"), QByteArray(ENERGY_PLUGIN_DIR));
    QCOMPARE(QCoreApplication::organizationName(), organizationName);
    QVERIFY(probe.networkManager);
}

void TestHarness::startUp()
{
    for (const QString &language : languages) {
        QFile file(translationFile(language));
        QVERIFY(file.open(QFile::ReadOnly));
        // Start-up replaced the old content with a single space in both files.
        QCOMPARE(file.readAll(), QByteArray(" "));
    }
    // The stale key written by initTestCase is gone after start-up.
    QVERIFY(QSettings(energySettingsFile(), QSettings::IniFormat).allKeys().isEmpty());
    QVERIFY(things().isEmpty());
}

// The simulation ends one core and starts the next in the same process.
void TestHarness::startWithoutEnergyExperience()
{
    // The base's cleanup ends the running core so that a new one can start in the same process.
    EnergyTestBase::cleanupTestCase();
    startCore(false, false);
    // The spy watches what the core sends to the mock TCP client, where thing notifications
    // arrive.
    QSignalSpy unsubscribed(m_mockTcpServer, &MockTcpServer::outgoingData);
    QVERIFY(!addMeter(0).isNull());
    // Without the energy experience, adding a thing still works, but no ThingAdded notification
    // reaches the client.
    QVERIFY(!checkNotification(unsubscribed, QStringLiteral("Integrations.ThingAdded")).isValid());

    EnergyTestBase::cleanupTestCase();
    // The core runs with the experience again, so every later test has the same setup as before
    // this test.
    startCore(true, true);
    // Things added under the previous core are not carried over to the new one.
    QVERIFY(things().isEmpty());
    QSignalSpy subscribed(m_mockTcpServer, &MockTcpServer::outgoingData);
    QVERIFY(!addMeter(0).isNull());
    QVERIFY(checkNotification(subscribed, QStringLiteral("Integrations.ThingAdded")).isValid());
}

void TestHarness::missingExperience_data()
{
    QTest::addColumn<QVariantList>("experiences");
    QTest::addColumn<bool>("hasExperiences");
    QTest::addColumn<QString>("failure");

    const auto experience = [](const QString &name, const QString &version) {
        return QVariantMap {{QStringLiteral("name"), name}, {QStringLiteral("version"), version}};
    };
    // The failure text is followed by the JSON of the whole hello reply, as the comparison below
    // rebuilds it.
    const QString notLoaded = QStringLiteral("TevraEnergy 1.1 experience plugins not loaded!\n");
    QVariantMap extraKey = experience(QStringLiteral("TevraEnergy"), QStringLiteral("1.1"));
    extraKey.insert(QStringLiteral("extra"), true);

    // Other experiences may be listed beside "TevraEnergy" 1.1.
    QTest::newRow("listed")
        << QVariantList {experience(QStringLiteral("Energy"), QStringLiteral("1.0")),
                         experience(QStringLiteral("TevraEnergy"), QStringLiteral("1.1"))}
        << true << QString();
    // The name alone is not enough; the version must be 1.1.
    QTest::newRow("other version")
        << QVariantList {experience(QStringLiteral("TevraEnergy"), QStringLiteral("1.0"))} << true
        << notLoaded;
    // An entry with any key besides name and version does not count as a match.
    QTest::newRow("extra key") << QVariantList {extraKey} << true << notLoaded;
    // A reply with no "experiences" key gets its own message.
    QTest::newRow("no experiences")
        << QVariantList() << false << QStringLiteral("No experience plugins loaded!\n");
}

void TestHarness::missingExperience()
{
    QFETCH(QVariantList, experiences);
    QFETCH(bool, hasExperiences);
    QFETCH(QString, failure);

    QVariantMap params {{QStringLiteral("name"), QStringLiteral("tevra")}};
    // The "experiences" key is added only when the row has experiences, so the last row has no key
    // at all rather than an empty list.
    if (hasExperiences)
        params.insert(QStringLiteral("experiences"), experiences);
    const QVariantMap hello {{QStringLiteral("status"), QStringLiteral("success")},
                             {QStringLiteral("params"), params}};

    const QString missing = EnergyTestBase::missingExperience(hello);
    if (failure.isEmpty())
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    else
        QCOMPARE(missing, failure + QString::fromUtf8(QJsonDocument::fromVariant(hello).toJson()));
}

void TestHarness::addAndRemove_data()
{
    QTest::addColumn<Adder>("add");
    QTest::addColumn<QUuid>("thingClassId");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("port");

    // Param keys are braced id strings, matching the keys that valuesById() builds from the reply.
    const auto id = [](const QUuid &paramTypeId) { return paramTypeId.toString(); };
    QTest::newRow("meter") << Adder([](TestHarness &t) { return t.addMeter(0); })
                           << QUuid(meterThingClassId) << QStringLiteral("Meter")
                           << QVariantMap {{id(meterThingPortParamTypeId), mockPorts[MockMeter]}}
                           << int(mockPorts[MockMeter]);
    QTest::newRow("car") << Adder([](TestHarness &t) { return t.addCar(0); })
                         << QUuid(carThingClassId) << QStringLiteral("Tschitti Tschitti Bäng Bäng")
                         << QVariantMap {{id(carThingPortParamTypeId), mockPorts[MockCar]}}
                         << int(mockPorts[MockCar]);
    QTest::newRow("charger")
        << Adder([](TestHarness &t) { return t.addCharger(QStringLiteral("ABC"), 0, 16); })
        << QUuid(chargerThingClassId) << QStringLiteral("Charger")
        << QVariantMap {{id(chargerThingPortParamTypeId), mockPorts[MockCharger]},
                        {id(chargerThingPhasesParamTypeId), QStringLiteral("ABC")},
                        {id(chargerThingMaxChargingCurrentUpperLimitParamTypeId), 16}}
        << int(mockPorts[MockCharger]);
    // A charger on a port of its own; it also checks that a fractional current limit, 20.5, is
    // kept.
    QTest::newRow("charger on its own port")
        << Adder([](TestHarness &t) {
               return t.addCharger(QStringLiteral("BC"), t.freePort(50), 20.5);
           })
        << QUuid(chargerThingClassId) << QStringLiteral("Charger")
        << QVariantMap {{id(chargerThingPortParamTypeId), freePort(50)},
                        {id(chargerThingPhasesParamTypeId), QStringLiteral("BC")},
                        {id(chargerThingMaxChargingCurrentUpperLimitParamTypeId), 20.5}}
        << int(freePort(50));
    QTest::newRow("charger with phase count switching")
        << Adder([](TestHarness &t) {
               return t.addPhaseSwitchingCharger(QStringLiteral("A"), 0, 32);
           })
        << QUuid(chargerPhaseSwitchingThingClassId)
        << QStringLiteral("Charger with phase count switching")
        << QVariantMap {{id(chargerPhaseSwitchingThingPortParamTypeId),
                         mockPorts[MockPhaseSwitchingCharger]},
                        {id(chargerPhaseSwitchingThingPhasesParamTypeId), QStringLiteral("A")},
                        {id(chargerPhaseSwitchingThingMaxChargingCurrentUpperLimitParamTypeId), 32}}
        << int(mockPorts[MockPhaseSwitchingCharger]);
    QTest::newRow("simple charger")
        << Adder([](TestHarness &t) { return t.addSimpleCharger(0, 20); })
        << QUuid(simpleChargerThingClassId) << QStringLiteral("Simple charger")
        << QVariantMap {{id(simpleChargerThingPortParamTypeId), mockPorts[MockSimpleCharger]},
                        {id(simpleChargerThingMaxChargingCurrentUpperLimitParamTypeId), 20}}
        << int(mockPorts[MockSimpleCharger]);
    QTest::newRow("energy storage")
        << Adder([](TestHarness &t) { return t.addEnergyStorage(12, 0, 5000, 11500); })
        << QUuid(energyStorageThingClassId) << QStringLiteral("Energy storage")
        << QVariantMap {{id(energyStorageThingPortParamTypeId), mockPorts[MockEnergyStorage]},
                        {id(energyStorageThingCapacityParamTypeId), 12},
                        {id(energyStorageThingMaxChargingPowerUpperLimitParamTypeId), 5000},
                        {id(energyStorageThingMaxDischargingPowerUpperLimitParamTypeId), 11500}}
        << int(mockPorts[MockEnergyStorage]);
    QTest::newRow("DC vehicle") << Adder([](TestHarness &t) { return t.addDcVehicle(0); })
                                << QUuid(dcVehicleThingClassId) << QStringLiteral("DC vehicle")
                                << QVariantMap {{id(dcVehicleThingPortParamTypeId),
                                                 mockPorts[MockDcVehicle]}}
                                << int(mockPorts[MockDcVehicle]);
    QTest::newRow("DC charger")
        << Adder([](TestHarness &t) { return t.addDcCharger(0, 100, 7000, 200, 6000); })
        << QUuid(dcChargerThingClassId) << QStringLiteral("DC charger")
        << QVariantMap {{id(dcChargerThingPortParamTypeId), mockPorts[MockDcCharger]},
                        {id(dcChargerThingMinChargingPowerLowerLimitParamTypeId), 100},
                        {id(dcChargerThingMaxChargingPowerUpperLimitParamTypeId), 7000},
                        {id(dcChargerThingMinDischargingPowerLowerLimitParamTypeId), 200},
                        {id(dcChargerThingMaxDischargingPowerUpperLimitParamTypeId), 6000}}
        << int(mockPorts[MockDcCharger]);
}

void TestHarness::addAndRemove()
{
    QFETCH(Adder, add);
    QFETCH(QUuid, thingClassId);
    QFETCH(QString, name);
    QFETCH(QVariantMap, params);
    QFETCH(int, port);

    // Each adder calls one of the harness's add helpers with its port argument; 0 means the
    // default port of that mock kind.
    const ThingId thingId = add(*this);
    QVERIFY(!thingId.isNull());
    const QVariantMap thing = thingEntry(thingId);
    QCOMPARE(thing.value(QStringLiteral("thingClassId")).toUuid(), thingClassId);
    QCOMPARE(thing.value(QStringLiteral("name")).toString(), name);
    const QVariantMap actualParams
        = valuesById(thing.value(QStringLiteral("params")).toList(), QStringLiteral("paramTypeId"));
    // Comparing the key lists first shows that there are no extra or missing params, before each
    // value is compared.
    QCOMPARE(actualParams.keys(), params.keys());
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        QVERIFY2(sameValue(actualParams.value(it.key()), it.value()), qPrintable(it.key()));

    // The thing's control server listens on the port that the harness sent.
    QVariantList history;
    // An empty history from that port shows that the thing's control server is listening on the
    // port the harness used.
    QVERIFY(readActionHistory(port, &history));
    QVERIFY(history.isEmpty());

    // After a successful removal the thing must be gone from Integrations.GetThings.
    verifyThingError(removeThing(thingId));
    QVERIFY(thingEntry(thingId).isEmpty());
}

// Leaves a meter and a car behind on purpose; startsWithoutThings runs next and expects none of
// them.
void TestHarness::leaveThingsBehind()
{
    QVERIFY(!addMeter(0).isNull());
    QVERIFY(!addCar(0).isNull());
}

void TestHarness::startsWithoutThings()
{
    // The base's per-test cleanup has removed the things left by leaveThingsBehind.
    QVERIFY(things().isEmpty());

    QVERIFY(!addMeter(0).isNull());
    QVERIFY(!addCharger(QStringLiteral("ABC"), 0, 16).isNull());
    QVERIFY(!addEnergyStorage(10, 0, 5000, 11500).isNull());
    QCOMPARE(things().size(), 3);
    // removeAllThings() must clear every thing added here.
    removeAllThings();
    QVERIFY(things().isEmpty());
}

void TestHarness::setStates_data()
{
    QTest::addColumn<Adder>("add");
    QTest::addColumn<Request>("request");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QVariantMap>("states");

    const auto id = [](const QUuid &stateTypeId) { return stateTypeId.toString(); };
    // Shared with the override row, which adds a phase-switching charger first.
    const auto charger = [](TestHarness &t) { return t.addCharger(QStringLiteral("ABC"), 0, 16); };

    QTest::newRow("meter") << Adder([](TestHarness &t) {
        return t.addMeter(0);
    }) << Request([](TestHarness &t) {
        // Only phases A and B are given, yet the query also sends currentPowerPhaseC=0. The
        // expected states follow from this: 1150 W / 230 V = 5 A on phase A, and the total power
        // is 1150 - 500 + 0 = 650 W.
        return t.setMeterStates({{QStringLiteral("A"), 1150}, {QStringLiteral("B"), -500}}, true,
                                0);
    }) << int(mockPorts[MockMeter])
                           << QStringLiteral("connected=true&currentPowerPhaseA=1150&"
                                             "currentPowerPhaseB=-500&currentPowerPhaseC=0")
                           << QVariantMap {{id(meterConnectedStateTypeId), true},
                                           {id(meterCurrentPhaseAStateTypeId), 5},
                                           {id(meterCurrentPowerPhaseBStateTypeId), -500},
                                           {id(meterCurrentPowerPhaseCStateTypeId), 0},
                                           {id(meterCurrentPowerStateTypeId), 650}};
    QTest::newRow("car") << Adder([](TestHarness &t) { return t.addCar(0); })
                         << Request([](TestHarness &t) { return t.setCarStates(55, 60, 8, 3, 0); })
                         << int(mockPorts[MockCar])
                         << QStringLiteral(
                                "batteryLevel=55&capacity=60&acMinChargingCurrent=8&acPhaseCount=3")
                         << QVariantMap {{id(carBatteryLevelStateTypeId), 55},
                                         {id(carCapacityStateTypeId), 60},
                                         {id(carAcMinChargingCurrentStateTypeId), 8},
                                         {id(carAcPhaseCountStateTypeId), 3}};
    // The used phases "AC" give a phase count of 2, so the power is 6.3 A * 230 V * 2 = 2898 W,
    // and charging is true.
    QTest::newRow("charger") << Adder(charger) << Request([](TestHarness &t) {
        return t.setChargerStates(true, true, true, QStringLiteral("AC"), 6.3, 16, 0);
    }) << int(mockPorts[MockCharger])
                             << QStringLiteral(
                                    "connected=true&power=true&pluggedIn=true&usedPhases=AC"
                                    "&maxChargingCurrent=6.3&maxChargingCurrentMaxValue=16")
                             << QVariantMap {
                                    {id(chargerPluggedInStateTypeId), true},
                                    {id(chargerUsedPhasesStateTypeId), QStringLiteral("AC")},
                                    {id(chargerPhaseCountStateTypeId), 2},
                                    {id(chargerMaxChargingCurrentStateTypeId), 6.3},
                                    {id(chargerCurrentPowerStateTypeId), 6.3 * 230 * 2},
                                    {id(chargerChargingStateTypeId), true}};
    // A charger that is not connected reports 0 W, even though it is powered and plugged in.
    QTest::newRow("charger on its own port")
        << Adder([](TestHarness &t) {
               return t.addCharger(QStringLiteral("ABC"), t.freePort(51), 16);
           })
        << Request([](TestHarness &t) {
               return t.setChargerStates(false, true, true, QStringLiteral("ABC"), 16, 16,
                                         t.freePort(51));
           })
        << int(freePort(51))
        << QStringLiteral("connected=false&power=true&pluggedIn=true&usedPhases=ABC"
                          "&maxChargingCurrent=16&maxChargingCurrentMaxValue=16")
        << QVariantMap {{id(chargerConnectedStateTypeId), false},
                        {id(chargerCurrentPowerStateTypeId), 0}};
    // The sent used phases "A" give way to the desired phase count of 3, so the state reads "ABC"
    // and the power is 10 A * 230 V * 3 = 6900 W.
    QTest::newRow("charger with phase count switching")
        << Adder([](TestHarness &t) {
               return t.addPhaseSwitchingCharger(QStringLiteral("ABC"), 0, 16);
           })
        << Request([](TestHarness &t) {
               return t.setPhaseSwitchingChargerStates(true, true, true, QStringLiteral("A"), 10,
                                                       16, 3, 0);
           })
        << int(mockPorts[MockPhaseSwitchingCharger])
        << QStringLiteral(
               "connected=true&power=true&pluggedIn=true&usedPhases=A"
               "&maxChargingCurrent=10&maxChargingCurrentMaxValue=16&desiredPhaseCount=3")
        << QVariantMap {{id(chargerPhaseSwitchingDesiredPhaseCountStateTypeId), 3},
                        {id(chargerPhaseSwitchingUsedPhasesStateTypeId), QStringLiteral("ABC")},
                        {id(chargerPhaseSwitchingCurrentPowerStateTypeId), 6900}};
    // The default port is the charger's, even with a charger with phase count switching beside it.
    QTest::newRow("charger charging override")
        << Adder([charger](TestHarness &t) {
               // The phase-switching charger's return value is not used; the row's thing is the
               // plain charger added after it.
               t.addPhaseSwitchingCharger(QStringLiteral("ABC"), 0, 16);
               return charger(t);
           })
        << Request([](TestHarness &t) { return t.setChargerChargingStates(true, 7000, 0); })
        << int(mockPorts[MockCharger]) << QStringLiteral("charging=true&currentPower=7000")
        << QVariantMap {{id(chargerPluggedInStateTypeId), false},
                        {id(chargerChargingStateTypeId), true},
                        {id(chargerCurrentPowerStateTypeId), 7000}};
    QTest::newRow("simple charger")
        << Adder([](TestHarness &t) { return t.addSimpleCharger(0, 32); })
        << Request([](TestHarness &t) {
               return t.setSimpleChargerStates(true, false, true, 3, 12.5, 0);
           })
        << int(mockPorts[MockSimpleCharger])
        << QStringLiteral(
               "connected=true&power=false&pluggedIn=true&phaseCount=3&maxChargingCurrent=12.5")
        << QVariantMap {{id(simpleChargerConnectedStateTypeId), true},
                        {id(simpleChargerPowerStateTypeId), false},
                        {id(simpleChargerMaxChargingCurrentStateTypeId), 12.5}};
    // A battery level of 9 is reported as critical; a negative current power passes through
    // unchanged.
    QTest::newRow("energy storage")
        << Adder([](TestHarness &t) { return t.addEnergyStorage(10, 0, 5000, 11500); })
        << Request([](TestHarness &t) { return t.setEnergyStorageStates(9, -3000, 0); })
        << int(mockPorts[MockEnergyStorage]) << QStringLiteral("batteryLevel=9&currentPower=-3000")
        << QVariantMap {{id(energyStorageBatteryLevelStateTypeId), 9},
                        {id(energyStorageBatteryCriticalStateTypeId), true},
                        {id(energyStorageCurrentPowerStateTypeId), -3000}};
    // 1500000 is written as "1.5e+06" in the query but reads back as the number 1500000.
    QTest::newRow("DC vehicle")
        << Adder([](TestHarness &t) { return t.addDcVehicle(0); })
        << Request([](TestHarness &t) { return t.setDcVehicleStates(40, 75, 1500000, 0); })
        << int(mockPorts[MockDcVehicle])
        << QStringLiteral("batteryLevel=40&capacity=75&dcMaxChargingPower=1.5e+06")
        << QVariantMap {{id(dcVehicleBatteryLevelStateTypeId), 40},
                        {id(dcVehicleCapacityStateTypeId), 75},
                        {id(dcVehicleDcMaxChargingPowerStateTypeId), 1500000}};
    // The limits set here (200 and 6000) replace the ones the thing was added with (100 and 7000),
    // and the negative charging power becomes the current power.
    QTest::newRow("DC charger")
        << Adder([](TestHarness &t) { return t.addDcCharger(0, 100, 7000, 100, 7000); })
        << Request([](TestHarness &t) {
               return t.setDcChargerStates(true, true, true, -5000, QStringLiteral("bidirectional"),
                                           100, 7000, 200, 6000, 0);
           })
        << int(mockPorts[MockDcCharger])
        << QStringLiteral("connected=true&power=true&pluggedIn=true&chargingPower=-5000"
                          "&chargingCapabilities=bidirectional&minChargingPower=100"
                          "&maxChargingPower=7000&minDischargingPower=200&maxDischargingPower=6000")
        << QVariantMap {
               {id(dcChargerChargingCapabilitiesStateTypeId), QStringLiteral("bidirectional")},
               {id(dcChargerMaxDischargingPowerStateTypeId), 6000},
               {id(dcChargerCurrentPowerStateTypeId), -5000}};
}

void TestHarness::setStates()
{
    QFETCH(Adder, add);
    QFETCH(Request, request);
    QFETCH(int, port);
    QFETCH(QString, query);
    QFETCH(QVariantMap, states);

    const ThingId thingId = add(*this);
    QVERIFY(!thingId.isNull());

    // The request helper returns the reply at once, so its URL, method and headers can be checked
    // before the reply finishes.
    const QScopedPointer<QNetworkReply> reply(request(*this));
    QCOMPARE(reply->operation(), QNetworkAccessManager::PostOperation);
    QCOMPARE(reply->url().host(), QStringLiteral("127.0.0.1"));
    // A port of 0 passed to the helper resolves to the mock kind's default port, which the row
    // lists.
    QCOMPARE(reply->url().port(), port);
    QCOMPARE(reply->url().path(), QStringLiteral("/setstates"));
    QCOMPARE(reply->url().query(), query);
    QCOMPARE(reply->request().header(QNetworkRequest::ContentTypeHeader).toString(),
             QStringLiteral("application/json"));
    // The states are read only after the reply, and the mock thing sets them before it answers.
    waitForReply(reply.data());
    QCOMPARE(reply->error(), QNetworkReply::NoError);

    // The mock thing has set its states before it replied.
    const QVariantMap actual
        = valuesById(thingEntry(thingId).value(QStringLiteral("states")).toList(),
                     QStringLiteral("stateTypeId"));
    // Only the listed states are checked; other states of the thing may have any value.
    for (auto it = states.constBegin(); it != states.constEnd(); ++it)
        QVERIFY2(
            sameValue(actual.value(it.key()), it.value()),
            qPrintable(QStringLiteral("%1: %2").arg(it.key(), actual.value(it.key()).toString())));
}

void TestHarness::actionHistory()
{
    const ThingId chargerId = addCharger(QStringLiteral("ABC"), 0, 16);
    QVERIFY(!chargerId.isNull());
    // An action's single param uses the action type id as its param type id; see executeAction().
    verifyThingError(executeAction(chargerId, chargerMaxChargingCurrentActionTypeId, 16));
    verifyThingError(executeAction(chargerId, chargerMaxChargingCurrentActionTypeId, 10));
    verifyThingError(executeAction(chargerId, chargerPowerActionTypeId, false));

    QVariantList history;
    QVERIFY(readActionHistory(mockPorts[MockCharger], &history));
    // Each executed action appears once in the history, in the order it ran.
    QCOMPARE(history.size(), 3);
    QVERIFY(verifyActionExecuted(history, QStringLiteral("maxChargingCurrent")));
    // The later value, 10, wins over the earlier 16.
    QCOMPARE(getLastValueFromExecutedAction(history, QStringLiteral("maxChargingCurrent"),
                                            QStringLiteral("maxChargingCurrent"))
                 .toDouble(),
             10.0);
    QCOMPARE(
        getLastValueFromExecutedAction(history, QStringLiteral("power"), QStringLiteral("power")),
        QVariant(false));
    // No action named "update" was executed, so the lookup must report none.
    QVERIFY(!verifyActionExecuted(history, QStringLiteral("update")));

    // Clearing uses a GET to /clearactionhistory; reading the history afterwards shows that it is
    // empty.
    const QScopedPointer<QNetworkReply> clear(clearActionHistory(mockPorts[MockCharger]));
    QCOMPARE(clear->operation(), QNetworkAccessManager::GetOperation);
    QCOMPARE(clear->url().path(), QStringLiteral("/clearactionhistory"));
    waitForReply(clear.data());
    QCOMPARE(clear->error(), QNetworkReply::NoError);
    QVERIFY(readActionHistory(mockPorts[MockCharger], &history));
    QVERIFY(history.isEmpty());
}

void TestHarness::historyPortIsNotDefaulted()
{
    // For the history helpers, 0 is kept as the port instead of being replaced by a default, so
    // the request must fail.
    const QList<Request> requests {[](TestHarness &t) { return t.getActionHistory(0); },
                                   [](TestHarness &t) { return t.clearActionHistory(0); }};
    for (const Request &request : requests) {
        const QScopedPointer<QNetworkReply> reply(request(*this));
        QCOMPARE(reply->url().port(), 0);
        waitForReply(reply.data());
        QVERIFY(reply->isFinished());
        QVERIFY(reply->error() != QNetworkReply::NoError);
    }
}

void TestHarness::controlRequestsLeaveOnce()
{
    // A stand-in control server that counts the requests reaching it and answers
    // each with the head-only reply, closing the connection right after it.
    QTcpServer server;
    // The server's port comes from freePort(90), so it is not one of the mock things' ports.
    QVERIFY(server.listen(QHostAddress::LocalHost, freePort(90)));
    int receipts = 0;
    connect(&server, &QTcpServer::newConnection, this, [&server, &receipts]() {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [socket, &receipts]() {
                // A request is counted only once its whole head, ending in a blank line, has
                // arrived; partial reads wait for more data.
                if (!socket->peek(socket->bytesAvailable()).contains("\r\n\r\n"))
                    return;
                socket->readAll();
                ++receipts;
                // The reply has no Content-Length, so its body ends when the connection closes.
                socket->write(
                    "HTTP/1.0 200 Ok\r\nContent-Type: text/html; charset=\"utf-8\"\r\n\r\n");
                socket->close();
            });
        }
    });

    // The client used to transmit a request again, after its reply had finished,
    // when it was preempted between sending the request and looking for the reply.
    // Busy threads make that preemption frequent.
    std::atomic<bool> loaded {true};
    // One busy thread per core keeps the CPUs loaded until the guard below stops them.
    std::vector<std::unique_ptr<QThread>> load;
    for (int i = 0; i < QThread::idealThreadCount(); ++i) {
        load.emplace_back(QThread::create([&loaded]() {
            // Only the flag is shared, so relaxed ordering is enough to end each loop.
            while (loaded.load(std::memory_order_relaxed)) { }
        }));
        load.back()->start();
    }
    // The guard stops the threads and joins them even when a QCOMPARE returns early, since the
    // threads capture this function's locals.
    const auto stopLoad = qScopeGuard([&]() {
        loaded = false;
        for (const auto &thread : load)
            thread->wait();
    });

    const int requestCount = 500;
    for (int i = 1; i <= requestCount; ++i) {
        // Odd iterations send a GET and even ones a POST, so both request kinds are counted.
        const QScopedPointer<QNetworkReply> reply(
            i % 2 ? clearActionHistory(server.serverPort())
                  : setMeterStates({{QStringLiteral("A"), i}}, true, server.serverPort()));
        waitForReply(reply.data());
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // After each reply, the count must equal the number of requests sent so far; a repeated
        // send would push it ahead.
        QCOMPARE(receipts, i);
    }
    // Give a late repetition of the last request the chance to arrive.
    QCoreApplication::processEvents();
    // The count must still be 500 after pending events run.
    QCOMPARE(receipts, requestCount);
}

// How a control request ends when the server is missing or answers badly. The
// server answers every request with the given bytes and ends the connection.
void TestHarness::controlRequestFailures_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QNetworkReply::NetworkError>("error");

    // The port is taken before the server closes, so nothing listens on it and the connection is
    // refused.
    QTest::newRow("no server") << false << QByteArray() << QNetworkReply::ConnectionRefusedError;
    QTest::newRow("closed without an answer")
        << true << QByteArray() << QNetworkReply::RemoteHostClosedError;
    QTest::newRow("no status line")
        << true << QByteArray("hello\r\n\r\n") << QNetworkReply::ProtocolFailure;
    // The body announces 9 bytes but sends 2 before closing.
    QTest::newRow("body shorter than its length")
        << true << QByteArray("HTTP/1.0 200 Ok\r\nContent-Length: 9\r\n\r\n[]")
        << QNetworkReply::RemoteHostClosedError;
    // An HTTP 500 status maps to UnknownServerError.
    QTest::newRow("server error") << true << QByteArray("HTTP/1.0 500 Broken\r\n\r\n")
                                  << QNetworkReply::UnknownServerError;
    QTest::newRow("complete answer")
        << true << QByteArray("HTTP/1.0 200 Ok\r\nContent-Length: 2\r\n\r\n[]")
        << QNetworkReply::NoError;
}

void TestHarness::controlRequestFailures()
{
    QFETCH(bool, listening);
    QFETCH(QByteArray, answer);
    QFETCH(QNetworkReply::NetworkError, error);

    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, freePort(91)));
    connect(&server, &QTcpServer::newConnection, this, [&server, answer]() {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // The answer goes out as soon as the first bytes of the request arrive, and the socket
            // then closes.
            connect(socket, &QTcpSocket::readyRead, socket, [socket, answer]() {
                socket->readAll();
                socket->write(answer);
                socket->close();
            });
        }
    });
    const quint16 port = server.serverPort();
    // Closing after reading serverPort() keeps the port number for the "no server" row.
    if (!listening)
        server.close();

    const QScopedPointer<QNetworkReply> reply(getActionHistory(port));
    waitForReply(reply.data());
    QVERIFY(reply->isFinished());
    QCOMPARE(reply->error(), error);
    // Only a complete answer has a body worth checking.
    if (error == QNetworkReply::NoError)
        QCOMPARE(reply->readAll(), QByteArray("[]"));
}

void TestHarness::historyLookups_data()
{
    QTest::addColumn<QVariantList>("history");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("param");
    QTest::addColumn<bool>("executed");
    QTest::addColumn<QVariant>("lastValue");

    const QString current = QStringLiteral("maxChargingCurrent");
    const QVariantList twoCurrents {historyEntry(current, {historyParam(current, 16)}),
                                    historyEntry(current, {historyParam(current, 10)})};
    // Of two entries for the same action, the value from the newer one is returned.
    QTest::newRow("newest entry wins") << twoCurrents << current << current << true << QVariant(10);
    QTest::newRow("action not executed")
        << twoCurrents << QStringLiteral("power") << QStringLiteral("power") << false << QVariant();
    // When the newest entry lacks the param, the value comes from the older entry that has it.
    QTest::newRow("newest entry lacks the param")
        << QVariantList {historyEntry(current, {historyParam(current, 16)}),
                         historyEntry(current, {historyParam(QStringLiteral("other"), 10)})}
        << current << current << true << QVariant(16);
    // Within one entry, the last param with the given name wins.
    QTest::newRow("last param of that name") << QVariantList {historyEntry(
        current, {historyParam(current, 6), historyParam(current, 8)})}
                                             << current << current << true << QVariant(8);
    // An entry without a params list still counts as executed, but gives no value.
    QTest::newRow("entry without params")
        << QVariantList {QVariantMap {{QStringLiteral("name"), current}}} << current << current
        << true << QVariant();
    QTest::newRow("empty history") << QVariantList() << current << current << false << QVariant();
    // Entries that are not maps are ignored, so the action counts as not executed.
    QTest::newRow("not a list of maps")
        << QVariantList {current, 3} << current << current << false << QVariant();
}

void TestHarness::historyLookups()
{
    QFETCH(QVariantList, history);
    QFETCH(QString, action);
    QFETCH(QString, param);
    QFETCH(bool, executed);
    QFETCH(QVariant, lastValue);

    QCOMPARE(verifyActionExecuted(history, action), executed);
    QCOMPARE(getLastValueFromExecutedAction(history, action, param), lastValue);
}

QVariantList TestHarness::things()
{
    // Reads params.things from the reply of Integrations.GetThings; a missing key at any level
    // gives an empty list.
    return injectAndWait(QStringLiteral("Integrations.GetThings"))
        .toMap()
        .value(QStringLiteral("params"))
        .toMap()
        .value(QStringLiteral("things"))
        .toList();
}

QVariantMap TestHarness::thingEntry(const ThingId &thingId)
{
    // A linear search through all things; thingEntry() returns an empty map when the id is absent,
    // which addAndRemove uses to confirm a removal.
    const QVariantList all = things();
    for (const QVariant &entry : all) {
        const QVariantMap thing = entry.toMap();
        if (thing.value(QStringLiteral("id")).toUuid() == thingId)
            return thing;
    }
    return QVariantMap();
}

QVariant TestHarness::executeAction(const ThingId &thingId, const QUuid &actionTypeId,
                                    const QVariant &value)
{
    // The action of a writable state has one param with the state's id.
    const QVariantMap param {{QStringLiteral("paramTypeId"), actionTypeId.toString()},
                             {QStringLiteral("value"), value}};
    // Returns the whole JSON-RPC reply, which callers pass to verifyThingError().
    return injectAndWait(QStringLiteral("Integrations.ExecuteAction"),
                         {{QStringLiteral("thingId"), thingId.toString()},
                          {QStringLiteral("actionTypeId"), actionTypeId.toString()},
                          {QStringLiteral("params"), QVariantList {param}}});
}

bool TestHarness::readActionHistory(quint16 port, QVariantList *history)
{
    const QScopedPointer<QNetworkReply> reply(getActionHistory(port));
    waitForReply(reply.data());
    // On failure it warns with the reason and leaves *history unchanged.
    if (reply->error() != QNetworkReply::NoError) {
        qWarning() << "Reading the action history on port" << port
                   << "failed:" << reply->errorString();
        return false;
    }
    *history = QJsonDocument::fromJson(reply->readAll()).toVariant().toList();
    return true;
}

// Runs the tests without a GUI application, since the harness needs only the core event loop and
// networking.
QTEST_GUILESS_MAIN(TestHarness)
#include "testharness.moc"

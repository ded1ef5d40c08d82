/*
 * Prepares and starts the core for simulation runs. initTestCase clears stored settings, writes
 * the daemon configuration with this process's ports, starts the core and waits for it, creates a
 * test user and token, connects a mock TCP client, adds a mock thing and records the automatically
 * present mock thing. When a database path is set, it also loads the energy experience mock.
 * restartCore tears down the running core, stores a new database and sample rate, and runs
 * initTestCase again. It succeeds only when the experience comes up with a smart charging manager.
 */
#include "simulationbase.h"

#include "experiencepluginenergymock.h"
#include "simulationlogging.h"

#include <tevra/tevrasettings.h>
#include <tevra/types.h>
#include <tevracore/experiencemanager.h>
#include <tevracore/mocktcpserver.h>
#include <tevracore/tevracore.h>
#include <tevracore/usermanager.h>

#include <QDir>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

namespace tevraserver {

namespace {

// The class and port parameter of the mock thing added in initTestCase, and the class by which the
// other mock thing is found in the thing list.
const QUuid testMockThingClassId("753f0d32-0468-4d08-82ed-1964aab03298");
const QUuid testMockPortParamTypeId("d4f06047-125e-4479-9810-b54c189917f5");
const QUuid autoMockThingClassId("ab4257b3-7548-47ee-9bd4-7dc3004fd197");

// Used when initTestCase gets empty rules: all debug output off, then debug on again for the
// listed categories and DBus warnings off; later Qt filter rules override earlier ones.
const QString defaultLoggingRules = QStringLiteral("*.debug=false\n"
                                                   "Application.debug=true\n"
                                                   "Simulation.debug=true\n"
                                                   "Experiences.debug=true\n"
                                                   "TevraEnergy.debug=true\n"
                                                   "FakeGrid.debug=true\n"
                                                   "DBus.warning=false");

// The core's server ports of this process: from the launcher's base when it
// gave a usable one, else fixed defaults.
struct ServerPorts
{
    // Defaults used when the environment gives no usable base.
    quint16 tcp = 42000;
    quint16 webSocket = 42001;
    int mockThing1 = 42010;
    int mockThing2 = 42011;
};

// Example: a base of 50000 gives TCP 50000, WebSocket 50001 and mock things 50010 and 50011; an
// unset, non-numeric or out-of-range value gives the defaults.
ServerPorts serverPorts()
{
    bool ok = false;
    const int base = qEnvironmentVariableIntValue("TEVRA_SIMULATION_SERVER_PORT_BASE", &ok);
    if (!ok || base < 1 || base > 65535)
        return ServerPorts();
    return ServerPorts {static_cast<quint16>(base), static_cast<quint16>(base + 1), base + 10,
                        base + 11};
}

QString serverName()
{
    // Gives each process a distinct daemon name, written into tevrad.conf by
    // writeCoreConfiguration.
    const QString instance = qEnvironmentVariableIsSet("TEVRA_SIMULATION_INSTANCE_ID")
        ? QString::fromLocal8Bit(qgetenv("TEVRA_SIMULATION_INSTANCE_ID"))
        : QStringLiteral("standalone");
    return QStringLiteral("tevra simulation %1").arg(instance);
}

// Each role is cleared through its own scoped settings object.
void clearSettings(TevraSettings::SettingsRole role)
{
    TevraSettings settings(role);
    settings.clear();
}

} // namespace

SimulationBase::SimulationBase(QObject *parent)
    : EnergyTestBase(parent)
{
    // QTest's per-function timeout becomes one hour (3600000 ms), as a row may replay whole days.
    qputenv("QTEST_FUNCTION_TIMEOUT", "3600000");
    qCDebug(dcSimulation) << "Running in:" << QDir::currentPath();

    // The mock experience is composed in this process; none comes from disk.
    qputenv("TEVRA_EXPERIENCE_PLUGINS_PATH", "");
    qputenv("TEVRA_EXPERIENCE_PLUGINS_EXTRA_PATH", "");
    // Logs the plugin path variables as this process now sees them.
    for (const char *name :
         {"TEVRA_PLUGINS_EXTRA_PATH", "TEVRA_ENERGY_PLUGINS_EXTRA_PATH",
          "TEVRA_EXPERIENCE_PLUGINS_PATH", "TEVRA_EXPERIENCE_PLUGINS_EXTRA_PATH"})
        qCDebug(dcSimulation).nospace().noquote() << name << '=' << qgetenv(name);
}

SimulationBase::~SimulationBase() = default;

void SimulationBase::initTestCase(const QString &loggingRules)
{
    qCDebug(dcSimulation) << "Simulation starting...";
    // Passed to the core's init below.
    m_disableLogEngine = true;

    // Stored rules, things, plugins and cached thing states are wiped, so the core starts without
    // things from an earlier run.
    clearSettings(TevraSettings::SettingsRoleRules);
    clearSettings(TevraSettings::SettingsRoleThings);
    clearSettings(TevraSettings::SettingsRolePlugins);
    QDir(TevraSettings::cachePath() + QStringLiteral("/thingstates/")).removeRecursively();

    // Log settings start empty, with only the log database name set.
    TevraSettings logSettings(TevraSettings::SettingsRoleLogs);
    logSettings.clear();
    logSettings.beginGroup(QStringLiteral("Logs"));
    logSettings.setValue(QStringLiteral("logDBName"), QStringLiteral("tevratest"));
    logSettings.endGroup();

    // The configuration is written before the core is initialised below; the mock thing ports are
    // kept for adding mock things.
    const ServerPorts ports = serverPorts();
    writeCoreConfiguration(ports.tcp, ports.webSocket);
    m_mockThing1Port = ports.mockThing1;
    m_mockThing2Port = ports.mockThing2;

    // QVERIFY2 returns from initTestCase on failure, so none of the later set-up runs.
    QVERIFY2(prepareCoreStartFiles(), "Could not create translation file.");

    QLoggingCategory::setFilterRules(loggingRules.isEmpty() ? defaultLoggingRules : loggingRules);

    TevraCore::instance()->init(QStringList(), m_disableLogEngine);
    // wait() spins the event loop until the signal arrives or QSignalSpy's default timeout fails
    // the test.
    QSignalSpy coreInitializedSpy(TevraCore::instance(), &TevraCore::initialized);
    QVERIFY(coreInitializedSpy.wait());
    QCoreApplication::processEvents();

    // Every existing user, plus the empty and "dummy" names, is removed first, so createUser never
    // meets an existing "dummy". The token from authenticate is kept for later requests.
    UserManager *userManager = TevraCore::instance()->userManager();
    for (const UserInfo &user : userManager->users())
        userManager->removeUser(user.username());
    userManager->removeUser(QString());
    userManager->removeUser(QStringLiteral("dummy"));
    const QString password = QStringLiteral("Kelmo5Xq?");
    userManager->createUser(QStringLiteral("dummy"), password,
                            QStringLiteral("dummy@simulation.example"), QStringLiteral("Dummy"),
                            Types::PermissionScopes(0xffff));
    m_apiToken
        = userManager->authenticate(QStringLiteral("Dummy"), password, QStringLiteral("testcase"));

    // The first mock server's client gets a fresh id and is registered as connected, so later
    // injected requests come from it.
    QVERIFY2(!MockTcpServer::servers().isEmpty(), "No mock tcp server found");
    m_mockTcpServer = MockTcpServer::servers().first();
    m_clientId = QUuid::createUuid();
    m_mockTcpServer->clientConnected(m_clientId);

    const QVariant hello = injectAndWait(QStringLiteral("JSONRPC.Hello"));
    qCDebug(dcSimulation).noquote()
        << QJsonDocument::fromVariant(hello).toJson(QJsonDocument::Indented);

    // The mock thing listens on the first mock thing port.
    const QVariantMap thingParam
        = {{QStringLiteral("paramTypeId"), testMockPortParamTypeId.toString()},
           {QStringLiteral("value"), m_mockThing1Port}};
    const QVariant addReply
        = injectAndWait(QStringLiteral("Integrations.AddThing"),
                        {{QStringLiteral("name"), QStringLiteral("Test Mock")},
                         {QStringLiteral("thingClassId"), testMockThingClassId.toString()},
                         {QStringLiteral("thingParams"), QVariantList {thingParam}}});
    // The new thing's id is read from params.thingId of the reply; a null id fails the set-up.
    verifyThingError(addReply);
    m_mockThingId = ThingId(QUuid(addReply.toMap()
                                      .value(QStringLiteral("params"))
                                      .toMap()
                                      .value(QStringLiteral("thingId"))
                                      .toString()));
    QVERIFY2(!m_mockThingId.isNull(), "Newly created mock thing id must not be null.");

    // Scans every listed thing; with several matches the last one wins, and with none
    // m_mockThingAutoId keeps its value.
    const QVariant things = injectAndWait(QStringLiteral("Integrations.GetThings"));
    const QVariantList thingList = things.toMap()
                                       .value(QStringLiteral("params"))
                                       .toMap()
                                       .value(QStringLiteral("things"))
                                       .toList();
    for (const QVariant &entry : thingList) {
        const QVariantMap thing = entry.toMap();
        if (QUuid(thing.value(QStringLiteral("thingClassId")).toString()) == autoMockThingClassId)
            m_mockThingAutoId = ThingId(QUuid(thing.value(QStringLiteral("id")).toString()));
    }

    // The energy experience mock is only created when restartCore or other code has set a database
    // path; the stored int is cast to a sample rate.
    if (!m_databasePath.isEmpty()) {
        m_experiencePlugin = new ExperiencePluginEnergyMock();
        m_experiencePlugin->setDatabasePath(m_databasePath);
        m_experiencePlugin->setReplaySampleRate(
            static_cast<EnergyLogs::SampleRate>(m_replaySampleRate));
        TevraCore::instance()->experienceManager()->loadExperiencePlugin(m_experiencePlugin);
    }

    // Runs last, after the mock ids above were read.
    removeAllThings();
}

// Base teardown first, then the stored path and rate are read by initTestCase when it loads the
// experience. Returns true only when the new experience has a smart charging manager. On failure
// it adds its own message only if nothing has failed yet, so an earlier QVERIFY failure in
// initTestCase stays the one reported; it appends the experience's failure text when there is one.
bool SimulationBase::restartCore(const QString &database, int sampleRate,
                                 const QString &loggingRules)
{
    EnergyTestBase::cleanupTestCase();
    // The previous core took its experience down with it.
    m_experiencePlugin.clear();
    m_databasePath = database;
    m_replaySampleRate = sampleRate;
    initTestCase(loggingRules);
    QLoggingCategory::setFilterRules(loggingRules);
    if (m_experiencePlugin && m_experiencePlugin->smartChargingManager())
        return true;
    if (!QTest::currentTestFailed()) {
        QString message = QStringLiteral("The core of this row did not start with its energy "
                                         "experience.");
        if (m_experiencePlugin && !m_experiencePlugin->failure().isEmpty())
            message += QLatin1Char(' ') + m_experiencePlugin->failure();
        QTest::qFail(qPrintable(message), __FILE__, __LINE__);
    }
    return false;
}

// Rebuilds tevrad.conf in the settings path from scratch. The TCP and WebSocket servers listen
// locally on the given ports without authentication or SSL, while the web and MQTT servers are
// disabled. Daemon name, language and time zone are fixed, and each call writes a new uuid. sync
// flushes the file before the core is started.
void SimulationBase::writeCoreConfiguration(quint16 tcpPort, quint16 webSocketPort)
{
    const QString settingsPath = TevraSettings::settingsPath();
    QSettings configuration(settingsPath + QDir::separator() + QStringLiteral("tevrad.conf"),
                            QSettings::IniFormat);
    configuration.clear();

    configuration.beginGroup(QStringLiteral("TcpServer"));
    configuration.setValue(QStringLiteral("disabled"), false);
    configuration.beginGroup(QStringLiteral("local"));
    configuration.setValue(QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    configuration.setValue(QStringLiteral("authenticationEnabled"), false);
    configuration.setValue(QStringLiteral("port"), static_cast<int>(tcpPort));
    configuration.setValue(QStringLiteral("sslEnabled"), false);
    configuration.endGroup();
    configuration.endGroup();

    configuration.beginGroup(QStringLiteral("WebServer"));
    configuration.setValue(QStringLiteral("disabled"), true);
    configuration.endGroup();

    configuration.beginGroup(QStringLiteral("WebSocketServer"));
    configuration.setValue(QStringLiteral("disabled"), false);
    configuration.beginGroup(QStringLiteral("default"));
    configuration.setValue(QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    configuration.setValue(QStringLiteral("authenticationEnabled"), false);
    configuration.setValue(QStringLiteral("port"), static_cast<int>(webSocketPort));
    configuration.setValue(QStringLiteral("sslEnabled"), false);
    configuration.endGroup();
    configuration.endGroup();

    configuration.beginGroup(QStringLiteral("MqttServer"));
    configuration.setValue(QStringLiteral("disabled"), true);
    configuration.endGroup();

    configuration.beginGroup(QStringLiteral("tevrad"));
    configuration.setValue(QStringLiteral("debugServerEnabled"), false);
    configuration.setValue(QStringLiteral("language"), QStringLiteral("en_US"));
    configuration.setValue(QStringLiteral("name"), serverName());
    configuration.setValue(QStringLiteral("timeZone"), QTimeZone("Europe/Vienna").id());
    configuration.setValue(QStringLiteral("uuid"), QUuid::createUuid());
    configuration.endGroup();

    configuration.sync();

    qCDebug(dcSimulation) << "Prepared tevrad.conf in" << settingsPath << "tcpLocalPort=" << tcpPort
                          << "webSocketLocalPort=" << webSocketPort;
}

} // namespace tevraserver

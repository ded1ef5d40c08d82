/*
 * Shared fixture for smart-charging manager tests. It adds meter and charger things through
 * injected Integrations calls and drives their mock devices over plain HTTP on
 * TEVRA_TEST_PORT_BASE plus an offset. It also writes energy.conf, builds a SmartChargingManager
 * on a shared energy manager, configuration and spot-market manager, and calls the manager's
 * stages by name. cleanup tears all of this down and removes the settings file, so each test
 * starts with no things and no settings.
 */
#include "managertestbase.h"

#include "energymanagerconfiguration.h"
#include "energysettings.h"
#include "plugininfo.h"
#include "smartchargingmanager.h"
#include "spotmarketmanager.h"

#include <tevra/tevrasettings.h>
#include <tevra/thingmanager.h>
#include <tevracore/tevracore.h>

#include <QDir>
#include <QSettings>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

using namespace tevraserver;

void ManagerTestBase::initTestCase()
{
    // Every mock device port is this base plus a small offset, so the variable must be set before
    // any thing is added.
    m_portBase = qEnvironmentVariableIntValue("TEVRA_TEST_PORT_BASE");
    QVERIFY2(m_portBase > 0, "TEVRA_TEST_PORT_BASE is not set");
    qputenv("TEVRA_PLUGINS_EXTRA_PATH", FAKEGRID_PLUGIN_DIR);
    // No experiences: the test composes the manager itself.
    qputenv("TEVRA_EXPERIENCE_PLUGINS_PATH", "");
    qputenv("TEVRA_EXPERIENCE_PLUGINS_EXTRA_PATH", "");
    TevraTestBase::initTestCase(QStringLiteral("*.debug=false\nTevraEnergy.debug=false"), true);
    QFile::remove(energySettingsPath());
    // Tests that write the file by hand run alone too.
    QVERIFY(QDir().mkpath(QFileInfo(energySettingsPath()).absolutePath()));
}

void ManagerTestBase::cleanupTestCase()
{
    TevraTestBase::cleanupTestCase();
}

void ManagerTestBase::cleanup()
{
    // The manager goes first, ahead of the spot-market manager, configuration and energy manager
    // it was built on.
    delete m_manager;
    delete m_spotMarketManager;
    m_spotMarketManager = nullptr;
    delete m_configuration;
    m_configuration = nullptr;
    delete m_energyManager;
    m_energyManager = nullptr;
    // Things are removed through the API, like any user, after the manager that watched them is
    // gone.
    const Things things = TevraCore::instance()->thingManager()->thingList();
    for (Thing *thing : things)
        removeThing(thing);
    // An opening stores a change that a test left kept (a failed one, say)
    // in this test's file, not in the next test's.
    EnergySettings();
    QFile::remove(energySettingsPath());
    // Some tests put a directory in its place.
    QDir(energySettingsPath()).removeRecursively();
    // QSettings keeps one parse of the file for the whole process and takes a
    // file of the same size and modification time as unchanged. The clock of
    // the file system moves in steps of milliseconds, so the next test's file
    // could pass for this one's; read as absent, the file is looked at anew.
    QSettings(energySettingsPath(), QSettings::IniFormat).allKeys();
}

// The dependencies are created once per test and reused. Every call replaces the manager with a
// fresh one built on them, so settings written in between reach a new manager.
SmartChargingManager *ManagerTestBase::createManager()
{
    ThingManager *thingManager = TevraCore::instance()->thingManager();
    if (!m_energyManager)
        m_energyManager = new TestEnergyManager(thingManager);
    if (!m_configuration)
        m_configuration = new EnergyManagerConfiguration();
    if (!m_spotMarketManager)
        m_spotMarketManager = new SpotMarketManager(nullptr);
    delete m_manager;
    m_manager = new SmartChargingManager(m_energyManager, thingManager, m_spotMarketManager,
                                         m_configuration);
    return m_manager;
}

// Globals go to the top level and the charger's keys to ChargingConfigurations/<charger id>, the
// same layout as ChargerGroupsFile.
void ManagerTestBase::writeSettings(const ThingId &evChargerId, const QVariantMap &configuration,
                                    const QVariantMap &globals)
{
    EnergySettings settings;
    for (auto it = globals.constBegin(); it != globals.constEnd(); ++it)
        settings.setValue(it.key(), it.value());
    settings.beginGroup("ChargingConfigurations/" + evChargerId.toString());
    for (auto it = configuration.constBegin(); it != configuration.constEnd(); ++it)
        settings.setValue(it.key(), it.value());
}

// Meter at offset 1 and charger at offset 2. States are set on the charger's mock before the
// manager is built. The action history is cleared afterwards, so tests see only the actions of
// their own stages; nullptr if either add fails.
Thing *ManagerTestBase::addNormalModeCharger(const QByteArray &phases)
{
    Thing *meter = addThing(meterThingClassId, "Meter", 1);
    Thing *charger = addThing(chargerThingClassId, "Charger", 2, {{"phases", phases}});
    if (!meter || !charger)
        return nullptr;
    setStates(
        2, "connected=true&pluggedIn=true&power=true&maxChargingCurrent=16&usedPhases=" + phases);
    writeSettings(
        charger->id(),
        {{"chargingMode", 0}, {"manualChargingEnabled", true}, {"manualMaxChargingCurrent", 16.0}},
        {{"phasePowerConsumptionLimit", 32u}});
    createManager();
    setRootMeter(meter);
    clearActionHistory(2);
    return charger;
}

// The port parameter always comes first, from portOffset; further parameters are looked up by name
// in the thing class.
Thing *ManagerTestBase::addThing(const ThingClassId &thingClassId, const QString &name,
                                 int portOffset, const QVariantMap &params)
{
    const ParamTypes paramTypes
        = TevraCore::instance()->thingManager()->findThingClass(thingClassId).paramTypes();
    QVariantList thingParams {QVariantMap {
        {"paramTypeId", QUuid(paramTypes.findByName("port").id())}, {"value", port(portOffset)}}};
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        thingParams.append(QVariantMap {
            {"paramTypeId", QUuid(paramTypes.findByName(it.key()).id())}, {"value", it.value()}});
    const QVariantMap reply
        = injectAndWait(
              "Integrations.AddThing",
              {{"thingClassId", QUuid(thingClassId)}, {"name", name}, {"thingParams", thingParams}})
              .toMap()
              .value("params")
              .toMap();
    // Any error from AddThing is logged with the whole reply and yields nullptr.
    if (reply.value("thingError").toString() != QLatin1String("ThingErrorNoError")) {
        qWarning() << "Adding" << name << "failed:" << reply;
        return nullptr;
    }
    return TevraCore::instance()->thingManager()->thingById(
        ThingId(reply.value("thingId").toString()));
}

void ManagerTestBase::removeThing(Thing *thing)
{
    verifyThingError(injectAndWait("Integrations.RemoveThing", {{"thingId", QUuid(thing->id())}}));
}

void ManagerTestBase::setRootMeter(Thing *meter)
{
    QCOMPARE(m_energyManager->setRootMeter(meter ? meter->id() : ThingId()),
             EnergyManager::EnergyErrorNoError);
}

// Base plus offset, kept to 16 bits.
quint16 ManagerTestBase::port(int portOffset) const
{
    return static_cast<quint16>(m_portBase + portOffset);
}

// Sends one raw HTTP request and waits up to 5 s for the mock to close the connection. Returns the
// body after the blank line that ends the headers, or an empty array if no connection is made.
QByteArray ManagerTestBase::exchange(int portOffset, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port(portOffset));
    if (!socket.waitForConnected(5000)) {
        qWarning() << "Could not connect to mock device on port" << port(portOffset);
        return QByteArray();
    }
    QSignalSpy closed(&socket, &QTcpSocket::disconnected);
    socket.write(request);
    socket.flush();
    // The disconnect may already be recorded by the time the write returns; waiting only when it
    // is not avoids a needless 5 s wait.
    if (closed.isEmpty())
        closed.wait(5000);
    const QByteArray received = socket.readAll();
    return received.mid(received.indexOf("\r\n\r\n") + 4);
}

void ManagerTestBase::setStates(int portOffset, const QByteArray &query)
{
    exchange(portOffset, "POST /setstates?" + query + " HTTP/1.1\r\n\r\n");
}

QVariantList ManagerTestBase::actionHistory(int portOffset)
{
    // The mock returns a JSON array of actions; a body that does not parse gives an empty list.
    return QJsonDocument::fromJson(exchange(portOffset, "GET /actionhistory HTTP/1.1\r\n\r\n"))
        .toVariant()
        .toList();
}

void ManagerTestBase::clearActionHistory(int portOffset)
{
    exchange(portOffset, "GET /clearactionhistory HTTP/1.1\r\n\r\n");
}

QVariant ManagerTestBase::lastActionValue(int portOffset, const QString &actionName)
{
    const QVariantList history = actionHistory(portOffset);
    // Searches from the newest entry and returns the value of its first parameter; an action never
    // executed gives an invalid QVariant.
    for (auto it = history.crbegin(); it != history.crend(); ++it) {
        const QVariantMap entry = it->toMap();
        if (entry.value("name").toString() == actionName)
            return entry.value("params").toList().value(0).toMap().value("value");
    }
    return QVariant();
}

int ManagerTestBase::actionCount(int portOffset, const QString &actionName)
{
    int count = 0;
    const QVariantList history = actionHistory(portOffset);
    for (const QVariant &entry : history)
        count += entry.toMap().value("name").toString() == actionName ? 1 : 0;
    return count;
}

void ManagerTestBase::runStage(const char *stage, const QDateTime &dateTime)
{
    // The stage is invoked by name with the given time; a name the manager does not expose fails
    // the test with that name as the message.
    QVERIFY2(QMetaObject::invokeMethod(m_manager, stage, Qt::DirectConnection,
                                       Q_ARG(QDateTime, dateTime)),
             stage);
    // Action results (and the charger locks they start) arrive with the event loop.
    QCoreApplication::processEvents();
}

bool ManagerTestBase::runOverloadProtection(const QDateTime &dateTime)
{
    bool overloaded = false;
    // The return value is not checked; if the call does not happen, overloaded stays false.
    QMetaObject::invokeMethod(m_manager, "verifyOverloadProtection", Qt::DirectConnection,
                              Q_RETURN_ARG(bool, overloaded), Q_ARG(QDateTime, dateTime));
    QCoreApplication::processEvents();
    return overloaded;
}

QString ManagerTestBase::energySettingsPath()
{
    return TevraSettings::settingsPath() + QStringLiteral("/energy.conf");
}

void ManagerTestBase::executeUserAction(Thing *thing, const QString &actionName,
                                        const QVariant &value)
{
    const ActionType actionType = thing->thingClass().actionTypes().findByName(actionName);
    QVariantList params;
    // Every parameter of the action gets the same value.
    for (const ParamType &paramType : actionType.paramTypes())
        params.append(QVariantMap {{"paramTypeId", QUuid(paramType.id())}, {"value", value}});
    verifyThingError(injectAndWait("Integrations.ExecuteAction",
                                   {{"thingId", QUuid(thing->id())},
                                    {"actionTypeId", QUuid(actionType.id())},
                                    {"params", params}}));
}

/*
 * Tests a plug-in that simulates chargers, meters, cars, storage and notification things, each
 * with its own HTTP control server on the port given as a thing param. Most tests add things
 * through the core's JSON-RPC interface (injectAndWait) and then talk to the control server over
 * raw TCP with exchange(). They push state values in with /setstates queries, read the recorded
 * actions back from /actionhistory as JSON, and compare the thing's states with an expected map in
 * verifyStates(). Ports are offsets from TEVRA_TEST_PORT_BASE, and cleanup() removes every thing
 * after each test function so the next one finds its port free. A few tests load the plug-in
 * directly through QPluginLoader to call setupThing() or executeAction() without the core.
 */
#include "plugininfo.h"

#include <tevra/integrationplugin.h>
#include <tevra/thingactioninfo.h>
#include <tevra/thingmanager.h>
#include <tevra/thingsetupinfo.h>

#include <tevracore/tevracore.h>
#include <tevratests/tevratestbase.h>

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPluginLoader>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextCodec>

#include <algorithm>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace tevraserver;

namespace {

// A request line without a version, then a request that gets a reply.
const QByteArray versionlessThenHistory
    = QByteArrayLiteral("GET /actionhistory\r\n\r\nGET /actionhistory HTTP/1.1\r\n\r\n");

// The reply the tests expect from /setstates and /clearactionhistory, and the head of the info
// page. It has a status line and headers but no Content-Length, so a client knows the reply is
// over only because the server closes the connection.
const QByteArray headOnlyReply
    = QByteArrayLiteral("HTTP/1.0 200 Ok\r\nContent-Type: text/html; charset=\"utf-8\"\r\n\r\n");

// Builds the exact bytes of a JSON reply; Content-Length is the body's size in bytes, so
// jsonReply("[]") carries "Content-Length: 2".
QByteArray jsonReply(const QByteArray &json)
{
    return QByteArrayLiteral(
               "HTTP/1.0 200 Ok\r\nContent-Type: application/json\r\nContent-Length: ")
        + QByteArray::number(json.size()) + QByteArrayLiteral("\r\n\r\n") + json;
}

// The expected info page for a thing. escapedName goes into the HTML as it stands, so callers pass
// the name already HTML-escaped, as nonUtf8Locale() does. The ids appear in their toString() form
// and the whole page is UTF-8 encoded.
QByteArray infoPageReply(const QString &escapedName, const Thing *thing)
{
    return headOnlyReply
        + QStringLiteral(
              "<html><body><h1>Mock device Controller</h1>\n<hr><h2>Device "
              "Information</h2>Name: %1<br>ID: %2<br>DeviceClass ID: %3<br></body></html>\n")
              .arg(escapedName, thing->id().toString(), thing->thingClassId().toString())
              .toUtf8();
}

// While it lives, the process can open no further file descriptor.
class DescriptorStarvation
{
public:
    // Lowers the soft limit on open descriptors to the lowest free descriptor number. After that
    // no free number is below the limit, so each further open() or accept() fails until the
    // destructor runs.
    DescriptorStarvation()
    {
        // Kept so that the destructor can put the limit back exactly as it was.
        getrlimit(RLIMIT_NOFILE, &m_original);
        // open() takes the lowest free descriptor number; below it every number is in use.
        const int lowestFree = ::open("/dev/null", O_RDONLY);
        ::close(lowestFree);
        rlimit starved = m_original;
        // Example: with descriptors 0 to 9 in use, open() returns 10 and the soft limit becomes
        // 10, so no number below the limit is free. Only rlim_cur changes; the hard limit stays,
        // which lets the destructor raise the soft limit again.
        starved.rlim_cur = static_cast<rlim_t>(lowestFree);
        setrlimit(RLIMIT_NOFILE, &starved);
    }
    // Restoring the saved limit lets the server accept again, which acceptResumesAfterError()
    // depends on once the starvation's scope ends.
    ~DescriptorStarvation() { setrlimit(RLIMIT_NOFILE, &m_original); }
    // A copy would restore the limit a second time from its own destructor.
    Q_DISABLE_COPY(DescriptorStarvation)

private:
    // The limits in force before construction.
    rlimit m_original {};
};

// What a client saw of one connection to a control server.
struct Exchange
{
    // Every byte read from the socket after the server closed it or the five-second wait ran out.
    QByteArray received;
    // True when the disconnected signal fired within the wait, that is, when the server ended the
    // connection itself.
    bool closedByServer = false;
};

} // namespace

// QtTest runs each private slot as a test function. TevraTestBase supplies the core, the JSON-RPC
// helper injectAndWait() and verifyThingError() used throughout.
class TestFakeGrid : public TevraTestBase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    // QtTest calls each X_data() slot to build a table of rows, then calls X() once per row, where
    // QFETCH reads the row's columns.
    void metadata_data();
    void metadata();
    void generatedIds();

    void setupAndRemoval();
    void setupFailure_data();
    void setupFailure();
    void portAsGiven_data();
    void portAsGiven();
    void portOverJsonRpcAsSent_data();
    void portOverJsonRpcAsSent();
    void listensOnLoopbackOnly();
    void initialStates_data();
    void initialStates();

    void meterRecomputation_data();
    void meterRecomputation();
    void meterUpdateAfterOutsideChange();
    void overriddenStateNeverShowsDerivedValue();
    void meterFollowsInputChangedWhileDerived_data();
    void meterFollowsInputChangedWhileDerived();
    void setStatesConversions_data();
    void setStatesConversions();
    void nonFiniteDecimalsReadAsZero_data();
    void nonFiniteDecimalsReadAsZero();
    void carSettingMirror();

    void actionExecution_data();
    void actionExecution();
    void actionWithoutServer();
    void actionHistoryJson();

    void replyBytes_data();
    void replyBytes();
    void unansweredRequests_data();
    void unansweredRequests();
    void splitHead();
    void versionlessSplit_data();
    void versionlessSplit();
    void idleConnectionsCapped();
    void acceptResumesAfterError();
    void oversizeHead_data();
    void oversizeHead();
    void nonUtf8Locale();

private:
    // Each test function keeps to its own offsets, from 0 to 18. The cast keeps only the low 16
    // bits of the sum, so the base must leave room below 65536 for the highest offset.
    quint16 port(int offset) const { return static_cast<quint16>(m_portBase + offset); }
    // Looks a class up in the running core; an unknown id gives an invalid ThingClass.
    ThingClass thingClass(const ThingClassId &thingClassId) const;
    // Sends Integrations.AddThing and returns the whole reply map. port is a QVariant so that rows
    // can send values of any type unconverted.
    QVariantMap addThingReply(const ThingClassId &thingClassId, const QString &name,
                              const QVariant &port, const QVariantMap &params = QVariantMap());
    // Adds a thing and returns it, or returns nullptr after a warning when the core reports any
    // error, so callers follow it with QVERIFY.
    Thing *addThing(const ThingClassId &thingClassId, const QString &name, quint16 port,
                    const QVariantMap &params = QVariantMap());
    void removeThing(Thing *thing);
    QVariantMap executeAction(Thing *thing, const QString &actionName, const QVariant &value);

    // The only place that opens client connections for requests; setStates() and actionHistory()
    // build on it.
    Exchange exchange(quint16 port, const QList<QByteArray> &pieces);
    void setStates(quint16 port, const QByteArray &query);
    QVariantList actionHistory(quint16 port);
    void verifyStates(Thing *thing, const QVariantMap &expected);
    // The common body of the three tests whose rows have the columns thingClassId, params, query
    // and expected.
    void runSetStatesRow();

    // Replaced in initTestCase(); the value here never reaches a server because initTestCase()
    // fails when the variable is unset.
    int m_portBase = 20200;
};

void TestFakeGrid::initTestCase()
{
    // qEnvironmentVariableIntValue() yields 0 for an unset or unparsable variable, which the next
    // check turns into a failure of the whole run.
    m_portBase = qEnvironmentVariableIntValue("TEVRA_TEST_PORT_BASE");
    QVERIFY2(m_portBase > 0, "TEVRA_TEST_PORT_BASE is not set");
    // Set before the base class initialises, so whatever reads it during start-up already sees the
    // directory holding the built plug-in.
    qputenv("TEVRA_PLUGINS_EXTRA_PATH", FAKEGRID_PLUGIN_DIR);
    // The logging filter silences every debug category, keeping the output to warnings, which
    // several tests expect with QTest::ignoreMessage().
    TevraTestBase::initTestCase(QStringLiteral("*.debug=false"), true);
    // A valid charger class shows that the plug-in was found and its classes registered before any
    // test runs.
    QVERIFY(thingClass(chargerThingClassId).isValid());
}

void TestFakeGrid::cleanupTestCase()
{
    TevraTestBase::cleanupTestCase();
}

// Every test function starts without things, so that ports and states never carry over.
void TestFakeGrid::cleanup()
{
    // The list is copied into a local value first because each removal changes the manager's own
    // list. removeThing() checks the reply, so a failed removal fails the test that just ran.
    const Things things = TevraCore::instance()->thingManager()->thingList();
    for (Thing *thing : things)
        removeThing(thing);
}

void TestFakeGrid::metadata_data()
{
    QTest::addColumn<ThingClassId>("thingClassId");
    QTest::addColumn<QStringList>("actions");

    // The meter has no writable state and so no action at all; the empty list makes the comparison
    // check that.
    QTest::newRow("meter") << ThingClassId(meterThingClassId) << QStringList();
    QTest::newRow("charger") << ThingClassId(chargerThingClassId)
                             << QStringList {"power", "maxChargingCurrent", "update"};
    QTest::newRow("chargerPhaseSwitching")
        << ThingClassId(chargerPhaseSwitchingThingClassId)
        << QStringList {"connected",         "power", "maxChargingCurrent", "pluggedIn",
                        "desiredPhaseCount", "update"};
    QTest::newRow("simpleCharger")
        << ThingClassId(simpleChargerThingClassId) << QStringList {"power", "maxChargingCurrent"};
    QTest::newRow("dcCharger") << ThingClassId(dcChargerThingClassId)
                               << QStringList {"power", "chargingPower", "update"};
    QTest::newRow("car") << ThingClassId(carThingClassId) << QStringList {"batteryLevel"};
    QTest::newRow("dcVehicle") << ThingClassId(dcVehicleThingClassId)
                               << QStringList {"batteryLevel"};
    QTest::newRow("notification") << ThingClassId(notificationThingClassId)
                                  << QStringList {"notify"};
    QTest::newRow("energyStorage")
        << ThingClassId(energyStorageThingClassId) << QStringList {"batteryLevel"};
}

// The core's view of the document: the writable states give exactly the listed actions.
void TestFakeGrid::metadata()
{
    QFETCH(ThingClassId, thingClassId);
    QFETCH(QStringList, actions);

    // this-> is needed because the local variable shadows the member function of the same name.
    const ThingClass thingClass = this->thingClass(thingClassId);
    QVERIFY(thingClass.isValid());
    QStringList actual;
    for (const ActionType &actionType : thingClass.actionTypes())
        actual.append(actionType.name());
    // Sorting both lists makes the comparison ignore the order in which the core lists action
    // types.
    actual.sort();
    actions.sort();
    QCOMPARE(actual, actions);
    // Every class carries the port param, which addThingReply() looks up by name.
    QVERIFY(thingClass.paramTypes().findByName("port").isValid());
}

// The generated constants and the core's classes agree with the document.
void TestFakeGrid::generatedIds()
{
    // Fixed sizes of the generated id and text tables; any change in the document's content that
    // adds or drops an entry makes these fail.
    QCOMPARE(fakeGridIdCount, 156);
    QCOMPARE(fakeGridDisplayTextCount, 181);
    // Each text is compared with the one before it, so the table must be in non-decreasing
    // qstrcmp() order. Equal neighbours pass, and a table of zero or one entry runs no comparison.
    for (int i = 1; i < fakeGridDisplayTextCount; ++i)
        QVERIFY(qstrcmp(fakeGridDisplayTexts[i - 1], fakeGridDisplayTexts[i]) <= 0);

    const ThingClass charger = thingClass(chargerThingClassId);
    const StateType current = charger.stateTypes().findByName("maxChargingCurrent");
    // The charger's current takes steps of 0.1 within 6 to 32.
    QCOMPARE(current.stepSize(), 0.1);
    QCOMPARE(current.minValue().toDouble(), 6.0);
    QCOMPARE(current.maxValue().toDouble(), 32.0);
    // A writable state's action and its param carry the state's id.
    const ActionType action = charger.actionTypes().findByName("maxChargingCurrent");
    // The same fixed id shows up as both actionTypeId and paramTypeId in the JSON that
    // actionHistoryJson() expects.
    QCOMPARE(QUuid(action.id()), QUuid("{e7566b5b-8258-486e-b0ed-42a1bee332d9}"));
    QCOMPARE(QUuid(action.paramTypes().findByName("maxChargingCurrent").id()),
             QUuid(chargerMaxChargingCurrentActionMaxChargingCurrentParamTypeId));
    // For the car as well, the action of a writable state has the id of that state.
    QCOMPARE(QUuid(carBatteryLevelActionTypeId), QUuid(carBatteryLevelStateTypeId));
    // The text "true" makes no action, so the meter has none although it names one.
    QCOMPARE(
        thingClass(meterThingClassId).stateTypes().findByName("originalPower").displayNameAction(),
        QStringLiteral("Set original current power (simulation)"));
}

void TestFakeGrid::setupAndRemoval()
{
    // The first thing on port(0); cleanup() guarantees nothing else holds that port.
    Thing *first = addThing(chargerThingClassId, "First", port(0));
    QVERIFY(first);
    // A plain name like "First" needs no HTML escaping, so it is passed to infoPageReply() as it
    // is.
    QCOMPARE(exchange(port(0), {"GET / HTTP/1.1\r\n\r\n"}).received, infoPageReply("First", first));

    // A second thing on a port that a running server holds fails and leaves the first alone.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("Failed to start mock controller on port"));
    // The plug-in logs a warning when listen() fails; ignoreMessage() both silences it and makes
    // its absence a failure.
    verifyThingError(addThingReply(meterThingClassId, "Second", port(0)),
                     Thing::ThingErrorSetupFailed);
    // The failed setup must not have touched the running server of the first thing.
    QCOMPARE(exchange(port(0), {"GET / HTTP/1.1\r\n\r\n"}).received, infoPageReply("First", first));

    // After removal the port is free at once, and the new server starts with an empty history.
    executeAction(first, "power", false);
    QCOMPARE(actionHistory(port(0)).count(), 1);
    removeThing(first);
    // Re-adding on the same port straight after removal only works if the old server stopped
    // listening during removal.
    Thing *third = addThing(chargerThingClassId, "Third", port(0));
    QVERIFY(third);
    // The new server's history starts empty, so no state survives from the removed thing.
    QCOMPARE(actionHistory(port(0)).count(), 0);
    QCOMPARE(exchange(port(0), {"GET / HTTP/1.1\r\n\r\n"}).received, infoPageReply("Third", third));
}

void TestFakeGrid::setupFailure_data()
{
    QTest::addColumn<uint>("port");
    QTest::addColumn<bool>("holdPort");
    QTest::addColumn<Thing::ThingError>("error");
    QTest::addColumn<QString>("warning");

    // A port already in use ends in SetupFailed after a listen attempt, whereas ports outside 1 to
    // 65535 are refused as invalid parameters before any listen.
    QTest::newRow("port held by another program")
        << uint(port(1)) << true << Thing::ThingErrorSetupFailed
        << "^Failed to start mock controller on port";
    QTest::newRow("port 0") << 0u << false << Thing::ThingErrorInvalidParameter
                            << "^Cannot set up \"Meter\" on port";
    QTest::newRow("port above 65535") << 65536u << false << Thing::ThingErrorInvalidParameter
                                      << "^Cannot set up \"Meter\" on port";
}

void TestFakeGrid::setupFailure()
{
    QFETCH(uint, port);
    QFETCH(bool, holdPort);
    QFETCH(Thing::ThingError, error);
    QFETCH(QString, warning);

    // Lives until the end of the function, so the port stays held for the whole setup; in rows
    // without holdPort it never listens.
    QTcpServer holder;
    // Binds the same loopback address the plug-in listens on, so the plug-in's listen() collides
    // with it.
    if (holdPort)
        QVERIFY(holder.listen(QHostAddress::LocalHost, static_cast<quint16>(port)));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    verifyThingError(addThingReply(meterThingClassId, "Meter", port), error);
    // A failed setup leaves no thing behind in the manager.
    QVERIFY(TevraCore::instance()->thingManager()->thingList().isEmpty());
}

void TestFakeGrid::portAsGiven_data()
{
    QTest::addColumn<QVariant>("portValue");
    QTest::addColumn<bool>("accepted");

    // qlonglong keeps the sums below in 64 bits; adding 2^32 in 32 bits would simply overflow.
    const qlonglong free = port(14);
    QTest::newRow("whole number") << QVariant(uint(free)) << true;
    QTest::newRow("whole double") << QVariant(double(free)) << true;
    QTest::newRow("64-bit whole number") << QVariant(free) << true;
    // free + 2^32 truncated to 32 bits is exactly free, so a conversion that drops the high bits
    // would open port(14).
    QTest::newRow("wraps round onto a free port") << QVariant(free + (Q_INT64_C(1) << 32)) << false;
    // 4294967396 is 2^32 + 100, so its low 32 bits are 100.
    QTest::newRow("wraps round onto port 100") << QVariant(Q_INT64_C(4294967396)) << false;
    // Rounding free + 0.4 gives free itself, again the port that must stay closed.
    QTest::newRow("rounds onto a free port") << QVariant(free + 0.4) << false;
    // 3.7 rounds to 4.
    QTest::newRow("rounds onto port 4") << QVariant(3.7) << false;
    QTest::newRow("negative") << QVariant(qlonglong(-free)) << false;
    QTest::newRow("infinite") << QVariant(qInf()) << false;
    // A boolean true converts to the number 1, so it must be refused rather than converted.
    QTest::newRow("boolean") << QVariant(true) << false;
    // The text would convert to exactly free; it is refused like every type other than a number.
    QTest::newRow("text") << QVariant(QString::number(free)) << false;
}

// The plug-in checks the port as it was handed over, before any conversion. The
// fixture declares the param without a type, so the value reaches the plug-in as given.
void TestFakeGrid::portAsGiven()
{
    QFETCH(QVariant, portValue);
    QFETCH(bool, accepted);

    QPluginLoader loader(FAKEGRID_PLUGIN_FILE);
    auto plugin = qobject_cast<IntegrationPlugin *>(loader.instance());
    QVERIFY(plugin);

    // The meter class is copied and its port param retyped to QVariant, so Thing::setParams()
    // leaves each row's value in its original type.
    ThingClass untypedPort = thingClass(meterThingClassId);
    ParamTypes paramTypes = untypedPort.paramTypes();
    for (ParamType &paramType : paramTypes) {
        if (paramType.name() == QLatin1String("port"))
            paramType.setType(QMetaType::QVariant);
    }
    untypedPort.setParamTypes(paramTypes);
    // A thing built on the stack; the core never sees it and only the plug-in loaded here sets it
    // up.
    Thing thing(untypedPort, ThingId::createUuid());
    thing.setName(QStringLiteral("Raw port"));
    thing.setParams({Param(paramTypes.findByName("port").id(), portValue)});
    // Confirms that the value reached the thing without conversion before the plug-in sees it.
    QCOMPARE(thing.paramValue("port"), portValue);

    // Only the rejected rows draw the plug-in's warning.
    if (!accepted)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Cannot set up \"Raw port\" on port"));
    // The info is a child of the thing and is deleted with it.
    auto info = new ThingSetupInfo(&thing, &thing);
    plugin->setupThing(info);
    // Runs thingRemoved() on every way out of the function, failed checks included, so the server
    // on port(14) stops before the next row. Declared after thing, it is destroyed before it,
    // while the thing still exists.
    auto removal = qScopeGuard([plugin, &thing]() { plugin->thingRemoved(&thing); });
    // Setup finishes inside setupThing(), so status() can be read at once.
    QVERIFY(info->isFinished());
    QCOMPARE(info->status(),
             accepted ? Thing::ThingErrorNoError : Thing::ThingErrorInvalidParameter);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port(14));
    // Whether anything listens on port(14) must match acceptance: no refused value may have been
    // converted onto that port.
    QCOMPARE(client.waitForConnected(2000), accepted);
}

void TestFakeGrid::portOverJsonRpcAsSent_data()
{
    QTest::addColumn<QVariant>("portValue");

    // port(18) + 2^32, whose low 32 bits are port(18).
    QTest::newRow("wraps round to a free port") << QVariant(qlonglong(port(18)) + (1LL << 32));
    QTest::newRow("fraction") << QVariant(port(18) + 0.4);
    QTest::newRow("text") << QVariant(QString::number(port(18)));
}

// A user's thing params reach the plug-in only as sent: the core refuses what
// it would have to convert, so no other port than the one given is ever opened.
void TestFakeGrid::portOverJsonRpcAsSent()
{
    QFETCH(QVariant, portValue);

    // The core itself warns and refuses the params, so the request never reaches the plug-in.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot add a thing:"));
    verifyThingError(addThingReply(meterThingClassId, "Meter", portValue),
                     Thing::ThingErrorInvalidParameter);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port(18));
    // No conversion opened port(18), the port each row would land on.
    QVERIFY(!client.waitForConnected(2000));
}

// Nobody beyond this host reaches a control server: it answers on 127.0.0.1 and ::1 only.
void TestFakeGrid::listensOnLoopbackOnly()
{
    QVERIFY(addThing(meterThingClassId, "Meter", port(2)));
    // The IPv4 loopback answers with an empty history.
    QCOMPARE(exchange(port(2), {"GET /actionhistory HTTP/1.1\r\n\r\n"}).received, jsonReply("[]"));

    QTcpSocket ipv6;
    ipv6.connectToHost(QHostAddress::LocalHostIPv6, port(2));
    // When ::1 cannot be reached the block is skipped; when it can, the server must answer there
    // exactly as on IPv4.
    if (ipv6.waitForConnected(2000)) {
        ipv6.write("GET /actionhistory HTTP/1.1\r\n\r\n");
        // The spy is in place before the event loop runs again, so a disconnect cannot be missed
        // between the write and the wait.
        QSignalSpy closed(&ipv6, &QTcpSocket::disconnected);
        QVERIFY(closed.wait(5000));
        QCOMPARE(ipv6.readAll(), jsonReply("[]"));
    }

    // A server bound to every address would also accept on this other loopback address,
    // which reaches the local host without leaving it.
    QTcpSocket otherAddress;
    otherAddress.connectToHost(QHostAddress(QStringLiteral("127.0.0.2")), port(2));
    QVERIFY(!otherAddress.waitForConnected(2000));
    // A refusal rather than a timeout shows that the kernel found nothing listening there.
    QCOMPARE(otherAddress.error(), QAbstractSocket::ConnectionRefusedError);
}

void TestFakeGrid::initialStates_data()
{
    QTest::addColumn<ThingClassId>("thingClassId");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QVariantMap>("expected");

    // With phases BC, phase A shows no voltage, two phases count, and the upper limit param
    // becomes the maximum of maxChargingCurrent.
    QTest::newRow("charger on BC")
        << ThingClassId(chargerThingClassId)
        << QVariantMap {{"phases", "BC"}, {"maxChargingCurrentUpperLimit", 20}}
        << QVariantMap {{"usedPhases", "BC"},   {"phaseCount", 2},
                        {"voltagePhaseA", 0},   {"voltagePhaseB", 230},
                        {"voltagePhaseC", 230}, {"max:maxChargingCurrent", 20}};
    // The used phases follow desiredPhaseCount, which starts at 1; the voltages follow the param.
    QTest::newRow("phase switching charger on ABC")
        << ThingClassId(chargerPhaseSwitchingThingClassId) << QVariantMap {{"phases", "ABC"}}
        << QVariantMap {
               {"usedPhases", "A"}, {"phaseCount", 1}, {"voltagePhaseC", 230}, {"connected", true}};
    // The simple charger starts switched on, with the current's maximum taken from the param.
    QTest::newRow("simple charger")
        << ThingClassId(simpleChargerThingClassId)
        << QVariantMap {{"maxChargingCurrentUpperLimit", 16}}
        << QVariantMap {{"max:maxChargingCurrent", 16}, {"power", true}};
    // Each DC power limit state starts at the value of its matching param.
    QTest::newRow("DC charger") << ThingClassId(dcChargerThingClassId)
                                << QVariantMap {{"minChargingPowerLowerLimit", 500},
                                                {"maxChargingPowerUpperLimit", 9000},
                                                {"minDischargingPowerLowerLimit", 700},
                                                {"maxDischargingPowerUpperLimit", 8000}}
                                << QVariantMap {{"minChargingPower", 500},
                                                {"maxChargingPower", 9000},
                                                {"minDischargingPower", 700},
                                                {"maxDischargingPower", 8000},
                                                {"power", false},
                                                {"currentPower", 0}};
    // The car needs no params; these are its starting states.
    QTest::newRow("car") << ThingClassId(carThingClassId) << QVariantMap()
                         << QVariantMap {{"chargingInterfaces", "ac"},
                                         {"acMinChargingCurrent", 6},
                                         {"acMaxChargingCurrent", 80},
                                         {"acPhaseCount", 1},
                                         {"capacity", 50},
                                         {"batteryLevel", 100}};
    QTest::newRow("DC vehicle") << ThingClassId(dcVehicleThingClassId) << QVariantMap()
                                << QVariantMap {{"chargingInterfaces", "dc"},
                                                {"dcMaxChargingPower", 7000}};
    // The capacity param, not the state's default 50.
    QTest::newRow("energy storage") << ThingClassId(energyStorageThingClassId) << QVariantMap()
                                    << QVariantMap {{"capacity", 10}, {"batteryLevel", 100}};
    // A fresh meter is disconnected and measures nothing.
    QTest::newRow("meter") << ThingClassId(meterThingClassId) << QVariantMap()
                           << QVariantMap {
                                  {"connected", false}, {"currentPower", 0}, {"originalPower", 0}};
}

void TestFakeGrid::initialStates()
{
    QFETCH(ThingClassId, thingClassId);
    QFETCH(QVariantMap, params);
    QFETCH(QVariantMap, expected);

    // Params whose names the class lacks are dropped by addThingReply(), so any row may pass any
    // params.
    Thing *thing = addThing(thingClassId, "Mock", port(3), params);
    QVERIFY(thing);
    verifyStates(thing, expected);
}

void TestFakeGrid::meterRecomputation_data()
{
    QTest::addColumn<ThingClassId>("thingClassId");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QVariantMap>("expected");

    const ThingClassId charger = chargerThingClassId;
    const ThingClassId switching = chargerPhaseSwitchingThingClassId;
    const ThingClassId dc = dcChargerThingClassId;
    // The common prefix of a charger that draws current; it ends in & so the rows can append their
    // own keys.
    const QByteArray drawing = "connected=true&power=true&pluggedIn=true&";

    // 16 A times 230 V is 3680 W on each phase, and three phases give 11040 W.
    QTest::newRow("AC three phases at 16 A") << charger << QVariantMap {{"phases", "ABC"}}
                                             << drawing + "usedPhases=ABC&maxChargingCurrent=16"
                                             << QVariantMap {{"currentPhaseA", 16},
                                                             {"currentPhaseB", 16},
                                                             {"currentPhaseC", 16},
                                                             {"currentPowerPhaseA", 3680},
                                                             {"currentPowerPhaseB", 3680},
                                                             {"currentPowerPhaseC", 3680},
                                                             {"currentPower", 11040},
                                                             {"phaseCount", 3},
                                                             {"charging", true}};
    // 6 A times 230 V is 1380 W on phase A; the unused phases carry nothing.
    QTest::newRow("AC one phase at 6 A")
        << charger << QVariantMap {{"phases", "ABC"}}
        << drawing + "usedPhases=A&maxChargingCurrent=6"
        << QVariantMap {{"currentPhaseA", 6},      {"currentPowerPhaseA", 1380},
                        {"currentPhaseB", 0},      {"currentPowerPhaseB", 0},
                        {"currentPowerPhaseC", 0}, {"currentPower", 1380},
                        {"phaseCount", 1}};
    // Unplugged means no current and no charging, though the connected phases still show 230 V.
    QTest::newRow("AC unplugged")
        << charger << QVariantMap {{"phases", "ABC"}}
        << QByteArray(
               "connected=true&power=true&pluggedIn=false&usedPhases=ABC&maxChargingCurrent=16")
        << QVariantMap {{"currentPhaseA", 0}, {"currentPowerPhaseC", 0}, {"currentPower", 0},
                        {"charging", false},  {"voltagePhaseA", 230},    {"voltagePhaseC", 230}};
    // The query's own charging and currentPower values win, while the unplugged car keeps the
    // phase values at 0.
    QTest::newRow("AC overrides win over the computation")
        << charger << QVariantMap {{"phases", "ABC"}}
        << QByteArray("pluggedIn=false&usedPhases=ABC&maxChargingCurrent=16&charging=true&"
                      "currentPower=7000")
        << QVariantMap {{"charging", true},
                        {"currentPower", 7000},
                        {"currentPhaseA", 0},
                        {"currentPowerPhaseB", 0}};
    // Only phase A is connected, so B and C show 0 V. Yet the power counts 10 A times 230 V on
    // each of the three used phases: 3 times 2300 W is 6900 W.
    QTest::newRow("AC phase switching to three on one connected phase")
        << switching << QVariantMap {{"phases", "A"}}
        << drawing + "desiredPhaseCount=3&maxChargingCurrent=10"
        << QVariantMap {{"usedPhases", "ABC"}, {"phaseCount", 3},      {"currentPhaseB", 10},
                        {"currentPhaseC", 10}, {"voltagePhaseA", 230}, {"voltagePhaseB", 0},
                        {"voltagePhaseC", 0},  {"currentPower", 6900}};
    // Any desired count other than 1 ends with all three phases used.
    QTest::newRow("AC desired phase count 2 counts as three")
        << switching << QVariantMap {{"phases", "ABC"}} << drawing + "desiredPhaseCount=2"
        << QVariantMap {{"usedPhases", "ABC"}, {"phaseCount", 3}};
    // Letters that name no phase give a phase count of 0 and thus no power, while charging still
    // follows the plugged-in car.
    QTest::newRow("AC used phases naming no phase")
        << charger << QVariantMap {{"phases", "ABC"}}
        << drawing + "usedPhases=xyz&maxChargingCurrent=16"
        << QVariantMap {
               {"phaseCount", 0}, {"currentPower", 0}, {"currentPhaseA", 0}, {"charging", true}};

    // Each DC row adds the query prefix, a capability, the limits and a power set point, and
    // expects only the resulting currentPower.
    const auto dcRow = [&](const char *name, const QByteArray &capability, const QByteArray &limits,
                           const QByteArray &setpoint, double power) {
        QTest::newRow(name) << dc << QVariantMap()
                            << drawing + "chargingCapabilities=" + capability + "&" + limits
                + "&chargingPower=" + setpoint
                            << QVariantMap {{"currentPower", power}};
    };
    // The same window of 1000 to 11000 W for charging and for discharging.
    const QByteArray limits
        = "minChargingPower=1000&maxChargingPower=11000&minDischargingPower=1000&"
          "maxDischargingPower=11000";
    // A set point above the maximum is cut down to the maximum.
    dcRow("DC charging above the maximum", "charging", limits, "12000", 11000);
    // A set point below the minimum gives 0 rather than being raised to the minimum.
    dcRow("DC charging below the minimum", "charging", limits, "500", 0);
    // A charging-only charger turns a discharge set point into 0.
    dcRow("DC charging refuses discharge", "charging", limits, "-5000", 0);
    // Discharging mirrors charging: -12000 is cut to -11000.
    dcRow("DC discharging above the maximum", "discharging", limits, "-12000", -11000);
    dcRow("DC discharging below the minimum", "discharging", limits, "-500", 0);
    dcRow("DC discharging refuses charge", "discharging", limits, "5000", 0);
    dcRow("DC bidirectional charges", "bidirectional", limits, "5000", 5000);
    dcRow("DC bidirectional discharges", "bidirectional", limits, "-5000", -5000);
    // A maximum of 0 sets no cap, so 50000 passes unchanged.
    dcRow("DC without an upper limit", "charging", "maxChargingPower=0", "50000", 50000);
    // With the minimum above the maximum no set point fits, and 8500 gives 0.
    dcRow("DC minimum above maximum", "charging", "minChargingPower=9000&maxChargingPower=8000",
          "8500", 0);
    // Unplugged, even a bidirectional charger delivers nothing.
    QTest::newRow("DC unplugged") << dc << QVariantMap()
                                  << QByteArray(
                                         "connected=true&power=true&pluggedIn=false&"
                                         "chargingCapabilities=bidirectional&chargingPower=5000")
                                  << QVariantMap {{"currentPower", 0}};
}

void TestFakeGrid::meterRecomputation()
{
    // All rows go through runSetStatesRow() on port(13).
    runSetStatesRow();
}

// An update with unchanged inputs changes no state; a derived state set from outside
// in between is derived again, as is one whose override changed.
void TestFakeGrid::meterUpdateAfterOutsideChange()
{
    Thing *charger = addThing(chargerThingClassId, "Charger", port(0), {{"phases", "ABC"}});
    QVERIFY(charger);
    // 10 A times 230 V times three phases is 6900 W.
    setStates(port(0),
              "connected=true&power=true&pluggedIn=true&usedPhases=ABC&maxChargingCurrent=10");
    QCOMPARE(charger->stateValue("currentPower").toDouble(), 6900.0);

    // From here on, every state change the thing emits is counted.
    QSignalSpy changes(charger, &Thing::stateValueChanged);
    // The inputs did not change, so an update must leave every state as it is.
    verifyThingError(executeAction(charger, "update", QVariant()));
    QCOMPARE(changes.count(), 0);

    // These changes bypass the plug-in and go straight to the thing.
    charger->setStateValue("currentPower", 0.0);
    charger->setStateValue("currentPowerPhaseB", 0.0);
    // The update derives both states again from the unchanged inputs: 10 A times 230 V is 2300 W
    // on phase B, 6900 W in total.
    verifyThingError(executeAction(charger, "update", QVariant()));
    QCOMPARE(charger->stateValue("currentPowerPhaseB").toDouble(), 2300.0);
    QCOMPARE(charger->stateValue("currentPower").toDouble(), 6900.0);

    // An override sent afterwards replaces the derived total.
    setStates(port(0), "currentPower=5000");
    QCOMPARE(charger->stateValue("currentPower").toDouble(), 5000.0);
}

// An action that changes the derivation's inputs leaves an overridden state at its
// override throughout: observers never see the derived value pass by.
void TestFakeGrid::overriddenStateNeverShowsDerivedValue()
{
    Thing *charger = addThing(chargerThingClassId, "Charger", port(0), {{"phases", "ABC"}});
    QVERIFY(charger);
    // currentPower is overridden in the same request that sets the inputs.
    setStates(port(0),
              "connected=true&power=true&pluggedIn=true&usedPhases=ABC&maxChargingCurrent=10&"
              "currentPower=5000");
    QCOMPARE(charger->stateValue("currentPower").toDouble(), 5000.0);

    // Kept so that the loop below can pick out changes of the overridden state.
    const StateTypeId currentPower
        = charger->thingClass().stateTypes().findByName("currentPower").id();
    QSignalSpy changes(charger, &Thing::stateValueChanged);
    // At 12 A phase A shows 12 times 230 = 2760 W. The derived total would be 8280 W, but the
    // override holds.
    verifyThingError(executeAction(charger, "maxChargingCurrent", 12));
    QCOMPARE(charger->stateValue("currentPowerPhaseA").toDouble(), 2760.0);
    // Each recorded change holds the state id first and the new value second; the value is printed
    // when the check fails.
    for (const QList<QVariant> &change : qAsConst(changes))
        QVERIFY2(change.at(0).value<StateTypeId>() != currentPower,
                 qPrintable(change.at(1).toString()));
    QCOMPARE(charger->stateValue("currentPower").toDouble(), 5000.0);
}

void TestFakeGrid::meterFollowsInputChangedWhileDerived_data()
{
    // The four rows combine how the first change arrives with how the listener reacts, each by
    // action or by request.
    QTest::addColumn<bool>("triggerOverControlServer");
    QTest::addColumn<bool>("reactionOverControlServer");

    QTest::newRow("action, listener executes an action") << false << false;
    QTest::newRow("action, listener sends a request") << false << true;
    QTest::newRow("request, listener executes an action") << true << false;
    QTest::newRow("request, listener sends a request") << true << true;
}

// Whoever follows a derived state may change the charger's inputs before the derivation
// has written its last state, by an action or by a request that the control server
// handles meanwhile: the meter still ends matching the final inputs.
void TestFakeGrid::meterFollowsInputChangedWhileDerived()
{
    QFETCH(bool, triggerOverControlServer);
    QFETCH(bool, reactionOverControlServer);

    Thing *charger = addThing(chargerThingClassId, "Charger", port(0), {{"phases", "ABC"}});
    QVERIFY(charger);
    // The listener is connected only after this request, so the 6 A starting point draws no
    // reaction.
    setStates(port(0),
              "connected=true&power=true&pluggedIn=true&usedPhases=ABC&maxChargingCurrent=6");

    // Wants 16 A whenever phase A shows another current.
    const StateTypeId currentPhaseA = charger->thingClass().stateTypeId("currentPhaseA");
    // As the connection's context, listener ends the connection when it is destroyed at the end of
    // the function, so later code sees no reaction.
    QObject listener;
    connect(charger, &Thing::stateValueChanged, &listener,
            [&](const StateTypeId &stateTypeId, const QVariant &value) {
                // Other states are ignored, and so is the value 16 itself; otherwise each reaction
                // would start another one.
                if (stateTypeId != currentPhaseA || value.toDouble() == 16.0)
                    return;
                if (reactionOverControlServer) {
                    // setStates() runs an event loop inside this slot, so the control server
                    // handles a request while the derivation is still writing states.
                    setStates(port(0), "maxChargingCurrent=16");
                    return;
                }
                Action action(chargerMaxChargingCurrentActionTypeId, charger->id());
                action.setParams(
                    {Param(chargerMaxChargingCurrentActionMaxChargingCurrentParamTypeId, 16)});
                // Goes to the manager directly instead of JSON-RPC; the result is not checked
                // here.
                TevraCore::instance()->thingManager()->executeAction(action);
            });

    // The trigger sets 12 A, which makes currentPhaseA change and the listener ask for 16 A.
    if (triggerOverControlServer)
        setStates(port(0), "maxChargingCurrent=12");
    else
        verifyThingError(executeAction(charger, "maxChargingCurrent", 12));
    // The final inputs are 16 A on three phases: 3680 W on each and 11040 W in total, with no
    // trace of the 12 A step.
    verifyStates(charger,
                 {{"maxChargingCurrent", 16},
                  {"currentPhaseB", 16},
                  {"currentPowerPhaseA", 3680},
                  {"currentPowerPhaseB", 3680},
                  {"currentPowerPhaseC", 3680},
                  {"currentPower", 11040}});
}

void TestFakeGrid::setStatesConversions_data()
{
    QTest::addColumn<ThingClassId>("thingClassId");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QVariantMap>("expected");

    const ThingClassId charger = chargerThingClassId;
    const ThingClassId meter = meterThingClassId;

    // As the rows show, only "false" in any letter case, "0" and the empty text read as false.
    // Everything else is true, even " false" with a leading blank, which is what %20false decodes
    // to.
    const QList<QPair<QByteArray, bool>> booleans {{"TRUE", true},    {"1", true},  {"yes", true},
                                                   {"False", false},  {"0", false}, {"", false},
                                                   {"%20false", true}};
    // The row name carries the raw text, so the empty row is named boolean "".
    for (const auto &boolean : booleans)
        QTest::newRow(("boolean \"" + boolean.first + "\"").constData())
            << meter << QVariantMap() << "connected=" + boolean.first
            << QVariantMap {{"connected", boolean.second}};
    // When a key repeats, the first item counts, as a later row shows; the bare key after it does
    // not undo the true.
    QTest::newRow("boolean key without value")
        << meter << QVariantMap() << QByteArray("connected=true&connected")
        << QVariantMap {{"connected", true}};

    // Each phase's current is its power divided by 230 V: 1150 gives 5 A and 2300 gives 10 A. The
    // total is 3450 W.
    QTest::newRow("meter phase powers")
        << meter << QVariantMap()
        << QByteArray("currentPowerPhaseA=1150&currentPowerPhaseB=2300&currentPowerPhaseC=0")
        << QVariantMap {{"currentPhaseA", 5.0},       {"currentPhaseB", 10.0},
                        {"currentPhaseC", 0.0},       {"currentPowerPhaseA", 1150},
                        {"currentPowerPhaseB", 2300}, {"currentPowerPhaseC", 0},
                        {"currentPower", 3450}};
    // Without all three phase powers none of them is applied and the total stays 0, while the
    // other keys in the query still take effect.
    QTest::newRow("meter needs all three phases")
        << meter << QVariantMap()
        << QByteArray("connected=true&currentPowerPhaseA=1150&currentPowerPhaseB=2300")
        << QVariantMap {{"connected", true},
                        {"currentPhaseA", 0},
                        {"currentPowerPhaseA", 0},
                        {"currentPower", 0}};
    // "1500.5" is no whole number and reads as 0. -460 W gives -2 A, and "+230" is accepted with
    // its sign. The total is 0 - 460 + 230 = -230 W.
    QTest::newRow("meter power with a fraction")
        << meter << QVariantMap()
        << QByteArray("currentPowerPhaseA=1500.5&currentPowerPhaseB=-460&currentPowerPhaseC=+230")
        << QVariantMap {{"currentPowerPhaseA", 0},
                        {"currentPhaseB", -2.0},
                        {"currentPowerPhaseC", 230},
                        {"currentPower", -230}};

    // 3 times 2000000000 is 6e9, beyond the 32-bit integer range, so the total must come out as a
    // double.
    QTest::newRow("meter total beyond the integer range")
        << meter << QVariantMap()
        << QByteArray("currentPowerPhaseA=2000000000&currentPowerPhaseB=2000000000&"
                      "currentPowerPhaseC=2000000000")
        << QVariantMap {{"currentPower", 6e9}};

    // "CA" counts two phases and is stored in the order given.
    QTest::newRow("used phases AC") << charger << QVariantMap() << QByteArray("usedPhases=CA")
                                    << QVariantMap {{"usedPhases", "CA"}, {"phaseCount", 2}};
    // The phase letters are matched in upper case only, so "ac" names no phase.
    QTest::newRow("used phases in lower case")
        << charger << QVariantMap() << QByteArray("usedPhases=ac")
        << QVariantMap {{"phaseCount", 0}};
    // A decimal comma makes the whole text no number, and it reads as 0.
    QTest::newRow("decimal with a comma")
        << charger << QVariantMap() << QByteArray("maxChargingCurrent=6,5")
        << QVariantMap {{"maxChargingCurrent", 0}};
    // %20 decodes to blanks around 6.5, and they are tolerated.
    QTest::newRow("decimal with a point and blanks")
        << charger << QVariantMap() << QByteArray("maxChargingCurrent=%206.5%20")
        << QVariantMap {{"maxChargingCurrent", 6.5}};
    // The MaxValue key changes only the state's upper bound; the current keeps its starting value
    // of 6.
    QTest::newRow("maximum of the charging current")
        << charger << QVariantMap() << QByteArray("maxChargingCurrentMaxValue=16.5")
        << QVariantMap {{"max:maxChargingCurrent", 16.5}, {"maxChargingCurrent", 6}};
    QTest::newRow("first item of a key counts")
        << charger << QVariantMap() << QByteArray("maxChargingCurrent=10&maxChargingCurrent=20")
        << QVariantMap {{"maxChargingCurrent", 10}};
    // The overrides are stored while phase A still derives 6 A from the starting current.
    QTest::newRow("overrides stored, states follow on recomputation")
        << charger << QVariantMap()
        << QByteArray("connected=true&power=true&pluggedIn=true&charging=false&currentPower=0")
        << QVariantMap {{"charging", false}, {"currentPower", 0}, {"currentPhaseA", 6}};
    // Keys for states the simple charger lacks are skipped without failing the request.
    QTest::newRow("simple charger ignores what it lacks")
        << ThingClassId(simpleChargerThingClassId) << QVariantMap()
        << QByteArray(
               "connected=true&power=false&pluggedIn=true&phaseCount=3&maxChargingCurrent=12.5")
        << QVariantMap {{"connected", true}, {"power", false}, {"maxChargingCurrent", 12.5}};

    // Given both, the ac-prefixed key wins over minChargingCurrent, while maxChargingCurrent fills
    // acMaxChargingCurrent. With the level at 9, batteryCritical stays false here.
    QTest::newRow("car alternative keys")
        << ThingClassId(carThingClassId) << QVariantMap()
        << QByteArray("acMinChargingCurrent=8&minChargingCurrent=10&maxChargingCurrent=20&"
                      "batteryLevel=9&capacity=60")
        << QVariantMap {{"acMinChargingCurrent", 8},
                        {"acMaxChargingCurrent", 20},
                        {"batteryLevel", 9},
                        {"batteryCritical", false},
                        {"capacity", 60}};
    // phaseCount reaches both the state and the setting of the same meaning.
    QTest::newRow("car phase count reaches the setting")
        << ThingClassId(carThingClassId) << QVariantMap() << QByteArray("phaseCount=3")
        << QVariantMap {{"acPhaseCount", 3}, {"setting:acPhaseCount", 3}};
    // The state's minimum does not clamp values that come in through /setstates.
    QTest::newRow("car minimum current below the state's range")
        << ThingClassId(carThingClassId) << QVariantMap() << QByteArray("acMinChargingCurrent=4")
        << QVariantMap {{"acMinChargingCurrent", 4}};

    // Level 9 is critical for storage and level 10, in the next row, is not.
    QTest::newRow("storage level 9 is critical")
        << ThingClassId(energyStorageThingClassId) << QVariantMap()
        << QByteArray("batteryLevel=9&currentPower=-1500")
        << QVariantMap {{"batteryCritical", true}, {"currentPower", -1500}};
    QTest::newRow("storage level 10 is not critical")
        << ThingClassId(energyStorageThingClassId) << QVariantMap() << QByteArray("batteryLevel=10")
        << QVariantMap {{"batteryCritical", false}, {"batteryLevel", 10}};
    QTest::newRow("DC vehicle criticality follows the stored level")
        << ThingClassId(dcVehicleThingClassId) << QVariantMap()
        << QByteArray("batteryLevel=5&maxChargingPower=50000")
        << QVariantMap {{"batteryCritical", true}, {"dcMaxChargingPower", 50000}};
    // %7B and %7D decode to braces, and "1" reads as true.
    QTest::newRow("DC charger texts")
        << ThingClassId(dcChargerThingClassId) << QVariantMap()
        << QByteArray("hlcSessionActive=true&vehicleIdentified=1&connectedVehicleThingId=%7Bab%7D&"
                      "chargingCapabilities=bidirectional")
        << QVariantMap {{"hlcSessionActive", true},
                        {"vehicleIdentified", true},
                        {"connectedVehicleThingId", "{ab}"},
                        {"chargingCapabilities", "bidirectional"}};
    // originalPower cannot be set through /setstates and stays at 0.
    QTest::newRow("meter original power stays")
        << meter << QVariantMap() << QByteArray("originalPower=5000")
        << QVariantMap {{"originalPower", 0}};
    // With nothing expected, the row checks only that the reply is the plain head.
    QTest::newRow("notification takes nothing")
        << ThingClassId(notificationThingClassId) << QVariantMap() << QByteArray("connected=true")
        << QVariantMap();
}

void TestFakeGrid::setStatesConversions()
{
    runSetStatesRow();
}

void TestFakeGrid::nonFiniteDecimalsReadAsZero_data()
{
    QTest::addColumn<ThingClassId>("thingClassId");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QVariantMap>("expected");

    // Decimal states of several classes; each one gets a row for every text below.
    const QList<QPair<ThingClassId, QByteArray>> decimalStates {
        {chargerThingClassId, "maxChargingCurrent"},
        {chargerThingClassId, "currentPower"},
        {simpleChargerThingClassId, "maxChargingCurrent"},
        {dcChargerThingClassId, "chargingPower"},
        {dcChargerThingClassId, "minChargingPower"},
        {dcChargerThingClassId, "maxChargingPower"},
        {dcChargerThingClassId, "minDischargingPower"},
        {dcChargerThingClassId, "maxDischargingPower"},
        {dcVehicleThingClassId, "capacity"},
        {dcVehicleThingClassId, "dcMaxChargingPower"},
    };
    // Three texts times ten states make thirty rows. "1e309" overflows a double to infinity, so it
    // counts as non-finite like the other two.
    for (const QByteArray text : {"nan", "-inf", "1e309"}) {
        for (const auto &state : decimalStates) {
            const QString className = thingClass(state.first).name();
            // addRow() formats names such as the class name, the state and the quoted text, which
            // keeps all thirty rows apart.
            QTest::addRow("%s %s \"%s\"", qPrintable(className), state.second.constData(),
                          text.constData())
                << state.first << QVariantMap() << state.second + "=" + text
                << QVariantMap {{QString::fromLatin1(state.second), 0}};
        }
    }
}

// Texts that spell no finite number read as 0, like any other text that is no number.
void TestFakeGrid::nonFiniteDecimalsReadAsZero()
{
    // Each row reads back 0 for the state it set.
    runSetStatesRow();
}

// A setting changed by anybody shows in the car's state of the same meaning.
void TestFakeGrid::carSettingMirror()
{
    Thing *car = addThing(carThingClassId, "Car", port(4));
    QVERIFY(car);
    // The settings are changed on the thing directly, not through the plug-in.
    car->setSettingValue(carSettingsCapacityParamTypeId, 75);
    car->setSettingValue(carSettingsAcMinChargingCurrentParamTypeId, 5);
    car->setSettingValue(carSettingsAcMaxChargingCurrentParamTypeId, 32);
    // No state mirrors this setting, so verifyStates() checks none.
    car->setSettingValue(carSettingsChargingEnergyLossParamTypeId, 20);
    verifyStates(car,
                 {{"capacity", 75}, {"acMinChargingCurrent", 5}, {"acMaxChargingCurrent", 32}});

    // acPhaseCount sent over the control server reaches the setting as well.
    setStates(port(4), "acPhaseCount=2");
    verifyStates(car, {{"acPhaseCount", 2}, {"setting:acPhaseCount", 2}});
}

void TestFakeGrid::actionExecution_data()
{
    QTest::addColumn<ThingClassId>("thingClassId");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariantMap>("expected");

    const ThingClassId charger = chargerThingClassId;
    // The common starting point: the charger draws 16 A.
    const QByteArray drawing = "connected=true&power=true&pluggedIn=true&maxChargingCurrent=16";

    // Switched off, the charger draws nothing.
    QTest::newRow("charger power off") << charger << drawing << "power" << QVariant(false)
                                       << QVariantMap {{"power", false}, {"currentPower", 0}};
    // 10 A times 230 V on the three phases that actionExecution() configures is 6900 W.
    QTest::newRow("charger current")
        << charger << drawing << "maxChargingCurrent" << QVariant(10)
        << QVariantMap {{"maxChargingCurrent", 10}, {"currentPower", 6900}};
    // The phase count follows the used phases before the action applies.
    QTest::newRow("charger update")
        << charger << QByteArray(drawing + "&usedPhases=AB") << "update" << QVariant()
        << QVariantMap {{"phaseCount", 2}, {"currentPower", 7360}};
    // Three phases at 16 A give 11040 W.
    QTest::newRow("phase switching to three")
        << ThingClassId(chargerPhaseSwitchingThingClassId) << drawing << "desiredPhaseCount"
        << QVariant(3) << QVariantMap {{"usedPhases", "ABC"}, {"currentPower", 11040}};
    QTest::newRow("phase switching unplug")
        << ThingClassId(chargerPhaseSwitchingThingClassId) << drawing << "pluggedIn"
        << QVariant(false) << QVariantMap {{"pluggedIn", false}, {"charging", false}};
    QTest::newRow("simple charger current")
        << ThingClassId(simpleChargerThingClassId) << QByteArray() << "maxChargingCurrent"
        << QVariant(12.5) << QVariantMap {{"maxChargingCurrent", 12.5}};
    QTest::newRow("DC charging power")
        << ThingClassId(dcChargerThingClassId)
        << QByteArray("connected=true&power=true&pluggedIn=true&chargingCapabilities=bidirectional")
        << "chargingPower" << QVariant(-4000) << QVariantMap {{"currentPower", -4000}};
    // Levels 9 and 0 are critical and 10 is not, so the threshold lies between 9 and 10.
    QTest::newRow("car level 9") << ThingClassId(carThingClassId) << QByteArray() << "batteryLevel"
                                 << QVariant(9)
                                 << QVariantMap {{"batteryLevel", 9}, {"batteryCritical", true}};
    QTest::newRow("car level 10") << ThingClassId(carThingClassId) << QByteArray() << "batteryLevel"
                                  << QVariant(10) << QVariantMap {{"batteryCritical", false}};
    QTest::newRow("car level 0") << ThingClassId(carThingClassId) << QByteArray() << "batteryLevel"
                                 << QVariant(0) << QVariantMap {{"batteryCritical", true}};
    QTest::newRow("storage level")
        << ThingClassId(energyStorageThingClassId) << QByteArray() << "batteryLevel" << QVariant(8)
        << QVariantMap {{"batteryLevel", 8}, {"batteryCritical", true}};
    // notify changes no state; the row checks only that it finishes and is recorded.
    QTest::newRow("notification") << ThingClassId(notificationThingClassId) << QByteArray()
                                  << "notify" << QVariant() << QVariantMap();
}

// Every action is recorded and finishes without error, whatever it changes.
void TestFakeGrid::actionExecution()
{
    QFETCH(ThingClassId, thingClassId);
    QFETCH(QByteArray, query);
    QFETCH(QString, action);
    QFETCH(QVariant, value);
    QFETCH(QVariantMap, expected);

    // The phases param goes to every class; those without it drop it in addThingReply().
    Thing *thing = addThing(thingClassId, "Mock", port(5), {{"phases", "ABC"}});
    QVERIFY(thing);
    // An empty query means no state needs setting before the action.
    if (!query.isEmpty())
        setStates(port(5), query);

    // A successful action is expected in every row.
    verifyThingError(executeAction(thing, action, value));
    verifyStates(thing, expected);

    // Only the action is recorded; the /setstates request before it adds no entry.
    const QVariantList history = actionHistory(port(5));
    QCOMPARE(history.count(), 1);
    QCOMPARE(history.first().toMap().value("name").toString(), action);
}

// An action on a thing that has no control server still finishes.
void TestFakeGrid::actionWithoutServer()
{
    QPluginLoader loader(FAKEGRID_PLUGIN_FILE);
    auto plugin = qobject_cast<IntegrationPlugin *>(loader.instance());
    QVERIFY(plugin);

    // The thing never went through setupThing(), so the plug-in has no server for it.
    Thing thing(thingClass(chargerThingClassId), ThingId::createUuid());
    thing.setName(QStringLiteral("Unmanaged"));
    Action action(chargerPowerActionTypeId, thing.id());
    action.setParams({Param(chargerPowerActionPowerParamTypeId, false)});
    // The info is a child of the thing and is deleted with it.
    auto info = new ThingActionInfo(&thing, action, &thing);

    // The plug-in warns about the missing server but still finishes the action.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No control server for .*Unmanaged"));
    plugin->executeAction(info);
    QVERIFY(info->isFinished());
    QCOMPARE(info->status(), Thing::ThingErrorNoError);
    // The action's value is applied even without a server.
    QCOMPARE(thing.stateValue("power").toBool(), false);
}

void TestFakeGrid::actionHistoryJson()
{
    Thing *charger = addThing(chargerThingClassId, "Charger", port(6));
    Thing *other = addThing(chargerThingClassId, "Other", port(7));
    QVERIFY(charger && other);

    // Timestamps are whole seconds, so before and after bound the recorded times.
    const quint32 before = static_cast<quint32>(QDateTime::currentSecsSinceEpoch());
    executeAction(charger, "maxChargingCurrent", 16);
    executeAction(charger, "update", QVariant());
    // The other charger's action goes into the history of port(7) only.
    executeAction(other, "power", false);
    const quint32 after = static_cast<quint32>(QDateTime::currentSecsSinceEpoch());

    const Exchange history = exchange(port(6), {"GET /actionhistory HTTP/1.1\r\n\r\n"});
    // The server ends the connection after its reply.
    QVERIFY(history.closedByServer);
    // indexOf() finds the blank line and + 4 skips it. Without one, indexOf() returns -1, the body
    // starts at byte 3, and the next comparison fails.
    const int bodyStart = history.received.indexOf("\r\n\r\n") + 4;
    const QByteArray json = history.received.mid(bodyStart);
    // Rebuilding the reply from its own body checks the head, including that Content-Length equals
    // the body's size in bytes.
    QCOMPARE(history.received, jsonReply(json));

    const QJsonArray entries = QJsonDocument::fromJson(json).array();
    QCOMPARE(entries.count(), 2);
    // JSON numbers arrive as doubles and are cut down to whole seconds here.
    const quint32 first
        = static_cast<quint32>(entries.at(0).toObject().value("timestamp").toDouble());
    const quint32 second
        = static_cast<quint32>(entries.at(1).toObject().value("timestamp").toDouble());
    // The second entry cannot be older than the first, and both lie within the bracket.
    QVERIFY(first >= before && first <= after);
    QVERIFY(second >= first && second <= after);

    // Compact JSON with the members in alphabetical order and unbraced ids.
    const QByteArray expected
        = "[{\"actionTypeId\":\"e7566b5b-8258-486e-b0ed-42a1bee332d9\",\"displayName\":\"Set "
          "maximum "
          "charging current\",\"name\":\"maxChargingCurrent\",\"params\":[{\"name\":"
          "\"maxChargingCurrent\",\"paramTypeId\":\"e7566b5b-8258-486e-b0ed-42a1bee332d9\","
          "\"value\":16}],"
          "\"timestamp\":"
        + QByteArray::number(first)
        + "},{\"actionTypeId\":\"924174ed-e2ed-4d28-b2de-750cf01e41e3\",\"displayName\":\"update\","
          "\"name\":\"update\",\"params\":[],\"timestamp\":"
        + QByteArray::number(second) + "}]";
    QCOMPARE(json, expected);

    // Clearing answers with the bare head.
    QCOMPARE(exchange(port(6), {"GET /clearactionhistory HTTP/1.1\r\n\r\n"}).received,
             headOnlyReply);
    QCOMPARE(exchange(port(6), {"GET /actionhistory HTTP/1.1\r\n\r\n"}).received, jsonReply("[]"));
    // Clearing port(6) left the other charger's single entry in place.
    QCOMPARE(actionHistory(port(7)).count(), 1);
}

void TestFakeGrid::replyBytes_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("connected");

    // The head as a QString, since the reply column holds text; "info" in that column stands for
    // the info page.
    const QString head = QString::fromUtf8(headOnlyReply);
    // The request's own Content-Type does not affect the handling.
    QTest::newRow("set states") << QByteArray("POST /setstates?connected=true HTTP/1.1\r\n"
                                              "Content-Type: application/json\r\n\r\n")
                                << head << true;
    // An HTTP/1.0 request is handled too, and its body is ignored.
    QTest::newRow("set states, HTTP/1.0 with a body")
        << QByteArray("POST /setstates?connected=true HTTP/1.0\r\nContent-Length: 5\r\n\r\nhello")
        << head << true;
    // The percent escape decodes to the letter that completes "setstates", so the path is decoded
    // before matching.
    QTest::newRow("percent-escaped path")
        << QByteArray("POST /set%73tates?connected=true HTTP/1.1\r\n\r\n") << head << true;
    // Paths other than the known ones, even ones that differ only in case, a final slash or a
    // missing leading slash, get the info page and set nothing.
    QTest::newRow("info page") << QByteArray("GET / HTTP/1.1\r\n\r\n") << "info" << false;
    QTest::newRow("unknown path") << QByteArray("GET /status HTTP/1.1\r\n\r\n") << "info" << false;
    QTest::newRow("letter case") << QByteArray("POST /setStates?connected=true HTTP/1.1\r\n\r\n")
                                 << "info" << false;
    QTest::newRow("final slash") << QByteArray("POST /setstates/?connected=true HTTP/1.1\r\n\r\n")
                                 << "info" << false;
    QTest::newRow("no leading slash")
        << QByteArray("POST setstates?connected=true HTTP/1.1\r\n\r\n") << "info" << false;
    QTest::newRow("fresh history") << QByteArray("GET /actionhistory HTTP/1.1\r\n\r\n")
                                   << QString::fromUtf8(jsonReply("[]")) << false;
    // Clearing works with any method, not just GET.
    QTest::newRow("clear with any method")
        << QByteArray("DELETE /clearactionhistory HTTP/1.1\r\n\r\n") << head << false;
    // Only the first request of a read is answered before the server closes, so the second one
    // never sets connected.
    QTest::newRow("two requests in one read") << QByteArray(
        "GET /actionhistory HTTP/1.1\r\n\r\nPOST /setstates?connected=true HTTP/1.1\r\n\r\n")
                                              << QString::fromUtf8(jsonReply("[]")) << false;
}

void TestFakeGrid::replyBytes()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, reply);
    QFETCH(bool, connected);

    Thing *charger = addThing(chargerThingClassId, "Wallbox", port(8));
    QVERIFY(charger);
    const Exchange result = exchange(port(8), {request});
    // Every request in this table ends with the server closing the connection.
    QVERIFY(result.closedByServer);
    QCOMPARE(result.received, reply == "info" ? infoPageReply("Wallbox", charger) : reply.toUtf8());
    // Shows whether the request was taken as /setstates.
    QCOMPARE(charger->stateValue("connected").toBool(), connected);
}

void TestFakeGrid::unansweredRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("version");

    // The version column holds what the warning reports as the version: the third blank-separated
    // token of the request line, or "" when there is none.
    QTest::newRow("unknown version")
        << QByteArray("GET /actionhistory XYZ/1.1\r\n\r\n") << "XYZ/1.1";
    // The leading blank adds an empty first token, so the tokens are "", "GET", "/actionhistory"
    // and "HTTP/1.1", and the third one is the path.
    QTest::newRow("leading space")
        << QByteArray(" GET /actionhistory HTTP/1.1\r\n\r\n") << "/actionhistory";
    // The tokens are "GET", "/action", "history" and "HTTP/1.1", so "history" is third.
    QTest::newRow("four tokens") << QByteArray("GET /action history HTTP/1.1\r\n\r\n") << "history";
    QTest::newRow("no version") << QByteArray("GET /actionhistory\r\n\r\n") << "";
    QTest::newRow("lone path") << QByteArray("/actionhistory\r\n\r\n") << "";
    QTest::newRow("empty head") << QByteArray("\r\n\r\n") << "";
}

// A request without a usable version gets no reply; the connection stays open for the next one.
void TestFakeGrid::unansweredRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, version);

    QVERIFY(addThing(meterThingClassId, "Meter", port(9)));
    // The version is escaped because texts such as "XYZ/1.1" contain regular expression
    // characters.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Unknown HTTP version: \""
                                            + QRegularExpression::escape(version)
                                            + "\" in a request for \"Meter\"$"));
    // The second request, sent 100 ms later on the same connection, gets the only reply.
    const Exchange result = exchange(port(9), {request, "GET /actionhistory HTTP/1.1\r\n\r\n"});
    QVERIFY(result.closedByServer);
    QCOMPARE(result.received, jsonReply("[]"));
}

// A head that reaches the server in pieces is answered once it is complete.
void TestFakeGrid::splitHead()
{
    Thing *charger = addThing(chargerThingClassId, "Charger", port(10));
    QVERIFY(charger);
    // The pieces split the path, a header value, and the final blank line between its \r and \n.
    const Exchange result
        = exchange(port(10),
                   {"POST /setsta", "tes?connected=true HTTP/1.1\r\nContent-Type: appl",
                    "ication/json\r\n\r", "\n"});
    QVERIFY(result.closedByServer);
    QCOMPARE(result.received, headOnlyReply);
    QCOMPARE(charger->stateValue("connected").toBool(), true);
}

void TestFakeGrid::versionlessSplit_data()
{
    QTest::addColumn<int>("splitAt");

    // The search starts at 1 to skip the GET at 0. The versionless line is 18 bytes plus two
    // CRLFs, so firstHead is 22.
    const int firstHead = versionlessThenHistory.indexOf("GET", 1);
    // splitAt 0 leaves an empty first piece, which is removed below, so the bytes go in one piece.
    QTest::newRow("one piece") << 0;
    QTest::newRow("inside the versionless line") << 5;
    // At 20 the first piece ends after the first CRLF, and the second piece starts with the CRLF
    // that ends the head.
    QTest::newRow("inside its empty line") << firstHead - 2;
    QTest::newRow("right after its empty line") << firstHead;
    // firstHead + 6 splits after "GET /a".
    QTest::newRow("inside the next request line") << firstHead + 6;
    // The whole text is 53 bytes, so size - 1 holds back only the final \n.
    QTest::newRow("inside the next empty line") << versionlessThenHistory.size() - 1;
}

// A request line without a version draws its warning and no reply, and the request after
// it is answered, wherever TCP splits the bytes.
void TestFakeGrid::versionlessSplit()
{
    QFETCH(int, splitAt);

    QVERIFY(addThing(meterThingClassId, "Meter", port(15)));
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression("^Unknown HTTP version: \"\" in a request for \"Meter\"$"));
    QList<QByteArray> pieces {versionlessThenHistory.left(splitAt),
                              versionlessThenHistory.mid(splitAt)};
    // Drops the empty piece of the row that splits at 0.
    pieces.removeAll(QByteArray());
    const Exchange result = exchange(port(15), pieces);
    QVERIFY(result.closedByServer);
    QCOMPARE(result.received, jsonReply("[]"));
}

// Connections that never send a request cannot starve a control server: beyond its cap of
// 16 the one idle longest is closed, and a normal request still gets its reply.
void TestFakeGrid::idleConnectionsCapped()
{
    const int connectionCap = 16;
    const int idleCount = 40;
    Thing *charger = addThing(chargerThingClassId, "Charger", port(16));
    QVERIFY(charger);

    QObject clients;
    QList<QTcpSocket *> idle;
    // The kernel completes each handshake, so all 40 count as connected, whether or not the server
    // has accepted them yet.
    for (int i = 0; i < idleCount; ++i) {
        idle.append(new QTcpSocket(&clients));
        idle.last()->connectToHost(QHostAddress::LocalHost, port(16));
        QVERIFY(idle.last()->waitForConnected(5000));
    }
    // The server logs one warning for each connection it closes to stay at its cap.
    const QRegularExpression evicted("^The control server of \"Charger\" holds 16 connections");
    // 40 - 16 = 24 idle connections go while the idle ones are opened, and one more goes when the
    // setStates connection arrives, making 25 warnings.
    for (int i = 0; i < idleCount - connectionCap + 1; ++i)
        QTest::ignoreMessage(QtWarningMsg, evicted);
    // Counts the idle sockets that the server has closed.
    auto closedCount = [&idle]() {
        return std::count_if(idle.cbegin(), idle.cend(), [](const QTcpSocket *socket) {
            return socket->state() == QAbstractSocket::UnconnectedState;
        });
    };
    // QTRY_COMPARE runs the event loop until the 24 oldest are closed or the timeout ends.
    QTRY_COMPARE(closedCount(), idleCount - connectionCap);

    // As the seventeenth connection, this request pushes out one more idle one and still gets its
    // reply.
    setStates(port(16), "connected=true");
    QCOMPARE(charger->stateValue("connected").toBool(), true);
    // The oldest went first, the newest stay open.
    QTRY_COMPARE(closedCount(), idleCount - connectionCap + 1);
    // Index 24 went last, so only indices 25 to 39, fifteen sockets, stay connected next to the
    // finished request.
    for (int i = 0; i < idleCount; ++i)
        QCOMPARE(idle.at(i)->state() == QAbstractSocket::ConnectedState,
                 i > idleCount - connectionCap);
}

// Running out of file descriptors makes the server's accept fail; it accepts again once
// descriptors are free, and the waiting request gets its reply.
void TestFakeGrid::acceptResumesAfterError()
{
    Thing *charger = addThing(chargerThingClassId, "Charger", port(17));
    QVERIFY(charger);
    QTcpServer *server = nullptr;
    QPluginLoader loader(FAKEGRID_PLUGIN_FILE);
    // The plug-in's root object owns the servers. Since cleanup() leaves only this thing, the one
    // bound to the IPv4 loopback is its server.
    for (QTcpServer *candidate : loader.instance()->findChildren<QTcpServer *>()) {
        if (candidate->serverAddress() == QHostAddress::LocalHost)
            server = candidate;
    }
    QVERIFY(server);
    // Counts accept failures for the final check.
    QSignalSpy acceptErrors(server, &QTcpServer::acceptError);

    // The connection waits in the kernel until the server gets to accept it.
    QTcpSocket client;
    // The event loop has not run yet, so the connection waits unaccepted in the listen queue.
    client.connectToHost(QHostAddress::LocalHost, port(17));
    QVERIFY(client.waitForConnected(5000));
    // The request sits in the buffers until the server accepts the connection.
    client.write("POST /setstates?connected=true HTTP/1.1\r\n\r\n");
    QSignalSpy closed(&client, &QTcpSocket::disconnected);

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^The control server of \"Charger\" "
                                            "could not accept a connection"));
    {
        // While starvation lives, the wait runs the event loop, and the server's accept fails for
        // lack of a descriptor, emitting acceptError.
        const DescriptorStarvation starvation;
        QVERIFY(acceptErrors.wait(5000));
    }
    // Once the scope has restored the limit, the server accepts the waiting connection and answers
    // it.
    QVERIFY(closed.wait(5000));
    QCOMPARE(client.readAll(), headOnlyReply);
    QCOMPARE(charger->stateValue("connected").toBool(), true);
    // Once descriptors are free, accepting goes on without new errors.
    setStates(port(17), "connected=false");
    // The later request is accepted without another error, so the count stays at one.
    QCOMPARE(acceptErrors.count(), 1);
}

void TestFakeGrid::oversizeHead_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<bool>("answered");

    // Heads of exactly the cap of 8 KiB and of one byte more.
    const QByteArray start = "GET /actionhistory HTTP/1.1\r\nX-Filler: ";
    // start plus filler makes 8192 bytes before the terminating blank line; overCap is 8193.
    const QByteArray atCap = start + QByteArray(8192 - start.size(), 'a');
    const QByteArray overCap = atCap + 'a';

    // Two pieces of 8193 bytes each and no blank line: the head never ends.
    QTest::newRow("never ending head") << QList<QByteArray> {overCap, overCap} << false;
    QTest::newRow("head one byte over the cap")
        << QList<QByteArray> {overCap + "\r\n\r\n"} << false;
    // The terminating \r\n\r\n does not count towards the cap, so 8192 bytes plus the terminator
    // is answered.
    QTest::newRow("head at the cap") << QList<QByteArray> {atCap + "\r\n\r\n"} << true;
    QTest::newRow("head at the cap, empty line split")
        << QList<QByteArray> {atCap + "\r\n\r", "\n"} << true;
}

void TestFakeGrid::oversizeHead()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, answered);

    QVERIFY(addThing(meterThingClassId, "Meter", port(11)));
    // A rejected head draws a parse warning.
    if (!answered)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not parse payload"));
    const Exchange result = exchange(port(11), pieces);
    QVERIFY(result.closedByServer);
    // A rejected head gets no bytes, but the connection is still closed.
    QCOMPARE(result.received, answered ? jsonReply("[]") : QByteArray());
}

// Replies are UTF-8 whatever the process locale; the info page escapes the thing's name.
void TestFakeGrid::nonUtf8Locale()
{
    // The previous codec is saved for the guard below.
    QTextCodec *previous = QTextCodec::codecForLocale();
    // Latin-1 cannot encode ☀, so any reply that went through the locale codec would differ from
    // the expected UTF-8.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    // The guard restores the codec on every exit, failed checks included, so later tests run with
    // the usual locale.
    auto restore = qScopeGuard([previous]() { QTextCodec::setCodecForLocale(previous); });

    // The name mixes non-ASCII letters with HTML's special characters.
    const QString name = QStringLiteral("Zähler ☀ <b>&");
    Thing *notification = addThing(notificationThingClassId, name, port(12));
    QVERIFY(notification);
    // <, > and & come back as &lt;, &gt; and &amp;, while the non-ASCII characters stay as UTF-8.
    QCOMPARE(exchange(port(12), {"GET / HTTP/1.1\r\n\r\n"}).received,
             infoPageReply(QStringLiteral("Zähler ☀ &lt;b&gt;&amp;"), notification));

    const ActionType notify = notification->thingClass().actionTypes().findByName("notify");
    Action action(notify.id(), notification->id());
    action.setParams({Param(notificationNotifyActionTitleParamTypeId, QStringLiteral("Grüße ☀")),
                      Param(notificationNotifyActionBodyParamTypeId, QString())});
    // Executed through the manager directly; the history below shows that it ran.
    TevraCore::instance()->thingManager()->executeAction(action);

    const Exchange history = exchange(port(12), {"GET /actionhistory HTTP/1.1\r\n\r\n"});
    const QByteArray json = history.received.mid(history.received.indexOf("\r\n\r\n") + 4);
    QVERIFY(json.contains(QStringLiteral("\"value\":\"Grüße ☀\"").toUtf8()));
    // Content-Length must count bytes, not characters, for this body to match.
    QCOMPARE(history.received, jsonReply(json));
}

ThingClass TestFakeGrid::thingClass(const ThingClassId &thingClassId) const
{
    // findThingClass() gives an invalid class for an unknown id, which callers check with
    // isValid().
    return TevraCore::instance()->thingManager()->findThingClass(thingClassId);
}

QVariantMap TestFakeGrid::addThingReply(const ThingClassId &thingClassId, const QString &name,
                                        const QVariant &port, const QVariantMap &params)
{
    const ParamTypes paramTypes = thingClass(thingClassId).paramTypes();
    // The port param always goes first, with its value as given, so tests can send types the core
    // must refuse.
    QVariantList thingParams {
        QVariantMap {{"paramTypeId", QUuid(paramTypes.findByName("port").id())}, {"value", port}}};
    // The other params are matched by name; names the class lacks are skipped without a warning.
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        const ParamType paramType = paramTypes.findByName(it.key());
        if (paramType.isValid())
            thingParams.append(
                QVariantMap {{"paramTypeId", QUuid(paramType.id())}, {"value", it.value()}});
    }
    // Returns the whole JSON-RPC reply; the thing's error and id are under "params".
    return injectAndWait("Integrations.AddThing",
                         {{"thingClassId", QUuid(thingClassId)},
                          {"name", name},
                          {"thingParams", thingParams}})
        .toMap();
}

Thing *TestFakeGrid::addThing(const ThingClassId &thingClassId, const QString &name, quint16 port,
                              const QVariantMap &params)
{
    // The reply's "params" part carries thingError and thingId.
    const QVariantMap reply
        = addThingReply(thingClassId, name, port, params).value("params").toMap();
    // The error is compared by its enum name, as it arrives in JSON.
    if (reply.value("thingError").toString() != QLatin1String("ThingErrorNoError")) {
        qWarning() << "Adding" << name << "failed:" << reply;
        return nullptr;
    }
    // Looks the new thing up by the id from the reply; an unknown id would give no thing.
    return TevraCore::instance()->thingManager()->thingById(
        ThingId(reply.value("thingId").toString()));
}

void TestFakeGrid::removeThing(Thing *thing)
{
    // Fails the running test when the core reports an error.
    verifyThingError(injectAndWait("Integrations.RemoveThing", {{"thingId", QUuid(thing->id())}}));
}

QVariantMap TestFakeGrid::executeAction(Thing *thing, const QString &actionName,
                                        const QVariant &value)
{
    // An unknown action name gives an invalid type, whose id the core will not know.
    const ActionType actionType = thing->thingClass().actionTypes().findByName(actionName);
    // Without a value the params are left out, so that they take their defaults.
    QVariantList params;
    // The same value goes to every param of the action; the actions used here have at most one.
    if (value.isValid()) {
        for (const ParamType &paramType : actionType.paramTypes())
            params.append(QVariantMap {{"paramTypeId", QUuid(paramType.id())}, {"value", value}});
    }
    // Returns the reply so callers can check its error with verifyThingError().
    return injectAndWait("Integrations.ExecuteAction",
                         {{"thingId", QUuid(thing->id())},
                          {"actionTypeId", QUuid(actionType.id())},
                          {"params", params}})
        .toMap();
}

// Sends the pieces over one connection, each after the server had the chance to read the
// previous one, and collects what arrives until the server closes the connection.
Exchange TestFakeGrid::exchange(quint16 port, const QList<QByteArray> &pieces)
{
    // A failed connection returns this empty result with closedByServer false.
    Exchange result;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000)) {
        qWarning() << "Could not connect to port" << port << socket.errorString();
        return result;
    }
    // Set up before the first write, so a close during the pauses is still recorded.
    QSignalSpy closed(&socket, &QTcpSocket::disconnected);
    for (int i = 0; i < pieces.count(); ++i) {
        socket.write(pieces.at(i));
        // flush() hands the bytes to the kernel at once, without waiting for the event loop.
        socket.flush();
        // The 100 ms pause lets the server read each piece on its own before the next one arrives.
        if (i + 1 < pieces.count())
            QTest::qWait(100);
    }
    // A disconnect already recorded during the pauses needs no further wait; otherwise the wait
    // lasts up to 5 s.
    result.closedByServer = !closed.isEmpty() || closed.wait(5000);
    // Data that arrived before the close stays readable after the disconnect.
    result.received = socket.readAll();
    return result;
}

void TestFakeGrid::setStates(quint16 port, const QByteArray &query)
{
    // The query goes into the request line as it stands, so callers must percent-escape it
    // themselves.
    const Exchange result = exchange(port, {"POST /setstates?" + query + " HTTP/1.1\r\n\r\n"});
    // A failed QCOMPARE returns only from this helper. The test is still marked failed, but its
    // caller goes on with the next line.
    QCOMPARE(result.received, headOnlyReply);
}

QVariantList TestFakeGrid::actionHistory(quint16 port)
{
    const Exchange result = exchange(port, {"GET /actionhistory HTTP/1.1\r\n\r\n"});
    // The body after the blank line is parsed; a reply that is not JSON gives an empty list.
    return QJsonDocument::fromJson(result.received.mid(result.received.indexOf("\r\n\r\n") + 4))
        .toVariant()
        .toList();
}

// Keys name states; "max:" names a state's upper bound and "setting:" a setting.
void TestFakeGrid::verifyStates(Thing *thing, const QVariantMap &expected)
{
    // Each key is checked in turn, and the first mismatch ends the check.
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        QVariant actual;
        // "max:" is 4 characters and "setting:" is 8, hence the offsets passed to mid().
        if (it.key().startsWith("max:"))
            actual = thing->state(it.key().mid(4)).maxValue();
        else if (it.key().startsWith("setting:"))
            actual = thing->setting(it.key().mid(8));
        else
            actual = thing->stateValue(it.key());
        // The key is part of both strings, so a failure message names the state. Comparing
        // toString() forms lets an int 16 and a double 16.0 both match as "16".
        QCOMPARE(it.key() + " = " + actual.toString(), it.key() + " = " + it.value().toString());
    }
}

void TestFakeGrid::runSetStatesRow()
{
    // The three tests that use this helper share the same four columns.
    QFETCH(ThingClassId, thingClassId);
    QFETCH(QVariantMap, params);
    QFETCH(QByteArray, query);
    QFETCH(QVariantMap, expected);

    // All three tests that use this helper share port(13), which is free again after each row
    // since QtTest calls cleanup() after every row.
    Thing *thing = addThing(thingClassId, "Mock", port(13), params);
    QVERIFY(thing);
    // The states are in place once the reply has arrived.
    setStates(port(13), query);
    verifyStates(thing, expected);
}

// QTEST_MAIN starts the application object and runs every private slot in declaration order.
QTEST_MAIN(TestFakeGrid)
#include "testfakegrid.moc"

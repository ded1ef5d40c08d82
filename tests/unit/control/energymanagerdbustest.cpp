// The energy manager's D-Bus service and its client on a private bus daemon
// that stands in for the system bus. Every test starts without a core and
// with the service name free; from publishedDictionaries() on, each starts a
// core whose control test plug-in publishes the core's manager.
#include "controltestbase.h"
#include "energymanagerdbusclient.h"
#include "energymanagerdbusinterface.h"

#include <tevra/localtime.h>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

// The name, path and interface by which the tests reach the service directly, through the
// inspector connection and sendServiceSignal.
const QString serviceName = QStringLiteral("io.tevra.energymanager");
const QString objectPath = QStringLiteral("/io/tevra/energymanager");
const QString interfaceName = QStringLiteral("io.tevra.energymanager");
// The error the client gives when a refresh finds no owner of the name; clientReportsFailedCalls
// expects it once the rival has let go.
const QString interfaceNotAvailable
    = QStringLiteral("EnergyManager DBus interface is not available");

// A dictionary as it travels: each value as the binding decodes it, nested
// containers as D-Bus arguments.
QVariantMap readDictionary(const QDBusArgument &argument)
{
    // Reads one a{sv} map entry by entry; each value comes out of its QDBusVariant as the binding
    // decoded it, so a plain value is a QString, uint or bool, while a nested array such as
    // repeatDays stays a QDBusArgument for signatureOf and intList to read.
    QVariantMap dictionary;
    argument.beginMap();
    while (!argument.atEnd()) {
        QString key;
        QDBusVariant value;
        argument.beginMapEntry();
        argument >> key >> value;
        argument.endMapEntry();
        dictionary.insert(key, value.variant());
    }
    argument.endMap();
    return dictionary;
}

QString signatureOf(const QVariant &value)
{
    // A container left undecoded reports the signature of what it holds, e.g. "ai" for repeatDays.
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        return value.value<QDBusArgument>().currentSignature();
    // A plain value's signature follows from its metatype: QString gives "s", int "i", uint "u",
    // bool "b", double "d".
    return QString::fromLatin1(QDBusMetaType::typeToSignature(value.userType()));
}

QMap<QString, QString> signaturesOf(const QVariantMap &dictionary)
{
    // Keyed like the dictionary, so comparing with a table fails on a missing or extra key as well
    // as on a wrong type.
    QMap<QString, QString> signatures;
    for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it)
        signatures.insert(it.key(), signatureOf(it.value()));
    return signatures;
}

QList<int> intList(const QVariant &value)
{
    // Expects the QDBusArgument of an "ai" value and decodes it into ints; an empty array gives an
    // empty list.
    return qdbus_cast<QList<int>>(value.value<QDBusArgument>());
}

QVariantList idsOf(const QVariantList &dictionaries)
{
    // One entry per dictionary, in list order; a dictionary without "evChargerId" adds an invalid
    // QVariant, whose toString() is "", which is how the keyless row of clientAppliesSignals comes
    // to expect {"A", ""}.
    QVariantList ids;
    for (const QVariant &dictionary : dictionaries)
        ids.append(dictionary.toMap().value(QStringLiteral("evChargerId")));
    return ids;
}

} // namespace

class EnergyManagerDbusTest : public ControlTestBase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    // These three run without a core, so the name is free, held by the rival connection or held by
    // a stand-alone service.
    void clientReportsFailedCalls();
    void serviceNameTaken();
    void serviceWithoutManager();

    void publishedDictionaries();
    void clientMirrorsManager();
    void clientFollowsServiceLifetime();
    void clientAppliesSignals_data();
    void clientAppliesSignals();

private:
    // A call through a separate bus connection. The service answers on this
    // thread, so the event loop runs while the reply is awaited.
    QDBusMessage inspect(const QDBusMessage &call);
    // The dictionaries of one of the service's methods, as they travel.
    QList<QVariantMap> callService(const QString &method);
    // Sent on the system bus connection, whose unique name owns the service name once a core runs,
    // so the signal comes from the service's owner.
    void sendServiceSignal(const QString &member, const QVariant &argument);

    // Started in initTestCase and terminated in cleanupTestCase; it serves the whole case.
    QProcess m_busDaemon;
    // The address the daemon prints; it becomes the system bus address and is used for the rival
    // and inspector connections.
    QString m_busAddress;
};

// Records the client's signals by name, in order.
class ClientRecorder : public QObject
{
public:
    explicit ClientRecorder(EnergyManagerDbusClient *client)
    {
        // record(name) makes one slot per signal that appends that name; with this recorder as
        // context object, the connections end when it is destroyed.
        const auto record
            = [this](const QString &name) { return [this, name]() { names.append(name); }; };
        connect(client, &EnergyManagerDbusClient::chargingConfigurationsUpdated, this,
                record(QStringLiteral("chargingConfigurationsUpdated")));
        connect(client, &EnergyManagerDbusClient::chargingConfigurationAdded, this,
                record(QStringLiteral("chargingConfigurationAdded")));
        connect(client, &EnergyManagerDbusClient::chargingConfigurationRemoved, this,
                record(QStringLiteral("chargingConfigurationRemoved")));
        connect(client, &EnergyManagerDbusClient::chargingConfigurationChanged, this,
                record(QStringLiteral("chargingConfigurationChanged")));
        connect(client, &EnergyManagerDbusClient::chargingStatesUpdated, this,
                record(QStringLiteral("chargingStatesUpdated")));
        connect(client, &EnergyManagerDbusClient::chargingStateAdded, this,
                record(QStringLiteral("chargingStateAdded")));
        connect(client, &EnergyManagerDbusClient::chargingStateRemoved, this,
                record(QStringLiteral("chargingStateRemoved")));
        connect(client, &EnergyManagerDbusClient::chargingStateChanged, this,
                record(QStringLiteral("chargingStateChanged")));
        connect(client, &EnergyManagerDbusClient::errorOccurred, this,
                record(QStringLiteral("errorOccurred")));
    }

    // The recorded names without those of the other list's signals.
    QStringList configurationNames() const
    {
        // Keeps every name that starts with chargingConfiguration, chargingConfigurationsUpdated
        // included, and errorOccurred; chargingState names such as the sentinel's are dropped.
        return names.filter(QRegularExpression(QStringLiteral("^(chargingConfiguration|error)")));
    }

    // All signals together, in emission order; tests clear it between steps.
    QStringList names;
};

void EnergyManagerDbusTest::initTestCase()
{
    // --nofork keeps the daemon a child of this process, so terminate() stops it, and
    // --print-address writes its address as the first line of output.
    m_busDaemon.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--print-address"),
                       QStringLiteral("--nofork")});
    QVERIFY2(m_busDaemon.waitForStarted(), "dbus-daemon does not start");
    // Waits up to 10 s per read until a whole line is there; a partial line would give a truncated
    // address.
    while (!m_busDaemon.canReadLine())
        QVERIFY2(m_busDaemon.waitForReadyRead(10000), "dbus-daemon prints no address");
    // The trailing newline is trimmed before the text is used as an address.
    m_busAddress = QString::fromUtf8(m_busDaemon.readLine()).trimmed();
    QVERIFY(!m_busAddress.isEmpty());

    // The service and the client use the system bus; here it is the private one.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_busAddress.toUtf8());
    // The control test plug-in's init checks this variable and then creates the D-Bus interface
    // for its manager.
    qputenv("CONTROL_TEST_PUBLISH_DBUS", "1");
    // Must come after the variable is set: the system bus connection is made once per process, on
    // its first use.
    QVERIFY(QDBusConnection::systemBus().isConnected());
}

void EnergyManagerDbusTest::init()
{
    // Each test starts without a core, so no interface left from the previous test serves the
    // name.
    stopCore();
    // A service keeps its name past its end, and a failed test may leave the
    // rival's: both connections let go of it.
    for (QDBusConnection connection :
         {QDBusConnection::systemBus(), QDBusConnection(QStringLiteral("rival"))}) {
        // The rival connection exists only after a test has made it, and an unconnected one is
        // skipped; a connection can release the name only while it owns it.
        if (connection.isConnected()
            && connection.interface()->serviceOwner(serviceName).value()
                == connection.baseService())
            connection.unregisterService(serviceName);
    }
}

void EnergyManagerDbusTest::cleanupTestCase()
{
    stopCore();
    // The named connections close before the daemon they talk to is terminated.
    QDBusConnection::disconnectFromBus(QStringLiteral("rival"));
    QDBusConnection::disconnectFromBus(QStringLiteral("inspector"));
    m_busDaemon.terminate();
    m_busDaemon.waitForFinished();
}

// Another bus client owns the name but serves no such object: every refresh
// reports the failed call with the bus's message and changes nothing.
void EnergyManagerDbusTest::clientReportsFailedCalls()
{
    // Connecting again under the same name returns the existing connection, so the tests that use
    // a rival share it.
    QDBusConnection rival = QDBusConnection::connectToBus(m_busAddress, QStringLiteral("rival"));
    // Built while nobody owns the name, so its set-up waits for an owner.
    EnergyManagerDbusClient client;
    ClientRecorder recorder(&client);
    QSignalSpy errors(&client, &EnergyManagerDbusClient::errorOccurred);

    // The rival owns the name but has no object at the path, so the client's first refresh fails
    // with the bus's error, which names that path.
    QVERIFY(rival.registerService(serviceName));
    // The change of owner reaches the client through the event loop, hence the wait.
    QTRY_COMPARE(errors.count(), 1);
    QVERIFY2(errors.first().first().toString().contains(objectPath),
             qPrintable(errors.first().first().toString()));

    // A refresh by hand fails at once, without the event loop, and gives the same message as the
    // first one.
    client.refreshChargingData();
    QCOMPARE(errors.count(), 2);
    QCOMPARE(errors.at(1), errors.at(0));
    // Failed calls change neither list, so no update signal comes between the two errors.
    QCOMPARE(recorder.names,
             QStringList({QStringLiteral("errorOccurred"), QStringLiteral("errorOccurred")}));

    // The service leaving empties both lists; that is no error.
    recorder.names.clear();
    // The rival leaving counts as the service leaving: both lists are emptied and each emits its
    // update once.
    QVERIFY(rival.unregisterService(serviceName));
    QTRY_COMPARE(recorder.names,
                 QStringList({QStringLiteral("chargingConfigurationsUpdated"),
                              QStringLiteral("chargingStatesUpdated")}));
    QVERIFY(client.chargingConfigurations().isEmpty());
    QVERIFY(client.chargingStates().isEmpty());

    // Without any owner there is nothing to call.
    client.refreshChargingData();
    QCOMPARE(errors.last().first().toString(), interfaceNotAvailable);
}

void EnergyManagerDbusTest::serviceNameTaken()
{
    QDBusConnection rival = QDBusConnection::connectToBus(m_busAddress, QStringLiteral("rival"));
    QVERIFY(rival.registerService(serviceName));

    // Must be set before the service is built, since the service logs this warning when it cannot
    // get the name.
    QTest::ignoreMessage(QtWarningMsg,
                         "Failed to register DBus service \"io.tevra.energymanager\" Energy "
                         "manager DBus interface not available.");
    // With the name taken, the service registers no object either, and the rival keeps the name.
    EnergyManagerDbusInterface service(nullptr);
    QCOMPARE(QDBusConnection::systemBus().objectRegisteredAt(objectPath), nullptr);
    QCOMPARE(QDBusConnection::systemBus().interface()->serviceOwner(serviceName).value(),
             rival.baseService());
    // Leaves the name free for the next test.
    QVERIFY(rival.unregisterService(serviceName));
}

void EnergyManagerDbusTest::serviceWithoutManager()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    {
        // Without a manager the service still takes the name and the object, and both methods
        // answer with empty lists; leaving the block destroys it, but the connection still owns
        // the name.
        EnergyManagerDbusInterface service(nullptr);
        QCOMPARE(bus.objectRegisteredAt(objectPath), &service);
        QCOMPARE(bus.interface()->serviceOwner(serviceName).value(), bus.baseService());
        QVERIFY(service.chargingConfigurations().isEmpty());
        // Answered on this thread while inspect runs the event loop.
        QVERIFY(callService(QStringLiteral("chargingConfigurations")).isEmpty());
        QVERIFY(callService(QStringLiteral("chargingStates")).isEmpty());
    }
    // The plug-in publishes the manager under the same name later on.
    QVERIFY(bus.unregisterService(serviceName));
}

void EnergyManagerDbusTest::publishedDictionaries()
{
    // The core's plug-in publishes its manager under the name on this process's system bus
    // connection.
    startCore();
    QDBusConnection bus = QDBusConnection::systemBus();
    QCOMPARE(bus.interface()->serviceOwner(serviceName).value(), bus.baseService());
    // There is no charger yet, so the list is empty.
    QVERIFY(callService(QStringLiteral("chargingConfigurations")).isEmpty());

    // Only the two methods and the six signals are exported.
    const QDBusMessage introspection = inspect(QDBusMessage::createMethodCall(
        serviceName, objectPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
        QStringLiteral("Introspect")));
    const QString xml = introspection.arguments().value(0).toString();
    const QString start = QStringLiteral("<interface name=\"io.tevra.energymanager\">");
    QVERIFY(xml.contains(start));
    // section(..., 0, 0) keeps what comes before the first </interface> after the start, so only
    // the service's own interface is counted and not the standard ones QtDBus also lists.
    const QString exported
        = xml.mid(xml.indexOf(start)).section(QStringLiteral("</interface>"), 0, 0);
    QCOMPARE(exported.count(QStringLiteral("<method ")), 2);
    QCOMPARE(exported.count(QStringLiteral("<signal ")), 6);
    QVERIFY(exported.contains(QStringLiteral("<method name=\"chargingConfigurations\">")));
    QVERIFY(exported.contains(QStringLiteral("<signal name=\"chargingStateRemoved\">")));
    // Checked over the whole text: no interface at the path exports a property.
    QVERIFY(!xml.contains(QStringLiteral("<property")));

    // Adds the shared charger and car; the charger brings one configuration.
    prepareChargerAndCar();
    QList<QVariantMap> configurations = callService(QStringLiteral("chargingConfigurations"));
    QCOMPARE(configurations.count(), 1);
    QVariantMap configuration = configurations.first();
    const QMap<QString, QString> configurationSignatures {{"evChargerId", "s"},
                                                          {"assignedCarId", "s"},
                                                          {"chargingMode", "i"},
                                                          {"endDateTime", "s"},
                                                          {"repeatDays", "ai"},
                                                          {"targetPercentage", "u"},
                                                          {"dischargeFloorPercentage", "u"},
                                                          {"dailySpotMarketPercentage", "u"},
                                                          {"lockOnUnplug", "b"},
                                                          {"stopOnTargetPercentage", "b"}};
    QCOMPARE(signaturesOf(configuration), configurationSignatures);
    QCOMPARE(configuration.value(QStringLiteral("evChargerId")).toString(), m_chargerId.toString());
    // A braced uuid text: 36 characters plus two braces.
    QCOMPARE(configuration.value(QStringLiteral("evChargerId")).toString().length(), 38);
    // A configuration with no car assigned sends the null uuid as braced text.
    QCOMPARE(configuration.value(QStringLiteral("assignedCarId")).toString(),
             QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
    // An unset end time travels as an empty string.
    QCOMPARE(configuration.value(QStringLiteral("endDateTime")).toString(), QString());
    QCOMPARE(intList(configuration.value(QStringLiteral("repeatDays"))), QList<int>());

    // Tomorrow at 06:30 local time; it is sent over JSON-RPC as seconds since the epoch.
    const QDateTime endDateTime(QDate::currentDate().addDays(1), QTime(6, 30));
    const QVariantMap reply
        = setChargingConfiguration(QVariantMap {{"evChargerId", m_chargerId.toString()},
                                                {"assignedCarId", m_carId.toString()},
                                                {"chargingMode", "ChargingModeEcoWithTargetTime"},
                                                {"endDateTime", endDateTime.toSecsSinceEpoch()},
                                                {"repeatDays", QVariantList {1, 3}},
                                                {"targetPercentage", 75}});
    QCOMPARE(paramsOf(reply).value(QStringLiteral("energyError")).toString(),
             QStringLiteral("EnergyErrorNoError"));
    configuration = callService(QStringLiteral("chargingConfigurations")).first();
    QCOMPARE(configuration.value(QStringLiteral("assignedCarId")).toString(), m_carId.toString());
    // The mode travels as the enum's number: in the order ChargingModeNormal, ChargingModeEco,
    // ChargingModeEcoWithTargetTime, the last one is 2.
    QCOMPARE(configuration.value(QStringLiteral("chargingMode")), QVariant(2));
    // Over D-Bus the end time is ISO text, the same text that LocalTime::of gives for the moment
    // that was sent.
    QCOMPARE(configuration.value(QStringLiteral("endDateTime")).toString(),
             LocalTime::of(endDateTime).toString(Qt::ISODate));
    QCOMPARE(intList(configuration.value(QStringLiteral("repeatDays"))), QList<int>({1, 3}));
    // Unsigned, matching its "u" signature above.
    QCOMPARE(configuration.value(QStringLiteral("targetPercentage")), QVariant(75u));

    const QList<QVariantMap> states = callService(QStringLiteral("chargingStates"));
    QCOMPARE(states.count(), 1);
    const QMap<QString, QString> stateSignatures {{"evChargerId", "s"},
                                                  {"mode", "i"},
                                                  {"overloadProtectionActive", "b"},
                                                  {"overloadProtectionThrottle", "d"},
                                                  {"targetTimeOvershot", "i"},
                                                  {"targetPercentageReached", "b"},
                                                  {"powerLockSeconds", "i"},
                                                  {"powerLockDuration", "i"},
                                                  {"batteryLevelConsiderationActive", "b"},
                                                  {"waitingReason", "i"},
                                                  {"surplusCoverage", "d"}};
    QCOMPARE(signaturesOf(states.first()), stateSignatures);
    QCOMPARE(states.first().value(QStringLiteral("evChargerId")).toString(),
             m_chargerId.toString());
}

void EnergyManagerDbusTest::clientMirrorsManager()
{
    startCore();
    prepareChargerAndCar();
    // Built after the charger exists, and its lists hold the charger at once, without waiting: the
    // client reads them before its constructor returns.
    EnergyManagerDbusClient client;
    QCOMPARE(client.chargingConfigurations().count(), 1);
    QCOMPARE(client.chargingStates().count(), 1);
    ClientRecorder recorder(&client);
    QSignalSpy added(&client, &EnergyManagerDbusClient::chargingConfigurationAdded);
    QSignalSpy changed(&client, &EnergyManagerDbusClient::chargingConfigurationChanged);
    QSignalSpy removed(&client, &EnergyManagerDbusClient::chargingConfigurationRemoved);
    QSignalSpy stateRemoved(&client, &EnergyManagerDbusClient::chargingStateRemoved);

    // A second charger on its own port, apart from the shared one.
    const ThingId chargerId = addCharger(port(12));
    QVERIFY(!chargerId.isNull());
    // The test waits for the state list because its signals come after the configuration's, as the
    // order below shows.
    QTRY_COMPARE(client.chargingStates().count(), 2);
    QCOMPARE(client.chargingConfigurations().count(), 2);
    // Only the first four names are fixed; later changes of the new charger may add more.
    QCOMPARE(recorder.names.mid(0, 4),
             QStringList({QStringLiteral("chargingConfigurationAdded"),
                          QStringLiteral("chargingConfigurationsUpdated"),
                          QStringLiteral("chargingStateAdded"),
                          QStringLiteral("chargingStatesUpdated")}));
    const QString addedId
        = added.first().first().toMap().value(QStringLiteral("evChargerId")).toString();
    // The added dictionary names the charger by the same braced text that ThingId::toString()
    // gives.
    QCOMPARE(addedId, chargerId.toString());

    // Set over JSON-RPC; the change reaches the client over D-Bus.
    setChargingConfiguration(
        QVariantMap {{"evChargerId", chargerId.toString()}, {"chargingMode", "ChargingModeEco"}});
    QTRY_VERIFY(!changed.isEmpty());
    const QVariantMap changedConfiguration = changed.last().first().toMap();
    // ChargingModeEco travels as 1.
    QCOMPARE(changedConfiguration.value(QStringLiteral("chargingMode")), QVariant(1));
    // The client's list now holds exactly the dictionary that the signal carried.
    QVERIFY(client.chargingConfigurations().contains(changedConfiguration));

    // Removals name the charger by the same text as the dictionaries.
    recorder.names.clear();
    QVERIFY(removeThing(chargerId));
    // The state removal comes after the configuration removal, so waiting for it covers both.
    QTRY_COMPARE(stateRemoved.count(), 1);
    // A plain substring filter keeps only the two removals.
    QCOMPARE(recorder.names.filter(QStringLiteral("Removed")),
             QStringList({QStringLiteral("chargingConfigurationRemoved"),
                          QStringLiteral("chargingStateRemoved")}));
    QCOMPARE(removed.first().first().toString(), addedId);
    QCOMPARE(stateRemoved.first().first().toString(), addedId);
    // Both lists are left with only the shared charger.
    QCOMPARE(idsOf(client.chargingConfigurations()), QVariantList({m_chargerId.toString()}));
    QCOMPARE(idsOf(client.chargingStates()), QVariantList({m_chargerId.toString()}));
}

void EnergyManagerDbusTest::clientFollowsServiceLifetime()
{
    startCore();
    prepareChargerAndCar();
    EnergyManagerDbusClient client;
    ClientRecorder recorder(&client);
    QCOMPARE(client.chargingConfigurations().count(), 1);

    QDBusConnection bus = QDBusConnection::systemBus();
    // The core's interface object stays registered; only the name is released, as if the service
    // had gone away.
    QVERIFY(bus.unregisterService(serviceName));
    QTRY_COMPARE(recorder.names,
                 QStringList({QStringLiteral("chargingConfigurationsUpdated"),
                              QStringLiteral("chargingStatesUpdated")}));
    QVERIFY(client.chargingConfigurations().isEmpty());
    QVERIFY(client.chargingStates().isEmpty());

    // Its return brings a fresh set-up and refresh.
    recorder.names.clear();
    // Takes the name back for the object still registered at the path, so the client sets up again
    // and refreshes.
    QVERIFY(bus.registerService(serviceName));
    // Waits for the two updates, then checks that nothing else was emitted.
    QTRY_COMPARE(recorder.names.count(), 2);
    QCOMPARE(recorder.names,
             QStringList({QStringLiteral("chargingConfigurationsUpdated"),
                          QStringLiteral("chargingStatesUpdated")}));
    QCOMPARE(idsOf(client.chargingConfigurations()), QVariantList({m_chargerId.toString()}));
    QCOMPARE(idsOf(client.chargingStates()), QVariantList({m_chargerId.toString()}));
}

// Signals sent under the service's name as the bus would carry them; each
// row starts from the service's list of one configuration (charger "A").
void EnergyManagerDbusTest::clientAppliesSignals_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QVariantList>("arguments");
    // Compared with configurationNames(), so state signals play no part in it.
    QTest::addColumn<QStringList>("emitted");
    // Holds placeholders that clientAppliesSignals resolves once the charger's id exists.
    QTest::addColumn<QStringList>("listIds");

    const QStringList none;
    const QStringList addedAndUpdated {QStringLiteral("chargingConfigurationAdded"),
                                       QStringLiteral("chargingConfigurationsUpdated")};
    // Builds a dictionary with targetPercentage 55 so that a replacement can be told apart from
    // the service's entry; an invalid id leaves evChargerId out.
    const auto entry = [](const QVariant &id) {
        QVariantMap map {{"targetPercentage", 55u}};
        if (id.isValid())
            map.insert(QStringLiteral("evChargerId"), id);
        return QVariant(map);
    };

    // The client keeps its list as the service gave it and emits nothing.
    QTest::newRow("removal of an unknown key")
        << "chargingConfigurationRemoved" << QVariantList {"{unknown}"} << none
        << QStringList {"A"};
    // The row expects no match for the upper-case text of the known id.
    QTest::newRow("removal with upper-case key")
        << "chargingConfigurationRemoved" << QVariantList {"A-upper"} << none << QStringList {"A"};
    // Likewise, the id without its braces matches nothing.
    QTest::newRow("removal without braces")
        << "chargingConfigurationRemoved" << QVariantList {"A-unbraced"} << none
        << QStringList {"A"};
    QTest::newRow("removal of a known key")
        << "chargingConfigurationRemoved" << QVariantList {"A"}
        << QStringList {"chargingConfigurationRemoved", "chargingConfigurationsUpdated"}
        << QStringList();
    QTest::newRow("added with a known key replaces in place")
        << "chargingConfigurationAdded" << QVariantList {entry("A")} << addedAndUpdated
        << QStringList {"A"};
    QTest::newRow("changed with an unknown key appends")
        << "chargingConfigurationChanged" << QVariantList {entry("{other}")}
        << QStringList {"chargingConfigurationChanged", "chargingConfigurationsUpdated"}
        << QStringList {"A", "{other}"};
    // Both keyless entries share the empty id: the first is appended as "", the second replaces
    // it, and each emits Added then Updated, four names in all.
    QTest::newRow("entries without a key replace each other")
        << "chargingConfigurationAdded" << QVariantList {entry(QVariant()), entry(QVariant())}
        << addedAndUpdated + addedAndUpdated << QStringList {"A", ""};
}

void EnergyManagerDbusTest::clientAppliesSignals()
{
    QFETCH(QString, member);
    QFETCH(QVariantList, arguments);
    QFETCH(QStringList, emitted);
    QFETCH(QStringList, listIds);

    startCore();
    prepareChargerAndCar();
    const QString chargerText = m_chargerId.toString();
    // Turns placeholders into texts of the charger's id: "A" gives the braced text, "A-upper" its
    // upper case and "A-unbraced" the 36 characters inside the braces (mid(1, 36) of the 38); any
    // other text stays as it is.
    const auto resolve = [&chargerText](QString text) {
        if (text == QLatin1String("A"))
            return chargerText;
        if (text == QLatin1String("A-upper"))
            return chargerText.toUpper();
        if (text == QLatin1String("A-unbraced"))
            return chargerText.mid(1, 36);
        return text;
    };

    EnergyManagerDbusClient client;
    ClientRecorder recorder(&client);
    for (const QVariant &argument : arguments) {
        // A dictionary gets its id resolved and travels as a{sv}; any other argument is a removal
        // key and is resolved as text.
        if (argument.type() == QVariant::Map) {
            QVariantMap map = argument.toMap();
            if (map.contains(QStringLiteral("evChargerId")))
                map.insert(QStringLiteral("evChargerId"),
                           resolve(map.value(QStringLiteral("evChargerId")).toString()));
            sendServiceSignal(member, map);
        } else {
            sendServiceSignal(member, resolve(argument.toString()));
        }
    }
    // Signals of one sender arrive in order: once this one is applied, all
    // of the above have been.
    sendServiceSignal(QStringLiteral("chargingStateChanged"),
                      QVariantMap {{QStringLiteral("evChargerId"), QStringLiteral("sentinel")}});
    QTRY_VERIFY(recorder.names.contains(QStringLiteral("chargingStateChanged")));

    QCOMPARE(recorder.configurationNames(), emitted);
    QStringList ids;
    // The ids of the client's list, in order, with keyless entries as "".
    for (const QVariant &id : idsOf(client.chargingConfigurations()))
        ids.append(id.toString());
    QStringList expectedIds;
    for (const QString &id : listIds)
        expectedIds.append(resolve(id));
    QCOMPARE(ids, expectedIds);
    // After additions the last entry must carry 55, which shows that the sent dictionary was
    // stored and not the service's original; in the in-place row that entry is the replaced "A".
    if (member == QLatin1String("chargingConfigurationAdded") && !expectedIds.isEmpty()) {
        QCOMPARE(client.chargingConfigurations()
                     .last()
                     .toMap()
                     .value(QStringLiteral("targetPercentage"))
                     .toUInt(),
                 55u);
    }
}

QDBusMessage EnergyManagerDbusTest::inspect(const QDBusMessage &call)
{
    // A separate named connection, so the call goes through the daemon to this process's system
    // bus connection; later calls under the same name get the same connection.
    QDBusConnection inspector
        = QDBusConnection::connectToBus(m_busAddress, QStringLiteral("inspector"));
    QDBusPendingCall pending = inspector.asyncCall(call);
    QDBusPendingCallWatcher watcher(pending);
    // No events run between this check and the spy, so the reply cannot finish unseen.
    if (!pending.isFinished()) {
        QSignalSpy finished(&watcher, &QDBusPendingCallWatcher::finished);
        // Runs the event loop for up to 10 s so that the service on this thread can answer.
        finished.wait(10000);
    }
    return pending.reply();
}

QList<QVariantMap> EnergyManagerDbusTest::callService(const QString &method)
{
    const QDBusMessage reply
        = inspect(QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, method));
    QList<QVariantMap> dictionaries;
    // Any other reply, including an error, yields an empty list with a warning, so an empty result
    // alone does not prove the call succeeded.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("av")) {
        qWarning() << "Unexpected reply of" << method << reply;
        return dictionaries;
    }
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    // The reply is an array of variants, each meant to hold an a{sv} dictionary; an element of
    // another type is skipped with a warning.
    list.beginArray();
    while (!list.atEnd()) {
        QDBusVariant element;
        list >> element;
        const QDBusArgument dictionary = element.variant().value<QDBusArgument>();
        if (dictionary.currentSignature() != QLatin1String("a{sv}")) {
            qWarning() << "Unexpected element of" << method << dictionary.currentSignature();
            continue;
        }
        dictionaries.append(readDictionary(dictionary));
    }
    list.endArray();
    return dictionaries;
}


void EnergyManagerDbusTest::sendServiceSignal(const QString &member, const QVariant &argument)
{
    // Carries the service's path and interface, under which the client takes it as the service's
    // own signal.
    QDBusMessage message = QDBusMessage::createSignal(objectPath, interfaceName, member);
    message << argument;
    QVERIFY(QDBusConnection::systemBus().send(message));
}

QTEST_GUILESS_MAIN(EnergyManagerDbusTest)
#include "energymanagerdbustest.moc"

/*
 * Keeps a local copy of the charging configurations and charging states that the energy manager
 * publishes on the system bus, and tells Qt consumers about every change. A service watcher drives
 * the life cycle. When the service registers, setupInterface() builds the proxy and subscribes to
 * the six bus signals, and refreshChargingData() replaces both lists. When the service
 * unregisters, the proxy is deleted and both lists are emptied. Between those two events, the bus
 * signals patch the lists one entry at a time, matched by each entry's evChargerId text.
 */
#include "energymanagerdbusclient.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace {
// Shared by refreshChargingData() and setupInterface(), so an absent service is always reported
// with the same text.
const QString interfaceNotAvailable
    = QStringLiteral("EnergyManager DBus interface is not available");
const QString evChargerIdKey = QStringLiteral("evChargerId");
} // namespace

// These names must match the ones the publishing side registers, or no proxy ever becomes valid.
const QString EnergyManagerDbusClient::serviceName = QStringLiteral("io.tevra.energymanager");
const QString EnergyManagerDbusClient::objectPath = QStringLiteral("/io/tevra/energymanager");
const QString EnergyManagerDbusClient::interfaceName = QStringLiteral("io.tevra.energymanager");

EnergyManagerDbusClient::EnergyManagerDbusClient(QObject *parent)
    : QObject(parent)
    , m_connection(QDBusConnection::systemBus())
{
    // Without a connection no watcher is created, so the lists stay empty and every later refresh
    // reports that the interface is not available.
    if (!m_connection.isConnected()) {
        // Queued: a caller can connect to the signal only once this returns.
        QMetaObject::invokeMethod(
            this, [this]() { emit errorOccurred(QStringLiteral("DBus system bus not connected")); },
            Qt::QueuedConnection);
        return;
    }

    m_serviceWatcher = new QDBusServiceWatcher(serviceName, m_connection,
                                               QDBusServiceWatcher::WatchForRegistration
                                                   | QDBusServiceWatcher::WatchForUnregistration,
                                               this);
    connect(m_serviceWatcher, &QDBusServiceWatcher::serviceRegistered, this,
            &EnergyManagerDbusClient::onServiceRegistered);
    connect(m_serviceWatcher, &QDBusServiceWatcher::serviceUnregistered, this,
            &EnergyManagerDbusClient::onServiceUnregistered);

    // The watcher reports only registrations that happen later, so a service that is already on
    // the bus has to be picked up here.
    if (serviceRegistered())
        onServiceRegistered(serviceName);
}

EnergyManagerDbusClient::~EnergyManagerDbusClient() = default;

QVariantList EnergyManagerDbusClient::chargingConfigurations() const
{
    return m_chargingConfigurations;
}

QVariantList EnergyManagerDbusClient::chargingStates() const
{
    return m_chargingStates;
}

void EnergyManagerDbusClient::refreshChargingData()
{
    // An existing valid proxy is reused; otherwise one setup attempt is made before the call gives
    // up.
    if (!(m_interface && m_interface->isValid()) && !setupInterface()) {
        emit errorOccurred(interfaceNotAvailable);
        return;
    }

    // Both lists change together or not at all.
    const QDBusReply<QVariantList> configurationsReply
        = m_interface->call(QDBus::AutoDetect, QStringLiteral("chargingConfigurations"));
    if (!configurationsReply.isValid()) {
        emit errorOccurred(configurationsReply.error().message());
        return;
    }
    const QDBusReply<QVariantList> statesReply
        = m_interface->call(QDBus::AutoDetect, QStringLiteral("chargingStates"));
    if (!statesReply.isValid()) {
        emit errorOccurred(statesReply.error().message());
        return;
    }

    // Both lists are replaced and announced only after both calls have succeeded, each of them
    // demarshalled because nested dictionaries may still be D-Bus arguments.
    m_chargingConfigurations = demarshalMapList(configurationsReply.value());
    m_chargingStates = demarshalMapList(statesReply.value());
    emit chargingConfigurationsUpdated(m_chargingConfigurations);
    emit chargingStatesUpdated(m_chargingStates);
}

void EnergyManagerDbusClient::onChargingConfigurationAdded(const QVariantMap &chargingConfiguration)
{
    // An entry whose charger is already listed replaces the old entry, so an added signal for a
    // known charger never leaves a duplicate.
    addOrReplaceEntry(m_chargingConfigurations, chargingConfiguration);
    emit chargingConfigurationAdded(chargingConfiguration);
    emit chargingConfigurationsUpdated(m_chargingConfigurations);
}

void EnergyManagerDbusClient::onChargingConfigurationRemoved(const QString &evChargerId)
{
    // A removal for a charger that is not in the list emits nothing at all.
    if (!removeEntry(m_chargingConfigurations, evChargerId))
        return;
    emit chargingConfigurationRemoved(evChargerId);
    emit chargingConfigurationsUpdated(m_chargingConfigurations);
}

void EnergyManagerDbusClient::onChargingConfigurationChanged(
    const QVariantMap &chargingConfiguration)
{
    addOrReplaceEntry(m_chargingConfigurations, chargingConfiguration);
    emit chargingConfigurationChanged(chargingConfiguration);
    emit chargingConfigurationsUpdated(m_chargingConfigurations);
}

void EnergyManagerDbusClient::onChargingStateAdded(const QVariantMap &chargingState)
{
    addOrReplaceEntry(m_chargingStates, chargingState);
    emit chargingStateAdded(chargingState);
    emit chargingStatesUpdated(m_chargingStates);
}

void EnergyManagerDbusClient::onChargingStateRemoved(const QString &evChargerId)
{
    if (!removeEntry(m_chargingStates, evChargerId))
        return;
    emit chargingStateRemoved(evChargerId);
    emit chargingStatesUpdated(m_chargingStates);
}

void EnergyManagerDbusClient::onChargingStateChanged(const QVariantMap &chargingState)
{
    addOrReplaceEntry(m_chargingStates, chargingState);
    emit chargingStateChanged(chargingState);
    emit chargingStatesUpdated(m_chargingStates);
}

void EnergyManagerDbusClient::onServiceRegistered(const QString &service)
{
    // Ignores any name other than serviceName, which is the only name the watcher was given.
    if (service != serviceName)
        return;
    if (setupInterface())
        refreshChargingData();
}

void EnergyManagerDbusClient::onServiceUnregistered(const QString &service)
{
    if (service != serviceName)
        return;

    deleteInterface();
    // The emptied lists are announced, so consumers drop the entries of a service that has left
    // the bus.
    m_chargingConfigurations.clear();
    m_chargingStates.clear();
    emit chargingConfigurationsUpdated(m_chargingConfigurations);
    emit chargingStatesUpdated(m_chargingStates);
}

bool EnergyManagerDbusClient::setupInterface()
{
    // Checked first, so no proxy is built for a name that nobody owns.
    if (!serviceRegistered())
        return false;

    // A proxy that is still valid means its signals are already subscribed, so nothing is
    // repeated.
    if (m_interface && m_interface->isValid())
        return true;
    deleteInterface();

    // Parented to this client, and deleted through deleteInterface() whenever it is replaced or
    // the service leaves.
    m_interface = new QDBusInterface(serviceName, objectPath, interfaceName, m_connection, this);
    if (!m_interface->isValid()) {
        emit errorOccurred(interfaceNotAvailable);
        // The failed proxy is dropped at once, so the next attempt starts from nothing.
        deleteInterface();
        return false;
    }

    // Subscribed on the connection rather than through the proxy's
    // introspected signals: a bus client that owns the name without serving
    // the object gives a valid proxy without them. The bus connection refuses
    // a second subscription of the same signal and slot.
    const auto subscribe = [this](const char *signal, const char *slot) {
        m_connection.connect(serviceName, objectPath, interfaceName, QString::fromLatin1(signal),
                             this, slot);
    };
    subscribe("chargingConfigurationAdded", SLOT(onChargingConfigurationAdded(QVariantMap)));
    subscribe("chargingConfigurationRemoved", SLOT(onChargingConfigurationRemoved(QString)));
    subscribe("chargingConfigurationChanged", SLOT(onChargingConfigurationChanged(QVariantMap)));
    subscribe("chargingStateAdded", SLOT(onChargingStateAdded(QVariantMap)));
    subscribe("chargingStateRemoved", SLOT(onChargingStateRemoved(QString)));
    subscribe("chargingStateChanged", SLOT(onChargingStateChanged(QVariantMap)));
    return true;
}

// A failed query counts as not registered.
bool EnergyManagerDbusClient::serviceRegistered() const
{
    // interface() can be null even on a connected bus, and that also counts as not registered.
    if (!m_connection.isConnected() || !m_connection.interface())
        return false;
    const QDBusReply<bool> reply = m_connection.interface()->isServiceRegistered(serviceName);
    return reply.isValid() && reply.value();
}

void EnergyManagerDbusClient::deleteInterface()
{
    delete m_interface;
    // Reset so that the validity checks elsewhere see no proxy rather than a dangling pointer.
    m_interface = nullptr;
}

int EnergyManagerDbusClient::indexOfEvCharger(const QVariantList &list, const QString &evChargerId)
{
    // A linear search: the first entry whose evChargerId text matches wins, and -1 means that no
    // entry matches.
    for (int i = 0; i < list.count(); ++i) {
        if (list.at(i).toMap().value(evChargerIdKey).toString() == evChargerId)
            return i;
    }
    return -1;
}

void EnergyManagerDbusClient::addOrReplaceEntry(QVariantList &list, const QVariantMap &entry)
{
    const int index = indexOfEvCharger(list, entry.value(evChargerIdKey).toString());
    if (index < 0)
        list.append(entry);
    else
        list.replace(index, entry);
}

bool EnergyManagerDbusClient::removeEntry(QVariantList &list, const QString &evChargerId)
{
    const int index = indexOfEvCharger(list, evChargerId);
    if (index < 0)
        return false;
    list.removeAt(index);
    return true;
}

// Nested dictionaries arrive as D-Bus arguments unless the binding already
// converted them; anything that is neither becomes an empty dictionary.
QVariantList EnergyManagerDbusClient::demarshalMapList(const QVariantList &list)
{
    QVariantList maps;
    for (const QVariant &element : list) {
        // Elements already converted by the binding go through QVariant::toMap, which gives an
        // empty map for anything that is not a map.
        if (element.userType() == qMetaTypeId<QDBusArgument>())
            maps.append(demarshalMap(element.value<QDBusArgument>()));
        else
            maps.append(element.toMap());
    }
    return maps;
}

QVariantMap EnergyManagerDbusClient::demarshalMap(const QDBusArgument &argument)
{
    QVariantMap map;
    // A nested argument of any other D-Bus type yields an empty map without being read.
    if (argument.currentType() != QDBusArgument::MapType)
        return map;

    argument.beginMap();
    while (!argument.atEnd()) {
        argument.beginMapEntry();
        // Each entry is read as key then value, in the order the argument stream delivers them.
        const QString key = argument.asVariant().toString();
        QVariant value = argument.asVariant();
        // Values sent as D-Bus variants arrive wrapped in QDBusVariant; unwrapping them gives
        // consumers the plain value, for example an int rather than a wrapper that holds one.
        if (value.userType() == qMetaTypeId<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        map.insert(key, value);
        argument.endMapEntry();
    }
    argument.endMap();
    return map;
}

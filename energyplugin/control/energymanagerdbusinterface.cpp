/*
 * Publishes the smart charging manager's charging configurations and charging states on the system
 * bus. The constructor claims the service name and exports this object's slots and signals. Only
 * when that succeeds are the manager's six add, change and remove signals forwarded. Both the
 * query slots and the forwarded signals turn each entry into a dictionary through
 * packChargingConfiguration() and packChargingState(), so an entry reads the same whichever way a
 * client receives it.
 */
#include "energymanagerdbusinterface.h"

#include "smartchargingmanager.h"
#include "tevraenergylogging.h"

#include <tevra/localtime.h>

#include <QDBusConnection>

namespace {

// Every value packed into its own variant, in the list's order.
template<typename T>
QVariantList packAll(const QList<T> &values, QVariantMap (*pack)(const T &))
{
    // The result keeps the input's order and size, and an empty input gives an empty list.
    QVariantList packed;
    for (const T &value : values)
        packed.append(pack(value));
    return packed;
}

} // namespace

// The client side uses the same service name and object path; the interface name comes from the
// class's D-Bus Interface class info.
const QString EnergyManagerDbusInterface::serviceName = QStringLiteral("io.tevra.energymanager");
const QString EnergyManagerDbusInterface::objectPath = QStringLiteral("/io/tevra/energymanager");

EnergyManagerDbusInterface::EnergyManagerDbusInterface(SmartChargingManager *manager,
                                                       QObject *parent)
    : QObject(parent)
    , m_manager(manager)
{
    // Without a published object nothing can receive the signals, so they are not forwarded.
    if (publish())
        forwardManagerSignals();
}

bool EnergyManagerDbusInterface::publish()
{
    // A connection that cannot be made stops publication at the first step, with a warning and
    // nothing registered.
    QDBusConnection connection = QDBusConnection::systemBus();
    if (!connection.isConnected()) {
        qCWarning(dcTevraEnergy()) << "Could not connect to DBus system bus. Energy manager DBus "
                                      "interface not available.";
        return false;
    }

    // Fails when the name cannot be acquired on the bus, for example when another process already
    // owns it, and the object is then not registered either.
    if (!connection.registerService(serviceName)) {
        qCWarning(dcTevraEnergy()) << "Failed to register DBus service" << serviceName
                                   << "Energy manager DBus interface not available.";
        return false;
    }

    // The two query slots become D-Bus methods and the six signals become D-Bus signals under the
    // class's interface name.
    if (!connection.registerObject(objectPath, this,
                                   QDBusConnection::ExportAllSlots
                                       | QDBusConnection::ExportAllSignals)) {
        qCWarning(dcTevraEnergy()) << "Failed to register DBus object path" << objectPath;
        return false;
    }
    return true;
}

void EnergyManagerDbusInterface::forwardManagerSignals()
{
    // With no manager, the object stays published, but its methods return empty lists and it emits
    // nothing.
    if (!m_manager)
        return;

    connect(m_manager, &SmartChargingManager::chargingConfigurationAdded, this,
            [this](const ChargingConfiguration &configuration) {
                emit chargingConfigurationAdded(packChargingConfiguration(configuration));
            });
    connect(m_manager, &SmartChargingManager::chargingConfigurationRemoved, this,
            [this](const ThingId &evChargerId) {
                // Removals carry only the charger's id as text, since no entry is left to pack.
                emit chargingConfigurationRemoved(evChargerId.toString());
            });
    connect(m_manager, &SmartChargingManager::chargingConfigurationChanged, this,
            [this](const ChargingConfiguration &configuration) {
                emit chargingConfigurationChanged(packChargingConfiguration(configuration));
            });
    connect(
        m_manager, &SmartChargingManager::chargingStateAdded, this,
        [this](const ChargingState &state) { emit chargingStateAdded(packChargingState(state)); });
    connect(
        m_manager, &SmartChargingManager::chargingStateRemoved, this,
        [this](const ThingId &evChargerId) { emit chargingStateRemoved(evChargerId.toString()); });
    connect(m_manager, &SmartChargingManager::chargingStateChanged, this,
            [this](const ChargingState &state) {
                emit chargingStateChanged(packChargingState(state));
            });
}

QVariantList EnergyManagerDbusInterface::chargingConfigurations() const
{
    // Packs the manager's current list on every call, so a client always reads the present state
    // rather than a cached copy.
    return m_manager ? packAll(m_manager->chargingConfigurations(), &packChargingConfiguration)
                     : QVariantList();
}

QVariantList EnergyManagerDbusInterface::chargingStates() const
{
    return m_manager ? packAll(m_manager->chargingStates(), &packChargingState) : QVariantList();
}

// Enumerations travel as numbers and ids as braced text, so that consumers
// without the manager's types can read every entry. The end time carries the
// offset of its local clock: the two 02:30s of the day the clocks go back
// read apart, and a restart reads the same text.
QVariantMap EnergyManagerDbusInterface::packChargingConfiguration(
    const ChargingConfiguration &configuration)
{
    const QDateTime endDateTime = LocalTime::of(configuration.endDateTime());
    QVariantMap map;
    map.insert(QStringLiteral("evChargerId"), configuration.evChargerId().toString());
    map.insert(QStringLiteral("assignedCarId"), configuration.assignedCarId().toString());
    map.insert(QStringLiteral("chargingMode"), static_cast<int>(configuration.chargingMode()));
    // A configuration without a valid end time sends an empty string instead of leaving the key
    // out, so every dictionary has the same keys.
    map.insert(QStringLiteral("endDateTime"),
               endDateTime.isValid() ? endDateTime.toString(Qt::ISODate) : QString());
    // The repeat days travel as a list of integers wrapped in one variant.
    map.insert(QStringLiteral("repeatDays"), QVariant::fromValue(configuration.repeatDays()));
    map.insert(QStringLiteral("targetPercentage"), configuration.targetPercentage());
    map.insert(QStringLiteral("dischargeFloorPercentage"),
               configuration.dischargeFloorPercentage());
    map.insert(QStringLiteral("dailySpotMarketPercentage"),
               configuration.dailySpotMarketPercentage());
    map.insert(QStringLiteral("lockOnUnplug"), configuration.lockOnUnplug());
    map.insert(QStringLiteral("stopOnTargetPercentage"), configuration.stopOnTargetPercentage());
    return map;
}

QVariantMap EnergyManagerDbusInterface::packChargingState(const ChargingState &state)
{
    QVariantMap map;
    map.insert(QStringLiteral("evChargerId"), state.evChargerId().toString());
    // The mode and the waiting reason go out as their integer values, just like the
    // configuration's charging mode.
    map.insert(QStringLiteral("mode"), static_cast<int>(state.mode()));
    map.insert(QStringLiteral("overloadProtectionActive"), state.overloadProtectionActive());
    map.insert(QStringLiteral("overloadProtectionThrottle"), state.overloadProtectionThrottle());
    map.insert(QStringLiteral("targetTimeOvershot"), state.targetTimeOvershot());
    map.insert(QStringLiteral("targetPercentageReached"), state.targetPercentageReached());
    map.insert(QStringLiteral("powerLockSeconds"), state.powerLockSeconds());
    map.insert(QStringLiteral("powerLockDuration"), state.powerLockDuration());
    map.insert(QStringLiteral("batteryLevelConsiderationActive"),
               state.batteryLevelConsiderationActive());
    map.insert(QStringLiteral("waitingReason"), static_cast<int>(state.waitingReason()));
    map.insert(QStringLiteral("surplusCoverage"), state.surplusCoverage());
    return map;
}

#ifndef ENERGYMANAGERDBUSCLIENT_H
#define ENERGYMANAGERDBUSCLIENT_H

#include <QDBusConnection>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

class QDBusArgument;
class QDBusInterface;
class QDBusServiceWatcher;

// Mirrors the charging configurations and charging states that the energy
// manager's D-Bus service publishes: fetches both lists when the service
// appears, applies its signals, empties the lists when it leaves the bus and
// announces every change. Entries stay the service's dictionaries; only their
// "evChargerId" is interpreted. Failures are reported through errorOccurred()
// and never logged; a system bus that is not connected is reported once the
// event loop runs after construction.
class EnergyManagerDbusClient : public QObject
{
    Q_OBJECT

public:
    static const QString serviceName;
    static const QString objectPath;
    static const QString interfaceName;

    explicit EnergyManagerDbusClient(QObject *parent = nullptr);
    ~EnergyManagerDbusClient() override;

    QVariantList chargingConfigurations() const;
    QVariantList chargingStates() const;

signals:
    void chargingConfigurationsUpdated(const QVariantList &chargingConfigurations);
    void chargingConfigurationAdded(const QVariantMap &chargingConfiguration);
    void chargingConfigurationRemoved(const QString &evChargerId);
    void chargingConfigurationChanged(const QVariantMap &chargingConfiguration);
    void chargingStatesUpdated(const QVariantList &chargingStates);
    void chargingStateAdded(const QVariantMap &chargingState);
    void chargingStateRemoved(const QString &evChargerId);
    void chargingStateChanged(const QVariantMap &chargingState);
    void errorOccurred(const QString &message);

public slots:
    void refreshChargingData();

private slots:
    void onChargingConfigurationAdded(const QVariantMap &chargingConfiguration);
    void onChargingConfigurationRemoved(const QString &evChargerId);
    void onChargingConfigurationChanged(const QVariantMap &chargingConfiguration);
    void onChargingStateAdded(const QVariantMap &chargingState);
    void onChargingStateRemoved(const QString &evChargerId);
    void onChargingStateChanged(const QVariantMap &chargingState);
    void onServiceRegistered(const QString &service);
    void onServiceUnregistered(const QString &service);

private:
    bool setupInterface();
    bool serviceRegistered() const;
    void deleteInterface();

    static int indexOfEvCharger(const QVariantList &list, const QString &evChargerId);
    static void addOrReplaceEntry(QVariantList &list, const QVariantMap &entry);
    static bool removeEntry(QVariantList &list, const QString &evChargerId);
    static QVariantList demarshalMapList(const QVariantList &list);
    static QVariantMap demarshalMap(const QDBusArgument &argument);

    QDBusConnection m_connection;
    QDBusInterface *m_interface = nullptr;
    QDBusServiceWatcher *m_serviceWatcher = nullptr;
    QVariantList m_chargingConfigurations;
    QVariantList m_chargingStates;
};

#endif // ENERGYMANAGERDBUSCLIENT_H

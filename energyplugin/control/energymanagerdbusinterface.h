#ifndef ENERGYMANAGERDBUSINTERFACE_H
#define ENERGYMANAGERDBUSINTERFACE_H

#include "chargingconfiguration.h"
#include "chargingstate.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

class SmartChargingManager;

// Publishes the smart charging manager's charging configurations and charging
// states on the system bus as string-keyed dictionaries, read-only: two
// methods return all of them and six signals announce every addition, change
// and removal. Publication is attempted once, in the constructor.
class EnergyManagerDbusInterface : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.tevra.energymanager")

public:
    static const QString serviceName;
    static const QString objectPath;

    explicit EnergyManagerDbusInterface(SmartChargingManager *manager, QObject *parent = nullptr);

    static QVariantMap packChargingConfiguration(const ChargingConfiguration &configuration);
    static QVariantMap packChargingState(const ChargingState &state);

signals:
    void chargingConfigurationAdded(const QVariantMap &chargingConfiguration);
    void chargingConfigurationRemoved(const QString &evChargerId);
    void chargingConfigurationChanged(const QVariantMap &chargingConfiguration);
    void chargingStateAdded(const QVariantMap &chargingState);
    void chargingStateRemoved(const QString &evChargerId);
    void chargingStateChanged(const QVariantMap &chargingState);

public slots:
    QVariantList chargingConfigurations() const;
    QVariantList chargingStates() const;

private:
    bool publish();
    void forwardManagerSignals();

    SmartChargingManager *m_manager = nullptr;
};

#endif // ENERGYMANAGERDBUSINTERFACE_H

#ifndef TEVRAENERGYJSONHANDLER_H
#define TEVRAENERGYJSONHANDLER_H

#include <tevra/jsonhandler.h>
#include <tevraenergy/energymanager.h>

#include <QVariantMap>

class SmartChargingManager;
class SpotMarketManager;

// The JSON-RPC namespace "TevraEnergy": the smart charging manager's global
// settings, charging configurations, states and schedules, and the spot-market
// choice, with a notification for every change. The handler keeps nothing
// between calls; it neither owns nor replaces the two managers.
class TevraEnergyJsonHandler : public JsonHandler
{
    Q_OBJECT

public:
    TevraEnergyJsonHandler(SpotMarketManager *spotMarketManager,
                           SmartChargingManager *smartChargingManager, QObject *parent = nullptr);

    QString name() const override;

    Q_INVOKABLE JsonReply *GetPhasePowerLimit(const QVariantMap &params);
    Q_INVOKABLE JsonReply *SetPhasePowerLimit(const QVariantMap &params);
    Q_INVOKABLE JsonReply *GetAcquisitionTolerance(const QVariantMap &params);
    Q_INVOKABLE JsonReply *SetAcquisitionTolerance(const QVariantMap &params);
    Q_INVOKABLE JsonReply *GetBatteryLevelConsideration(const QVariantMap &params);
    Q_INVOKABLE JsonReply *SetBatteryLevelConsideration(const QVariantMap &params);
    Q_INVOKABLE JsonReply *GetBatteryLevelLimits(const QVariantMap &params);
    Q_INVOKABLE JsonReply *SetBatteryLevelLimits(const QVariantMap &params);
    Q_INVOKABLE JsonReply *GetChargingConfigurations(const QVariantMap &params);
    Q_INVOKABLE JsonReply *SetChargingConfiguration(const QVariantMap &params,
                                                    const JsonContext &context);
    Q_INVOKABLE JsonReply *GetChargingStates(const QVariantMap &params);
    Q_INVOKABLE JsonReply *GetAvailableSpotMarketProviders(const QVariantMap &params);
    Q_INVOKABLE JsonReply *GetSpotMarketConfiguration(const QVariantMap &params);
    Q_INVOKABLE JsonReply *SetSpotMarketConfiguration(const QVariantMap &params);
    Q_INVOKABLE JsonReply *GetSpotMarketScoreEntries(const QVariantMap &params);
    Q_INVOKABLE JsonReply *GetChargingSchedules(const QVariantMap &params);

signals:
    void PhasePowerLimitChanged(const QVariantMap &params);
    void AcquisitionToleranceChanged(const QVariantMap &params);
    void ChargingConfigurationAdded(const QVariantMap &params);
    void ChargingConfigurationRemoved(const QVariantMap &params);
    void ChargingConfigurationChanged(const QVariantMap &params);
    void ChargingStateAdded(const QVariantMap &params);
    void ChargingStateRemoved(const QVariantMap &params);
    void ChargingStateChanged(const QVariantMap &params);
    void SpotMarketConfigurationChanged(const QVariantMap &params);
    void SpotMarketScoreEntriesChanged(const QVariantMap &params);
    void ChargingSchedulesChanged(const QVariantMap &params);
    void BatteryLevelConsiderationChanged(const QVariantMap &params);
    void BatteryLevelLimitsChanged(const QVariantMap &params);

private:
    void registerTypes();
    void registerMethods();
    void registerNotifications();

    JsonReply *createEnergyErrorReply(EnergyManager::EnergyError error);
    QVariantList packedChargingSchedules() const;
    QVariantList packedSpotMarketScoreEntries() const;
    QVariantMap spotMarketStatus() const;
    // As the notification "SpotMarketConfigurationChanged" carries it.
    QVariantMap spotMarketConfiguration() const;
    EnergyManager::EnergyError applySpotMarketConfiguration(const QVariantMap &params);

    SpotMarketManager *m_spotMarketManager = nullptr;
    SmartChargingManager *m_smartChargingManager = nullptr;
    // While a client sets the spot-market configuration, its steps go unannounced.
    bool m_settingSpotMarketConfiguration = false;
};

#endif // TEVRAENERGYJSONHANDLER_H

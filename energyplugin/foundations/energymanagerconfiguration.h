#ifndef ENERGYMANAGERCONFIGURATION_H
#define ENERGYMANAGERCONFIGURATION_H

#include "chargingsharestrategy.h"

#include <QObject>

// The tuning constants of the energy manager. They are set by an installer in
// "energy-manager-configuration.json" (or the file TEVRA_ENERGY_MANAGER_CONFIG
// names), read once on construction and fixed for the object's lifetime.
class EnergyManagerConfiguration : public QObject
{
    Q_OBJECT

public:
    explicit EnergyManagerConfiguration(QObject *parent = nullptr);

    uint chargingEnabledLockDuration() const;
    uint chargingCurrentLockDuration() const;
    uint minimumScheduleDuration() const;
    uint chargingShareRotationWindow() const;
    double spotMarketChargePredictableEnergyPercentage() const;
    ChargingShareStrategy chargingShareStrategy() const;

    bool loadConfiguration(const QString &filePath);

private:
    uint m_chargingEnabledLockDuration = 300; // s
    uint m_chargingCurrentLockDuration = 10; // s
    uint m_minimumScheduleDuration = 15; // min
    uint m_chargingShareRotationWindow = 15; // min
    double m_spotMarketChargePredictableEnergyPercentage = 0.5;
    ChargingShareStrategy m_chargingShareStrategy = EqualPower;
};

#endif // ENERGYMANAGERCONFIGURATION_H

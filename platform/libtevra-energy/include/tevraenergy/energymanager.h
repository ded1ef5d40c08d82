#ifndef TEVRAENERGY_ENERGYMANAGER_H
#define TEVRAENERGY_ENERGYMANAGER_H

#include <tevra/typeduuid.h>

#include <QObject>

class EnergyLogs;
class Thing;

// The household's energy view: the root meter and the power balance.
class EnergyManager : public QObject
{
    Q_OBJECT
public:
    enum EnergyError {
        EnergyErrorNoError = 0,
        EnergyErrorMissingParameter = 1,
        EnergyErrorInvalidParameter = 2,
    };
    Q_ENUM(EnergyError)

    explicit EnergyManager(QObject *parent = nullptr);

    virtual EnergyError setRootMeter(const ThingId &rootMeterId) = 0;
    // Null while no root meter is set.
    virtual Thing *rootMeter() const = 0;

    // W
    virtual double currentPowerConsumption() const = 0;
    virtual double currentPowerProduction() const = 0;
    virtual double currentPowerAcquisition() const = 0;
    virtual double currentPowerStorage() const = 0;
    // kWh
    virtual double totalConsumption() const = 0;
    virtual double totalProduction() const = 0;
    virtual double totalAcquisition() const = 0;
    virtual double totalReturn() const = 0;

    // Never null; lives as long as the manager.
    virtual EnergyLogs *logs() const = 0;

signals:
    void rootMeterChanged();
    void powerBalanceChanged();
};

#endif // TEVRAENERGY_ENERGYMANAGER_H

#ifndef ENERGYMANAGERMOCK_H
#define ENERGYMANAGERMOCK_H

#include <tevraenergy/energymanager.h>

#include <QPointer>

class EnergyLogger;
class Thing;
class ThingManager;

// The simulation's energy manager: a root meter remembered in "energy.conf",
// current power values that stay zero, and the energy totals of the newest
// power-balance entry of the replayed log, served from an EnergyLogger on it.
class EnergyManagerMock : public EnergyManager
{
    Q_OBJECT
public:
    EnergyManagerMock(ThingManager *thingManager, const QString &databasePath,
                      QObject *parent = nullptr);

    EnergyError setRootMeter(const ThingId &rootMeterId) override;
    Thing *rootMeter() const override;

    double currentPowerConsumption() const override;
    double currentPowerProduction() const override;
    double currentPowerAcquisition() const override;
    double currentPowerStorage() const override;
    double totalConsumption() const override;
    double totalProduction() const override;
    double totalAcquisition() const override;
    double totalReturn() const override;

    EnergyLogs *logs() const override;

private:
    ThingManager *m_thingManager;
    // Follows the thing's lifetime, so a removed meter is never dereferenced.
    QPointer<Thing> m_rootMeter;
    double m_totalConsumption = 0;
    double m_totalProduction = 0;
    double m_totalAcquisition = 0;
    double m_totalReturn = 0;
    EnergyLogger *m_logs;
};

#endif // ENERGYMANAGERMOCK_H

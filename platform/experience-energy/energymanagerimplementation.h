#ifndef EXPERIENCEENERGY_ENERGYMANAGERIMPLEMENTATION_H
#define EXPERIENCEENERGY_ENERGYMANAGERIMPLEMENTATION_H

#include <tevraenergy/energymanager.h>

#include <QPointer>
#include <QSet>

class Thing;
class ThingManager;

namespace tevraserver {

class MemoryEnergyLogs;

// The core's energy manager.
//
// While no root meter is set, the first thing whose class has the interface
// "energymeter" becomes the root meter; removing the root meter unsets it.
// The power balance follows the "currentPower" states of the root meter
// (acquisition) and of the things with the interface "energystorage"
// (storage) synchronously; production and the totals stay 0.
class EnergyManagerImplementation : public EnergyManager
{
    Q_OBJECT
public:
    explicit EnergyManagerImplementation(ThingManager *thingManager, QObject *parent = nullptr);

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
    void onThingAdded(Thing *thing);
    void onThingRemoved(const ThingId &thingId);
    void changeRootMeter(Thing *thing);
    void updatePowerBalance();

    ThingManager *m_thingManager;
    MemoryEnergyLogs *m_logs;
    QPointer<Thing> m_rootMeter;
    // Meters and storages, whose currentPower may enter the balance.
    QSet<ThingId> m_balanceThings;
    double m_acquisition = 0;
    double m_storage = 0;
};

} // namespace tevraserver

#endif // EXPERIENCEENERGY_ENERGYMANAGERIMPLEMENTATION_H

#ifndef CHARGINGHOUSEHOLD_H
#define CHARGINGHOUSEHOLD_H

#include "chargerrecord.h"
#include "globalchargingsettings.h"

#include <tevra/thing.h>

#include <QHash>
#include <QList>
#include <QPointer>

#include <memory>
#include <vector>

class EnergyManager;
class EnergyManagerConfiguration;
class RootMeter;
class SpotMarketManager;
class ThingManager;

// What the home batteries tell the cycle.
struct HomeBatterySummary
{
    int count = 0;
    double averageLevel = 0; // %, rounded; 0 without batteries
    double power = 0; // W, positive while charging; 0 without batteries
    bool surplusBlocked = false; // the average level lies below the lower limit
};

// The household as the manager sees it: the platform's services, the global
// settings, one record per charger in the order the chargers were added, the
// home batteries and the root meter. The manager and its stages share it.
class ChargingHousehold
{
public:
    ChargingHousehold(EnergyManager *energyManager, ThingManager *thingManager,
                      SpotMarketManager *spotMarketManager,
                      EnergyManagerConfiguration *configuration);
    ~ChargingHousehold();

    EnergyManager *energyManager() const { return m_energyManager; }
    ThingManager *thingManager() const { return m_thingManager; }
    SpotMarketManager *spotMarketManager() const { return m_spotMarketManager; }
    EnergyManagerConfiguration *tuning() const { return m_tuning; }

    GlobalChargingSettings settings;

    RootMeter *rootMeter() const;
    void setRootMeter(RootMeter *rootMeter);
    // W on all three phases that the phase limit still allows; -1 without a
    // limit or a root meter.
    double availablePhaseLimitPower() const;

    // Chargers, in the order they were added.
    ChargerRecord *record(const ThingId &evChargerId) const;
    ChargerRecord &addRecord(const ThingId &evChargerId);
    // The charger's record, made if it is new, with the wrapper in it.
    void addAcCharger(EvChargerAc *evCharger);
    void addDcCharger(EvChargerDc *evCharger);
    void removeRecord(const ThingId &evChargerId);
    const QList<ChargerRecord *> &records() const { return m_order; }
    QList<ChargerRecord *> acRecords() const;
    QList<ChargerRecord *> dcRecords() const;
    QList<EvChargerAc *> acChargers() const;
    QList<EvChargerDc *> dcChargers() const;
    ChargerRecord &recordOf(const EvChargerAc *evCharger) const;
    ChargerRecord &recordOf(const EvChargerDc *evCharger) const;
    ChargingState state(const ThingId &evChargerId) const;
    EvChargerAc *acCharger(const ThingId &evChargerId) const;
    EvChargerDc *dcCharger(const ThingId &evChargerId) const;
    // The AC chargers that have planned actions in this cycle.
    QList<EvChargerAc *> plannedChargers() const;

    // Stored configurations whose thing exists but is no charger (yet).
    QHash<ThingId, ChargingConfiguration> unclaimedConfigurations;
    ChargingConfiguration configuration(const ThingId &evChargerId) const;
    bool hasConfiguration(const ThingId &evChargerId) const;

    // Home batteries, in the order they were added.
    void addEnergyStorage(Thing *storage);
    void removeEnergyStorage(const ThingId &thingId);
    HomeBatterySummary homeBatterySummary() const;
    double chargingStoragePower() const; // W, the sum of the batteries' charging powers

    Thing *assignedCar(const ChargingConfiguration &configuration) const;
    static bool hasInterface(Thing *thing, const QString &interface);
    static bool isElectricVehicle(Thing *thing);
    static bool carHasBatteryLevel(Thing *thing);
    static QString carChargingInterfaces(Thing *thing);

private:
    EnergyManager *m_energyManager = nullptr;
    ThingManager *m_thingManager = nullptr;
    SpotMarketManager *m_spotMarketManager = nullptr;
    EnergyManagerConfiguration *m_tuning = nullptr;

    // Guarded: the wrapper goes with its thing, possibly before the energy manager
    // reports the change of the root meter.
    QPointer<RootMeter> m_rootMeter;
    std::vector<std::unique_ptr<ChargerRecord>> m_records;
    QList<ChargerRecord *> m_order;
    QHash<ThingId, ChargerRecord *> m_recordsById;
    // The same records by their wrapper: the stages look records up by wrapper
    // many times per charger and cycle.
    QHash<const QObject *, ChargerRecord *> m_recordsByWrapper;
    QList<QPair<ThingId, QPointer<Thing>>> m_energyStorages;
};

#endif // CHARGINGHOUSEHOLD_H

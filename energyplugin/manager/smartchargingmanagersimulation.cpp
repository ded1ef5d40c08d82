#include "smartchargingmanager.h"
#include "evchargerac.h"

// The simulation build: the simulation program steps the manager with its
// replayed clock, so nothing here runs on its own.

void SmartChargingManager::simulationUpdate(const QDateTime &currentDateTime)
{
    update(currentDateTime);
    verifyOverloadProtection(currentDateTime);
}

void SmartChargingManager::simulationUpdateManualSoCsWithMeter(EnergyLogs::SampleRate sampleRate,
                                                               const ThingPowerLogEntry &entry)
{
    updateManualSoCsWithMeter(sampleRate, entry);
}

void SmartChargingManager::connectLiveTriggers() { }

void SmartChargingManager::actOnChangedConfiguration()
{
    // The next replayed step acts on the new configuration.
}

void SmartChargingManager::prepareLockCountdown(EvChargerAc *evCharger)
{
    // The replayed clock ends the lock in the cycle.
    Q_UNUSED(evCharger)
}

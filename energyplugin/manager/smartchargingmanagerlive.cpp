#include "smartchargingmanager.h"
#include "evchargerac.h"

#include <tevraenergy/energymanager.h>

// The live build: the platform's energy signals and the wall clock drive the
// steps that the simulation runs with its replayed time.

void SmartChargingManager::connectLiveTriggers()
{
    // The platform keeps the log object for the energy manager's whole life.
    connect(m_energyManager->logs(), &EnergyLogs::powerBalanceEntryAdded, this,
            &SmartChargingManager::onPowerBalanceEntryAdded);
    connect(m_energyManager->logs(), &EnergyLogs::thingPowerEntryAdded, this,
            &SmartChargingManager::onThingPowerEntryAdded);
    connect(m_energyManager, &EnergyManager::powerBalanceChanged, this,
            &SmartChargingManager::onPowerBalanceChanged);
}

void SmartChargingManager::actOnChangedConfiguration()
{
    // The caller gets its result only once the new configuration has been acted on.
    update(QDateTime::currentDateTime());
}

void SmartChargingManager::prepareLockCountdown(EvChargerAc *evCharger)
{
    // The lock ends on time even when no cycle runs in between.
    evCharger->setLockCountdownEnabled(true);
}

void SmartChargingManager::onPowerBalanceEntryAdded(EnergyLogs::SampleRate sampleRate,
                                                    const PowerBalanceLogEntry &entry)
{
    // The cycle gets the time after the test, not the one the test compared with.
    if (isCurrentMinuteEntry(sampleRate, entry.timestamp()))
        update(QDateTime::currentDateTime());
}

void SmartChargingManager::onThingPowerEntryAdded(EnergyLogs::SampleRate sampleRate,
                                                  const ThingPowerLogEntry &entry)
{
    // Entries of every thing pass: the step itself picks the chargers it tracks.
    if (isCurrentMinuteEntry(sampleRate, entry.timestamp()))
        updateManualSoCsWithMeter(sampleRate, entry);
}

void SmartChargingManager::onPowerBalanceChanged()
{
    // Only the protection and the DC control follow every change; recovery and
    // planning wait for the next full cycle.
    const QDateTime now = QDateTime::currentDateTime();
    verifyOverloadProtection(now);
    updateDcChargers(now);
}

bool SmartChargingManager::isCurrentMinuteEntry(EnergyLogs::SampleRate sampleRate,
                                                const QDateTime &timestamp)
{
    // Late or aggregated entries would re-run a cycle for a minute that is over.
    // Date and time are compared as the timestamp carries them, without conversion.
    const QDateTime now = QDateTime::currentDateTime();
    return sampleRate == EnergyLogs::SampleRate1Min && timestamp.date() == now.date()
        && timestamp.time().hour() == now.time().hour()
        && timestamp.time().minute() == now.time().minute();
}

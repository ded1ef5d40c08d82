// Registers the energy types when the library is loaded, so that queued
// connections, QSignalSpy and QTest data columns know them.
#include "tevraenergy/energylogs.h"
#include "tevraenergy/energymanager.h"

namespace {

void registerEnergyTypes()
{
    qRegisterMetaType<EnergyManager::EnergyError>("EnergyManager::EnergyError");
    qRegisterMetaType<EnergyLogs::SampleRate>("EnergyLogs::SampleRate");
    qRegisterMetaType<PowerBalanceLogEntry>("PowerBalanceLogEntry");
    qRegisterMetaType<PowerBalanceLogEntries>("PowerBalanceLogEntries");
    qRegisterMetaType<ThingPowerLogEntry>("ThingPowerLogEntry");
    qRegisterMetaType<ThingPowerLogEntries>("ThingPowerLogEntries");
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(registerEnergyTypes)

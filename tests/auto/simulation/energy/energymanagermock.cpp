/*
 * Implements the simulation's energy manager on a thing manager and an EnergyLogger that it
 * creates as its child on the given database copy. The constructor restores the root meter from
 * the energy settings and seeds the four energy totals from the newest power-balance entry. After
 * that the totals never change, and the current-power getters answer zero.
 */
#include "energymanagermock.h"
#include "energyexperiencelogging.h"
#include "energylogger.h"
#include "energysettings.h"
#include "settingschange.h"

#include <tevra/thingmanager.h>

namespace {
const QString rootMeterKey = QStringLiteral("rootMeterThingId");
}

EnergyManagerMock::EnergyManagerMock(ThingManager *thingManager, const QString &databasePath,
                                     QObject *parent)
    : EnergyManager(parent)
    , m_thingManager(thingManager)
    , m_logs(new EnergyLogger(databasePath, this))
{
    const QUuid storedRootMeterId = EnergySettings().value(rootMeterKey).toUuid();
    // The result is not checked. An id that names no thing, or a thing without the energymeter
    // interface, leaves the root meter null.
    setRootMeter(storedRootMeterId);
    qCDebug(dcEnergyExperience()) << "Loaded root meter" << storedRootMeterId;

    // SampleRateAny takes the newest entry, whatever its rate.
    const PowerBalanceLogEntry newest = m_logs->latestLogEntry(EnergyLogs::SampleRateAny);
    m_totalConsumption = newest.totalConsumption();
    m_totalProduction = newest.totalProduction();
    m_totalAcquisition = newest.totalAcquisition();
    m_totalReturn = newest.totalReturn();
    qCDebug(dcEnergyExperience()) << "Loaded power balance totals. Consumption:"
                                  << m_totalConsumption << "Production:" << m_totalProduction
                                  << "Acquisition:" << m_totalAcquisition
                                  << "Return:" << m_totalReturn;
}

EnergyManager::EnergyError EnergyManagerMock::setRootMeter(const ThingId &rootMeterId)
{
    Thing *thing = m_thingManager->thingById(rootMeterId);
    // Both an unknown id and a thing that is not an energy meter are rejected before anything
    // changes.
    if (!thing || !thing->thingClass().interfaces().contains(QStringLiteral("energymeter")))
        return EnergyErrorInvalidParameter;
    // Choosing the current meter again writes no setting and emits no change signal.
    if (thing == m_rootMeter)
        return EnergyErrorNoError;

    qCDebug(dcEnergyExperience()) << "Setting root meter to" << thing->name();
    m_rootMeter = thing;
    // Under the settings folder's lock, as every write of energy.conf.
    SettingsChange change;
    // Stored as a QUuid, so the constructor's toUuid() reads it back.
    change.setValue(rootMeterKey, QUuid(thing->id()));
    EnergySettings().store(change);
    emit rootMeterChanged();
    return EnergyErrorNoError;
}

Thing *EnergyManagerMock::rootMeter() const
{
    return m_rootMeter;
}

double EnergyManagerMock::currentPowerConsumption() const
{
    return 0;
}

double EnergyManagerMock::currentPowerProduction() const
{
    return 0;
}

double EnergyManagerMock::currentPowerAcquisition() const
{
    return 0;
}

double EnergyManagerMock::currentPowerStorage() const
{
    return 0;
}

double EnergyManagerMock::totalConsumption() const
{
    return m_totalConsumption;
}

double EnergyManagerMock::totalProduction() const
{
    return m_totalProduction;
}

double EnergyManagerMock::totalAcquisition() const
{
    return m_totalAcquisition;
}

double EnergyManagerMock::totalReturn() const
{
    return m_totalReturn;
}

EnergyLogs *EnergyManagerMock::logs() const
{
    return m_logs;
}

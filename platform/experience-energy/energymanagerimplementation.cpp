/*
 * Keeps the power balance of the core's things: the root meter's currentPower as acquisition, the
 * sum over the energystorage things as storage, and consumption derived from the two.
 * Thing-manager signals drive onThingAdded and onThingRemoved, which choose or drop the root meter
 * and hook the state changes of meters and storages. Every path ends in updatePowerBalance, which
 * re-reads the states and emits powerBalanceChanged.
 */
#include "energymanagerimplementation.h"

#include "memoryenergylogs.h"

#include <tevra/loggingcategories.h>
#include <tevra/thingmanager.h>

namespace tevraserver {

static const QString energyMeterInterface = QStringLiteral("energymeter");
static const QString energyStorageInterface = QStringLiteral("energystorage");
static const QString currentPowerState = QStringLiteral("currentPower");

EnergyManagerImplementation::EnergyManagerImplementation(ThingManager *thingManager,
                                                         QObject *parent)
    : EnergyManager(parent)
    , m_thingManager(thingManager)
    , m_logs(new MemoryEnergyLogs(this))
{
    connect(thingManager, &ThingManager::thingAdded, this,
            &EnergyManagerImplementation::onThingAdded);
    connect(thingManager, &ThingManager::thingRemoved, this,
            &EnergyManagerImplementation::onThingRemoved);
    // Existing things take the same path as added ones, so the first meter in thingList() order
    // becomes the root meter.
    const Things things = thingManager->thingList();
    for (Thing *thing : things)
        onThingAdded(thing);
}

EnergyManager::EnergyError EnergyManagerImplementation::setRootMeter(const ThingId &rootMeterId)
{
    Thing *thing = m_thingManager->thingById(rootMeterId);
    if (!thing || !thing->thingClass().interfaces().contains(energyMeterInterface)) {
        qCWarning(dcExperiences) << "Cannot make" << rootMeterId.toString()
                                 << "the root meter: it is no energy meter";
        return EnergyErrorInvalidParameter;
    }
    // Setting the current root meter again emits nothing.
    if (thing != m_rootMeter)
        changeRootMeter(thing);
    return EnergyErrorNoError;
}

Thing *EnergyManagerImplementation::rootMeter() const
{
    return m_rootMeter;
}

double EnergyManagerImplementation::currentPowerConsumption() const
{
    // With production at 0, acquisition of 1500 W and storage of 500 W give 1000 W of consumption.
    return m_acquisition - m_storage - currentPowerProduction();
}

double EnergyManagerImplementation::currentPowerProduction() const
{
    return 0;
}

double EnergyManagerImplementation::currentPowerAcquisition() const
{
    return m_acquisition;
}

double EnergyManagerImplementation::currentPowerStorage() const
{
    return m_storage;
}

double EnergyManagerImplementation::totalConsumption() const
{
    return 0;
}

double EnergyManagerImplementation::totalProduction() const
{
    return 0;
}

double EnergyManagerImplementation::totalAcquisition() const
{
    return 0;
}

double EnergyManagerImplementation::totalReturn() const
{
    return 0;
}

EnergyLogs *EnergyManagerImplementation::logs() const
{
    return m_logs;
}

void EnergyManagerImplementation::onThingAdded(Thing *thing)
{
    const QStringList interfaces = thing->thingClass().interfaces();
    if (!m_rootMeter && interfaces.contains(energyMeterInterface))
        changeRootMeter(thing);
    const bool storage = interfaces.contains(energyStorageInterface);
    // Meters that are not root are kept as well. A later changeRootMeter can make their
    // currentPower count, and the lambda checks at each change whether the thing is root at that
    // moment.
    if (!storage && !interfaces.contains(energyMeterInterface))
        return;
    m_balanceThings.insert(thing->id());
    // Resolved once: meters report often, and only their currentPower matters here.
    const StateTypeId currentPowerId = thing->thingClass().stateTypeId(currentPowerState);
    connect(thing, &Thing::stateValueChanged, this,
            [this, thing, storage, currentPowerId](const StateTypeId &stateTypeId) {
                if ((storage || thing == m_rootMeter) && !currentPowerId.isNull()
                    && stateTypeId == currentPowerId)
                    updatePowerBalance();
            });
    // A new storage changes the sum at once. A new meter counts only if it became root, and
    // changeRootMeter above has already updated the balance for that case.
    if (storage)
        updatePowerBalance();
}

// After the root meter is removed, no root meter exists until setRootMeter or a newly added meter
// sets one. Either branch recomputes the balance without the removed thing, because
// updatePowerBalance reads thingList().
void EnergyManagerImplementation::onThingRemoved(const ThingId &thingId)
{
    // The thing has left thingList() but still exists.
    if (m_rootMeter && m_rootMeter->id() == thingId)
        changeRootMeter(nullptr);
    else if (m_balanceThings.contains(thingId))
        updatePowerBalance();
    m_balanceThings.remove(thingId);
}

void EnergyManagerImplementation::changeRootMeter(Thing *thing)
{
    // The root meter is set before the signal, so listeners that call rootMeter() see the new one;
    // the balance then follows it, and nullptr sets acquisition to 0.
    m_rootMeter = thing;
    qCDebug(dcExperiences) << "Root meter:" << thing;
    emit rootMeterChanged();
    updatePowerBalance();
}

void EnergyManagerImplementation::updatePowerBalance()
{
    // Emitted on every trigger, even when the sums stay the same: listeners
    // react to the meter's new phase values that come with its currentPower.
    double storage = 0;
    // Storage is summed over every storage thing in the list on each call, not over
    // m_balanceThings.
    const Things storages = m_thingManager->thingList().filterByInterface(energyStorageInterface);
    for (const Thing *thing : storages)
        storage += thing->stateValue(currentPowerState).toDouble();
    // m_rootMeter is a QPointer, so a deleted root meter reads as none and gives 0.
    m_acquisition = m_rootMeter ? m_rootMeter->stateValue(currentPowerState).toDouble() : 0;
    m_storage = storage;
    emit powerBalanceChanged();
}

} // namespace tevraserver

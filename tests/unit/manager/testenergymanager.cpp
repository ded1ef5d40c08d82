/*
 * Looks root meter ids up through the thing manager it was given and keeps a log that this object
 * owns. A null id clears the meter. An id the thing manager cannot resolve fails and leaves the
 * meter as it was.
 */
#include "testenergymanager.h"

#include <tevra/thingmanager.h>

TestEnergyManager::TestEnergyManager(ThingManager *thingManager, QObject *parent)
    : EnergyManager(parent)
    , m_thingManager(thingManager)
    , m_logs(new TestEnergyLogs(this))
{ }

EnergyManager::EnergyError TestEnergyManager::setRootMeter(const ThingId &rootMeterId)
{
    Thing *thing = rootMeterId.isNull() ? nullptr : m_thingManager->thingById(rootMeterId);
    if (!rootMeterId.isNull() && !thing)
        return EnergyErrorInvalidParameter;
    m_rootMeter = thing;
    // Emitted after any successful call, even when the meter is the same as before.
    emit rootMeterChanged();
    return EnergyErrorNoError;
}

Thing *TestEnergyManager::rootMeter() const
{
    return m_rootMeter;
}

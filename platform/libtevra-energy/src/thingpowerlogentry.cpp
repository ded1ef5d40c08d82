/*
 * Implements the per-thing value type. The constructor copies the timestamp, thing id, current
 * power and both totals into their fields without any check, and each getter returns its field as
 * stored.
 */
#include "tevraenergy/thingpowerlogentry.h"

ThingPowerLogEntry::ThingPowerLogEntry(const QDateTime &timestamp, const ThingId &thingId,
                                       double currentPower, double totalConsumption,
                                       double totalProduction)
    : m_timestamp(timestamp)
    , m_thingId(thingId)
    , m_currentPower(currentPower)
    , m_totalConsumption(totalConsumption)
    , m_totalProduction(totalProduction)
{ }

QDateTime ThingPowerLogEntry::timestamp() const
{
    return m_timestamp;
}

ThingId ThingPowerLogEntry::thingId() const
{
    return m_thingId;
}

double ThingPowerLogEntry::currentPower() const
{
    return m_currentPower;
}

double ThingPowerLogEntry::totalConsumption() const
{
    return m_totalConsumption;
}

double ThingPowerLogEntry::totalProduction() const
{
    return m_totalProduction;
}

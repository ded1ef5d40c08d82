/*
 * Keeps the one-minute power-balance and thing-power entries in memory for seven days before the
 * newest one. Adding an entry appends it, drops from the front the entries older than that window,
 * and emits the matching signal with SampleRate1Min. Queries copy out the entries within inclusive
 * bounds and return nothing for other sample rates.
 */
#include "memoryenergylogs.h"

#include <tevra/localtime.h>

namespace tevraserver {

static const int keptDays = 7;

static bool hasOneMinuteEntries(EnergyLogs::SampleRate sampleRate)
{
    // Any other rate, including the -1 that an unknown key gives, yields no entries.
    return sampleRate == EnergyLogs::SampleRateAny || sampleRate == EnergyLogs::SampleRate1Min;
}

// Both bounds are inclusive and a null bound is open: from 12:00 to 12:05 gives the six
// power-balance entries 12:00 through 12:05.
static bool withinBounds(const QDateTime &timestamp, const QDateTime &from, const QDateTime &to)
{
    return (from.isNull() || timestamp >= from) && (to.isNull() || timestamp <= to);
}

template<typename Entries>
static void dropOldEntries(Entries &entries, const QDateTime &newest)
{
    const QDateTime oldestKept = LocalTime::addDays(newest, -keptDays);
    // Only entries at the front are checked, so this relies on entries being appended in timestamp
    // order, as the sampler's minutes are.
    while (!entries.isEmpty() && entries.first().timestamp() < oldestKept)
        entries.removeFirst();
}

MemoryEnergyLogs::MemoryEnergyLogs(QObject *parent)
    : EnergyLogs(parent)
{ }

PowerBalanceLogEntries MemoryEnergyLogs::powerBalanceLogs(SampleRate sampleRate,
                                                          const QDateTime &from,
                                                          const QDateTime &to) const
{
    PowerBalanceLogEntries result;
    if (!hasOneMinuteEntries(sampleRate))
        return result;
    for (const PowerBalanceLogEntry &entry : m_powerBalanceEntries) {
        if (withinBounds(entry.timestamp(), from, to))
            result.append(entry);
    }
    return result;
}

ThingPowerLogEntries MemoryEnergyLogs::thingPowerLogs(SampleRate sampleRate,
                                                      const QList<ThingId> &thingIds,
                                                      const QDateTime &from,
                                                      const QDateTime &to) const
{
    ThingPowerLogEntries result;
    if (!hasOneMinuteEntries(sampleRate))
        return result;
    for (const ThingPowerLogEntry &entry : m_thingPowerEntries) {
        // An empty thingIds list selects every thing.
        if ((thingIds.isEmpty() || thingIds.contains(entry.thingId()))
            && withinBounds(entry.timestamp(), from, to))
            result.append(entry);
    }
    return result;
}

void MemoryEnergyLogs::addPowerBalanceEntry(const PowerBalanceLogEntry &entry)
{
    m_powerBalanceEntries.append(entry);
    dropOldEntries(m_powerBalanceEntries, entry.timestamp());
    emit powerBalanceEntryAdded(SampleRate1Min, entry);
}

void MemoryEnergyLogs::addThingPowerEntry(const ThingPowerLogEntry &entry)
{
    m_thingPowerEntries.append(entry);
    dropOldEntries(m_thingPowerEntries, entry.timestamp());
    emit thingPowerEntryAdded(SampleRate1Min, entry);
}

} // namespace tevraserver

/*
 * Counts fairness for each share key. advance bumps the counters of the chargers that
 * recordEnabled last stored for that key, at most once per rotation window, and stamps the time of
 * each count.
 */
#include "sharefairness.h"
#include "charginghousehold.h"
#include "energymanagerconfiguration.h"

ShareFairness::ShareFairness(ChargingHousehold &household)
    : m_household(household)
{ }

void ShareFairness::advance(int shareKey, const QDateTime &currentDateTime)
{
    const uint window = m_household.tuning()->chargingShareRotationWindow();
    if (window != 0) {
        const QDateTime last = m_lastRotationTimes.value(shareKey);
        // A first call for a key, or a clock that went backwards, only starts the window and
        // counts nothing.
        if (!last.isValid() || currentDateTime < last) {
            m_lastRotationTimes.insert(shareKey, currentDateTime);
            return;
        }
        // The window is in minutes, so 15 means 900 s. A zero window skips the whole check and
        // counts on every call.
        if (last.secsTo(currentDateTime) < static_cast<qint64>(window) * 60)
            return;
    }
    m_lastRotationTimes.insert(shareKey, currentDateTime);
    const QList<ThingId> enabled = m_lastEnabledChargers.value(shareKey);
    for (const ThingId &evChargerId : enabled)
        if (ChargerRecord *charger = m_household.record(evChargerId))
            charger->fairnessCounter += 1;
}

void ShareFairness::recordEnabled(int shareKey, const QList<ThingId> &enabled)
{
    m_lastEnabledChargers.insert(shareKey, enabled);
}

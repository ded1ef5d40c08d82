#include "chargerefusaltracker.h"

void ChargeRefusalTracker::update(bool active, bool pluggedIn, bool chargingEnabled,
                                  int graceSeconds, const QDateTime &now, double meteredPower)
{
    if (!active)
        return;

    if (meteredPower > 0) {
        reset();
        return;
    }

    if (m_latched)
        return;

    if (pluggedIn && chargingEnabled) {
        // A start in the future means time ran backwards: count from now instead.
        if (!m_refusalStart.isValid() || m_refusalStart > now)
            m_refusalStart = now;
        if (m_refusalStart.secsTo(now) >= graceSeconds)
            m_latched = true;
    } else {
        m_refusalStart = QDateTime();
    }
}

bool ChargeRefusalTracker::latched() const
{
    return m_latched;
}

void ChargeRefusalTracker::reset()
{
    m_refusalStart = QDateTime();
    m_latched = false;
}

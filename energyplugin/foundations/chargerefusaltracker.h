#ifndef CHARGEREFUSALTRACKER_H
#define CHARGEREFUSALTRACKER_H

#include <QDateTime>

// Notices a metered charger that is enabled and plugged in but draws no power
// for a grace period (the car refuses charge). The latch holds until power
// flows again or the tracker is reset.
class ChargeRefusalTracker
{
public:
    // active: whether the charger is metered at all; nothing changes otherwise.
    void update(bool active, bool pluggedIn, bool chargingEnabled, int graceSeconds,
                const QDateTime &now, double meteredPower);

    bool latched() const;
    void reset();

private:
    QDateTime m_refusalStart;
    bool m_latched = false;
};

#endif // CHARGEREFUSALTRACKER_H

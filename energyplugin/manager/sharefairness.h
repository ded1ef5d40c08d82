#ifndef SHAREFAIRNESS_H
#define SHAREFAIRNESS_H

#include <tevra/typeduuid.h>

#include <QDateTime>
#include <QHash>
#include <QList>

class ChargingHousehold;

// Rotates the power shares: a charger that got a share counts up its fairness
// counter once per rotation window, so that the others come first next time.
// Each share (an issuer's AC group, DC charging, DC discharging) rotates on its own.
class ShareFairness
{
public:
    explicit ShareFairness(ChargingHousehold &household);

    // Before a share: counts the chargers enabled by the share's last run once
    // its rotation window has passed.
    void advance(int shareKey, const QDateTime &currentDateTime);
    // After a share: the chargers it enabled.
    void recordEnabled(int shareKey, const QList<ThingId> &enabled);

private:
    ChargingHousehold &m_household;
    QHash<int, QDateTime> m_lastRotationTimes;
    QHash<int, QList<ThingId>> m_lastEnabledChargers;
};

#endif // SHAREFAIRNESS_H

#ifndef CHARGINGSCHEDULES_H
#define CHARGINGSCHEDULES_H

#include "chargingschedule.h"

#include <QList>
#include <QVariant>

class ChargingSchedules : public QList<ChargingSchedule>
{
    Q_GADGET
    Q_PROPERTY(int count READ count)

public:
    ChargingSchedules() = default;
    ChargingSchedules(const QList<ChargingSchedule> &other);

    Q_INVOKABLE QVariant get(int index) const;
    Q_INVOKABLE void put(const QVariant &variant);

    // The first schedule whose time frame contains the date-time, else a schedule
    // with a null time frame.
    ChargingSchedule scheduleAt(const QDateTime &dateTime) const;
    ChargingSchedules filterByIssuer(ChargingAction::ChargingActionIssuer issuer) const;

    // Removes the schedules of the issuer together with every schedule of the same
    // time frame, whatever its charger or issuer. Returns how many schedules of the
    // issuer the list held.
    int removeByIssuer(ChargingAction::ChargingActionIssuer issuer);
};

Q_DECLARE_METATYPE(ChargingSchedules)

QDebug operator<<(QDebug debug, const ChargingSchedules &chargingSchedules);

#endif // CHARGINGSCHEDULES_H

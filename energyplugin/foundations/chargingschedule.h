#ifndef CHARGINGSCHEDULE_H
#define CHARGINGSCHEDULE_H

#include "chargingaction.h"
#include "timeframe.h"

#include <tevra/typeduuid.h>

#include <QUuid>

// Within its time frame, one charger is to carry out the action. Schedules
// compare by their time frames alone.
class ChargingSchedule : public TimeFrame
{
    Q_GADGET
    Q_PROPERTY(QUuid evChargerId READ evChargerId WRITE setEvChargerId)
    Q_PROPERTY(QDateTime startDateTime READ startDateTime WRITE setStartDateTime)
    Q_PROPERTY(QDateTime endDateTime READ endDateTime WRITE setEndDateTime)
    Q_PROPERTY(ChargingAction action READ action WRITE setAction)

public:
    ChargingSchedule() = default;
    explicit ChargingSchedule(const ThingId &evChargerId);
    ChargingSchedule(const ThingId &evChargerId, const TimeFrame &timeFrame);

    ThingId evChargerId() const;
    void setEvChargerId(const ThingId &evChargerId);

    ChargingAction action() const;
    void setAction(const ChargingAction &action);

    // Empties the time frame and the action; the schedule keeps its charger.
    void clear();

private:
    ThingId m_evChargerId;
    ChargingAction m_action;
};

Q_DECLARE_METATYPE(ChargingSchedule)

QDebug operator<<(QDebug debug, const ChargingSchedule &chargingSchedule);

#endif // CHARGINGSCHEDULE_H

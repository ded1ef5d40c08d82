/*
 * Adds lookups to the schedule list: the first schedule that covers an instant, an issuer-filtered
 * copy, and a removal by issuer that sweeps out whole time frames.
 */
#include "chargingschedules.h"
#include "gadgetlist.h"
#include "listdebug.h"

ChargingSchedules::ChargingSchedules(const QList<ChargingSchedule> &other)
    : QList<ChargingSchedule>(other)
{ }

QVariant ChargingSchedules::get(int index) const
{
    return gadgetListGet(*this, index);
}

void ChargingSchedules::put(const QVariant &variant)
{
    gadgetListPut(*this, variant);
}

ChargingSchedule ChargingSchedules::scheduleAt(const QDateTime &dateTime) const
{
    for (const ChargingSchedule &schedule : *this) {
        // List order decides between overlapping schedules; only the earliest one that covers the
        // instant is returned.
        if (schedule.contains(dateTime))
            return schedule;
    }
    return ChargingSchedule();
}

ChargingSchedules ChargingSchedules::filterByIssuer(
    ChargingAction::ChargingActionIssuer issuer) const
{
    ChargingSchedules filtered;
    for (const ChargingSchedule &schedule : *this) {
        if (schedule.action().issuer() == issuer)
            filtered.append(schedule);
    }
    return filtered;
}

int ChargingSchedules::removeByIssuer(ChargingAction::ChargingActionIssuer issuer)
{
    int count = 0;
    // The loop walks a copy because removeAll changes this list, and changing it would break a
    // range-for over it.
    const ChargingSchedules snapshot = *this;
    for (const ChargingSchedule &schedule : snapshot) {
        if (schedule.action().issuer() != issuer)
            continue;
        // Schedules compare by time frame, so this also takes other issuers' schedules
        // of the same frame; the planners rely on that.
        removeAll(schedule);
        // Counted once per snapshot entry, even when an earlier removeAll already took it: two
        // schedules of the issuer with one frame give 2.
        ++count;
    }
    return count;
}

QDebug operator<<(QDebug debug, const ChargingSchedules &chargingSchedules)
{
    return writeIndexedList(debug, "ChargingSchedule", chargingSchedules);
}

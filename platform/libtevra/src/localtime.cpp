#include "tevra/localtime.h"

namespace {

constexpr qint64 dayMSecs = 86400000;

QDateTime localAt(qint64 msecsSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::LocalTime);
}

// The nearest multiple of step beyond value in the direction (1 up, -1 down),
// also for negative values.
qint64 stepMultipleBeyond(qint64 value, qint64 step, int direction)
{
    const qint64 below = value / step - (value % step < 0 ? 1 : 0);
    if (direction > 0)
        return (below + 1) * step;
    return value % step == 0 ? value - step : below * step;
}

// The local time of day of dateTime on the date that shift makes of its local date.
template<typename Shift>
QDateTime onShiftedDate(const QDateTime &dateTime, Shift shift)
{
    const QDateTime local = dateTime.toLocalTime();
    return LocalTime::at(shift(local.date()), local.time());
}

} // namespace

qint64 LocalTime::offsetMSecsAt(qint64 msecsSinceEpoch)
{
    const QDateTime local = localAt(msecsSinceEpoch);
    return QDateTime(local.date(), local.time(), Qt::UTC).toMSecsSinceEpoch() - msecsSinceEpoch;
}

QDateTime LocalTime::of(const QDateTime &instant)
{
    if (!instant.isValid())
        return QDateTime();
    const qint64 msecs = instant.toMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC,
                                          int(offsetMSecsAt(msecs) / 1000));
}

QDateTime LocalTime::at(const QDate &date, const QTime &time)
{
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    // The wall-clock time counted like UTC; the instant lies within a day of
    // it, and so do the offsets before and after a change of the clocks.
    const qint64 wall = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    const qint64 offsetBefore = offsetMSecsAt(wall - dayMSecs);
    const qint64 offsetAfter = offsetMSecsAt(wall + dayMSecs);
    // The larger offset gives the earlier instant, the first occurrence.
    for (const qint64 offset : {qMax(offsetBefore, offsetAfter), qMin(offsetBefore, offsetAfter)}) {
        if (offsetMSecsAt(wall - offset) == offset)
            return localAt(wall - offset);
    }
    // No offset shows this time: it lies in the gap of a spring change.
    return localAt(wall - offsetBefore);
}

QDateTime LocalTime::addDays(const QDateTime &dateTime, qint64 days)
{
    return onShiftedDate(dateTime, [days](const QDate &date) { return date.addDays(days); });
}

QDateTime LocalTime::addMonths(const QDateTime &dateTime, int months)
{
    return onShiftedDate(dateTime, [months](const QDate &date) { return date.addMonths(months); });
}

QDateTime LocalTime::addYears(const QDateTime &dateTime, int years)
{
    return onShiftedDate(dateTime, [years](const QDate &date) { return date.addYears(years); });
}

QDateTime LocalTime::nextMultiple(const QDateTime &after, int periodMinutes)
{
    return multipleBeyond(after, periodMinutes, 1);
}

QDateTime LocalTime::previousMultiple(const QDateTime &before, int periodMinutes)
{
    return multipleBeyond(before, periodMinutes, -1);
}

QDateTime LocalTime::multipleBeyond(const QDateTime &from, int periodMinutes, int direction)
{
    if (!from.isValid() || periodMinutes <= 0)
        return QDateTime();
    const qint64 periodMSecs = qint64(periodMinutes) * 60000;
    const qint64 start = from.toMSecsSinceEpoch();
    qint64 offset = offsetMSecsAt(start);
    qint64 multiple = stepMultipleBeyond(start + offset, periodMSecs, direction) - offset;
    if (offsetMSecsAt(multiple) != offset) {
        // The clocks change on the way: the multiple is the nearest one on the
        // other clock that lies beyond both the start and the change.
        offset = offsetMSecsAt(multiple);
        multiple = stepMultipleBeyond(start + offset, periodMSecs, direction) - offset;
        while (offsetMSecsAt(multiple) != offset && qAbs(multiple - start) < dayMSecs)
            multiple += direction * periodMSecs;
    }
    return localAt(multiple);
}

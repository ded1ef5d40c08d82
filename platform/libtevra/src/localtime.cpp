#include "tevra/localtime.h"

#include <ctime>

namespace {

constexpr qint64 dayMSecs = 86400000;
// The clocks change at most once within this span: probes this far apart
// find every change, and a change is then searched for between two of them.
constexpr qint64 probeMSecs = 6 * 3600000;

qint64 floorDiv(qint64 value, qint64 divisor)
{
    return value / divisor - (value % divisor < 0 ? 1 : 0);
}

qint64 ceilDiv(qint64 value, qint64 divisor)
{
    return -floorDiv(-value, divisor);
}

// The UTC offset in force at the instant, from the C library through which Qt
// 5.15 reads the zone too. The zone database gives whole seconds. localtime_r
// reads the zone only once; each public function below calls tzset() first,
// so that a new zone (TZ, the system's) counts from the next call on, while a
// call's many probes read it no more than once.
qint64 offsetAt(qint64 msecsSinceEpoch)
{
    const time_t seconds = time_t(floorDiv(msecsSinceEpoch, 1000));
    tm local;
    if (!localtime_r(&seconds, &local))
        return 0;
    return qint64(local.tm_gmtoff) * 1000;
}

QDateTime withOffset(qint64 msecsSinceEpoch, qint64 offset)
{
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::OffsetFromUTC, int(offset / 1000));
}

QDateTime fixedAt(qint64 msecsSinceEpoch)
{
    return withOffset(msecsSinceEpoch, offsetAt(msecsSinceEpoch));
}

// The first second from which the offset is the one at high, where low has
// another one and a single change lies between them.
qint64 changeBetween(qint64 low, qint64 high)
{
    const qint64 offset = offsetAt(high);
    qint64 before = floorDiv(low, 1000);
    qint64 after = floorDiv(high, 1000);
    while (after - before > 1) {
        const qint64 middle = before + (after - before) / 2;
        (offsetAt(middle * 1000) == offset ? after : before) = middle;
    }
    return after * 1000;
}

// The latest instant up to limit, from at on, on the clock in force at at,
// whose offset is given.
qint64 clockEnd(qint64 at, qint64 offset, qint64 limit)
{
    for (qint64 low = at; low < limit;) {
        const qint64 high = qMin(low + probeMSecs, limit);
        if (offsetAt(high) != offset)
            return changeBetween(low, high) - 1;
        low = high;
    }
    return limit;
}

// The earliest instant down to limit, up to at, on the clock in force at at,
// whose offset is given.
qint64 clockStart(qint64 at, qint64 offset, qint64 limit)
{
    for (qint64 high = at; high > limit;) {
        const qint64 low = qMax(high - probeMSecs, limit);
        if (offsetAt(low) != offset)
            return changeBetween(low, high);
        high = low;
    }
    return limit;
}

// Each loop below works on one clock at a time: between two changes the
// multiples lie a period apart and are counted without walking them. Every
// round either gives the multiple, on the clock of that round, or goes on
// beyond a change.

QDateTime multipleAfter(qint64 after, qint64 period)
{
    for (qint64 from = after + 1;;) {
        const qint64 offset = offsetAt(from);
        const qint64 candidate = ceilDiv(from + offset, period) * period - offset;
        const qint64 end = clockEnd(from, offset, candidate);
        if (end == candidate)
            return withOffset(candidate, offset);
        from = end + 1;
    }
}

QDateTime multipleBefore(qint64 before, qint64 period, qint64 count)
{
    for (qint64 to = before - 1;;) {
        const qint64 offset = offsetAt(to);
        const qint64 last = floorDiv(to + offset, period);
        const qint64 candidate = (last - count + 1) * period - offset;
        const qint64 start = clockStart(to, offset, candidate);
        if (start == candidate)
            return withOffset(candidate, offset);
        count -= last - ceilDiv(start + offset, period) + 1;
        to = start - 1;
    }
}

// The local time of day of dateTime on the date that shift makes of its local date.
template<typename Shift>
QDateTime onShiftedDate(const QDateTime &dateTime, Shift shift)
{
    const QDateTime local = LocalTime::of(dateTime);
    return LocalTime::at(shift(local.date()), local.time());
}

} // namespace

QDateTime LocalTime::of(const QDateTime &instant)
{
    if (!instant.isValid())
        return QDateTime();
    tzset();
    return fixedAt(instant.toMSecsSinceEpoch());
}

QDateTime LocalTime::now()
{
    tzset();
    return fixedAt(QDateTime::currentMSecsSinceEpoch());
}

QDateTime LocalTime::at(const QDate &date, const QTime &time)
{
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    tzset();
    // The wall-clock time counted like UTC; the instant lies within a day of
    // it, and so do the offsets before and after a change of the clocks.
    const qint64 wall = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    const qint64 offsetBefore = offsetAt(wall - dayMSecs);
    const qint64 offsetAfter = offsetAt(wall + dayMSecs);
    // The larger offset gives the earlier instant, the first occurrence.
    for (const qint64 offset : {qMax(offsetBefore, offsetAfter), qMin(offsetBefore, offsetAfter)}) {
        if (offsetAt(wall - offset) == offset)
            return withOffset(wall - offset, offset);
    }
    // No offset shows this time: it lies in the gap of a spring change.
    return fixedAt(wall - offsetBefore);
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
    if (!after.isValid() || periodMinutes <= 0)
        return QDateTime();
    tzset();
    return multipleAfter(after.toMSecsSinceEpoch(), qint64(periodMinutes) * 60000);
}

QDateTime LocalTime::previousMultiple(const QDateTime &before, int periodMinutes, int count)
{
    if (!before.isValid() || periodMinutes <= 0 || count <= 0)
        return QDateTime();
    tzset();
    return multipleBefore(before.toMSecsSinceEpoch(), qint64(periodMinutes) * 60000, count);
}

qint64 LocalTime::multiplesBetween(const QDateTime &from, const QDateTime &to, int periodMinutes)
{
    if (!from.isValid() || !to.isValid() || periodMinutes <= 0)
        return 0;
    tzset();
    const qint64 period = qint64(periodMinutes) * 60000;
    const qint64 last = to.toMSecsSinceEpoch();
    qint64 count = 0;
    for (qint64 start = from.toMSecsSinceEpoch() + 1; start <= last;) {
        const qint64 offset = offsetAt(start);
        const qint64 end = clockEnd(start, offset, last);
        count += floorDiv(end + offset, period) - ceilDiv(start + offset, period) + 1;
        start = end + 1;
    }
    return count;
}

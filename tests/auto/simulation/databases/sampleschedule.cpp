#include "sampleschedule.h"

#include <QDate>

namespace {

constexpr qint64 minuteMs = 60000;
constexpr qint64 hourMs = 3600000;
constexpr qint64 dayMs = 86400000;
constexpr qint64 unixEpochJulianDay = 2440588;

QDate dateOf(qint64 localMsecs)
{
    return QDate::fromJulianDay(unixEpochJulianDay + localMsecs / dayMs);
}

qint64 midnightOf(const QDate &date)
{
    return (date.toJulianDay() - unixEpochJulianDay) * dayMs;
}

// Local instants whose wall-clock time is a date's midnight plus an offset.
qint64 localTime(const QDate &date, qint64 offset)
{
    return midnightOf(date) + offset;
}

} // namespace

SampleSchedule::SampleSchedule(const QTimeZone &timeZone)
    : m_clock(timeZone)
{ }

qint64 SampleSchedule::nextSampleEnd(int sampleRate, qint64 msecsSinceEpoch) const
{
    const qint64 local = m_clock.toLocal(msecsSinceEpoch);
    const QDate date = dateOf(local);
    const qint64 sinceMidnight = local - midnightOf(date);
    const qint64 hour = sinceMidnight / hourMs;
    const qint64 minute = sinceMidnight % hourMs / minuteMs;
    // Periods within the day start at the offset of the given time, so that
    // in the hour repeated in autumn the next end still lies ahead of it.
    const qint64 offset = m_clock.offsetFromUtc(msecsSinceEpoch);
    switch (sampleRate) {
    case 15:
        return localTime(date, hour * hourMs + (minute - minute % 15) * minuteMs) - offset
            + 15 * minuteMs;
    case 60:
        return localTime(date, hour * hourMs) - offset + hourMs;
    case 180:
        return localTime(date, (hour - hour % 3) * hourMs) - offset + 3 * hourMs;
    case 1440:
        return m_clock.fromLocal(midnightOf(date.addDays(1)));
    case 10080:
        return m_clock.fromLocal(midnightOf(date.addDays(8 - date.dayOfWeek())));
    case 43200:
        return m_clock.fromLocal(midnightOf(QDate(date.year(), date.month(), 1).addMonths(1)));
    case 525600:
        return m_clock.fromLocal(midnightOf(QDate(date.year() + 1, 1, 1)));
    default:
        return (msecsSinceEpoch / minuteMs + 1) * minuteMs;
    }
}

qint64 SampleSchedule::sampleStart(int sampleRate, qint64 sampleEnd, int count) const
{
    if (sampleRate != 43200 && sampleRate != 525600)
        return sampleEnd - qint64(count) * sampleRate * minuteMs;

    // Calendar months and years, keeping the wall-clock time of day.
    const qint64 local = m_clock.toLocal(sampleEnd);
    const QDate date = dateOf(local);
    const QDate start = sampleRate == 43200 ? date.addMonths(-count) : date.addYears(-count);
    return m_clock.fromLocal(localTime(start, local - midnightOf(date)));
}

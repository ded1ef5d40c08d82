#ifndef TEVRA_LOCALTIME_H
#define TEVRA_LOCALTIME_H

#include <QDateTime>

// Local date-times (Qt::LocalTime) built from a calendar date and a time of
// day by the rules of calendar data (RFC 5545): a time of day that the date
// does not have, because the clocks go forward, is read with the UTC offset
// before the change (02:30 becomes 03:30 summer time); a time of day that
// occurs twice, because the clocks go back, is its first occurrence.
//
// Offsets are read only from instants, so the result never depends on the
// conversions the process made before: the C library's mktime guesses
// daylight saving time from its previous call, and Qt builds an invalid
// date-time for a time in the gap.
class LocalTime
{
public:
    // The local date and time of an instant, with the UTC offset in force then
    // fixed to it (Qt::OffsetFromUTC): its date() and time() are the local
    // clock's, and it keeps its instant whatever is converted afterwards.
    // Invalid for an invalid date-time.
    static QDateTime of(const QDateTime &instant);

    // Invalid for an invalid date or time.
    static QDateTime at(const QDate &date, const QTime &time);

    // The same local time of day so many calendar days, months or years
    // later (earlier when negative).
    static QDateTime addDays(const QDateTime &dateTime, qint64 days);
    static QDateTime addMonths(const QDateTime &dateTime, int months);
    static QDateTime addYears(const QDateTime &dateTime, int years);

    // The first local time after the given one whose time of day is a whole
    // multiple of the period, which divides a day (1, 15, 60, 180 minutes).
    // The clock in force at each instant counts: the hour that the autumn
    // change repeats has its own multiples, and a period that the spring
    // change cuts short ends at the next multiple the clocks show.
    static QDateTime nextMultiple(const QDateTime &after, int periodMinutes);
    // The last such local time before the given one.
    static QDateTime previousMultiple(const QDateTime &before, int periodMinutes);

private:
    static qint64 offsetMSecsAt(qint64 msecsSinceEpoch);
    static QDateTime multipleBeyond(const QDateTime &from, int periodMinutes, int direction);
};

#endif // TEVRA_LOCALTIME_H

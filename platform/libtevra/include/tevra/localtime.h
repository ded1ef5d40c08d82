#ifndef TEVRA_LOCALTIME_H
#define TEVRA_LOCALTIME_H

#include <QDateTime>

// Local date-times built from instants, from a calendar date and a time of
// day, and on the local clock's multiples of a period.
//
// Every result holds the local date and time with the UTC offset in force
// then fixed to it (Qt::OffsetFromUTC, or Qt::UTC where that offset is 0), so
// it keeps its instant whatever the process converts afterwards. A
// Qt::LocalTime value does not: Qt 5.15 derives its instant again from mktime
// at each use, and where the clocks go back mktime picks the pass by its
// earlier calls, also where both passes have the same daylight-saving flag
// (Europe/Moscow on 2014-10-26). Offsets are read only from instants.
//
// A time of day is read by the rules of calendar data (RFC 5545): one that
// the date does not have, because the clocks go forward, takes the UTC offset
// before the change (02:30 becomes 03:30 summer time); one that occurs twice,
// because the clocks go back, is its first occurrence.
class LocalTime
{
public:
    // The local date and time of an instant. Invalid for an invalid date-time.
    static QDateTime of(const QDateTime &instant);
    static QDateTime now();

    // Invalid for an invalid date or time.
    static QDateTime at(const QDate &date, const QTime &time);

    // The same local time of day so many calendar days, months or years
    // later (earlier when negative).
    static QDateTime addDays(const QDateTime &dateTime, qint64 days);
    static QDateTime addMonths(const QDateTime &dateTime, int months);
    static QDateTime addYears(const QDateTime &dateTime, int years);

    // A multiple of a period that divides a day (1, 15, 60, 180 minutes) is an
    // instant at which the local clock shows a time of day that is a whole
    // multiple of the period. The clock in force at each instant counts, for
    // changes of any size: the time that the clocks go back over has its own
    // multiples, and a multiple that they skip is not shown, so the period
    // before it ends at the next one shown.
    //
    // The first multiple after the given time.
    static QDateTime nextMultiple(const QDateTime &after, int periodMinutes);
    // The count-th multiple before the given time, the last one for 1.
    static QDateTime previousMultiple(const QDateTime &before, int periodMinutes, int count = 1);
    // How many multiples lie after from, up to and including to.
    static qint64 multiplesBetween(const QDateTime &from, const QDateTime &to, int periodMinutes);
};

#endif // TEVRA_LOCALTIME_H

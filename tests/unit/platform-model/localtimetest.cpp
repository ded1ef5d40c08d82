/*
 * Checks LocalTime's conversions between local clock time and UTC instants across clock changes,
 * with the process zone switched for each data row through TestZone. Each *_data slot builds a
 * table, and the matching slot fetches one row and selects its zone. It may convert one instant
 * beforehand, so that the C library's mktime holds state from one side of a change, then calls
 * LocalTime and checks the result. Expected instants are written as UTC text through utc(), and
 * compareInstant checks each result twice, after conversions on either side. cleanup runs after
 * each row and calls restore on the shared m_zone.
 */
#include "testzone.h"

#include <tevra/localtime.h>

#include <QtTest>

namespace {

// Text without an offset parses as local time; setTimeSpec then relabels the same date and time as
// UTC instead of converting them, so "2022-10-30T01:30:00" means 01:30Z whatever zone the row
// selects.
QDateTime utc(const QString &text)
{
    QDateTime dateTime = QDateTime::fromString(text, Qt::ISODate);
    dateTime.setTimeSpec(Qt::UTC);
    return dateTime;
}

// Converts an instant to local time and back, which leaves the C library's
// mktime remembering that instant's side of a change of the clocks.
void convertBefore(const QDateTime &instant)
{
    // An invalid instant, which rows pass as "none", skips the conversion, so the row runs with
    // whatever was converted last. The value of toMSecsSinceEpoch is dropped; only the conversion
    // it forces matters.
    if (instant.isValid())
        instant.toLocalTime().toMSecsSinceEpoch();
}

// Whatever the C library converted last: two hours on either side of a
// result lie outside the time that the clocks go back over.
void compareInstant(const QDateTime &result, const QDateTime &expected)
{
    // For Vienna's expected 2022-10-30T00:30Z this converts 22:30Z the day before (00:30 +02) and
    // then 02:30Z (03:30 +01), one instant on each offset, comparing after each. A QCOMPARE
    // failure returns from this helper only, but still fails the row.
    for (const int hours : {-2, 2}) {
        convertBefore(expected.addSecs(3600 * hours));
        QCOMPARE(result.toUTC(), expected);
    }
}

} // namespace

// The zones' changes, as the zone database gives them:
// - Europe/Vienna 2022-03-27 02:00 +01 -> 03:00 +02, 2022-10-30 03:00 +02 -> 02:00 +01
// - Europe/Moscow 2014-10-26 02:00 +04 -> 01:00 +03
// - Europe/Volgograd 2020-12-27 02:00 +04 -> 01:00 +03
// - Africa/Juba 2021-02-01 00:00 +03 -> 2021-01-31 23:00 +02
// - America/Ciudad_Juarez 2022-11-30 00:00 -06 -> 2022-11-29 23:00 -07
// - Asia/Almaty 2024-03-01 00:00 +06 -> 2024-02-29 23:00 +05
// - Australia/Lord_Howe 2022-04-03 02:00 +11 -> 01:30 +10:30,
//   2022-10-02 02:00 +10:30 -> 02:30 +11
// Every change but Vienna's and Lord Howe's has the same daylight-saving flag
// on both sides.
class LocalTimeTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each data row of every slot, so a zone picked by one row does not stay set for
    // the next.
    void cleanup();
    void at_data();
    void at();
    void of_data();
    void of();
    void shifts_data();
    void shifts();
    void multiples_data();
    void multiples();
    void multiplesBetween_data();
    void multiplesBetween();

private:
    // Shared by all slots; only cleanup touches it, while rows pick their zone with the static
    // TestZone::use.
    TestZone m_zone;
};

void LocalTimeTest::cleanup()
{
    m_zone.restore();
}

// Rows for LocalTime::at give a clock date and time in a zone, the instant it should name, and the
// time of day the result should show. Among valid rows, the shown time differs from the input only
// inside a spring gap.
void LocalTimeTest::at_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QDateTime>("convertedBefore");
    QTest::addColumn<QDateTime>("expected");
    QTest::addColumn<QTime>("shownTime");

    const QByteArray vienna = "Europe/Vienna";
    const QDate spring(2022, 3, 27);
    const QDate autumn(2022, 10, 30);
    // An invalid QDateTime: rows that pass it convert nothing beforehand.
    const QDateTime none;
    // 01:30Z is 02:30 +01, the second pass of Vienna's repeated hour, and 00:30Z below is 02:30
    // +02, the first; rows with either still expect the first pass.
    const QDateTime winter = utc("2022-10-30T01:30:00");
    const QDateTime summer = utc("2022-10-30T00:30:00");
    // 02:30 does not exist on 27 March; at takes the offset before the gap, +01, so the instant is
    // 01:30Z, which shows as 03:30 +02, an hour later than asked.
    QTest::newRow("Vienna, spring gap: offset before it")
        << vienna << spring << QTime(2, 30) << none << utc("2022-03-27T01:30:00") << QTime(3, 30);
    QTest::newRow("Vienna, spring gap, its first minute")
        << vienna << spring << QTime(2, 0) << none << utc("2022-03-27T01:00:00") << QTime(3, 0);
    QTest::newRow("Vienna, spring, before the gap")
        << vienna << spring << QTime(1, 59) << none << utc("2022-03-27T00:59:00") << QTime(1, 59);
    QTest::newRow("Vienna, spring, after the gap")
        << vienna << spring << QTime(3, 0) << none << utc("2022-03-27T01:00:00") << QTime(3, 0);
    QTest::newRow("Vienna, autumn repeat: first occurrence after a winter-time conversion")
        << vienna << autumn << QTime(2, 30) << winter << utc("2022-10-30T00:30:00") << QTime(2, 30);
    QTest::newRow("Vienna, autumn repeat: first occurrence after a summer-time conversion")
        << vienna << autumn << QTime(2, 30) << summer << utc("2022-10-30T00:30:00") << QTime(2, 30);
    QTest::newRow("Vienna, autumn repeat, its first minute")
        << vienna << autumn << QTime(2, 0) << winter << utc("2022-10-30T00:00:00") << QTime(2, 0);
    // 03:00 on 30 October follows the repeat and exists once, at 02:00Z with +01.
    QTest::newRow("Vienna, autumn, after the repeat")
        << vienna << autumn << QTime(3, 0) << summer << utc("2022-10-30T02:00:00") << QTime(3, 0);
    QTest::newRow("Vienna, ordinary summer day")
        << vienna << QDate(2022, 6, 22) << QTime(12, 0) << winter << utc("2022-06-22T10:00:00")
        << QTime(12, 0);
    QTest::newRow("Vienna, ordinary winter day")
        << vienna << QDate(2022, 12, 14) << QTime(12, 0) << summer << utc("2022-12-14T11:00:00")
        << QTime(12, 0);
    // 30 February is invalid; at must return an invalid QDateTime, and the shown-time column is
    // not read for this row.
    QTest::newRow("Vienna, invalid date")
        << vienna << QDate(2022, 2, 30) << QTime(12, 0) << none << QDateTime() << QTime();

    // Clocks that go back with the same daylight-saving flag on both sides:
    // the first pass, also after a conversion on the later offset.
    struct Repeat
    {
        const char *zone;
        QDate date;
        QTime time;
        const char *firstPass;
        const char *secondPass;
    };
    const QList<Repeat> repeats {
        {"Europe/Moscow", QDate(2014, 10, 26), QTime(1, 30), "2014-10-25T21:30:00",
         "2014-10-25T22:30:00"},
        {"Europe/Volgograd", QDate(2020, 12, 27), QTime(1, 30), "2020-12-26T21:30:00",
         "2020-12-26T22:30:00"},
        {"Africa/Juba", QDate(2021, 1, 31), QTime(23, 30), "2021-01-31T20:30:00",
         "2021-01-31T21:30:00"},
        {"America/Ciudad_Juarez", QDate(2022, 11, 29), QTime(23, 30), "2022-11-30T05:30:00",
         "2022-11-30T06:30:00"},
        {"Asia/Almaty", QDate(2024, 2, 29), QTime(23, 30), "2024-02-29T17:30:00",
         "2024-02-29T18:30:00"},
        {"Australia/Lord_Howe", QDate(2022, 4, 3), QTime(1, 45), "2022-04-02T14:45:00",
         "2022-04-02T15:15:00"},
    };
    for (const Repeat &repeat : repeats) {
        // convertedBefore is the second pass plus two hours: Moscow's 22:30Z + 7200 s is
        // 2014-10-26T00:30Z, 03:30 +03, on the later offset, yet at must return the first pass,
        // 21:30Z or 01:30 +04. Lord Howe's passes are 30 minutes apart: 14:45Z at +11 and 15:15Z
        // at +10:30 both show 01:45.
        QTest::addRow("%s, repeat: first occurrence", repeat.zone)
            << QByteArray(repeat.zone) << repeat.date << repeat.time
            << utc(repeat.secondPass).addSecs(7200) << utc(repeat.firstPass) << repeat.time;
    }
    // 02:15 lies in the half-hour gap from 02:00 to 02:30; with +10:30 it is 15:45Z, shown as
    // 02:45 +11, 30 minutes on.
    QTest::newRow("Lord Howe, half-hour spring gap: offset before it")
        << QByteArray("Australia/Lord_Howe") << QDate(2022, 10, 2) << QTime(2, 15) << none
        << utc("2022-10-01T15:45:00") << QTime(2, 45);
}

// An invalid result must match an invalid expectation, and then nothing else is checked. For valid
// rows the shown date must equal the requested one even when a gap moved the time.
void LocalTimeTest::at()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(QDateTime, convertedBefore);
    QFETCH(QDateTime, expected);
    QFETCH(QTime, shownTime);
    TestZone::use(zone);

    convertBefore(convertedBefore);
    const QDateTime result = LocalTime::at(date, time);

    QCOMPARE(result.isValid(), expected.isValid());
    if (!expected.isValid())
        return;
    QCOMPARE(result.date(), date);
    QCOMPARE(result.time(), shownTime);
    compareInstant(result, expected);
}

// Rows for LocalTime::of give a UTC instant and the local date and time it should show, written
// with its offset, so that the two passes of a repeated hour, which show the same time, differ.
void LocalTimeTest::of_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("instant");
    QTest::addColumn<QString>("expected"); // the local date and time with its offset

    QTest::newRow("Moscow, first pass")
        << QByteArray("Europe/Moscow") << utc("2014-10-25T21:30:00") << "2014-10-26T01:30:00+04:00";
    QTest::newRow("Moscow, second pass")
        << QByteArray("Europe/Moscow") << utc("2014-10-25T22:30:00") << "2014-10-26T01:30:00+03:00";
    QTest::newRow("Almaty, second pass")
        << QByteArray("Asia/Almaty") << utc("2024-02-29T18:30:00") << "2024-02-29T23:30:00+05:00";
    // 15:30Z is the first instant after the gap, 02:30 at +11; 02:00 to 02:29 is never shown.
    QTest::newRow("Lord Howe, after the half-hour gap")
        << QByteArray("Australia/Lord_Howe") << utc("2022-10-01T15:30:00")
        << "2022-10-02T02:30:00+11:00";
    // 01:30Z plus one hour is 02:30 in the second pass, so the offset is +01:00.
    QTest::newRow("Vienna, second pass")
        << QByteArray("Europe/Vienna") << utc("2022-10-30T01:30:00") << "2022-10-30T02:30:00+01:00";
}

// ISODate text of a local QDateTime carries its offset, which is what tells the passes apart;
// compareInstant then checks that of kept the instant.
void LocalTimeTest::of()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, instant);
    QFETCH(QString, expected);
    TestZone::use(zone);

    const QDateTime local = LocalTime::of(instant);

    QCOMPARE(local.toString(Qt::ISODate), expected);
    compareInstant(local, instant);
}

// Rows for addDays, addMonths and addYears. The shift keeps the local time of day and places it by
// the same rules as at: a gap time takes the earlier offset and a repeated time takes its first
// pass, whatever was converted before.
void LocalTimeTest::shifts_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("count");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("convertedBefore");
    QTest::addColumn<QDateTime>("expected");

    const QByteArray vienna = "Europe/Vienna";
    const QDateTime winter = utc("2022-10-30T01:30:00");
    // From 02:30 +01 on 26 March, a day on is 02:30 on the 27th, inside the gap, so the result is
    // 01:30Z, shown as 03:30.
    QTest::newRow("Vienna, a day into the spring gap")
        << vienna << "days" << 1 << utc("2022-03-26T01:30:00") << winter
        << utc("2022-03-27T01:30:00");
    // 2022-10-31T01:30Z is 02:30 +01; a day back is 02:30 on the 30th, whose first pass is 00:30Z,
    // though winter time was converted last.
    QTest::newRow("Vienna, a day back from the repeated hour's second pass")
        << vienna << "days" << -1 << utc("2022-10-31T01:30:00") << winter
        << utc("2022-10-30T00:30:00");
    QTest::newRow("Vienna, a month into the spring gap")
        << vienna << "months" << 1 << utc("2022-02-27T01:30:00") << winter
        << utc("2022-03-27T01:30:00");
    // 2021-10-30T00:30Z is 02:30 +02, still summer time that year; a year on gives 02:30 on
    // 2022-10-30, the first pass.
    QTest::newRow("Vienna, a year into the repeated hour")
        << vienna << "years" << 1 << utc("2021-10-30T00:30:00") << winter
        << utc("2022-10-30T00:30:00");
    // 22:00Z on 21 June is 00:00 +02 on the 22nd; the result, 22:00Z on the 22nd, is local
    // midnight of the 23rd again.
    QTest::newRow("Vienna, UTC midnight a day later, local time of day kept")
        << vienna << "days" << 1 << utc("2022-06-21T22:00:00") << winter
        << utc("2022-06-22T22:00:00");
    // 22:30Z on 26 October is 01:30 +03 on the 27th; a day back is 01:30 on the 26th, whose first
    // pass at +04 is 21:30Z. The instant converted before, 00:30Z, is 03:30 +03, on the later
    // offset.
    QTest::newRow("Moscow, a day back from the second pass: the first")
        << QByteArray("Europe/Moscow") << "days" << -1 << utc("2014-10-26T22:30:00")
        << utc("2014-10-26T00:30:00") << utc("2014-10-25T21:30:00");
    // 20:30Z is 23:30 +03 on 30 January; a day on is 23:30 on the 31st, first pass 20:30Z. The
    // instant converted before, 23:30Z on the 31st, is 01:30 +02.
    QTest::newRow("Juba, a day into the repeated hour")
        << QByteArray("Africa/Juba") << "days" << 1 << utc("2021-01-30T20:30:00")
        << utc("2021-01-31T23:30:00") << utc("2021-01-31T20:30:00");
}

// Any unit other than "days" or "months" calls addYears.
void LocalTimeTest::shifts()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, unit);
    QFETCH(int, count);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, convertedBefore);
    QFETCH(QDateTime, expected);
    TestZone::use(zone);

    convertBefore(convertedBefore);
    const QDateTime result = unit == "days" ? LocalTime::addDays(from, count)
        : unit == "months"                  ? LocalTime::addMonths(from, count)
                                            : LocalTime::addYears(from, count);
    compareInstant(result, expected);
}

// Rows for nextMultiple and previousMultiple. period is in minutes of the shown local time of day,
// and count is how many multiples previousMultiple steps back; next rows pass 1, which
// nextMultiple is not given. A from already on a multiple still moves to the next or previous one.
void LocalTimeTest::multiples_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("count");
    QTest::addColumn<QDateTime>("convertedBefore");
    QTest::addColumn<QDateTime>("expected");

    const QByteArray vienna = "Europe/Vienna";
    const QDateTime none;
    // 10:07:42.500Z is 12:07:42.5 +02, so the next quarter shows 12:15, which is 10:15Z.
    QTest::newRow("Vienna, next: 15 minutes") << vienna << "next" << utc("2022-06-22T10:07:42.500")
                                              << 15 << 1 << none << utc("2022-06-22T10:15:00");
    QTest::newRow("Vienna, next: a multiple moves on")
        << vienna << "next" << utc("2022-06-22T10:15:00") << 15 << 1 << none
        << utc("2022-06-22T10:30:00");
    // Multiples count from local midnight: 12:07 local goes to 15:00 local, 13:00Z.
    QTest::newRow("Vienna, next: 3 hours on local time")
        << vienna << "next" << utc("2022-06-22T10:07:00") << 180 << 1 << none
        << utc("2022-06-22T13:00:00");
    // 00:30Z is 01:30 +01; 02:00 is never shown that day, so the next hour is 03:00 +02, 01:00Z.
    QTest::newRow("Vienna, next: spring: hour across the gap")
        << vienna << "next" << utc("2022-03-27T00:30:00") << 60 << 1 << none
        << utc("2022-03-27T01:00:00");
    QTest::newRow("Vienna, next: spring: 3 hours end at 03:00 summer time")
        << vienna << "next" << utc("2022-03-27T00:30:00") << 180 << 1 << none
        << utc("2022-03-27T01:00:00");
    // 00:30Z is 02:30 +02, the first pass; the next shown hour is the second 02:00, 02:00 +01 at
    // 01:00Z, so the repeat counts as its own hour.
    QTest::newRow("Vienna, next: autumn: hour of the first pass ends at the second 02:00")
        << vienna << "next" << utc("2022-10-30T00:30:00") << 60 << 1 << none
        << utc("2022-10-30T01:00:00");
    QTest::newRow("Vienna, next: autumn: hour of the second pass")
        << vienna << "next" << utc("2022-10-30T01:30:00") << 60 << 1 << none
        << utc("2022-10-30T02:00:00");
    // From 02:30 +02, the second 02:00 is not a multiple of 180 minutes, so the result is 03:00
    // +01, 02:00Z, an hour and a half of real time later.
    QTest::newRow("Vienna, next: autumn: 3 hours from the first pass end at 03:00 winter time")
        << vienna << "next" << utc("2022-10-30T00:30:00") << 180 << 1 << none
        << utc("2022-10-30T02:00:00");
    QTest::newRow("Vienna, next: autumn: 3 hours from the second pass")
        << vienna << "next" << utc("2022-10-30T01:00:00") << 180 << 1 << none
        << utc("2022-10-30T02:00:00");
    QTest::newRow("Vienna, next: autumn: minute of the second pass")
        << vienna << "next" << utc("2022-10-30T01:30:20") << 1 << 1 << none
        << utc("2022-10-30T01:31:00");
    QTest::newRow("Vienna, previous: 15 minutes")
        << vienna << "previous" << utc("2022-06-22T10:07:42.500") << 15 << 1 << none
        << utc("2022-06-22T10:00:00");
    QTest::newRow("Vienna, previous: a multiple moves back")
        << vienna << "previous" << utc("2022-06-22T10:15:00") << 15 << 1 << none
        << utc("2022-06-22T10:00:00");
    // 01:00Z is 03:00 +02; midnight before it is 00:00 +01, 23:00Z on the 26th, only two real
    // hours back.
    QTest::newRow("Vienna, previous: spring: 3 hours before 03:00 summer time begin at midnight")
        << vienna << "previous" << utc("2022-03-27T01:00:00") << 180 << 1 << none
        << utc("2022-03-26T23:00:00");
    QTest::newRow("Vienna, previous: autumn: 3 hours before 03:00 winter time begin at midnight")
        << vienna << "previous" << utc("2022-10-30T02:00:00") << 180 << 1 << none
        << utc("2022-10-29T22:00:00");
    // 02:00Z is 03:00 +01; one hour back shows 02:00 +01, the second pass at 01:00Z, not the first
    // 02:00 at 00:00Z.
    QTest::newRow("Vienna, previous: autumn: the hour before the second 03:00 is the second pass")
        << vienna << "previous" << utc("2022-10-30T02:00:00") << 60 << 1 << none
        << utc("2022-10-30T01:00:00");
    // From 21 November 00:00 +01, 224 steps of three shown hours go 28 days back, to 24 October
    // 00:00 +02, 22:00Z on the 23rd. The real span is 673 hours, since the autumn day's extra hour
    // holds no extra 3-hour multiple.
    QTest::newRow("Vienna, previous: 224 3-hour periods over the autumn change")
        << vienna << "previous" << utc("2022-11-20T23:00:00") << 180 << 224 << none
        << utc("2022-10-23T22:00:00");

    // Each pass of a repeated hour, with an instant on the other offset converted before.
    QTest::newRow("Moscow, next: 15 minutes in the second pass")
        << QByteArray("Europe/Moscow") << "next" << utc("2014-10-25T22:10:00") << 15 << 1
        << utc("2014-10-25T19:10:00") << utc("2014-10-25T22:15:00");
    // Moscow's 21:10Z is 01:10 +04 and 22:10Z is 01:10 +03; the instant converted before, 19:10Z
    // at +04 or 00:10Z on the 26th at +03, is on the other offset, and the quarter must stay in
    // the same pass.
    QTest::newRow("Moscow, next: 15 minutes in the first pass")
        << QByteArray("Europe/Moscow") << "next" << utc("2014-10-25T21:10:00") << 15 << 1
        << utc("2014-10-26T00:10:00") << utc("2014-10-25T21:15:00");
    // From 01:10 +04, 02:00 +04 is never shown; the next shown hour is the second 01:00, 01:00 +03
    // at 22:00Z.
    QTest::newRow("Moscow, next: the hour of the first pass ends at the second 01:00")
        << QByteArray("Europe/Moscow") << "next" << utc("2014-10-25T21:10:00") << 60 << 1
        << utc("2014-10-25T19:10:00") << utc("2014-10-25T22:00:00");
    QTest::newRow("Moscow, previous: minute of the second pass")
        << QByteArray("Europe/Moscow") << "previous" << utc("2014-10-25T22:30:30") << 1 << 1
        << utc("2014-10-25T19:30:30") << utc("2014-10-25T22:30:00");
    // 00:00Z on the 26th is 03:00 +03; the previous multiple of 180 minutes is 00:00 +04, 20:00Z,
    // four real hours back across the repeat.
    QTest::newRow("Moscow, previous: 3 hours to 03:00 begin at midnight")
        << QByteArray("Europe/Moscow") << "previous" << utc("2014-10-26T00:00:00") << 180 << 1
        << utc("2014-10-26T00:30:00") << utc("2014-10-25T20:00:00");
    QTest::newRow("Volgograd, next: hour of the second pass")
        << QByteArray("Europe/Volgograd") << "next" << utc("2020-12-26T22:30:00") << 60 << 1
        << utc("2020-12-26T19:30:00") << utc("2020-12-26T23:00:00");
    QTest::newRow("Juba, next: 15 minutes in the second pass")
        << QByteArray("Africa/Juba") << "next" << utc("2021-01-31T21:40:00") << 15 << 1
        << utc("2021-01-31T18:40:00") << utc("2021-01-31T21:45:00");
    QTest::newRow("Ciudad Juarez, next: 15 minutes in the second pass")
        << QByteArray("America/Ciudad_Juarez") << "next" << utc("2022-11-30T06:10:00") << 15 << 1
        << utc("2022-11-30T03:10:00") << utc("2022-11-30T06:15:00");
    // 19:00Z is 00:00 +05 on 1 March. Two shown hours back pass 23:00 +05, at 18:00Z, and then the
    // 23:00 at +06, at 17:00Z, since the repeated hour shows 23:00 twice.
    QTest::newRow("Almaty, previous: two hours back from the second midnight")
        << QByteArray("Asia/Almaty") << "previous" << utc("2024-02-29T19:00:00") << 60 << 2
        << utc("2024-02-29T15:30:00") << utc("2024-02-29T17:00:00");

    // Half an hour forward: 02:00 is not shown; back: 02:00 +11 is not shown.
    const QByteArray lordHowe = "Australia/Lord_Howe";
    // 15:00Z is 01:30 +10:30; 02:00 falls in the gap, so the next shown hour is 03:00 +11, 16:00Z,
    // 60 real minutes later.
    QTest::newRow("Lord Howe, next: spring: the hour from 01:00 ends at 03:00")
        << lordHowe << "next" << utc("2022-10-01T15:00:00") << 60 << 1 << none
        << utc("2022-10-01T16:00:00");
    // 15:20Z is 01:50 +10:30; 02:00 and 02:15 are not shown, so the next quarter is 02:30 +11,
    // 15:30Z.
    QTest::newRow("Lord Howe, next: spring: the quarter from 01:45 ends at 02:30")
        << lordHowe << "next" << utc("2022-10-01T15:20:00") << 15 << 1 << none
        << utc("2022-10-01T15:30:00");
    // 16:00Z is 03:00 +11; one shown hour back is 01:00 +10:30, 14:30Z, 90 real minutes earlier.
    QTest::newRow("Lord Howe, previous: spring: one hour before 03:00 begins at 01:00")
        << lordHowe << "previous" << utc("2022-10-01T16:00:00") << 60 << 1 << none
        << utc("2022-10-01T14:30:00");
    QTest::newRow("Lord Howe, previous: spring: two hours before 03:00 begin at 00:00")
        << lordHowe << "previous" << utc("2022-10-01T16:00:00") << 60 << 2 << none
        << utc("2022-10-01T13:30:00");
    QTest::newRow("Lord Howe, previous: spring: 3 hours before 03:00 begin at midnight")
        << lordHowe << "previous" << utc("2022-10-01T16:00:00") << 180 << 1 << none
        << utc("2022-10-01T13:30:00");
    // 14:40Z is 01:40 +11; 02:00 +11 is not shown, because the clocks go back then to 01:30
    // +10:30, so the next hour is 02:00 +10:30, 15:30Z.
    QTest::newRow("Lord Howe, next: autumn: the hour from 01:40 ends at 02:00 +10:30")
        << lordHowe << "next" << utc("2022-04-02T14:40:00") << 60 << 1 << none
        << utc("2022-04-02T15:30:00");
    // 14:50Z is 01:50 +11; the next quarter shown is 01:30 +10:30 at 15:00Z, the start of the
    // second pass.
    QTest::newRow("Lord Howe, next: autumn: the quarter from 01:50 ends at the second 01:30")
        << lordHowe << "next" << utc("2022-04-02T14:50:00") << 15 << 1 << none
        << utc("2022-04-02T15:00:00");
}

// Besides the instant, the shown time of day must be a whole number of periods after local
// midnight; seconds are not part of that check.
void LocalTimeTest::multiples()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, direction);
    QFETCH(QDateTime, from);
    QFETCH(int, period);
    QFETCH(int, count);
    QFETCH(QDateTime, convertedBefore);
    QFETCH(QDateTime, expected);
    TestZone::use(zone);

    convertBefore(convertedBefore);
    const QDateTime result = direction == "next" ? LocalTime::nextMultiple(from, period)
                                                 : LocalTime::previousMultiple(from, period, count);
    compareInstant(result, expected);
    const QTime shown = result.time();
    // Lord Howe's 03:00 +11, for example, is 180 minutes, a multiple of both 60 and 15.
    QCOMPARE((shown.hour() * 60 + shown.minute()) % period, 0);
}

// Rows for multiplesBetween give the count of shown multiples of period minutes between two
// instants, as a qint64.
void LocalTimeTest::multiplesBetween_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<int>("period");
    QTest::addColumn<qint64>("expected");

    // From one local midnight to the next.
    QTest::newRow("Lord Howe, spring day: 23 hours")
        << QByteArray("Australia/Lord_Howe") << utc("2022-10-01T13:30:00")
        << utc("2022-10-02T13:00:00") << 60 << qint64(23);
    // 13:30Z on 1 October is 00:00 +10:30 on the 2nd, and 13:00Z on the 2nd is 00:00 +11 on the
    // 3rd: 23.5 real hours, so 1410 minutes, 23 hours with 02:00 missing, and 96 quarters less the
    // unshown 02:00 and 02:15.
    QTest::newRow("Lord Howe, spring day: 1410 minutes")
        << QByteArray("Australia/Lord_Howe") << utc("2022-10-01T13:30:00")
        << utc("2022-10-02T13:00:00") << 1 << qint64(1410);
    QTest::newRow("Lord Howe, spring day: 94 quarters")
        << QByteArray("Australia/Lord_Howe") << utc("2022-10-01T13:30:00")
        << utc("2022-10-02T13:00:00") << 15 << qint64(94);
    // Autumn midnight to midnight is 24.5 real hours; 01:30 and 01:45 show twice, giving 98
    // quarters, but no whole hour repeats, since 02:00 +11 is never shown.
    QTest::newRow("Lord Howe, autumn day: 24 hours")
        << QByteArray("Australia/Lord_Howe") << utc("2022-04-02T13:00:00")
        << utc("2022-04-03T13:30:00") << 60 << qint64(24);
    QTest::newRow("Lord Howe, autumn day: 98 quarters")
        << QByteArray("Australia/Lord_Howe") << utc("2022-04-02T13:00:00")
        << utc("2022-04-03T13:30:00") << 15 << qint64(98);
    // Moscow shows 01:00 twice and Ciudad Juarez 23:00, so each local day has 25 hour multiples.
    QTest::newRow("Moscow, the day of the change: 25 hours")
        << QByteArray("Europe/Moscow") << utc("2014-10-25T20:00:00") << utc("2014-10-26T21:00:00")
        << 60 << qint64(25);
    QTest::newRow("Ciudad Juarez, the day of the change: 25 hours")
        << QByteArray("America/Ciudad_Juarez") << utc("2022-11-29T06:00:00")
        << utc("2022-11-30T07:00:00") << 60 << qint64(25);
    // 00:00 +01 to 00:00 +02 is 23 real hours, but 03:00 still shows, so all eight 3-hour
    // multiples remain.
    QTest::newRow("Vienna, spring day: eight 3-hour periods")
        << QByteArray("Europe/Vienna") << utc("2022-03-26T23:00:00") << utc("2022-03-27T22:00:00")
        << 180 << qint64(8);
    QTest::newRow("Vienna, autumn day: 25 hours")
        << QByteArray("Europe/Vienna") << utc("2022-10-29T22:00:00") << utc("2022-10-30T23:00:00")
        << 60 << qint64(25);
    // Matches the previousMultiple row: 224 periods, 8 a day for 28 days, over 673 real hours.
    QTest::newRow("Vienna, four weeks of 3-hour periods over the autumn change")
        << QByteArray("Europe/Vienna") << utc("2022-10-23T22:00:00") << utc("2022-11-20T23:00:00")
        << 180 << qint64(224);
    // From 03:00 +01 back to 02:00 +01: with from after to, the count is zero, not negative.
    QTest::newRow("nothing after the end")
        << QByteArray("Europe/Vienna") << utc("2022-10-30T02:00:00") << utc("2022-10-30T01:00:00")
        << 60 << qint64(0);
}

void LocalTimeTest::multiplesBetween()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(int, period);
    QFETCH(qint64, expected);
    TestZone::use(zone);

    QCOMPARE(LocalTime::multiplesBetween(from, to, period), expected);
}

// Runs every slot with a QCoreApplication and no GUI; the moc include below is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(LocalTimeTest)
#include "localtimetest.moc"

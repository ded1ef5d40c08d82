#include <tevra/localtime.h>

#include <QtTest>

#include <ctime>

namespace {

QDateTime utc(const QString &text)
{
    QDateTime dateTime = QDateTime::fromString(text, Qt::ISODate);
    dateTime.setTimeSpec(Qt::UTC);
    return dateTime;
}

// Converts an instant to local time, which leaves the C library's mktime
// remembering whether that instant was summer or winter time.
void convertBefore(const QDateTime &instant)
{
    if (instant.isValid())
        instant.toLocalTime();
}

} // namespace

class LocalTimeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void at_data();
    void at();
    void shifts_data();
    void shifts();
    void multiples_data();
    void multiples();
};

void LocalTimeTest::initTestCase()
{
    qputenv("TZ", "Europe/Vienna");
    tzset();
}

void LocalTimeTest::at_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QDateTime>("convertedBefore");
    QTest::addColumn<QDateTime>("expected");
    QTest::addColumn<QTime>("shownTime");

    const QDate spring(2022, 3, 27);
    const QDate autumn(2022, 10, 30);
    const QDateTime none;
    const QDateTime winter = utc("2022-10-30T01:30:00");
    const QDateTime summer = utc("2022-10-30T00:30:00");
    QTest::newRow("spring gap: offset before it")
        << spring << QTime(2, 30) << none << utc("2022-03-27T01:30:00") << QTime(3, 30);
    QTest::newRow("spring gap, its first minute")
        << spring << QTime(2, 0) << none << utc("2022-03-27T01:00:00") << QTime(3, 0);
    QTest::newRow("spring, before the gap")
        << spring << QTime(1, 59) << none << utc("2022-03-27T00:59:00") << QTime(1, 59);
    QTest::newRow("spring, after the gap")
        << spring << QTime(3, 0) << none << utc("2022-03-27T01:00:00") << QTime(3, 0);
    QTest::newRow("autumn repeat: first occurrence after a winter-time conversion")
        << autumn << QTime(2, 30) << winter << utc("2022-10-30T00:30:00") << QTime(2, 30);
    QTest::newRow("autumn repeat: first occurrence after a summer-time conversion")
        << autumn << QTime(2, 30) << summer << utc("2022-10-30T00:30:00") << QTime(2, 30);
    QTest::newRow("autumn repeat, its first minute")
        << autumn << QTime(2, 0) << winter << utc("2022-10-30T00:00:00") << QTime(2, 0);
    QTest::newRow("autumn, after the repeat")
        << autumn << QTime(3, 0) << summer << utc("2022-10-30T02:00:00") << QTime(3, 0);
    QTest::newRow("ordinary summer day") << QDate(2022, 6, 22) << QTime(12, 0) << winter
                                         << utc("2022-06-22T10:00:00") << QTime(12, 0);
    QTest::newRow("ordinary winter day") << QDate(2022, 12, 14) << QTime(12, 0) << summer
                                         << utc("2022-12-14T11:00:00") << QTime(12, 0);
    QTest::newRow("invalid date") << QDate(2022, 2, 30) << QTime(12, 0) << none << QDateTime()
                                  << QTime();
}

void LocalTimeTest::at()
{
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(QDateTime, convertedBefore);
    QFETCH(QDateTime, expected);
    QFETCH(QTime, shownTime);

    convertBefore(convertedBefore);
    const QDateTime result = LocalTime::at(date, time);

    QCOMPARE(result.isValid(), expected.isValid());
    if (!expected.isValid())
        return;
    QCOMPARE(result.timeSpec(), Qt::LocalTime);
    QCOMPARE(result.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    QCOMPARE(result.time(), shownTime);
    // Later conversions keep the instant.
    convertBefore(expected.addSecs(3600));
    QCOMPARE(result.toUTC(), expected);
}

void LocalTimeTest::shifts_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("count");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("expected");

    const QDateTime saturday = LocalTime::at(QDate(2022, 3, 26), QTime(2, 30));
    QTest::newRow("a day into the spring gap")
        << "days" << 1 << saturday << utc("2022-03-27T01:30:00");
    QTest::newRow("a day back from the repeated hour's second pass")
        << "days" << -1
        << QDateTime::fromMSecsSinceEpoch(utc("2022-10-31T01:30:00").toMSecsSinceEpoch(),
                                          Qt::LocalTime)
        << utc("2022-10-30T00:30:00");
    QTest::newRow("a month into the spring gap")
        << "months" << 1 << LocalTime::at(QDate(2022, 2, 27), QTime(2, 30))
        << utc("2022-03-27T01:30:00");
    QTest::newRow("a year into the repeated hour")
        << "years" << 1 << LocalTime::at(QDate(2021, 10, 30), QTime(2, 30))
        << utc("2022-10-30T00:30:00");
    QTest::newRow("UTC midnight a day later, local time of day kept")
        << "days" << 1 << utc("2022-06-21T22:00:00") << utc("2022-06-22T22:00:00");
}

void LocalTimeTest::shifts()
{
    QFETCH(QString, unit);
    QFETCH(int, count);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, expected);

    convertBefore(utc("2022-10-30T01:30:00"));
    const QDateTime result = unit == "days" ? LocalTime::addDays(from, count)
        : unit == "months"                  ? LocalTime::addMonths(from, count)
                                            : LocalTime::addYears(from, count);
    QCOMPARE(result.timeSpec(), Qt::LocalTime);
    QCOMPARE(result.toUTC(), expected);
}

void LocalTimeTest::multiples_data()
{
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<int>("period");
    QTest::addColumn<QDateTime>("expected");

    QTest::newRow("next: 15 minutes")
        << "next" << utc("2022-06-22T10:07:42.500") << 15 << utc("2022-06-22T10:15:00");
    QTest::newRow("next: a multiple moves on")
        << "next" << utc("2022-06-22T10:15:00") << 15 << utc("2022-06-22T10:30:00");
    QTest::newRow("next: 3 hours on local time")
        << "next" << utc("2022-06-22T10:07:00") << 180 << utc("2022-06-22T13:00:00");
    QTest::newRow("next: spring: hour across the gap")
        << "next" << utc("2022-03-27T00:30:00") << 60 << utc("2022-03-27T01:00:00");
    QTest::newRow("next: spring: 3 hours end at 03:00 summer time")
        << "next" << utc("2022-03-27T00:30:00") << 180 << utc("2022-03-27T01:00:00");
    QTest::newRow("next: autumn: hour of the first pass ends at the second 02:00")
        << "next" << utc("2022-10-30T00:30:00") << 60 << utc("2022-10-30T01:00:00");
    QTest::newRow("next: autumn: hour of the second pass")
        << "next" << utc("2022-10-30T01:30:00") << 60 << utc("2022-10-30T02:00:00");
    QTest::newRow("next: autumn: 3 hours from the first pass end at 03:00 winter time")
        << "next" << utc("2022-10-30T00:30:00") << 180 << utc("2022-10-30T02:00:00");
    QTest::newRow("next: autumn: 3 hours from the second pass")
        << "next" << utc("2022-10-30T01:00:00") << 180 << utc("2022-10-30T02:00:00");
    QTest::newRow("next: autumn: minute of the second pass")
        << "next" << utc("2022-10-30T01:30:20") << 1 << utc("2022-10-30T01:31:00");
    QTest::newRow("previous: 15 minutes")
        << "previous" << utc("2022-06-22T10:07:42.500") << 15 << utc("2022-06-22T10:00:00");
    QTest::newRow("previous: a multiple moves back")
        << "previous" << utc("2022-06-22T10:15:00") << 15 << utc("2022-06-22T10:00:00");
    QTest::newRow("previous: spring: 3 hours before 03:00 summer time begin at midnight")
        << "previous" << utc("2022-03-27T01:00:00") << 180 << utc("2022-03-26T23:00:00");
    QTest::newRow("previous: autumn: 3 hours before 03:00 winter time begin at midnight")
        << "previous" << utc("2022-10-30T02:00:00") << 180 << utc("2022-10-29T22:00:00");
    QTest::newRow("previous: autumn: the hour before the second 03:00 is the second pass")
        << "previous" << utc("2022-10-30T02:00:00") << 60 << utc("2022-10-30T01:00:00");
}

void LocalTimeTest::multiples()
{
    QFETCH(QString, direction);
    QFETCH(QDateTime, from);
    QFETCH(int, period);
    QFETCH(QDateTime, expected);

    const QDateTime result = direction == "next" ? LocalTime::nextMultiple(from, period)
                                                 : LocalTime::previousMultiple(from, period);
    QCOMPARE(result.timeSpec(), Qt::LocalTime);
    QCOMPARE(result.toUTC(), expected);
}

QTEST_GUILESS_MAIN(LocalTimeTest)
#include "localtimetest.moc"

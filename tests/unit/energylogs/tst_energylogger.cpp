/*
 * Tests for `EnergyLogger`, its static sample-time helpers, `LiveLog` and `EnergyLogQuery`. Most
 * tests write rows with `RecordedLog` into a fresh file from `newPath()`, then open an
 * `EnergyLogger` on it and check what it reads, writes or computes. `TestZone` sets the local time
 * zone: Vienna by default, restored after each test so that tests may switch zones. Many cases
 * cross daylight-saving changes, including half-hour shifts and clocks set back without a
 * daylight-saving flag change. They check that sample times fall on whole multiples of the period
 * on the local clock. `localMultiples` uses the C library's `localtime_r` as a separate reference
 * for those times.
 */
#include "energylogger.h"
#include "energylogquery.h"
#include "livelog.h"
#include "recordedlog.h"
#include "testzone.h"

#include <tevra/localtime.h>
#include <tevra/loggingcategories.h>

#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

using Rate = EnergyLogs::SampleRate;
using Minutes = QList<int>;


namespace {

QDateTime local(const QString &text)
{
    // Text without an offset parses to a local time, so the result depends on the zone in use when
    // it is read.
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

QList<double> repeated(int count, double value)
{
    // For example, `repeated(31, 100)` gives one 100 W value per day of a 31-day month.
    QList<double> values;
    for (int i = 0; i < count; ++i)
        values.append(value);
    return values;
}

// Schedules the next sample of the rate and returns its time, again when a
// period boundary passed meanwhile.
QDateTime scheduleSteadily(EnergyLogger &logger, Rate rate)
{
    QDateTime nextSample;
    do {
        // The expected time is taken from the same current time the logger sees, before it
        // schedules.
        nextSample = EnergyLogger::nextSampleTimestamp(rate, QDateTime::currentDateTime());
        logger.scheduleNextSample(rate);
    } while (nextSample != EnergyLogger::nextSampleTimestamp(rate, QDateTime::currentDateTime()));
    return nextSample;
}

QDateTime withOffset(const char *text)
{
    // The text carries Z or an explicit offset, so the instant does not depend on the zone in use.
    return QDateTime::fromString(QLatin1String(text), Qt::ISODate);
}

// The instants from after `from` up to `to` at which the C library's local
// clock shows a whole multiple of the period: every minute is looked at.
QList<QDateTime> localMultiples(const QDateTime &from, const QDateTime &to, int periodMinutes)
{
    QList<QDateTime> multiples;
    // The loop starts at the first whole minute strictly after from and steps one minute up to and
    // including to. For a 60-minute period in Vienna's spring change, 02:00 never shows on the
    // clock and is not listed.
    for (qint64 ms = (from.toMSecsSinceEpoch() / 60000 + 1) * 60000; ms <= to.toMSecsSinceEpoch();
         ms += 60000) {
        const time_t seconds = time_t(ms / 1000);
        tm local;
        localtime_r(&seconds, &local);
        if (local.tm_sec == 0 && (local.tm_hour * 60 + local.tm_min) % periodMinutes == 0)
            multiples.append(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    }
    return multiples;
}

// Fixed ids, so that after sorting thingA comes before thingB and test output stays stable.
const QUuid thingA(QStringLiteral("{11111111-0000-4000-8000-000000000001}"));
const QUuid thingB(QStringLiteral("{22222222-0000-4000-8000-000000000002}"));

} // namespace

class TestEnergyLogger : public QObject
{
    Q_OBJECT

private:
    // Each call returns a new numbered file in `m_dir`, so no test sees another test's rows.
    QString newPath();

    TestZone m_zone;
    QTemporaryDir m_dir;
    // Counter behind `newPath()`, increased before use, so the first file is log-1.sqlite.
    int m_files = 0;

private slots:
    void initTestCase();
    void cleanup();
    void schema_data();
    void schema();
    void unusableFile_data();
    void unusableFile();
    void loggersKeepTheirOwnFiles();
    void knownThingsFromThingPowerRows();

    void nextSampleTimestamp_data();
    void nextSampleTimestamp();
    void nextSampleWhereTheClocksChange_data();
    void nextSampleWhereTheClocksChange();
    void calculateSampleStart_data();
    void calculateSampleStart();
    void downsampling_data();
    void downsampling();
    void liveLogMeans_data();
    void liveLogMeans();
    void liveLogDropsDayOldEntries_data();
    void liveLogDropsDayOldEntries();
    void trimKeepsRowsAtTheLimit();

    void rectification_data();
    void rectification();
    void rectificationKeepsToRetention();
    void rectificationWhereTheClocksChange_data();
    void rectificationWhereTheClocksChange();
    void rectificationReportsRefusedTransaction();

    void queryText_data();
    void queryText();
    void longThingListsAreChunked();
    void seriesQueries();
    void latestEntries();
    void thingCache();
};

QString TestEnergyLogger::newPath()
{
    return m_dir.filePath(QStringLiteral("log-%1.sqlite").arg(++m_files));
}

void TestEnergyLogger::initTestCase()
{
    // The data functions' `local()` values are built while this zone is in use.
    TestZone::use("Europe/Vienna");
    QLoggingCategory::setFilterRules(QStringLiteral("EnergyExperience.debug=false"));
    // Confirms the category exists, so the filter rule above is not silently matching nothing.
    QVERIFY(tevraLoggingCategories().contains(QStringLiteral("EnergyExperience")));
    // Registering these types lets `QSignalSpy` record signal arguments of these types, and lets
    // `value<Rate>()` read them back.
    qRegisterMetaType<EnergyLogs::SampleRate>();
    qRegisterMetaType<ThingPowerLogEntry>();
}

// Tests that take another zone leave the rest in Vienna's.
void TestEnergyLogger::cleanup()
{
    TestZone::use("Europe/Vienna");
}

void TestEnergyLogger::schema_data()
{
    QTest::addColumn<bool>("recorded");
    QTest::newRow("new empty file") << false;
    QTest::newRow("recorded file without indexes") << true;
}

// Checks that the logger creates the full schema in a new file. For a recorded file that lacks
// indexes and metadata, it checks that the logger adds them while keeping the existing table
// definitions.
void TestEnergyLogger::schema()
{
    QFETCH(bool, recorded);
    const QString path = newPath();
    QStringList recordedTables;
    if (recorded) {
        // This log closes at the end of the if block, before the logger opens the file.
        RecordedLog log(path);
        log.addPowerBalance(local("2022-06-22T12:00:00"), 1, 250);
        // The table definitions are captured before the logger touches the file, for the
        // comparison below.
        recordedTables
            = log.column("SELECT sql FROM sqlite_master WHERE type = 'table' ORDER BY name");
    }

    EnergyLogger logger(path);

    RecordedLog inspection(path, RecordedLog::Open);
    QCOMPARE(inspection.column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
             QStringList({"metadata", "powerBalance", "thingCache", "thingPower"}));
    QCOMPARE(inspection.column("SELECT name FROM sqlite_master WHERE type = 'index' AND name "
                               "LIKE 'idx_%' ORDER BY name"),
             QStringList({"idx_powerBalance", "idx_thingPower"}));
    // The metadata table holds one row with version 1.
    QCOMPARE(inspection.column("SELECT version FROM metadata"), QStringList({"1"}));
    if (!recorded) {
        // SQLite keeps the statements without "IF NOT EXISTS" and the semicolon.
        QCOMPARE(
            inspection.column("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY name"),
            QStringList({"CREATE INDEX idx_powerBalance ON powerBalance(sampleRate, timestamp)",
                         "CREATE INDEX idx_thingPower ON thingPower(thingId, sampleRate, "
                         "timestamp)",
                         "CREATE TABLE metadata (version INT)",
                         "CREATE TABLE powerBalance (timestamp BIGINT,sampleRate INT,consumption "
                         "FLOAT,production FLOAT,acquisition FLOAT,storage FLOAT,totalConsumption "
                         "FLOAT,totalProduction FLOAT,totalAcquisition FLOAT,totalReturn FLOAT)",
                         "CREATE TABLE thingCache (thingId VARCHAR(38) PRIMARY "
                         "KEY,totalEnergyConsumed FLOAT,totalEnergyProduced FLOAT)",
                         "CREATE TABLE thingPower (timestamp BIGINT,sampleRate INT,thingId "
                         "VARCHAR(38),currentPower FLOAT,totalConsumption FLOAT,totalProduction "
                         "FLOAT)"}));
    } else {
        // Opening a recorded file must not alter its tables, only add the indexes and the
        // metadata.
        QCOMPARE(
            inspection.column("SELECT sql FROM sqlite_master WHERE type = 'table' ORDER BY name"),
            recordedTables);
        // The one row written before the logger opened is still readable through it.
        QCOMPARE(logger.powerBalanceLogs(Rate::SampleRate1Min).count(), 1);
    }
    QCOMPARE(logger.minuteRetention(), 15);
    const QMap<Rate, EnergyLogger::SampleConfig> configs = logger.sampleConfigs();
    // Each triple is rate, base rate and maximum samples, in ascending key order as `QMap`
    // iterates. For example, 2688 quarter-hour samples span 2688 × 15 = 40320 minutes, the 28 days
    // that `calculateSampleStart_data` expects.
    const QList<QList<int>> expected {{15, 1, 2688},      {60, 15, 672},      {180, 15, 224},
                                      {1440, 60, 1095},   {10080, 1440, 168}, {43200, 1440, 240},
                                      {525600, 43200, 20}};
    QList<QList<int>> actual;
    for (auto config = configs.cbegin(); config != configs.cend(); ++config)
        actual.append({config.key(), config->baseSampleRate, config->maxSamples});
    QCOMPARE(actual, expected);
}

void TestEnergyLogger::unusableFile_data()
{
    QTest::addColumn<bool>("corrupt");
    QTest::addColumn<QString>("warning");
    // A missing directory fails at open. A file of junk opens, but fails when the metadata table
    // is created.
    QTest::newRow("directory missing") << false << "^Cannot open energy log DB at";
    QTest::newRow("corrupt file") << true
                                  << "^Error creating metadata table in energy log database";
}

void TestEnergyLogger::unusableFile()
{
    QFETCH(bool, corrupt);
    QFETCH(QString, warning);
    QString path = m_dir.filePath(QStringLiteral("missing/directory/log.sqlite"));
    // 4096 bytes of 'x' are not an SQLite header. The test later checks that the logger left them
    // as they were.
    const QByteArray garbage(4096, 'x');
    if (corrupt) {
        path = newPath();
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }

    // Both the warning and the critical message are required, since `ignoreMessage` fails the test
    // if either is never emitted.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    QTest::ignoreMessage(QtCriticalMsg,
                         "Unable to open energy log. Energy logs will not be available.");
    EnergyLogger logger(path);

    // A logger whose file failed to open is empty, with no retention, no configurations and no
    // things, and it answers queries with an empty list and a warning.
    QCOMPARE(logger.minuteRetention(), 0);
    QVERIFY(logger.sampleConfigs().isEmpty());
    QVERIFY(logger.knownThings().isEmpty());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Error fetching power balance logs:"));
    QVERIFY(logger.powerBalanceLogs(Rate::SampleRate15Mins).isEmpty());
    if (corrupt) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), garbage);
    }
}

void TestEnergyLogger::loggersKeepTheirOwnFiles()
{
    const QString firstPath = newPath();
    const QString secondPath = newPath();
    RecordedLog first(firstPath);
    first.addPowerBalance(local("2022-06-22T12:00:00"), 15, 100);
    RecordedLog second(secondPath);
    second.addPowerBalance(local("2022-06-22T12:00:00"), 15, 200);
    second.addPowerBalance(local("2022-06-22T12:15:00"), 15, 300);
    // Connection names before any logger exists. Each logger must remove its own connection, and
    // only its own.
    const QStringList connections = QSqlDatabase::connectionNames();

    {
        auto *firstLogger = new EnergyLogger(firstPath);
        EnergyLogger secondLogger(secondPath);
        QCOMPARE(firstLogger->powerBalanceLogs(Rate::SampleRate15Mins).count(), 1);
        QCOMPARE(secondLogger.powerBalanceLogs(Rate::SampleRate15Mins).count(), 2);
        // Deleting the first logger while the second is alive must not close the second's
        // connection, which the second count checks.
        delete firstLogger;
        QCOMPARE(secondLogger.powerBalanceLogs(Rate::SampleRate15Mins).count(), 2);
    }
    QCOMPARE(QSqlDatabase::connectionNames(), connections);
}

void TestEnergyLogger::knownThingsFromThingPowerRows()
{
    const QString path = newPath();
    RecordedLog log(path);
    // thingA has only one-minute rows and thingB only a quarter-hour row, yet both become known.
    log.addThingPower(local("2022-06-22T12:00:00"), 1, thingA, 100, 5);
    log.addThingPower(local("2022-06-22T12:01:00"), 1, thingA, 100, 6);
    log.addThingPower(local("2022-06-22T12:15:00"), 15, thingB, 50, 7);

    EnergyLogger logger(path);

    QList<ThingId> known = logger.knownThings();
    std::sort(known.begin(), known.end());
    QCOMPARE(known, QList<ThingId>({thingA, thingB}));
    // Each known thing starts with its newest one-minute entry, or an empty one.
    const ThingPowerLogEntry seedA = logger.latestLogEntry(Rate::SampleRateAny, thingA);
    QCOMPARE(seedA.timestamp(), local("2022-06-22T12:01:00"));
    QCOMPARE(seedA.timestamp().timeSpec(), Qt::UTC);
    QCOMPARE(seedA.totalConsumption(), 6.0);
    QVERIFY(logger.latestLogEntry(Rate::SampleRateAny, thingB).timestamp().isNull());
}

void TestEnergyLogger::nextSampleTimestamp_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QDateTime>("expected");
    // 2022-06-22 is a Wednesday, so the week rate steps five days on to Monday midnight. The month
    // rate goes to the first of July and the year rate to New Year.
    const QDateTime wednesday = local("2022-06-22T12:07:42.500");
    QTest::newRow("1 min") << 1 << wednesday << local("2022-06-22T12:08:00");
    QTest::newRow("15 min") << 15 << wednesday << local("2022-06-22T12:15:00");
    QTest::newRow("1 hour") << 60 << wednesday << local("2022-06-22T13:00:00");
    QTest::newRow("3 hours") << 180 << wednesday << local("2022-06-22T15:00:00");
    QTest::newRow("1 day") << 1440 << wednesday << local("2022-06-23T00:00:00");
    QTest::newRow("1 week: next Monday") << 10080 << wednesday << local("2022-06-27T00:00:00");
    QTest::newRow("1 month") << 43200 << wednesday << local("2022-07-01T00:00:00");
    QTest::newRow("1 year") << 525600 << wednesday << local("2023-01-01T00:00:00");
    // A time exactly on a boundary gives the next boundary, not itself.
    QTest::newRow("period end moves on")
        << 15 << local("2022-06-22T12:15:00") << local("2022-06-22T12:30:00");
    // 23:30 UTC on the 22nd is 01:30 on the 23rd in Vienna's summer time (UTC+2), so the next
    // local midnight is the 24th.
    QTest::newRow("UTC time follows the local calendar")
        << 1440 << QDateTime(QDate(2022, 6, 22), QTime(23, 30), Qt::UTC)
        << local("2022-06-24T00:00:00");
    // 02:00:01+01:00 lies in the second pass of Vienna's 02:00–03:00 hour. The next three-hour
    // mark is 03:00+01:00, 59 minutes later, not the 03:00 of the first pass.
    QTest::newRow("3 hours in the repeated autumn hour: 03:00 winter time")
        << 180 << QDateTime::fromString("2022-10-30T02:00:01+01:00", Qt::ISODate)
        << QDateTime::fromString("2022-10-30T03:00:00+01:00", Qt::ISODate);
    // Only rate 0 expects the warning. Rate 5, which is not in the configuration table, must give
    // an invalid time as well.
    QTest::newRow("no rate: warning") << 0 << wednesday << QDateTime();
    QTest::newRow("rate outside the table") << 5 << wednesday << QDateTime();
}

void TestEnergyLogger::nextSampleTimestamp()
{
    QFETCH(int, rate);
    QFETCH(QDateTime, time);
    QFETCH(QDateTime, expected);
    if (rate == 0)
        QTest::ignoreMessage(QtWarningMsg,
                             "Cannot calculate next sample timestamp without a sample rate");

    const QDateTime next = EnergyLogger::nextSampleTimestamp(static_cast<Rate>(rate), time);

    QCOMPARE(next.isValid(), expected.isValid());
    if (expected.isValid()) {
        QCOMPARE(next, expected);
        // QDateTime equality compares instants only. Comparing `time()` as well checks that the
        // result shows the expected wall-clock time in its own time spec.
        QCOMPARE(next.time(), expected.time());
    }
}

void TestEnergyLogger::nextSampleWhereTheClocksChange_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("first");
    QTest::addColumn<QDateTime>("last");
    QTest::addColumn<int>("rate");
    struct Change
    {
        const char *zone;
        // Each window spans five hours around one change, so each rate is tried on both sides.
        const char *first; // from three hours before the change to two after
        const char *last;
    };
    const QList<Change> changes {
        {"Europe/Vienna", "2022-03-26T22:00:00Z", "2022-03-27T03:00:00Z"},
        {"Europe/Vienna", "2022-10-29T22:00:00Z", "2022-10-30T03:00:00Z"},
        {"Europe/Moscow", "2014-10-25T19:00:00Z", "2014-10-26T00:00:00Z"},
        {"America/Ciudad_Juarez", "2022-11-30T03:00:00Z", "2022-11-30T08:00:00Z"},
        {"Australia/Lord_Howe", "2022-10-01T12:30:00Z", "2022-10-01T17:30:00Z"},
        {"Australia/Lord_Howe", "2022-04-02T12:00:00Z", "2022-04-02T17:00:00Z"},
    };
    // All eight configured rates for each of the six changes, 48 rows in all.
    const QList<int> rates {1, 15, 60, 180, 1440, 10080, 43200, 525600};
    for (const Change &change : changes) {
        for (int rate : rates)
            QTest::addRow("%s from %s, rate %d", change.zone, change.first, rate)
                << QByteArray(change.zone) << withOffset(change.first) << withOffset(change.last)
                << rate;
    }
}

void TestEnergyLogger::nextSampleWhereTheClocksChange()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, first);
    QFETCH(QDateTime, last);
    QFETCH(int, rate);
    TestZone::use(zone);

    // The C library's mktime remembers the offset of its last conversion;
    // neither side's may matter.
    const QDateTime before = first.toLocalTime();
    // Both ends are converted once here, so that the conversion inside the loop leaves the C
    // library's last offset on one side of the change or the other.
    const QDateTime after = last.toLocalTime();

    // Every minute, and the middle of it.
    for (qint64 ms = first.toMSecsSinceEpoch(); ms <= last.toMSecsSinceEpoch(); ms += 30000) {
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        for (const QDateTime &convertedBefore : {before, after}) {
            // The result is discarded. The call only exists to make this side's conversion the
            // most recent one before `nextSampleTimestamp` runs.
            convertedBefore.toMSecsSinceEpoch();
            const QDateTime next = EnergyLogger::nextSampleTimestamp(static_cast<Rate>(rate), time);
            const QByteArray context = time.toString(Qt::ISODate).toLatin1() + " -> "
                + next.toString(Qt::ISODate).toLatin1();
            QVERIFY2(next > time, context.constData());
            const QTime shown = next.time();
            const int minuteOfDay = shown.hour() * 60 + shown.minute();
            // The next sample shows whole seconds and a clock minute divisible by the rate. For
            // rates of a day and more, `qMin` turns the test into "at local midnight".
            QVERIFY2(shown.second() == 0 && minuteOfDay % qMin(rate, 1440) == 0,
                     context.constData());
            // A period is at most the rate and the hour that a change adds.
            if (rate < 1440)
                QVERIFY2(time.msecsTo(next) <= (rate + 60) * 60000, context.constData());
        }
    }
}

void TestEnergyLogger::calculateSampleStart_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("count");
    QTest::addColumn<QDateTime>("expected");
    QTest::addColumn<QDateTime>("sampleEnd");
    const QByteArray vienna = "Europe/Vienna";
    const QDateTime end = local("2022-06-22T12:00:00");
    // 2688 quarters back from noon is 28 days, to noon on 25 May.
    QTest::newRow("15 min: 28 days") << vienna << 15 << 2688 << local("2022-05-25T12:00:00") << end;
    QTest::newRow("month: 240 calendar months")
        << vienna << 43200 << 240 << local("2002-06-22T12:00:00") << end;
    QTest::newRow("year: 20 calendar years")
        << vienna << 525600 << 20 << local("2002-06-22T12:00:00") << end;
    QTest::newRow("one period") << vienna << 60 << 1 << local("2022-06-22T11:00:00") << end;
    QTest::newRow("day of the spring clock change: local midnight")
        << vienna << 1440 << 1 << local("2022-03-27T00:00:00") << local("2022-03-28T00:00:00");
    QTest::newRow("3 hours to 03:00 summer time: from midnight, 2 hours")
        << vienna << 180 << 1 << withOffset("2022-03-27T00:00:00+01:00")
        << withOffset("2022-03-27T03:00:00+02:00");
    QTest::newRow("3 hours to 03:00 winter time: from midnight, 4 hours")
        << vienna << 180 << 1 << withOffset("2022-10-30T00:00:00+02:00")
        << withOffset("2022-10-30T03:00:00+01:00");
    QTest::newRow("the hour to the second 03:00: from the second 02:00")
        << vienna << 60 << 1 << withOffset("2022-10-30T02:00:00+01:00")
        << withOffset("2022-10-30T03:00:00+01:00");
    QTest::newRow("two 3-hour periods to 03:00 winter time: the 4-hour one and one before")
        << vienna << 180 << 2 << withOffset("2022-10-29T21:00:00+02:00")
        << withOffset("2022-10-30T03:00:00+01:00");
    QTest::newRow("three 3-hour periods over the autumn clock change")
        << vienna << 180 << 3 << withOffset("2022-10-29T21:00:00+02:00")
        << withOffset("2022-10-30T06:00:00+01:00");
    QTest::newRow("three 3-hour periods over the spring clock change")
        << vienna << 180 << 3 << withOffset("2022-03-26T21:00:00+01:00")
        << withOffset("2022-03-27T06:00:00+02:00");
    QTest::newRow("week over the autumn clock change: local midnight")
        << vienna << 10080 << 1 << local("2022-10-24T00:00:00") << local("2022-10-31T00:00:00");
    // Counted on the local clock, also for a change of half an hour.
    const QByteArray lordHowe = "Australia/Lord_Howe";
    QTest::newRow("Lord Howe, an hour to 03:00 after the half-hour gap: from 01:00")
        << lordHowe << 60 << 1 << withOffset("2022-10-02T01:00:00+10:30")
        << withOffset("2022-10-02T03:00:00+11:00");
    QTest::newRow("Lord Howe, two hours to 03:00 after the half-hour gap: from 00:00")
        << lordHowe << 60 << 2 << withOffset("2022-10-02T00:00:00+10:30")
        << withOffset("2022-10-02T03:00:00+11:00");
    QTest::newRow("Lord Howe, three quarters to 02:45 after the gap: from 01:30")
        << lordHowe << 15 << 3 << withOffset("2022-10-02T01:30:00+10:30")
        << withOffset("2022-10-02T02:45:00+11:00");
    QTest::newRow("Moscow, 3 hours to 03:00 +03: from midnight +04, 4 hours")
        << QByteArray("Europe/Moscow") << 180 << 1 << withOffset("2014-10-26T00:00:00+04:00")
        << withOffset("2014-10-26T03:00:00+03:00");
    QTest::newRow("Moscow, two quarters to the second pass's 01:15: from the first 01:45")
        << QByteArray("Europe/Moscow") << 15 << 2 << withOffset("2014-10-26T01:45:00+04:00")
        << withOffset("2014-10-26T01:15:00+03:00");
}

void TestEnergyLogger::calculateSampleStart()
{
    QFETCH(QByteArray, zone);
    QFETCH(int, rate);
    QFETCH(int, count);
    QFETCH(QDateTime, expected);
    QFETCH(QDateTime, sampleEnd);
    TestZone::use(zone);
    QCOMPARE(EnergyLogger::calculateSampleStart(sampleEnd, static_cast<Rate>(rate), count),
             expected);
}

void TestEnergyLogger::downsampling_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("base");
    QTest::addColumn<QDateTime>("sampleEnd");
    // One value per base period from the sample start on; periods past the
    // list have no row.
    QTest::addColumn<QList<double>>("powers");
    QTest::addColumn<bool>("olderBaseRow");
    QTest::addColumn<double>("expectedPower");
    QTest::addColumn<double>("expectedTotal");
    const QByteArray vienna = "Europe/Vienna";

    // The ten values sum to 1500 and the five missing minutes count as 0 W, so the mean is 1500 /
    // 15 = 100 W. The total is the last base row's, 10.
    QTest::newRow("ten minutes of a quarter")
        << vienna << 15 << 1 << local("2022-06-22T12:15:00")
        << QList<double> {100, 200, 150, 150, 100, 200, 150, 150, 150, 150} << false << 100.0
        << 10.0;
    QTest::newRow("31-day month at 100 W")
        << vienna << 43200 << 1440 << local("2022-08-01T00:00:00") << repeated(31, 100) << false
        << 100.0 << 31.0;
    QTest::newRow("28-day month at 100 W")
        << vienna << 43200 << 1440 << local("2022-03-01T00:00:00") << repeated(28, 100) << false
        << 100.0 << 28.0;
    QTest::newRow("missing day counts as 0 W")
        << vienna << 43200 << 1440 << local("2022-08-01T00:00:00") << repeated(30, 100) << false
        << 3000.0 / 31 << 30.0;
    QTest::newRow("year of twelve months at 100 W")
        << vienna << 525600 << 43200 << local("2023-01-01T00:00:00") << repeated(12, 100) << false
        << 100.0 << 12.0;
    QTest::newRow("23-hour day at 100 W") << vienna << 1440 << 60 << local("2022-03-28T00:00:00")
                                          << repeated(23, 100) << false << 100.0 << 23.0;
    QTest::newRow("25-hour day at 100 W") << vienna << 1440 << 60 << local("2022-10-31T00:00:00")
                                          << repeated(25, 100) << false << 100.0 << 25.0;
    // The 3-hour period that the change cuts to two hours, or stretches to
    // four, is one period.
    QTest::newRow("23-hour day of 3-hour periods at 100 W")
        << vienna << 1440 << 180 << local("2022-03-28T00:00:00") << repeated(8, 100) << false
        << 100.0 << 8.0;
    QTest::newRow("25-hour day of 3-hour periods at 100 W")
        << vienna << 1440 << 180 << local("2022-10-31T00:00:00") << repeated(8, 100) << false
        << 100.0 << 8.0;
    QTest::newRow("no base rows: newest totals")
        << vienna << 15 << 1 << local("2022-06-22T12:15:00") << QList<double>() << true << 0.0
        << 42.0;
    QTest::newRow("no base rows at all") << vienna << 15 << 1 << local("2022-06-22T12:15:00")
                                         << QList<double>() << false << 0.0 << 0.0;
    // 23 hours on the clock over 23.5 hours.
    QTest::newRow("Lord Howe, spring day of 23 hours at 100 W")
        << QByteArray("Australia/Lord_Howe") << 1440 << 60
        << withOffset("2022-10-03T00:00:00+11:00") << repeated(23, 100) << false << 100.0 << 23.0;
    QTest::newRow("Moscow, 25-hour day at 100 W")
        << QByteArray("Europe/Moscow") << 1440 << 60 << withOffset("2014-10-27T00:00:00+03:00")
        << repeated(25, 100) << false << 100.0 << 25.0;
}

void TestEnergyLogger::downsampling()
{
    QFETCH(QByteArray, zone);
    QFETCH(int, rate);
    QFETCH(int, base);
    QFETCH(QDateTime, sampleEnd);
    QFETCH(QList<double>, powers);
    QFETCH(bool, olderBaseRow);
    QFETCH(double, expectedPower);
    QFETCH(double, expectedTotal);
    TestZone::use(zone);
    const Rate sampleRate = static_cast<Rate>(rate);
    const Rate baseRate = static_cast<Rate>(base);
    // The period that ends at sampleEnd, one sample back.
    const QDateTime sampleStart = EnergyLogger::calculateSampleStart(sampleEnd, sampleRate, 1);

    const QString path = newPath();
    RecordedLog log(path);
    QDateTime baseEnd = sampleStart;
    for (int i = 0; i < powers.count(); ++i) {
        // Each base row is stamped at the end of its own base period, from one base period after
        // the start. Its total is i + 1, so the last row's total equals the number of rows.
        baseEnd = EnergyLogger::nextSampleTimestamp(baseRate, baseEnd);
        log.addThingPower(baseEnd, base, thingA, powers.at(i), i + 1);
    }
    // The base rows must not run past the sampled period, or the expected values would not hold.
    QVERIFY(baseEnd <= sampleEnd);
    if (olderBaseRow)
        log.addThingPower(sampleStart.addSecs(-60), base, thingA, 500, 42);
    EnergyLogger logger(path);
    QSignalSpy added(&logger, &EnergyLogs::thingPowerEntryAdded);

    QVERIFY(logger.sampleThingPower(thingA, sampleRate, baseRate, sampleEnd));

    const ThingPowerLogEntries samples = logger.thingPowerLogs(sampleRate, {thingA});
    QCOMPARE(samples.count(), 1);
    QCOMPARE(samples.first().timestamp(), sampleEnd);
    QCOMPARE(samples.first().currentPower(), expectedPower);
    QCOMPARE(samples.first().totalConsumption(), expectedTotal);
    // One signal for the single written sample, whose first argument is the sample rate.
    QCOMPARE(added.count(), 1);
    QCOMPARE(added.first().at(0).value<Rate>(), sampleRate);
}

void TestEnergyLogger::liveLogMeans_data()
{
    QTest::addColumn<QList<int>>("offsets"); // ms from the sample start, newest first
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("expected");
    QTest::newRow("one entry from before the start")
        << QList<int> {-10000} << QList<double> {150} << 150.0;
    // 100 W holds from the start to 20 s, then 300 W to 60 s: (100 × 20 + 300 × 40) / 60 = 233.33
    // W.
    QTest::newRow("change within the minute")
        << QList<int> {20000, -10000} << QList<double> {300, 100} << 233.0 + 1.0 / 3;
    QTest::newRow("entry after the end weighs nothing")
        << QList<int> {70000, 20000, -10000} << QList<double> {999, 300, 100} << 233.0 + 1.0 / 3;
    // The 5000 W entry is followed by the 100 W entry before the start, so it must not weigh in.
    QTest::newRow("older entries are not walked")
        << QList<int> {20000, -10000, -20000} << QList<double> {300, 100, 5000} << 233.0 + 1.0 / 3;
    QTest::newRow("empty live log") << QList<int>() << QList<double>() << 0.0;
}

void TestEnergyLogger::liveLogMeans()
{
    QFETCH(QList<int>, offsets);
    QFETCH(QList<double>, values);
    QFETCH(double, expected);
    const QDateTime start = local("2022-06-22T12:00:00");
    LiveLog<ThingPowerLogEntry> liveLog;
    // The data lists entries newest first, so they are added in reverse, oldest first.
    for (int i = offsets.count() - 1; i >= 0; --i) {
        const QDateTime timestamp = start.addMSecs(offsets.at(i));
        liveLog.add(ThingPowerLogEntry(timestamp, thingA, values.at(i), 0, 0), timestamp);
    }

    QList<qint64> frames;
    const std::array<double, 1> mean = liveLog.means<1>(
        start, start.addSecs(60),
        [](const ThingPowerLogEntry &entry) {
            return std::array<double, 1> {entry.currentPower()};
        },
        [&frames](int, qint64 duration, double, const QDateTime &, const QDateTime &) {
            frames.append(duration);
        });

    QCOMPARE(mean[0], expected);
    for (qint64 duration : qAsConst(frames))
        QVERIFY(duration >= 0);
}

void TestEnergyLogger::liveLogDropsDayOldEntries_data()
{
    QTest::addColumn<QList<int>>("agesInHours"); // oldest first
    QTest::addColumn<int>("expectedCount");
    // Both setup entries are more than a day older than the new one and are dropped, leaving only
    // the new entry: 2 + 1 − 1 = 2 dropped.
    QTest::newRow("25 and 30 hours old") << QList<int> {30, 25} << 1;
    QTest::newRow("younger than a day") << QList<int> {23, 2} << 3;
    QTest::newRow("only the older one goes") << QList<int> {30, 2} << 2;
}

void TestEnergyLogger::liveLogDropsDayOldEntries()
{
    QFETCH(QList<int>, agesInHours);
    QFETCH(int, expectedCount);
    const QDateTime now = local("2022-06-22T12:00:00");
    LiveLog<PowerBalanceLogEntry> liveLog;
    // The setup entries are added at the oldest entry's time, so dropping is decided by the final
    // add at now.
    const QDateTime setUpTime = now.addSecs(-3600 * agesInHours.first());
    for (int age : agesInHours)
        liveLog.add(PowerBalanceLogEntry(now.addSecs(-3600 * age), age, 0, 0, 0, 0, 0, 0, 0),
                    setUpTime);

    const QList<PowerBalanceLogEntry> dropped
        = liveLog.add(PowerBalanceLogEntry(now, 1, 0, 0, 0, 0, 0, 0, 0), now);

    QCOMPARE(liveLog.entries().count(), expectedCount);
    QCOMPARE(dropped.count(), agesInHours.count() + 1 - expectedCount);
    QCOMPARE(liveLog.newest().timestamp(), now);
}

void TestEnergyLogger::trimKeepsRowsAtTheLimit()
{
    const QDateTime limit = local("2022-06-22T12:00:00");
    const QString path = newPath();
    RecordedLog log(path);
    // Rows at 15 minutes before, at, and after the limit. Trimming must remove only the one
    // strictly older than the limit.
    for (int minutes : {-15, 0, 15}) {
        log.addThingPower(limit.addSecs(minutes * 60), 15, thingA, 1);
        log.addPowerBalance(limit.addSecs(minutes * 60), 15, 1);
    }
    // Rows of another thing and of another rate at the same old time, which the trims must leave
    // alone.
    log.addThingPower(limit.addSecs(-900), 15, thingB, 1);
    log.addThingPower(limit.addSecs(-900), 1, thingA, 1);
    log.addPowerBalance(limit.addSecs(-900), 1, 1);
    EnergyLogger logger(path);

    logger.trimThingPower(thingA, Rate::SampleRate15Mins, limit);
    logger.trimPowerBalance(Rate::SampleRate15Mins, limit);

    QCOMPARE(log.column("SELECT timestamp FROM thingPower WHERE thingId = ? AND sampleRate = 15 "
                        "ORDER BY timestamp",
                        {thingA}),
             QStringList({QString::number(limit.toMSecsSinceEpoch()),
                          QString::number(limit.addSecs(900).toMSecsSinceEpoch())}));
    QCOMPARE(log.scalar("SELECT COUNT(*) FROM thingPower WHERE thingId = ?", {thingB}), "1");
    QCOMPARE(log.scalar("SELECT COUNT(*) FROM thingPower WHERE sampleRate = 1"), "1");
    // The rate-1 power-balance row survives, as do the two quarter-hour rows at and after the
    // limit.
    QCOMPARE(log.column("SELECT sampleRate FROM powerBalance ORDER BY sampleRate, timestamp"),
             QStringList({"1", "15", "15"}));
}

void TestEnergyLogger::rectification_data()
{
    QTest::addColumn<Minutes>("ownSamples"); // minutes before the next sample
    QTest::addColumn<Minutes>("baseSamples");
    QTest::addColumn<Minutes>("expectedSamples");
    QTest::addColumn<QList<double>>("expectedPowers");
    QTest::addColumn<double>("expectedTotal"); // of the newest added sample
    QTest::addColumn<bool>("scheduled");

    Minutes quarterOfBase;
    // One-minute base rows from 44 to 30 minutes before the next sample: the whole quarter that
    // follows the own sample at 45.
    for (int minute = 44; minute >= 30; --minute)
        quarterOfBase.append(minute);
    // The quarter ending at 30 is covered by 15 rows of 100 W, and the quarter ending at 15 has
    // none, so its power is 0. The newest total is 1000 − 30 = 970.
    QTest::newRow("gap of three periods") << Minutes {45} << quarterOfBase << Minutes {30, 15}
                                          << QList<double> {100, 0} << 970.0 << true;
    QTest::newRow("no own samples: starts at the oldest base sample")
        << Minutes() << Minutes {50, 40} << Minutes {45, 30, 15} << QList<double> {100.0 / 15, 0, 0}
        << 950.0 << true;
    QTest::newRow("no samples at all")
        << Minutes() << Minutes() << Minutes() << QList<double>() << 0.0 << true;
    // The newest own sample ends the last period before the next sample, so there is nothing to
    // fill.
    QTest::newRow("no gap") << Minutes {15} << Minutes {10} << Minutes() << QList<double>() << 0.0
                            << true;
    // Without a scheduled next sample the logger has no end up to which it could fill.
    QTest::newRow("rate never scheduled: nothing to close")
        << Minutes {45} << quarterOfBase << Minutes() << QList<double>() << 0.0 << false;
}

void TestEnergyLogger::rectification()
{
    QFETCH(Minutes, ownSamples);
    QFETCH(Minutes, baseSamples);
    QFETCH(Minutes, expectedSamples);
    QFETCH(QList<double>, expectedPowers);
    QFETCH(double, expectedTotal);
    QFETCH(bool, scheduled);
    const QString path = newPath();
    RecordedLog log(path);
    EnergyLogger logger(path);
    logger.logThingPower(thingA, 0, 0, 0); // makes the thing known
    // When scheduled, nextSample is the time the logger holds. Otherwise it is only computed for
    // the row times.
    const QDateTime nextSample = scheduled
        ? scheduleSteadily(logger, Rate::SampleRate15Mins)
        : EnergyLogger::nextSampleTimestamp(Rate::SampleRate15Mins, QDateTime::currentDateTime());
    for (int minutes : ownSamples)
        log.addThingPower(nextSample.addSecs(-60 * minutes), 15, thingA, 77);
    for (int minutes : baseSamples)
        log.addThingPower(nextSample.addSecs(-60 * minutes), 1, thingA, 100, 1000 - minutes);

    logger.rectifySamples(Rate::SampleRate15Mins, Rate::SampleRate1Min);

    Minutes added;
    QList<double> powers;
    double newestTotal = 0;
    for (const ThingPowerLogEntry &entry :
         logger.thingPowerLogs(Rate::SampleRate15Mins, {thingA})) {
        // Each sample's distance in minutes before nextSample. The own samples are skipped,
        // leaving only those the rectification added.
        const int minutes = entry.timestamp().secsTo(nextSample) / 60;
        if (ownSamples.contains(minutes))
            continue;
        added.append(minutes);
        powers.append(entry.currentPower());
        newestTotal = entry.totalConsumption();
    }
    QCOMPARE(added, expectedSamples);
    QCOMPARE(powers, expectedPowers);
    QCOMPARE(newestTotal, expectedTotal);
    // Rectifying with no power-balance rows must not write any power-balance fillers.
    QCOMPARE(log.scalar("SELECT COUNT(*) FROM powerBalance"), "0");
}

void TestEnergyLogger::rectificationKeepsToRetention()
{
    const QString path = newPath();
    RecordedLog log(path);
    EnergyLogger logger(path);
    logger.logThingPower(thingA, 0, 0, 0);
    const QDateTime nextSample = scheduleSteadily(logger, Rate::SampleRate3Hours);
    const QDateTime oldSample = nextSample.addDays(-40);
    // A three-hour sample 40 days back, beyond the 224 samples (28 days) that rate keeps.
    log.addThingPower(oldSample, 180, thingA, 77, 5);

    logger.rectifySamples(Rate::SampleRate3Hours, Rate::SampleRate15Mins);

    const QDateTime retained
        = EnergyLogger::calculateSampleStart(nextSample, Rate::SampleRate3Hours, 224);
    const ThingPowerLogEntries samples = logger.thingPowerLogs(Rate::SampleRate3Hours, {thingA});
    QVERIFY(samples.count() > 200);
    QCOMPARE(samples.at(0).timestamp(), oldSample);
    // The period after the newest sample is sampled; the fillers keep to the retention.
    QCOMPARE(samples.at(1).timestamp(), oldSample.addSecs(3 * 3600));
    // Besides the old sample and its direct successor, at most 224 fillers are written.
    QVERIFY(samples.count() - 2 <= 224);
    for (int i = 2; i < samples.count(); ++i) {
        // Every other filler lies after the retention start and carries 0 W.
        QVERIFY(samples.at(i).timestamp() > retained);
        QCOMPARE(samples.at(i).currentPower(), 0.0);
    }
    // The newest filler ends the last period before the scheduled next sample.
    QCOMPARE(samples.last().timestamp(), nextSample.addSecs(-3 * 3600));
}

void TestEnergyLogger::rectificationWhereTheClocksChange_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("expectedCount");

    // From the sample of the day before's midnight up to the next sample
    // after the day's last period: the day's clock shows 23, 24 or 25 hours.
    const QByteArray vienna = "Europe/Vienna";
    const QDate spring(2022, 3, 27);
    const QDate autumn(2022, 10, 30);
    // For example, at one hour in spring: 24 marks on the day before, 23 on the change day and the
    // newest sample itself, 24 + 23 + 1 = 48.
    QTest::newRow("Vienna, spring, 3 hours") << vienna << spring << 180 << 15 << 8 + 8 + 1;
    QTest::newRow("Vienna, autumn, 3 hours") << vienna << autumn << 180 << 15 << 8 + 8 + 1;
    QTest::newRow("Vienna, spring, 1 hour") << vienna << spring << 60 << 15 << 24 + 23 + 1;
    QTest::newRow("Vienna, autumn, 1 hour") << vienna << autumn << 60 << 15 << 24 + 25 + 1;
    QTest::newRow("Vienna, autumn, 15 minutes") << vienna << autumn << 15 << 1 << 96 + 100 + 1;

    // Clocks that go back without a change of the daylight-saving flag.
    const QByteArray moscow = "Europe/Moscow";
    const QDate moscowDay(2014, 10, 26);
    QTest::newRow("Moscow, 15 minutes") << moscow << moscowDay << 15 << 1 << 96 + 100 + 1;
    QTest::newRow("Moscow, 1 hour") << moscow << moscowDay << 60 << 15 << 24 + 25 + 1;
    QTest::newRow("Moscow, 3 hours") << moscow << moscowDay << 180 << 15 << 8 + 8 + 1;
    QTest::newRow("Volgograd, 1 hour")
        << QByteArray("Europe/Volgograd") << QDate(2020, 12, 27) << 60 << 15 << 24 + 25 + 1;
    QTest::newRow("Juba, 1 hour") << QByteArray("Africa/Juba") << QDate(2021, 1, 31) << 60 << 15
                                  << 24 + 25 + 1;
    QTest::newRow("Ciudad Juarez, 15 minutes")
        << QByteArray("America/Ciudad_Juarez") << QDate(2022, 11, 29) << 15 << 1 << 96 + 100 + 1;
    QTest::newRow("Almaty, 1 hour")
        << QByteArray("Asia/Almaty") << QDate(2024, 2, 29) << 60 << 15 << 24 + 25 + 1;

    // Changes of half an hour.
    const QByteArray lordHowe = "Australia/Lord_Howe";
    QTest::newRow("Lord Howe, spring, 1 hour")
        << lordHowe << QDate(2022, 10, 2) << 60 << 15 << 24 + 23 + 1;
    // Lord Howe's spring day has 23.5 real hours, 94 quarters. Its hourly count is 23 because
    // 02:00 never shows.
    QTest::newRow("Lord Howe, spring, 15 minutes")
        << lordHowe << QDate(2022, 10, 2) << 15 << 1 << 96 + 94 + 1;
    // In autumn, Lord Howe's clock repeats 01:30–02:00, which holds no whole hour, so the day
    // still shows 24 hour marks.
    QTest::newRow("Lord Howe, autumn, 1 hour")
        << lordHowe << QDate(2022, 4, 3) << 60 << 15 << 24 + 24 + 1;
    QTest::newRow("Lord Howe, autumn, 3 hours")
        << lordHowe << QDate(2022, 4, 3) << 180 << 15 << 8 + 8 + 1;
}

void TestEnergyLogger::rectificationWhereTheClocksChange()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, day);
    QFETCH(int, rate);
    QFETCH(int, base);
    QFETCH(int, expectedCount);
    TestZone::use(zone);
    const QString path = newPath();
    RecordedLog log(path);
    EnergyLogger logger(path);
    logger.logThingPower(thingA, 0, 0, 0);
    const QDateTime newest = LocalTime::at(day.addDays(-1), QTime(0, 0));
    log.addThingPower(newest, rate, thingA, 77, 5);
    // 30 s after the next day's midnight, so the schedule points past that midnight and the whole
    // change day gets filled.
    const QDateTime now = LocalTime::at(day.addDays(1), QTime(0, 0)).addSecs(30);
    logger.scheduleNextSample(static_cast<Rate>(rate), now);

    logger.rectifySamples(static_cast<Rate>(rate), static_cast<Rate>(base));

    // Each sample ends a period that the local clock shows, up to the last
    // one before the time the next sample was scheduled at.
    QList<QDateTime> timestamps;
    for (const ThingPowerLogEntry &entry : logger.thingPowerLogs(static_cast<Rate>(rate), {thingA}))
        timestamps.append(entry.timestamp().toUTC());
    QList<QDateTime> expected {newest.toUTC()};
    expected.append(localMultiples(newest, now, rate));
    // The fillers must match the C library's local multiples one by one, in order, after the
    // newest sample.
    QCOMPARE(timestamps, expected);
    QCOMPARE(timestamps.count(), expectedCount);
}

void TestEnergyLogger::rectificationReportsRefusedTransaction()
{
    const QString path = newPath();
    RecordedLog log(path);
    EnergyLogger logger(path);
    logger.logThingPower(thingA, 0, 0, 0);
    const QDateTime nextSample = scheduleSteadily(logger, Rate::SampleRate15Mins);
    log.addThingPower(nextSample.addSecs(-60 * 45), 15, thingA, 77);

    // A transaction left open on the logger's own connection: SQLite refuses
    // to begin the fillers' one.
    QSqlDatabase connection;
    for (const QString &name : QSqlDatabase::connectionNames()) {
        // Of all connections, only the logger's own is wanted: it shows the same file and its name
        // starts with "energylogs-".
        if (QSqlDatabase::database(name, false).databaseName() == path
            && name.startsWith(QLatin1String("energylogs-")))
            connection = QSqlDatabase::database(name, false);
    }
    QVERIFY(connection.isOpen());
    QVERIFY(QSqlQuery(connection).exec(QStringLiteral("BEGIN;")));

    // One warning is expected for each series the rectification fills, the power balance and the
    // thing.
    for (const char *series : {"the power balance", "thing"})
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Failed to begin the transaction "
                                                               "for the filler samples of \"%1")
                                                    .arg(QLatin1String(series))));
    logger.rectifySamples(Rate::SampleRate15Mins, Rate::SampleRate1Min);

    // The fillers are written all the same.
    QCOMPARE(logger.thingPowerLogs(Rate::SampleRate15Mins, {thingA}).count(), 3);
    // Ends the transaction opened above on the logger's connection.
    QVERIFY(QSqlQuery(connection).exec(QStringLiteral("ROLLBACK;")));
}

void TestEnergyLogger::queryText_data()
{
    QTest::addColumn<bool>("thingPower");
    QTest::addColumn<QList<QUuid>>("thingIds");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<QVariantList>("expectedValues");

    const QDateTime from = local("2022-06-22T00:00:00");
    const QDateTime to = local("2022-06-23T00:00:00");
    const qint64 fromMs = from.toMSecsSinceEpoch();
    const qint64 toMs = to.toMSecsSinceEpoch();
    QTest::newRow("power balance, no bounds")
        << false << QList<QUuid>() << QDateTime() << QDateTime()
        << "SELECT * FROM powerBalance WHERE sampleRate = ?" << QVariantList {15};
    QTest::newRow("power balance, from") << false << QList<QUuid>() << from << QDateTime()
                                         << "SELECT * FROM powerBalance WHERE sampleRate = ? AND "
                                            "timestamp >= ?"
                                         << QVariantList {15, fromMs};
    QTest::newRow("power balance, to") << false << QList<QUuid>() << QDateTime() << to
                                       << "SELECT * FROM powerBalance WHERE sampleRate = ? AND "
                                          "timestamp <= ?"
                                       << QVariantList {15, toMs};
    QTest::newRow("power balance, epoch is a bound")
        << false << QList<QUuid>() << QDateTime::fromMSecsSinceEpoch(0) << to
        << "SELECT * FROM powerBalance WHERE sampleRate = ? AND timestamp >= ? AND "
           "timestamp <= ?"
        << QVariantList {15, qint64(0), toMs};
    QTest::newRow("thing power, every thing")
        << true << QList<QUuid>() << from << to
        << "SELECT * FROM thingPower WHERE sampleRate = ? AND timestamp >= ? AND timestamp <= ?"
        << QVariantList {15, fromMs, toMs};
    QTest::newRow("thing power, one thing")
        << true << QList<QUuid> {thingA} << QDateTime() << QDateTime()
        << "SELECT * FROM thingPower WHERE sampleRate = ? AND "
           "(thingId = ? )"
        << QVariantList {15, thingA};
    QTest::newRow("thing power, two things")
        << true << QList<QUuid> {thingA, thingB} << from << to
        << "SELECT * FROM thingPower WHERE sampleRate = ? AND (thingId = ? OR thingId = ? ) "
           "AND timestamp >= ? AND timestamp <= ?"
        << QVariantList {15, thingA, thingB, fromMs, toMs};
}

void TestEnergyLogger::queryText()
{
    QFETCH(bool, thingPower);
    QFETCH(QList<QUuid>, thingIds);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(QString, expectedText);
    QFETCH(QVariantList, expectedValues);

    const QList<EnergyLogQuery> queries = thingPower
        ? EnergyLogQuery::thingPowerSeries(15, thingIds, from, to)
        : QList<EnergyLogQuery> {EnergyLogQuery::powerBalanceSeries(15, from, to)};

    QCOMPARE(queries.count(), 1);
    QCOMPARE(queries.first().text(), expectedText);
    QCOMPARE(queries.first().boundValues(), expectedValues);
}

void TestEnergyLogger::longThingListsAreChunked()
{
    QList<QUuid> thingIds;
    // 2000 ids, with the two known things placed at the first and the 1501st positions.
    for (int i = 0; i < 2000; ++i)
        thingIds.append(QUuid::createUuid());
    thingIds[0] = thingA;
    thingIds[1500] = thingB;
    const QDateTime from = local("2022-06-22T00:00:00");

    const QList<EnergyLogQuery> queries
        = EnergyLogQuery::thingPowerSeries(1, thingIds, from, from.addDays(1));
    QList<QUuid> queried;
    for (const EnergyLogQuery &query : queries) {
        const QVariantList values = query.boundValues();
        // Each chunk binds the rate first, then its ids, then the two time bounds. The inner loop
        // skips the first and the last two values.
        QVERIFY(values.count() <= EnergyLogQuery::maxBoundValues);
        QCOMPARE(values.first(), QVariant(1));
        QCOMPARE(query.text().count(QLatin1Char('?')), values.count());
        for (int i = 1; i < values.count() - 2; ++i)
            queried.append(values.at(i).toUuid());
    }
    QCOMPARE(queries.count(), 3);
    // The chunks together hold every id once, in the order given.
    QCOMPARE(queried, thingIds);

    const QString path = newPath();
    RecordedLog log(path);
    log.addThingPower(from.addSecs(60), 1, thingA, 10);
    log.addThingPower(from.addSecs(60), 1, thingB, 20);
    // A third thing outside the list, whose row must not be returned.
    log.addThingPower(from.addSecs(60), 1, QUuid::createUuid(), 30);
    EnergyLogger logger(path);
    QList<ThingId> ids(thingIds.cbegin(), thingIds.cend());
    const ThingPowerLogEntries entries = logger.thingPowerLogs(Rate::SampleRate1Min, ids);
    QCOMPARE(entries.count(), 2);
    QCOMPARE(entries.at(0).thingId(), ThingId(thingA));
    QCOMPARE(entries.at(1).thingId(), ThingId(thingB));
}

void TestEnergyLogger::seriesQueries()
{
    const QString path = newPath();
    RecordedLog log(path);
    // Rows are inserted out of time order, and the series must read back sorted ascending, with
    // UTC timestamps.
    for (const QString &time : QStringList {"12:30", "12:00", "12:15"})
        log.addPowerBalance(local("2022-06-22T" + time + ":00"), 15, 100);
    // A one-minute row inside the range, which the quarter-hour series must leave out.
    log.addPowerBalance(local("2022-06-22T12:14:00"), 1, 100);
    log.addThingPower(local("2022-06-22T12:01:00"), 1, thingA, 10);
    log.addThingPower(local("2022-06-22T12:02:00"), 1, thingA, 11);
    log.addThingPower(local("2022-06-22T12:01:00"), 1, thingB, 20);
    EnergyLogger logger(path);

    const PowerBalanceLogEntries all = logger.powerBalanceLogs(Rate::SampleRate15Mins);
    QCOMPARE(all.count(), 3);
    QCOMPARE(all.at(0).timestamp(), local("2022-06-22T12:00:00"));
    QCOMPARE(all.at(2).timestamp(), local("2022-06-22T12:30:00"));
    QCOMPARE(all.at(0).timestamp().timeSpec(), Qt::UTC);
    const QDateTime quarter = local("2022-06-22T12:15:00");
    // Both bounds are inclusive, so from = to = 12:15 returns the one row at 12:15.
    QCOMPARE(logger.powerBalanceLogs(Rate::SampleRate15Mins, quarter, quarter).count(), 1);
    // An unknown rate returns nothing.
    QVERIFY(logger.powerBalanceLogs(static_cast<Rate>(-1)).isEmpty());

    // Without a thing list, every thing's one-minute rows are returned.
    QCOMPARE(logger.thingPowerLogs(Rate::SampleRate1Min).count(), 3);
    const ThingPowerLogEntries ofA = logger.thingPowerLogs(Rate::SampleRate1Min, {thingA});
    QCOMPARE(ofA.count(), 2);
    QCOMPARE(ofA.at(1).currentPower(), 11.0);
    QCOMPARE(ofA.at(1).timestamp().time(), QTime(12, 2));
    QVERIFY(logger.thingPowerLogs(Rate::SampleRate1Min, {ThingId::createUuid()}).isEmpty());
}

void TestEnergyLogger::latestEntries()
{
    const QString path = newPath();
    RecordedLog log(path);
    log.addPowerBalance(local("2022-06-22T12:15:00"), 15, 100, 10);
    log.addPowerBalance(local("2022-06-22T13:00:00"), 60, 100, 20, 3);
    log.addThingPower(local("2022-06-22T12:01:00"), 1, thingA, 10);
    log.addThingPower(local("2022-06-22T12:02:00"), 1, thingA, 11, 8);
    EnergyLogger logger(path);

    const PowerBalanceLogEntry newest = logger.latestLogEntry(Rate::SampleRateAny);
    // `SampleRateAny` picks the newest row over all rates: 13:00 at the hourly rate beats 12:15.
    QCOMPARE(newest.timestamp(), local("2022-06-22T13:00:00"));
    QCOMPARE(newest.totalConsumption(), 20.0);
    QCOMPARE(newest.totalReturn(), 3.0);
    // There are no one-minute power-balance rows, so the entry's timestamp is null.
    QVERIFY(logger.latestLogEntry(Rate::SampleRate1Min).timestamp().isNull());

    const ThingPowerLogEntry newestOfA = logger.latestLogEntry(Rate::SampleRate1Min, thingA);
    QCOMPARE(newestOfA.thingId(), ThingId(thingA));
    QCOMPARE(newestOfA.timestamp(), local("2022-06-22T12:02:00"));
    QCOMPARE(newestOfA.timestamp().timeSpec(), Qt::UTC);
    QCOMPARE(newestOfA.totalConsumption(), 8.0);

    QCOMPARE(logger.oldestThingPowerTimestamp(thingA, Rate::SampleRate1Min),
             local("2022-06-22T12:01:00"));
    // thingB has no rows, so its newest timestamp is null.
    QVERIFY(logger.newestThingPowerTimestamp(thingB, Rate::SampleRate1Min).isNull());
    QCOMPARE(logger.newestPowerBalanceTimestamp(Rate::SampleRate15Mins),
             local("2022-06-22T12:15:00"));
    QVERIFY(logger.oldestPowerBalanceTimestamp(Rate::SampleRate1Min).isNull());
}

void TestEnergyLogger::thingCache()
{
    const QString path = newPath();
    RecordedLog log(path);
    log.addThingPower(local("2022-06-22T12:01:00"), 1, thingA, 10);
    log.addThingPower(local("2022-06-22T12:01:00"), 1, thingB, 20);
    EnergyLogger logger(path);

    logger.storeThingCacheEntry(thingA, 1, 2);
    // The cache is keyed by thing id, so the second store replaces the first and one row remains.
    logger.storeThingCacheEntry(thingA, 3, 4);
    QCOMPARE(log.scalar("SELECT COUNT(*) FROM thingCache"), "1");
    const ThingPowerLogEntry cached = logger.retrieveThingCacheEntry(thingA);
    // A cache entry has no timestamp and no power, only the stored totals 3 and 4.
    QVERIFY(cached.timestamp().isNull());
    QCOMPARE(cached.thingId(), ThingId(thingA));
    QCOMPARE(cached.currentPower(), 0.0);
    QCOMPARE(cached.totalConsumption(), 3.0);
    QCOMPARE(cached.totalProduction(), 4.0);
    // A thing without a cache entry gives an entry with a null thing id.
    QVERIFY(logger.retrieveThingCacheEntry(thingB).thingId().isNull());

    // Removing an unknown thing changes nothing. Removing thingA deletes its rows and drops it
    // from the known things.
    logger.removeThingLogs(ThingId::createUuid());
    logger.removeThingLogs(thingA);
    QCOMPARE(log.column("SELECT thingId FROM thingPower"), QStringList({thingB.toString()}));
    QCOMPARE(logger.knownThings(), QList<ThingId>({thingB}));
}

QTEST_GUILESS_MAIN(TestEnergyLogger)
#include "tst_energylogger.moc"

/*
 * Checks SQLite energy logs bundled as Qt resources. Each test reaches a log through open(), which
 * copies it once into the directory member and keeps a connection named after the file, so later
 * tests query the same copy. The tests cover the schema, gap-free minute coverage, the sign rules
 * of the power balance, counters that never fall and quarter-hour rows that average their minutes.
 * They also check that each catalogue case's replay window holds the expected rows. initTestCase
 * must pass before any copy can succeed, and cleanupTestCase drops every connection at the end.
 */
#include "testenergylogs.h"

#include "simulationcases.h"

#include <QFile>
#include <QResource>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QUuid>

namespace {

const QString household = QStringLiteral("2022-06-28-energylogs-pirov.sqlite");
const QString velmar = QStringLiteral("2022-08-12-velmar-energylogs.sqlite");
// balanceAndCounters runs over all four logs, while the other _data functions reach the last two
// by index 2 and 3.
const QStringList allLogs = {household, velmar, QStringLiteral("2022-06-22-energylogs.sqlite"),
                             QStringLiteral("2022-06-27-energylogs.sqlite")};

// Reads the wall-clock fields and then relabels them as UTC, so the expected timestamps do not
// depend on the machine's time zone.
qint64 utcMs(const QString &text)
{
    QDateTime dateTime = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm"));
    dateTime.setTimeSpec(Qt::UTC);
    return dateTime.toMSecsSinceEpoch();
}

// Field names come in declaration order, so the comparisons in schema also check column order; an
// unknown table yields an empty list.
QStringList columnNames(const QSqlDatabase &database, const QString &table)
{
    QStringList names;
    const QSqlRecord record = database.record(table);
    for (int i = 0; i < record.count(); ++i)
        names.append(record.fieldName(i));
    return names;
}

// Drains the rest of an executed query, keeping only its first column, and leaves the query past
// its last row.
QVariantList column(QSqlQuery &query)
{
    QVariantList values;
    while (query.next())
        values.append(query.value(0));
    return values;
}

} // namespace

void TestEnergyLogs::initTestCase()
{
    // open() copies every log into this directory, so nothing can run without it.
    QVERIFY(m_directory.isValid());
}

void TestEnergyLogs::cleanupTestCase()
{
    // Also removes the connections open() added under each log's file name.
    for (const QString &name : QSqlDatabase::connectionNames())
        QSqlDatabase::removeDatabase(name);
}

void TestEnergyLogs::addDatabaseColumn()
{
    // Shared first column, so every data row starts with a log file name.
    QTest::addColumn<QString>("log");
}

// A writable copy of the resource, opened once per log.
QSqlDatabase TestEnergyLogs::open(const QString &log)
{
    // Later calls return the existing connection, so a log is copied only once per run.
    if (QSqlDatabase::contains(log))
        return QSqlDatabase::database(log);

    const QString path = m_directory.filePath(log);
    // QFile::copy does not overwrite an existing file; on failure an invalid database is returned
    // and the caller's isOpen check or query fails.
    if (!QFile::copy(QStringLiteral(":/databases/") + log, path))
        return QSqlDatabase();
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), log);
    database.setDatabaseName(path);
    // The result is not checked here; schema reports lastError when the connection did not open.
    database.open();
    return database;
}

void TestEnergyLogs::schema_data()
{
    addDatabaseColumn();
    QTest::addColumn<int>("thingCount");
    QTest::addColumn<QVariantList>("sampleRates");

    const QVariantList householdRates = {1, 15, 60, 180, 1440, 10080, 43200};
    QTest::newRow("household day") << household << 12 << householdRates;
    // This log holds one extra sample rate on top of the household rates and logs only two things.
    QTest::newRow("velmar") << velmar << 2 << (householdRates + QVariantList {525600});
    QTest::newRow("2022-06-22") << allLogs.at(2) << 12 << householdRates;
    QTest::newRow("2022-06-27") << allLogs.at(3) << 12 << householdRates;
}

void TestEnergyLogs::schema()
{
    QFETCH(QString, log);
    QFETCH(int, thingCount);
    QFETCH(QVariantList, sampleRates);

    const QResource resource(QStringLiteral(":/databases/") + log);
    QVERIFY(resource.isValid());
    // Carried as they are, so that a run copies its log without inflating it.
    QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);

    QSqlDatabase database = open(log);
    QVERIFY2(database.isOpen(), qPrintable(database.lastError().text()));
    // The comparison is exact, so an extra table or a different order fails it.
    QCOMPARE(database.tables(),
             (QStringList {"metadata", "powerBalance", "thingPower", "thingCache"}));
    QCOMPARE(columnNames(database, QStringLiteral("metadata")),
             (QStringList {"version", "generator"}));
    QCOMPARE(columnNames(database, QStringLiteral("powerBalance")),
             (QStringList {"timestamp", "sampleRate", "consumption", "production", "acquisition",
                           "storage", "totalConsumption", "totalProduction", "totalAcquisition",
                           "totalReturn"}));
    QCOMPARE(columnNames(database, QStringLiteral("thingPower")),
             (QStringList {"timestamp", "sampleRate", "thingId", "currentPower", "totalConsumption",
                           "totalProduction"}));
    QCOMPARE(columnNames(database, QStringLiteral("thingCache")),
             (QStringList {"thingId", "totalEnergyConsumed", "totalEnergyProduced"}));

    QSqlQuery query(database);
    // The logger's two indexes come built, so that no copy builds them again.
    QVERIFY(query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                      "sql IS NOT NULL ORDER BY name;")));
    QCOMPARE(column(query), (QVariantList {"idx_powerBalance", "idx_thingPower"}));
    // The generator's name tells a stand-in from a recorded log.
    QVERIFY(query.exec(QStringLiteral("SELECT version, generator FROM metadata;")));
    // The metadata table must hold exactly one row, with version 1.
    QVERIFY(query.next());
    QCOMPARE(query.value(0), QVariant(1));
    QCOMPARE(query.value(1).toString(), QStringLiteral("tevra simulation stand-in generator"));
    QVERIFY(!query.next());

    // ORDER BY 1 sorts on the selected column, so both tables must hold the same ascending set of
    // rates.
    QVERIFY(query.exec(QStringLiteral("SELECT DISTINCT sampleRate FROM powerBalance ORDER BY 1;")));
    QCOMPARE(column(query), sampleRates);
    QVERIFY(query.exec(QStringLiteral("SELECT DISTINCT sampleRate FROM thingPower ORDER BY 1;")));
    QCOMPARE(column(query), sampleRates);

    QVERIFY(query.exec(QStringLiteral("SELECT DISTINCT thingId FROM thingPower;")));
    const QVariantList thingIds = column(query);
    QCOMPARE(thingIds.size(), thingCount);
    for (const QVariant &thingId : thingIds)
        QVERIFY2(!QUuid(thingId.toString()).isNull() && thingId.toString().size() == 38,
                 qPrintable(thingId.toString()));
    QVERIFY(query.exec(QStringLiteral("SELECT thingId FROM thingCache;")));
    const QVariantList cached = column(query);
    QStringList cachedIds = QVariant(cached).toStringList();
    QStringList loggedIds = QVariant(thingIds).toStringList();
    // Neither query orders its rows, so both lists are sorted first; a duplicate cache entry makes
    // them differ, since the logged list is DISTINCT.
    cachedIds.sort();
    loggedIds.sort();
    QCOMPARE(cachedIds, loggedIds);
}

void TestEnergyLogs::minuteCoverage_data()
{
    addDatabaseColumn();
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");

    // first and last are the timestamps of the first and last one-minute rows, both included.
    QTest::newRow("household day")
        << household << utcMs("2022-06-26 17:07") << utcMs("2022-06-28 14:20");
    QTest::newRow("velmar") << velmar << utcMs("2022-08-10 13:04") << utcMs("2022-08-17 13:04");
    QTest::newRow("2022-06-22") << allLogs.at(2) << utcMs("2022-06-21 08:15")
                                << utcMs("2022-06-22 08:15");
    QTest::newRow("2022-06-27") << allLogs.at(3) << utcMs("2022-06-26 07:30")
                                << utcMs("2022-06-27 07:30");
}

void TestEnergyLogs::minuteCoverage()
{
    QFETCH(QString, log);
    QFETCH(qint64, first);
    QFETCH(qint64, last);

    QSqlQuery query(open(log));
    // In the order of insertion: one row per minute, ascending, without gaps.
    QVERIFY(query.exec(
        QStringLiteral("SELECT timestamp FROM powerBalance WHERE sampleRate = 1 ORDER BY rowid;")));
    // Each row must be exactly one minute after the previous one, in rowid order.
    qint64 expected = first;
    while (query.next()) {
        QCOMPARE(query.value(0).toLongLong(), expected);
        expected += 60000;
    }
    // The loop leaves expected one step past the final row; with no rows this check fails.
    QCOMPARE(expected - 60000, last);

    QVERIFY(query.exec(QStringLiteral("SELECT thingId, COUNT(*), MIN(timestamp), MAX(timestamp) "
                                      "FROM thingPower WHERE sampleRate = 1 GROUP BY thingId;")));
    while (query.next()) {
        // Each thing covers the same window, e.g. a 24-hour span gives 86400000 / 60000 + 1 = 1441
        // rows.
        QCOMPARE(query.value(1).toLongLong(), (last - first) / 60000 + 1);
        QCOMPARE(query.value(2).toLongLong(), first);
        QCOMPARE(query.value(3).toLongLong(), last);
    }
}

void TestEnergyLogs::replayWindows()
{
    // What every case of the catalogue replays, both ends included.
    for (int family = SimulationCaseBase::FamilySingleAc;
         family <= SimulationCaseBase::FamilyMultiDc; ++family) {
        const auto cases = simulationCases(static_cast<SimulationCaseBase::Family>(family), true);
        for (const SimulationCaseBase *simulationCase : cases) {
            const SimulationCaseData *data = simulationCase->caseData();
            // The last path segment is the log's file name, which open() uses as the connection
            // name.
            QSqlQuery query(open(data->database.section(QLatin1Char('/'), -1)));
            query.prepare(QStringLiteral("SELECT COUNT(*) FROM powerBalance WHERE sampleRate = ? "
                                         "AND timestamp >= ? AND timestamp <= ?;"));
            // Positional binds follow the placeholders: rate, window start, then start plus hours.
            query.addBindValue(data->sampleRate);
            query.addBindValue(data->simulationStart.toMSecsSinceEpoch());
            query.addBindValue(
                data->simulationStart.addSecs(data->hours * 3600).toMSecsSinceEpoch());
            QVERIFY2(query.exec() && query.next(), qPrintable(data->id));
            // Both ends count, so a 24-hour case expects 24 * 60 + 1 = 1441 rows.
            QVERIFY2(query.value(0).toInt() == data->hours * 60 + 1, qPrintable(data->id));
        }
    }
}

void TestEnergyLogs::balanceAndCounters_data()
{
    addDatabaseColumn();
    // Each row is named after its log file.
    for (const QString &log : allLogs)
        QTest::newRow(qPrintable(log)) << log;
}

void TestEnergyLogs::balanceAndCounters()
{
    QFETCH(QString, log);

    QSqlQuery query(open(log));
    // Counts rows with negative consumption, positive production, nonzero storage or an
    // acquisition more than 1e-6 away from the sum of the three.
    QVERIFY(query.exec(QStringLiteral(
        "SELECT COUNT(*) FROM powerBalance WHERE consumption < 0 OR production > 0 OR "
        "storage != 0 OR ABS(acquisition - (consumption + production + storage)) > 1e-6;")));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), 0);

    // No sun at two in the morning local time.
    QVERIFY(query.exec(QStringLiteral(
        "SELECT COUNT(*), SUM(production != 0) FROM powerBalance WHERE sampleRate = 1 AND "
        "timestamp % 86400000 = 0;")));
    QVERIFY(query.next());
    QVERIFY(query.value(0).toInt() > 0);
    QCOMPARE(query.value(1).toInt(), 0);
    // ... but a sizeable plant by day.
    QVERIFY(query.exec(QStringLiteral("SELECT MIN(production) FROM powerBalance;")));
    QVERIFY(query.next());
    QVERIFY2(query.value(0).toDouble() < -200.0, qPrintable(query.value(0).toString()));

    // Counters only grow, in every series of both tables.
    const QStringList counterQueries = {
        QStringLiteral("SELECT sampleRate, totalConsumption, totalProduction, totalAcquisition, "
                       "totalReturn FROM powerBalance ORDER BY sampleRate, timestamp;"),
        QStringLiteral("SELECT thingId || sampleRate, totalConsumption, totalProduction, 0, 0 "
                       "FROM thingPower ORDER BY thingId, sampleRate, timestamp;"),
    };
    for (const QString &counterQuery : counterQueries) {
        QVERIFY(query.exec(counterQuery));
        QString series;
        QVector<double> counters(4);
        while (query.next()) {
            // The first row of each series only sets the baseline, since rows of a series are
            // adjacent under the ORDER BY.
            const bool sameSeries = query.value(0).toString() == series;
            series = query.value(0).toString();
            for (int i = 0; i < counters.size(); ++i) {
                const double value = query.value(1 + i).toDouble();
                // Equal values pass; only a decrease fails.
                QVERIFY2(!sameSeries || value >= counters.at(i), qPrintable(series));
                counters[i] = value;
            }
        }
    }
}

void TestEnergyLogs::coarseSeriesAverageMinutes()
{
    struct Minute
    {
        double consumption;
        double production;
        double totalConsumption;
    };
    QSqlQuery query(open(household));
    QVERIFY(query.exec(QStringLiteral("SELECT timestamp, consumption, production, "
                                      "totalConsumption FROM powerBalance WHERE sampleRate = 1;")));
    // One-minute rows keyed by timestamp, for lookup by each quarter hour.
    QHash<qint64, Minute> minutes;
    while (query.next()) {
        minutes.insert(
            query.value(0).toLongLong(),
            {query.value(1).toDouble(), query.value(2).toDouble(), query.value(3).toDouble()});
    }

    // Every quarter hour inside the one-minute span is the mean of its minutes
    // and carries the counters of its last minute.
    QVERIFY(
        query.exec(QStringLiteral("SELECT timestamp, consumption, production, "
                                  "totalConsumption FROM powerBalance WHERE sampleRate = 15;")));
    int quarterHours = 0;
    while (query.next()) {
        // A quarter-hour row is stamped with its last minute, e.g. a row at 12:15 covers 12:01
        // through 12:15.
        const qint64 end = query.value(0).toLongLong();
        // Quarters reaching past either end of the one-minute span are skipped; minuteCoverage
        // rules out gaps inside it.
        if (!minutes.contains(end - 14 * 60000) || !minutes.contains(end))
            continue;
        ++quarterHours;
        double consumption = 0.0;
        double production = 0.0;
        for (qint64 minute = end - 14 * 60000; minute <= end; minute += 60000) {
            // Summing each minute divided by 15 gives the mean of the 15 minutes.
            consumption += minutes.value(minute).consumption / 15.0;
            production += minutes.value(minute).production / 15.0;
        }
        QVERIFY(qAbs(query.value(1).toDouble() - consumption) < 1e-6);
        QVERIFY(qAbs(query.value(2).toDouble() - production) < 1e-6);
        // The counter must equal the last minute's value exactly, not just within a tolerance.
        QCOMPARE(query.value(3).toDouble(), minutes.value(end).totalConsumption);
    }
    // More than 150 full quarters must be checked, so a small overlap cannot pass by itself.
    QVERIFY(quarterHours > 150);
}

// Runs the slots under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestEnergyLogs)

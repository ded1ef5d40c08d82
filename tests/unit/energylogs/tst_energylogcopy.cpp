/*
 * Checks `EnergyLogCopy`, which makes a writable copy of an energy log at a copy path for one
 * sample rate. `make()` reports success, `error()` gives a message that names the copy path, and
 * `generator()` reads a value from the copy's metadata. Each test builds a source log with
 * `RecordedLog` in one temporary directory, calls `make()`, and then inspects the copied file, the
 * error text or the generator. One test plants the rollback journal of an interrupted write, plus
 * junk companion files, beside the copy path. It checks that none of them survive and that the
 * copy holds exactly the source's rows. The failing cases expect a warning that starts with "The
 * energy log copy ", alongside an error that says what is missing.
 */
#include "energylogcopy.h"
#include "energylogger.h"
#include "recordedlog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The companion files SQLite can keep next to a database: the rollback journal, the write-ahead
// log and its shared-memory index. After a successful `make()`, none of them may exist beside the
// copy.
const QStringList companionSuffixes = {"-journal", "-wal", "-shm"};

// A recorded log with one power-balance row per minute of the first day of June.
void addMinutes(RecordedLog &log, int count)
{
    // Rows start at 2022-06-01 00:00 UTC, one minute apart, with value 100 + minute. A count of
    // 1440 fills exactly that day, and 3000 runs two days on. The BEGIN/COMMIT pair writes all
    // rows as one transaction.
    const QDateTime start(QDate(2022, 6, 1), QTime(0, 0), Qt::UTC);
    log.scalar(QStringLiteral("BEGIN;"));
    for (int minute = 0; minute < count; ++minute)
        log.addPowerBalance(start.addSecs(60 * minute), 1, 100.0 + minute);
    log.scalar(QStringLiteral("COMMIT;"));
}

} // namespace

// The writable copy of an energy log that a run replays: what an earlier,
// killed run left beside it, and the check of the copy.
class TestEnergyLogCopy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void staleJournalOfKilledRun();
    void unreadableCopyFails_data();
    void unreadableCopyFails();
    void missingColumnFails_data();
    void missingColumnFails();
    void noReplayEntriesFails_data();
    void noReplayEntriesFails();
    void nullValueReadsAsZero();
    void generatorFromMetadata_data();
    void generatorFromMetadata();

private:
    QString path(const QString &fileName) const;
    // The rollback journal of a write to the log at path that never ended:
    // what a killed run leaves, kept under the returned name.
    QString interruptedJournal(const QString &logPath);

    // Shared by every test of the class. Tests use distinct file names, and those whose data rows
    // reuse a name remove the file first.
    QTemporaryDir m_directory;
};

void TestEnergyLogCopy::initTestCase()
{
    // Every path of the tests lies in this directory, so nothing after this check is meaningful
    // without it.
    QVERIFY(m_directory.isValid());
}

QString TestEnergyLogCopy::path(const QString &fileName) const
{
    return m_directory.filePath(fileName);
}

QString TestEnergyLogCopy::interruptedJournal(const QString &logPath)
{
    // In SQLite's default journal mode the file at logPath + "-journal" is removed when the
    // transaction ends. The copy taken under this other name before the rollback is what outlives
    // it.
    const QString journal = logPath + QStringLiteral(".interrupted-journal");
    RecordedLog log(logPath, RecordedLog::Open);
    // A tiny page cache makes SQLite write changed pages (and the journal
    // that can undo them) before the transaction ends.
    log.scalar(QStringLiteral("PRAGMA cache_size = 1;"));
    log.scalar(QStringLiteral("BEGIN;"));
    // Timestamps are milliseconds and midnight is a multiple of 120000, so this removes every even
    // minute, half of the 3000 rows. The doubling insert that follows changes still more pages, so
    // the journal gets real undo content.
    log.scalar(QStringLiteral("DELETE FROM powerBalance WHERE timestamp % 120000 = 0;"));
    log.scalar(QStringLiteral("INSERT INTO powerBalance SELECT * FROM powerBalance;"));
    // On a failed copy the function returns an empty string and leaves the transaction open. The
    // caller treats an empty result as failure.
    if (!QFile::copy(logPath + QStringLiteral("-journal"), journal))
        return QString();
    // The log goes back to its 3000 rows, while the saved journal still describes a write that
    // never finished.
    log.scalar(QStringLiteral("ROLLBACK;"));
    return journal;
}

void TestEnergyLogCopy::staleJournalOfKilledRun()
{
    const QString copyPath = path(QStringLiteral("stale/day.sqlite"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("stale"))));
    {
        // The earlier run's copy of another day, interrupted while it wrote.
        RecordedLog earlier(copyPath);
        // 3000 rows differ from the source's 1440, so a copy that kept or rolled back the old file
        // would fail the row count at the end.
        addMinutes(earlier, 3000);
    }
    const QString journal = interruptedJournal(copyPath);
    QVERIFY(!journal.isEmpty());
    // Under the journal's own name, the saved file looks to SQLite like an unfinished write on the
    // next open of copyPath.
    QVERIFY(QFile::rename(journal, copyPath + QStringLiteral("-journal")));
    // The WAL and shared-memory files get junk bytes, so they must be discarded rather than read.
    for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        QFile leftOver(copyPath + suffix);
        QVERIFY(leftOver.open(QIODevice::WriteOnly));
        leftOver.write("left over");
    }

    const QString sourcePath = path(QStringLiteral("source.sqlite"));
    {
        RecordedLog source(sourcePath);
        addMinutes(source, 1440);
    }

    EnergyLogCopy copy(sourcePath, copyPath, EnergyLogs::SampleRate1Min);
    // The copy must replace the stale file at copyPath rather than open it with the stale journal
    // beside it.
    QVERIFY2(copy.make(), qPrintable(copy.error()));
    for (const QString &suffix : companionSuffixes)
        QVERIFY2(!QFile::exists(copyPath + suffix), qPrintable(suffix));
    RecordedLog copied(copyPath, RecordedLog::Open);
    QCOMPARE(copied.scalar(QStringLiteral("PRAGMA integrity_check;")).toString(),
             QStringLiteral("ok"));
    // Exactly the source's day of rows, none of the earlier run's 3000.
    QCOMPARE(copied.scalar(QStringLiteral("SELECT count(*) FROM powerBalance;")).toInt(), 1440);
}

void TestEnergyLogCopy::unreadableCopyFails_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");

    // The pattern requires the table message to be followed by SQLite's "not a database" error
    // text.
    QTest::newRow("not a database") << QByteArray("a text file, no energy log")
                                    << "holds no readable table \"powerBalance\": .*not a database";
    // SQLite opens a zero-length file as an empty database, so there is no SQLite error text to
    // match here, only the missing table.
    QTest::newRow("empty file") << QByteArray() << "holds no readable table \"powerBalance\"";
}

void TestEnergyLogCopy::unreadableCopyFails()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    const QString sourcePath = path(QStringLiteral("unreadable.sqlite"));
    QFile source(sourcePath);
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write(content);
    source.close();

    EnergyLogCopy copy(sourcePath, path(QStringLiteral("unreadable-copy.sqlite")),
                       EnergyLogs::SampleRate1Min);
    // `ignoreMessage` also makes the test fail if the warning is never emitted, so `make()` must
    // warn as well as fail.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The energy log copy ")));
    QVERIFY(!copy.make());
    QVERIFY2(copy.error().contains(QRegularExpression(error)), qPrintable(copy.error()));
    // The error has to name the copy's path, not the source's.
    QVERIFY(copy.error().contains(path(QStringLiteral("unreadable-copy.sqlite"))));
}

void TestEnergyLogCopy::missingColumnFails_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");

    // Each row renames one column of powerBalance or thingPower, which `make()` must detect by
    // name.
    QTest::newRow("power balance without consumption") << "powerBalance"
                                                       << "consumption";
    QTest::newRow("power balance without timestamp") << "powerBalance"
                                                     << "timestamp";
    QTest::newRow("power balance without sample rate") << "powerBalance"
                                                       << "sampleRate";
    QTest::newRow("power balance without total return") << "powerBalance"
                                                        << "totalReturn";
    QTest::newRow("thing power without thing id") << "thingPower"
                                                  << "thingId";
    QTest::newRow("thing power without current power") << "thingPower"
                                                       << "currentPower";
    QTest::newRow("thing power without total production") << "thingPower"
                                                          << "totalProduction";
}

void TestEnergyLogCopy::missingColumnFails()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    const QString sourcePath = path(QStringLiteral("renamed-column.sqlite"));
    // Every row reuses this file name. Removing it first means each row starts from a fresh log,
    // not one with a column already renamed.
    QFile::remove(sourcePath);
    {
        // A log edited by hand: the column is there under another name.
        RecordedLog source(sourcePath);
        addMinutes(source, 3);
        // A thingPower row, so that table has content too and only the renamed column is wrong.
        source.addThingPower(QDateTime(QDate(2022, 6, 1), QTime(0, 1), Qt::UTC), 1,
                             QUuid::createUuid(), 10);
        // Table and column come from the data row. For example, "consumption" of powerBalance
        // becomes "renamed".
        source.scalar(
            QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO renamed;").arg(table, column));
    }

    EnergyLogCopy copy(sourcePath, path(QStringLiteral("renamed-column-copy.sqlite")),
                       EnergyLogs::SampleRate1Min);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The energy log copy ")));
    QVERIFY(!copy.make());
    // For the first row this is: column "consumption" of table "powerBalance".
    const QString missing = QStringLiteral("column \"%1\" of table \"%2\"").arg(column, table);
    QVERIFY2(copy.error().contains(missing), qPrintable(copy.error()));
}

// A log that the replay would read no power balance from: its run would
// step through nothing and fail only when it plots the empty day.
void TestEnergyLogCopy::noReplayEntriesFails_data()
{
    // The sample rates of the log's power-balance rows.
    QTest::addColumn<QList<int>>("sampleRates");

    QTest::newRow("empty power balance") << QList<int>();
    // Rows at rates 15 and 60 exist, but the copy is made for the one-minute rate, which the error
    // reports as sample rate 1.
    QTest::newRow("power balance of other sample rates only") << QList<int> {15, 60};
}

void TestEnergyLogCopy::noReplayEntriesFails()
{
    QFETCH(QList<int>, sampleRates);
    const QString sourcePath = path(QStringLiteral("no-replay-entries.sqlite"));
    // Both rows share the file name, so the first row's file must not feed the second.
    QFile::remove(sourcePath);
    {
        RecordedLog source(sourcePath);
        const QDateTime minute(QDate(2022, 6, 1), QTime(0, 15), Qt::UTC);
        for (int sampleRate : sampleRates)
            source.addPowerBalance(minute, sampleRate, 100.0);
        // The thingPower table does have a row, so only the missing power-balance entries can
        // cause the failure.
        source.addThingPower(minute, 1, QUuid::createUuid(), 10);
    }

    const QString copyPath = path(QStringLiteral("no-replay-entries-copy.sqlite"));
    EnergyLogCopy copy(sourcePath, copyPath, EnergyLogs::SampleRate1Min);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The energy log copy ")));
    QVERIFY(!copy.make());
    QVERIFY2(copy.error().contains(copyPath), qPrintable(copy.error()));
    QVERIFY2(copy.error().contains(
                 QStringLiteral("holds no entries of sample rate 1 in table \"powerBalance\"")),
             qPrintable(copy.error()));
}

void TestEnergyLogCopy::nullValueReadsAsZero()
{
    const QString sourcePath = path(QStringLiteral("null-consumption.sqlite"));
    const QDateTime minute(QDate(2022, 6, 1), QTime(0, 1), Qt::UTC);
    {
        RecordedLog source(sourcePath);
        // Only timestamp, sampleRate and production are set, so consumption is stored as NULL.
        source.scalar(QStringLiteral("INSERT INTO powerBalance (timestamp, sampleRate, production) "
                                     "VALUES (?, 1, 500);"),
                      {minute.toMSecsSinceEpoch()});
    }

    const QString copyPath = path(QStringLiteral("null-consumption-copy.sqlite"));
    EnergyLogCopy copy(sourcePath, copyPath, EnergyLogs::SampleRate1Min);
    QVERIFY2(copy.make(), qPrintable(copy.error()));
    // The copy is read back through `EnergyLogger`, so the NULL consumption has to come out as 0.0
    // there, next to the stored production of 500.
    EnergyLogger logger(copyPath);
    const PowerBalanceLogEntries entries = logger.powerBalanceLogs(EnergyLogs::SampleRate1Min);
    QCOMPARE(entries.count(), 1);
    QCOMPARE(entries.first().consumption(), 0.0);
    QCOMPARE(entries.first().production(), 500.0);
}

void TestEnergyLogCopy::generatorFromMetadata_data()
{
    QTest::addColumn<QString>("generator");

    // An empty generator adds no metadata column, and `generator()` must then return an empty
    // string.
    QTest::newRow("recorded log") << QString();
    QTest::newRow("stand-in log") << QStringLiteral("a generator");
}

void TestEnergyLogCopy::generatorFromMetadata()
{
    QFETCH(QString, generator);
    const QString sourcePath = path(QStringLiteral("generated.sqlite"));
    QFile::remove(sourcePath);
    {
        RecordedLog source(sourcePath);
        addMinutes(source, 1);
        if (!generator.isEmpty()) {
            // The metadata table that `RecordedLog` creates has no generator column, so the test
            // adds one before filling it for every metadata row.
            source.scalar(QStringLiteral("ALTER TABLE metadata ADD COLUMN generator TEXT;"));
            source.scalar(QStringLiteral("UPDATE metadata SET generator = ?;"), {generator});
        }
    }

    EnergyLogCopy copy(sourcePath, path(QStringLiteral("generated-copy.sqlite")),
                       EnergyLogs::SampleRate1Min);
    QVERIFY2(copy.make(), qPrintable(copy.error()));
    QCOMPARE(copy.generator(), generator);
}

QTEST_GUILESS_MAIN(TestEnergyLogCopy)
#include "tst_energylogcopy.moc"

#include "energylogcopy.h"
#include "recordedlog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QStringList companionSuffixes = {"-journal", "-wal", "-shm"};

// A recorded log with one power-balance row per minute of the first day of June.
void addMinutes(RecordedLog &log, int count)
{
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
    void generatorFromMetadata_data();
    void generatorFromMetadata();

private:
    QString path(const QString &fileName) const;
    // The rollback journal of a write to the log at path that never ended:
    // what a killed run leaves, kept under the returned name.
    QString interruptedJournal(const QString &logPath);

    QTemporaryDir m_directory;
};

void TestEnergyLogCopy::initTestCase()
{
    QVERIFY(m_directory.isValid());
}

QString TestEnergyLogCopy::path(const QString &fileName) const
{
    return m_directory.filePath(fileName);
}

QString TestEnergyLogCopy::interruptedJournal(const QString &logPath)
{
    const QString journal = logPath + QStringLiteral(".interrupted-journal");
    RecordedLog log(logPath, RecordedLog::Open);
    // A tiny page cache makes SQLite write changed pages (and the journal
    // that can undo them) before the transaction ends.
    log.scalar(QStringLiteral("PRAGMA cache_size = 1;"));
    log.scalar(QStringLiteral("BEGIN;"));
    log.scalar(QStringLiteral("DELETE FROM powerBalance WHERE timestamp % 120000 = 0;"));
    log.scalar(QStringLiteral("INSERT INTO powerBalance SELECT * FROM powerBalance;"));
    if (!QFile::copy(logPath + QStringLiteral("-journal"), journal))
        return QString();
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
        addMinutes(earlier, 3000);
    }
    const QString journal = interruptedJournal(copyPath);
    QVERIFY(!journal.isEmpty());
    QVERIFY(QFile::rename(journal, copyPath + QStringLiteral("-journal")));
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

    EnergyLogCopy copy(sourcePath, copyPath);
    QVERIFY2(copy.make(), qPrintable(copy.error()));
    for (const QString &suffix : companionSuffixes)
        QVERIFY2(!QFile::exists(copyPath + suffix), qPrintable(suffix));
    RecordedLog copied(copyPath, RecordedLog::Open);
    QCOMPARE(copied.scalar(QStringLiteral("PRAGMA integrity_check;")).toString(),
             QStringLiteral("ok"));
    QCOMPARE(copied.scalar(QStringLiteral("SELECT count(*) FROM powerBalance;")).toInt(), 1440);
}

void TestEnergyLogCopy::unreadableCopyFails_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");

    QTest::newRow("not a database") << QByteArray("a text file, no energy log")
                                    << "holds no readable table \"powerBalance\": .*not a database";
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

    EnergyLogCopy copy(sourcePath, path(QStringLiteral("unreadable-copy.sqlite")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The energy log copy ")));
    QVERIFY(!copy.make());
    QVERIFY2(copy.error().contains(QRegularExpression(error)), qPrintable(copy.error()));
    QVERIFY(copy.error().contains(path(QStringLiteral("unreadable-copy.sqlite"))));
}

void TestEnergyLogCopy::generatorFromMetadata_data()
{
    QTest::addColumn<QString>("generator");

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
        if (!generator.isEmpty()) {
            source.scalar(QStringLiteral("ALTER TABLE metadata ADD COLUMN generator TEXT;"));
            source.scalar(QStringLiteral("UPDATE metadata SET generator = ?;"), {generator});
        }
    }

    EnergyLogCopy copy(sourcePath, path(QStringLiteral("generated-copy.sqlite")));
    QVERIFY2(copy.make(), qPrintable(copy.error()));
    QCOMPARE(copy.generator(), generator);
}

QTEST_GUILESS_MAIN(TestEnergyLogCopy)
#include "tst_energylogcopy.moc"

// energy.conf and the score cache, opened as their users open them, beside a
// lock file: a lock that a killed writer left is removed before the file is
// read or written, also when it names this process (an earlier run under the
// same id); a lock that a live process holds is kept and waited for.
// CMake gives each test function 20 s, so waiting out QLockFile's stale time
// of 30 s fails.
#include "cacheprobe.h"
#include "energysettings.h"

#include <tevra/tevrasettings.h>

#include <QDir>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSysInfo>
#include <QThread>
#include <QtTest>

#include <sys/file.h>

namespace {

enum class SettingsFile { Energy, PriceCache };
enum class Access { Read, Write };

const QString providerName = QStringLiteral("Mock provider");
const QString countKey = QStringLiteral("lockTestCount");

QString pathOf(SettingsFile file)
{
    return file == SettingsFile::Energy ? TevraSettings::settingsPath() + "/energy.conf"
                                        : CacheProbe::cacheFilePath();
}

QString lockPathOf(SettingsFile file)
{
    return pathOf(file) + ".lock";
}

// The stored count: a key of energy.conf, or the length of a cached price list.
int readCount(SettingsFile file)
{
    if (file == SettingsFile::Energy)
        return EnergySettings().value(countKey, 0).toInt();
    return CacheProbe(providerName).loadCache().count();
}

void writeCount(SettingsFile file, int count)
{
    if (file == SettingsFile::Energy) {
        EnergySettings().setValue(countKey, count);
        return;
    }
    // Readers keep only slots with a start, a later end and a price.
    const QDateTime start(QDate(2024, 3, 5), QTime(0, 0), Qt::UTC);
    ScoreEntries entries;
    for (int i = 0; i < count; ++i) {
        ScoreEntry entry;
        entry.setStartDateTime(start.addSecs(3600 * i));
        entry.setEndDateTime(start.addSecs(3600 * (i + 1)));
        entries.append(entry);
    }
    CacheProbe(providerName).saveCache(entries);
}

// A lock in QLockFile's format.
QByteArray lockNaming(qint64 processId, const QString &hostName)
{
    return QByteArray::number(processId) + "\nsettings-lock-test\n" + hostName.toUtf8() + '\n';
}

qint64 endedProcessId()
{
    QProcess process;
    process.start(QStringLiteral("true"), QStringList());
    if (!process.waitForStarted())
        return 0;
    const qint64 processId = process.processId();
    process.waitForFinished();
    return processId;
}

QByteArray readLock(SettingsFile file)
{
    QFile lock(lockPathOf(file));
    return lock.open(QIODevice::ReadOnly) ? lock.readAll() : QByteArray();
}

const char *nameOf(SettingsFile file)
{
    return file == SettingsFile::Energy ? "energy.conf" : "price cache";
}

const QVector<SettingsFile> settingsFiles {SettingsFile::Energy, SettingsFile::PriceCache};

} // namespace

Q_DECLARE_METATYPE(SettingsFile)
Q_DECLARE_METATYPE(Access)

class SettingsLockTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void abandonedLockIsRemoved_data();
    void abandonedLockIsRemoved();
    void liveLockIsKept_data();
    void liveLockIsKept();
    void writeWaitsForLiveHolder_data();
    void writeWaitsForLiveHolder();
    void writeGoesOnPastLongHolder();

private:
    // The lock file a row writes, kept open while the row holds its native lock.
    QFile m_lockFile;
    // Runs while the test runs, for locks that name another live process.
    QProcess m_runningProcess;
};

void SettingsLockTest::initTestCase()
{
    m_runningProcess.start(QStringLiteral("sleep"), {QStringLiteral("3600")});
    QVERIFY(m_runningProcess.waitForStarted());
}

void SettingsLockTest::cleanupTestCase()
{
    m_runningProcess.kill();
    m_runningProcess.waitForFinished();
}

void SettingsLockTest::init()
{
    for (SettingsFile file : settingsFiles) {
        QDir().mkpath(QFileInfo(pathOf(file)).path());
        QFile::remove(pathOf(file));
        QFile::remove(lockPathOf(file));
    }
    m_lockFile.close();
}

void SettingsLockTest::abandonedLockIsRemoved_data()
{
    QTest::addColumn<SettingsFile>("file");
    QTest::addColumn<QByteArray>("lock");
    QTest::addColumn<Access>("access");

    const qint64 endedId = endedProcessId();
    QVERIFY2(endedId > 0, "no process ran to its end");
    const QByteArray ended = lockNaming(endedId, QSysInfo::machineHostName());
    const QByteArray endedWithoutHost = lockNaming(endedId, QString());
    const QByteArray thisProcess
        = lockNaming(QCoreApplication::applicationPid(), QSysInfo::machineHostName());
    for (SettingsFile file : settingsFiles) {
        const char *name = nameOf(file);
        QTest::addRow("%s, empty, read", name) << file << QByteArray() << Access::Read;
        QTest::addRow("%s, empty, write", name) << file << QByteArray() << Access::Write;
        QTest::addRow("%s, no process id, write", name)
            << file << QByteArray("\nsettings-lock-test\n") << Access::Write;
        QTest::addRow("%s, ended process, read", name) << file << ended << Access::Read;
        QTest::addRow("%s, ended process, write", name) << file << ended << Access::Write;
        QTest::addRow("%s, ended process without host, write", name)
            << file << endedWithoutHost << Access::Write;
        // Left by an earlier run under the same id, as process 1 finds after a restart.
        QTest::addRow("%s, this process, read", name) << file << thisProcess << Access::Read;
        QTest::addRow("%s, this process, write", name) << file << thisProcess << Access::Write;
    }
}

void SettingsLockTest::abandonedLockIsRemoved()
{
    QFETCH(SettingsFile, file);
    QFETCH(QByteArray, lock);
    QFETCH(Access, access);

    QFile lockFile(lockPathOf(file));
    QVERIFY(lockFile.open(QIODevice::WriteOnly));
    QCOMPARE(lockFile.write(lock), lock.size());
    lockFile.close();

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Removed the abandoned settings lock \".*\\.lock\"$"));
    if (access == Access::Read)
        QCOMPARE(readCount(file), 0);
    else
        writeCount(file, 3);
    QVERIFY(!QFile::exists(lockPathOf(file)));
    QCOMPARE(readCount(file), access == Access::Write ? 3 : 0);
}

void SettingsLockTest::liveLockIsKept_data()
{
    QTest::addColumn<SettingsFile>("file");
    QTest::addColumn<QByteArray>("lock");
    QTest::addColumn<bool>("nativelyLocked");

    const QByteArray running
        = lockNaming(m_runningProcess.processId(), QSysInfo::machineHostName());
    const QByteArray thisProcess
        = lockNaming(QCoreApplication::applicationPid(), QSysInfo::machineHostName());
    const qint64 endedId = endedProcessId();
    QVERIFY2(endedId > 0, "no process ran to its end");
    const QByteArray elsewhere = lockNaming(endedId, QStringLiteral("elsewhere.invalid"));
    for (SettingsFile file : settingsFiles) {
        const char *name = nameOf(file);
        QTest::addRow("%s, running process", name) << file << running << false;
        QTest::addRow("%s, process on another host", name) << file << elsewhere << false;
        // A writer that has created the lock and holds it, but not yet written its id.
        QTest::addRow("%s, empty, being written", name) << file << QByteArray() << true;
        QTest::addRow("%s, this process, being written", name) << file << thisProcess << true;
    }
}

void SettingsLockTest::liveLockIsKept()
{
    QFETCH(SettingsFile, file);
    QFETCH(QByteArray, lock);
    QFETCH(bool, nativelyLocked);

    m_lockFile.setFileName(lockPathOf(file));
    QVERIFY(m_lockFile.open(QIODevice::WriteOnly));
    QCOMPARE(m_lockFile.write(lock), lock.size());
    QVERIFY(m_lockFile.flush());
    if (nativelyLocked)
        QCOMPARE(::flock(m_lockFile.handle(), LOCK_EX | LOCK_NB), 0);
    else
        m_lockFile.close();

    QCOMPARE(readCount(file), 0);
    QVERIFY(QFile::exists(lockPathOf(file)));
    QCOMPARE(readLock(file), lock);
}

void SettingsLockTest::writeWaitsForLiveHolder_data()
{
    QTest::addColumn<SettingsFile>("file");
    for (SettingsFile file : settingsFiles)
        QTest::newRow(nameOf(file)) << file;
}

// The writer runs on a thread of its own while this one holds the lock; until
// it is released, nothing here may open the file, since QSettings keeps the
// file's state locked while it waits.
void SettingsLockTest::writeWaitsForLiveHolder()
{
    QFETCH(SettingsFile, file);

    QLockFile holder(lockPathOf(file));
    QVERIFY(holder.tryLock());
    const QByteArray heldLock = readLock(file);
    QScopedPointer<QThread> writer(QThread::create([file]() { writeCount(file, 2); }));
    const auto release = qScopeGuard([&]() {
        holder.unlock();
        writer->wait();
    });
    writer->start();

    QTest::qWait(300);
    QVERIFY(!writer->isFinished());
    QCOMPARE(readLock(file), heldLock);
    QVERIFY(!QFile::exists(pathOf(file)));

    holder.unlock();
    QTRY_VERIFY_WITH_TIMEOUT(writer->isFinished(), 10000);
    QCOMPARE(readCount(file), 2);
}

// A holder of Qt's lock that keeps it for seconds (a writer of another
// program that hangs) holds the guarded write of the score cache up for two
// seconds at most: it then writes without the lock, with a warning, and the
// holder keeps its lock.
void SettingsLockTest::writeGoesOnPastLongHolder()
{
    QLockFile holder(lockPathOf(SettingsFile::PriceCache));
    QVERIFY(holder.tryLock());
    const QByteArray heldLock = readLock(SettingsFile::PriceCache);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^The settings lock \".*\\.lock\" is held for more "
                                            "than 2000 ms; writing without it\\.$"));
    QScopedPointer<QThread> writer(
        QThread::create([]() { writeCount(SettingsFile::PriceCache, 2); }));
    const auto release = qScopeGuard([&]() {
        holder.unlock();
        writer->wait();
    });
    writer->start();

    QTRY_VERIFY_WITH_TIMEOUT(writer->isFinished(), 10000);
    QCOMPARE(readLock(SettingsFile::PriceCache), heldLock);
    QCOMPARE(readCount(SettingsFile::PriceCache), 2);
}

QTEST_GUILESS_MAIN(SettingsLockTest)
#include "settingslocktest.moc"

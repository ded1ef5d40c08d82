// Writers of one "energy.conf" (200 charger groups, 215 KB) in processes of
// their own: two writing at once, also through two symbolic links to the
// file, one stopped (SIGKILL) at random moments of its writes, again and
// again, and writers that meet the settings folder locked from outside.
// Every write a writer acknowledged reaches the file, no write happens
// without the lock, and nothing is left beside the file that a reader has to
// clear away. The kill test prints its seed; TEVRA_TEST_SEED sets another.

#include "chargergroupsfile.h"
#include "energysettings.h"
#include "keptsettingschanges.h"
#include "settingschange.h"

#include <tevra/tevrasettings.h>
#include <tevratests/childoutcome.h>
#include <tevratests/endedprocess.h>
#include <tevratests/filesizelimit.h>
#include <tevratests/warningcollector.h>

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int groupCount = 200;
// The moments at which the writers are stopped, the same in every run.
constexpr quint32 defaultSeed = 20221030;
const QString limitKey = QStringLiteral("phasePowerConsumptionLimit");
// A car's manual battery level, a key for each car.
const QString manualSoCKey = QStringLiteral("ManualSoCs/car%1");
// A key of the first charger group.
const QString groupKey
    = QStringLiteral("ChargingConfigurations/{00000001-0000-0000-0000-000000000000}/"
                     "targetPercentage");

QString energySettingsPath()
{
    return TevraSettings::settingsPath() + QStringLiteral("/energy.conf");
}

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Read from the file's text: this process's QSettings would keep a parse of
// a file that a writer replaced within the same millisecond.
QString storedText(const QString &section, const QString &key)
{
    const QByteArray content = fileContent(energySettingsPath());
    const QRegularExpression line("^\\[" + QRegularExpression::escape(section)
                                      + "\\]$(?:\\n[^[].*$)*?\\n" + QRegularExpression::escape(key)
                                      + "=(.*)$",
                                  QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(content)).captured(1);
}

int storedLimit()
{
    const QString text = storedText("General", limitKey);
    return text.isEmpty() ? -1 : text.toInt();
}

int storedGroupValue()
{
    const QString text = storedText("ChargingConfigurations",
                                    "%7B00000001-0000-0000-0000-000000000000%7D\\targetPercentage");
    return text.isEmpty() ? -1 : text.toInt();
}

// Every charger group keeps every key.
int storedGroupKeyCount()
{
    return QString::fromUtf8(fileContent(energySettingsPath())).count(QStringLiteral("\\"));
}

// What lies beside energy.conf, in its folder and in the folders of links to it.
QStringList filesBeside(const QStringList &linkFolders = QStringList())
{
    QStringList names;
    for (const QString &folder : QStringList {TevraSettings::settingsPath()} + linkFolders) {
        const QDir dir(folder);
        for (const QString &name : dir.entryList({QStringLiteral("energy.conf*")},
                                                 QDir::Files | QDir::System | QDir::Hidden)) {
            if (name != QLatin1String("energy.conf"))
                names.append(dir.filePath(name));
        }
    }
    return names;
}

// A symbolic link that leads to the target from the link's own folder.
bool linkRelative(const QString &target, const QString &link)
{
    const QString relative = QFileInfo(link).dir().relativeFilePath(target);
    return ::symlink(QFile::encodeName(relative).constData(), QFile::encodeName(link).constData())
        == 0;
}

// The folder that TevraSettings gives a process whose configuration base is `base`.
QString settingsFolderIn(const QString &base)
{
    return base + QLatin1Char('/') + QDir(TevraSettings::settingsPath()).dirName();
}

// The device and inode of a file, which a replacement changes.
QPair<quint64, quint64> fileId(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {status.st_dev, status.st_ino};
}

// A settings file as Qt writes the one value, read from a file of its own.
QByteArray qtWritten(const QString &key, const QVariant &value)
{
    QTemporaryDir scratch;
    const QString path = scratch.filePath(QStringLiteral("written.conf"));
    QSettings(path, QSettings::IniFormat).setValue(key, value);
    return fileContent(path);
}

// As a setter stores the phase power limit.
void storeLimit(int limit)
{
    SettingsChange change;
    change.setValue(limitKey, limit);
    EnergySettings().store(change);
}

// Holds the settings folder's write lock while it lives, as another core
// stopped inside a write would.
class FolderHolder
{
public:
    explicit FolderHolder(const QString &folder)
        // Not inherited: a child that kept the descriptor would keep the lock.
        : m_descriptor(
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        m_held = m_descriptor >= 0 && ::flock(m_descriptor, LOCK_EX | LOCK_NB) == 0;
    }
    ~FolderHolder() { release(); }
    FolderHolder(const FolderHolder &) = delete;
    FolderHolder &operator=(const FolderHolder &) = delete;

    bool isHeld() const { return m_held; }
    void release()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = -1;
        m_held = false;
    }

private:
    int m_descriptor = -1;
    bool m_held = false;
};

// The number of lines of standard output that begin so.
int linesStarting(const QByteArray &output, const QByteArray &start)
{
    int count = 0;
    for (const QByteArray &line : output.split('\n'))
        count += line.startsWith(start) ? 1 : 0;
    return count;
}

// Whether a writer warned of nothing but the removal of Qt's lock beside the
// file, which a writer killed while it held that lock leaves.
bool onlyAbandonedLocksRemoved(const QByteArray &warnings)
{
    for (const QByteArray &line : warnings.split('\n')) {
        if (!line.isEmpty() && !line.startsWith("Removed the abandoned settings lock "))
            return false;
    }
    return true;
}

// The last value that a writer printed as stored; -1 when none.
int lastStored(const QByteArray &output)
{
    const QList<QByteArray> lines = output.split('\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (line->startsWith("stored "))
            return line->mid(7).toInt();
    }
    return -1;
}

} // namespace

class TestSettingsWriters : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void writersAtOnce_data();
    void writersAtOnce();
    void stoppedWriters();
    void changeKeptWhileFolderHeld_data();
    void changeKeptWhileFolderHeld();
    void malformedWhileFolderHeld();
    void writersWhileFolderHeld();
    void changeLostAtExit();
    void entriesAtQtLockName_data();
    void entriesAtQtLockName();
    void entriesAtNamesOfTheWrite_data();
    void entriesAtNamesOfTheWrite();
    void writeThatChangesNothing_data();
    void writeThatChangesNothing();
    void namesBesideTheFile_data();
    void namesBesideTheFile();
    void openingWhileTheFolderIsHeld();

private:
    // With a configuration base, the writer's settings folder lies in it.
    void startWriter(QProcess &writer, const QString &key, int firstValue, int writes,
                     int pauseMs = 0, const QString &configurationBase = QString(),
                     bool exitAtOnce = false);

    int m_groupKeys = 0;
};

void TestSettingsWriters::init()
{
    QVERIFY(QDir().mkpath(TevraSettings::settingsPath()));
    cleanup();
    ChargerGroupsFile::write(energySettingsPath(), groupCount);
    QVERIFY(QFileInfo(energySettingsPath()).size() > 200000);
    m_groupKeys = storedGroupKeyCount();
    QVERIFY(m_groupKeys > 0);
}

void TestSettingsWriters::cleanup()
{
    QFile::remove(energySettingsPath());
    for (const QString &path : filesBeside())
        QFile::remove(path);
}

void TestSettingsWriters::startWriter(QProcess &writer, const QString &key, int firstValue,
                                      int writes, int pauseMs, const QString &configurationBase,
                                      bool exitAtOnce)
{
    if (!configurationBase.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TEVRA_DEFAULT_CONFIG_PATH"), configurationBase);
        writer.setProcessEnvironment(environment);
    }
    QStringList arguments {key, QString::number(firstValue), QString::number(writes),
                           QString::number(pauseMs)};
    if (exitAtOnce)
        arguments.append(QStringLiteral("--exit-at-once"));
    writer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/settings-writer"),
                 arguments);
    QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));
}

void TestSettingsWriters::writersAtOnce_data()
{
    QTest::addColumn<bool>("linked");
    QTest::newRow("one path") << false;
    // Each writer's energy.conf is a link in a folder of its own, one
    // absolute, one relative.
    QTest::newRow("two links to one file") << true;
}

// Each writer's last acknowledged value is in the file, though the other one
// wrote in between; and where no writer stopped, no writer warns.
void TestSettingsWriters::writersAtOnce()
{
    QFETCH(bool, linked);
    QTemporaryDir bases;
    QVERIFY(bases.isValid());
    const QString limitsBase = linked ? bases.filePath(QStringLiteral("limits")) : QString();
    const QString groupsBase = linked ? bases.filePath(QStringLiteral("groups")) : QString();
    QStringList linkFolders;
    if (linked) {
        linkFolders = QStringList {settingsFolderIn(limitsBase), settingsFolderIn(groupsBase)};
        for (const QString &folder : linkFolders)
            QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::link(energySettingsPath(), linkFolders.at(0) + "/energy.conf"));
        QVERIFY(linkRelative(energySettingsPath(), linkFolders.at(1) + "/energy.conf"));
        QCOMPARE(QFileInfo(linkFolders.at(1) + "/energy.conf").canonicalFilePath(),
                 QFileInfo(energySettingsPath()).canonicalFilePath());
    }

    constexpr int writes = 60;
    for (int round = 0; round < 8; ++round) {
        QProcess limits;
        QProcess groups;
        startWriter(limits, limitKey, 100 * round + 1, writes, 0, limitsBase);
        startWriter(groups, groupKey, 100 * round + 1, writes, 0, groupsBase);
        QVERIFY(limits.waitForFinished(60000));
        QVERIFY(groups.waitForFinished(60000));

        for (QProcess *writer : {&limits, &groups}) {
            const QByteArray errors = writer->readAllStandardError();
            QVERIFY2(ChildOutcome::problemOf(*writer, errors).isEmpty(), errors.constData());
            QCOMPARE(errors, QByteArray());
        }
        QCOMPARE(lastStored(limits.readAllStandardOutput()), 100 * round + writes);
        QCOMPARE(lastStored(groups.readAllStandardOutput()), 100 * round + writes);
        QCOMPARE(storedLimit(), 100 * round + writes);
        QCOMPARE(storedGroupValue(), 100 * round + writes);
        QCOMPARE(storedGroupKeyCount(), m_groupKeys);
        QVERIFY2(filesBeside(linkFolders).isEmpty(),
                 qPrintable(filesBeside(linkFolders).join(", ")));
        QVERIFY(QFileInfo(energySettingsPath()).isFile());
        for (const QString &folder : linkFolders)
            QVERIFY(QFileInfo(folder + "/energy.conf").isSymLink());
    }
}

// A writer stopped at any moment keeps every write it acknowledged; the next
// one (a start) finds nothing lost and leaves nothing beside the file.
void TestSettingsWriters::stoppedWriters()
{
    bool seedSet = false;
    const quint32 setSeed = qEnvironmentVariable("TEVRA_TEST_SEED").toUInt(&seedSet);
    const quint32 seed = seedSet ? setSeed : defaultSeed;
    qInfo("seed %u (TEVRA_TEST_SEED sets another)", seed);
    QRandomGenerator random(seed);

    // Until a writer acknowledges a value, the file holds the fixture's.
    int acknowledged = 25;
    QCOMPARE(storedLimit(), acknowledged);
    for (int round = 0; round < 20; ++round) {
        QProcess writer;
        startWriter(writer, limitKey, 1000 * (round + 1), 1000);
        QTest::qWait(int(random.bounded(50u, 400u)));
        writer.kill();
        QVERIFY(writer.waitForFinished());
        const QByteArray warnings = writer.readAllStandardError();
        const QString problem
            = ChildOutcome::problemOf(writer, warnings, ChildOutcome::End::KilledByTest);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY2(onlyAbandonedLocksRemoved(warnings), warnings.constData());
        const int stored = lastStored(writer.readAllStandardOutput());
        if (stored >= 0)
            acknowledged = stored;
        // The write that was stopped may have reached the file.
        const int stopped = stored >= 0 ? stored + 1 : 1000 * (round + 1);
        const int inFile = storedLimit();
        QVERIFY2(inFile == acknowledged || inFile == stopped,
                 qPrintable(QStringLiteral("round %1: %2 in the file, %3 acknowledged")
                                .arg(round)
                                .arg(inFile)
                                .arg(acknowledged)));
        QCOMPARE(storedGroupKeyCount(), m_groupKeys);
        acknowledged = inFile;

        // A start that only reads clears away what the stopped writer left.
        QProcess reader;
        startWriter(reader, limitKey, 0, 0);
        QVERIFY(reader.waitForFinished());
        const QByteArray readerWarnings = reader.readAllStandardError();
        QVERIFY2(ChildOutcome::problemOf(reader, readerWarnings).isEmpty(),
                 readerWarnings.constData());
        QVERIFY2(onlyAbandonedLocksRemoved(readerWarnings), readerWarnings.constData());
        QVERIFY2(filesBeside().isEmpty(), qPrintable(filesBeside().join(", ")));
    }

    QProcess writer;
    startWriter(writer, limitKey, 1, 2);
    QVERIFY(writer.waitForFinished());
    const QByteArray warnings = writer.readAllStandardError();
    QVERIFY2(ChildOutcome::problemOf(writer, warnings).isEmpty(), warnings.constData());
    QVERIFY2(onlyAbandonedLocksRemoved(warnings), warnings.constData());
    QCOMPARE(storedLimit(), 2);
    QCOMPARE(storedGroupKeyCount(), m_groupKeys);
    QVERIFY2(filesBeside().isEmpty(), qPrintable(filesBeside().join(", ")));
}

// A write that meets the folder locked by another process waits once for it,
// then keeps its change, warned once; later writes neither wait nor warn, and
// nothing reaches the file while the lock is held. Once it is free, the event
// loop stores all that was kept, on the file as it is then.
void TestSettingsWriters::changeKeptWhileFolderHeld_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::newRow("a file") << true;
    QTest::newRow("no file yet") << false;
}

void TestSettingsWriters::changeKeptWhileFolderHeld()
{
    QFETCH(bool, fileExists);
    if (!fileExists)
        QVERIFY(QFile::remove(energySettingsPath()));
    const QByteArray before = fileContent(energySettingsPath());
    const QPair<quint64, quint64> beforeId = fileId(energySettingsPath());
    FolderHolder holder(TevraSettings::settingsPath());
    QVERIFY(holder.isHeld());

    WarningCollector warnings;
    storeLimit(52);
    QCOMPARE(warnings.warnings().size(), 1);
    QVERIFY2(warnings.warnings().constFirst().contains(
                 "yet: another process has held the lock on the folder \""
                 + TevraSettings::settingsPath() + "\" for 2 s."),
             qPrintable(warnings.warnings().constFirst()));
    SettingsChange group;
    group.setValue(groupKey, 77);
    EnergySettings().store(group);
    storeLimit(53);
    QCOMPARE(warnings.warnings().size(), 1);
    QCOMPARE(fileId(energySettingsPath()), beforeId);
    QCOMPARE(fileContent(energySettingsPath()), before);
    QVERIFY(!KeptSettingsChanges::isEmpty());

    QCOMPARE(QFile::exists(energySettingsPath()), fileExists);

    holder.release();
    QTRY_COMPARE_WITH_TIMEOUT(storedLimit(), 53, 10000);
    QCOMPARE(storedGroupValue(), 77);
    if (fileExists)
        QCOMPARE(storedGroupKeyCount(), m_groupKeys);
    QVERIFY(KeptSettingsChanges::isEmpty());
    QCOMPARE(warnings.warnings().size(), 1);
    QVERIFY2(filesBeside().isEmpty(), qPrintable(filesBeside().join(", ")));
}

// A file edited by hand into a malformed one while a change waited for the
// lock is kept beside it before the change is stored, as at an opening.
void TestSettingsWriters::malformedWhileFolderHeld()
{
    FolderHolder holder(TevraSettings::settingsPath());
    QVERIFY(holder.isHeld());
    WarningCollector warnings;
    storeLimit(52);
    QByteArray edited = fileContent(energySettingsPath());
    edited.replace("[ChargingConfigurations]\n", "[ChargingConfigurations]\ncar1 55\n");
    QVERIFY(edited.contains("car1 55"));
    QFile file(energySettingsPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(edited), qint64(edited.size()));
    file.close();

    holder.release();
    QTRY_COMPARE_WITH_TIMEOUT(storedLimit(), 52, 10000);
    const QString copy = energySettingsPath() + ".malformed";
    const auto removeCopy = qScopeGuard([&copy]() { QFile::remove(copy); });
    QCOMPARE(fileContent(copy), edited);
    QVERIFY2(warnings.warnings().filter("malformed").size() == 2,
             qPrintable(warnings.warnings().join('\n')));
}

// Two cores that store while the folder is locked from outside are answered,
// write nothing until it is free, and then store every value they answered,
// beside the other's, without a further setter; a restart reads them all.
void TestSettingsWriters::writersWhileFolderHeld()
{
    const QByteArray before = fileContent(energySettingsPath());
    FolderHolder holder(TevraSettings::settingsPath());
    QVERIFY(holder.isHeld());
    constexpr int writes = 8;
    // Each of its values under a key of its own.
    QProcess limits;
    QProcess groups;
    startWriter(limits, manualSoCKey, 101, writes, 100);
    startWriter(groups, groupKey, 201, writes, 100);
    QByteArray limitsOutput;
    QByteArray groupsOutput;
    QTRY_VERIFY_WITH_TIMEOUT((limitsOutput += limits.readAllStandardOutput(),
                              linesStarting(limitsOutput, "answered") == writes)
                                 && (groupsOutput += groups.readAllStandardOutput(),
                                     linesStarting(groupsOutput, "answered") == writes),
                             20000);
    QCOMPARE(fileContent(energySettingsPath()), before);
    QCOMPARE(limits.state(), QProcess::Running);

    holder.release();
    QVERIFY(limits.waitForFinished(20000));
    QVERIFY(groups.waitForFinished(20000));
    for (QProcess *writer : {&limits, &groups}) {
        const QByteArray errors = writer->readAllStandardError();
        const QString problem = ChildOutcome::problemOf(*writer, errors);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // Warned once, for the one holder.
        QCOMPARE(errors.count('\n'), 1);
        QVERIFY2(errors.contains("yet: another process has held the lock"), errors.constData());
    }
    for (int value = 101; value <= 100 + writes; ++value)
        QCOMPARE(storedText("ManualSoCs", "car" + QString::number(value)).toInt(), value);
    QCOMPARE(storedGroupValue(), 200 + writes);
    QCOMPARE(storedGroupKeyCount(), m_groupKeys);
    QVERIFY2(filesBeside().isEmpty(), qPrintable(filesBeside().join(", ")));

    QProcess restart;
    startWriter(restart, limitKey, 0, 0);
    QVERIFY(restart.waitForFinished());
    const QByteArray errors = restart.readAllStandardError();
    QVERIFY2(ChildOutcome::problemOf(restart, errors).isEmpty(), errors.constData());
    QCOMPARE(errors, QByteArray());
    const EnergySettings restarted;
    QCOMPARE(restarted.value(manualSoCKey.arg(100 + writes)).toInt(), 100 + writes);
    QCOMPARE(restarted.value(groupKey).toInt(), 200 + writes);
}

// A core that ends while another process still holds the folder makes one
// bounded try and names what it could not store.
void TestSettingsWriters::changeLostAtExit()
{
    const QByteArray before = fileContent(energySettingsPath());
    FolderHolder holder(TevraSettings::settingsPath());
    QVERIFY(holder.isHeld());
    QProcess writer;
    startWriter(writer, limitKey, 52, 1, 0, QString(), true);
    QVERIFY(writer.waitForFinished(20000));
    const QByteArray errors = writer.readAllStandardError();
    QVERIFY2(ChildOutcome::problemOf(writer, errors).isEmpty(), errors.constData());
    QVERIFY2(errors.contains("yet: another process has held the lock"), errors.constData());
    QVERIFY2(errors.contains("before this process ends are lost: another process holds the lock "
                             "on the folder \""
                             + QFile::encodeName(TevraSettings::settingsPath())
                             + "\". Not stored: phasePowerConsumptionLimit"),
             errors.constData());
    QCOMPARE(fileContent(energySettingsPath()), before);
}

void TestSettingsWriters::entriesAtQtLockName_data()
{
    QTest::addColumn<QString>("name"); // after the file's
    QTest::addColumn<QString>("kind");
    QTest::newRow("a FIFO") << ".lock"
                            << "a FIFO";
    QTest::newRow("a folder") << ".lock"
                              << "a folder";
    QTest::newRow("a dangling symbolic link") << ".lock"
                                              << "a symbolic link";
    // Qt takes it to remove a lock that it finds stale: one that names a
    // running process of another program, as after a restart of a container.
    QTest::newRow("a FIFO where Qt removes a stale lock") << ".lock.rmlock"
                                                          << "a FIFO";
}

// No entry at the names of Qt's lock beside the file stops a start or a
// write, nor makes it wait: Qt would block opening a FIFO there, and take a
// folder or a link for a lock held by another program. A writer in a process
// of its own, so that a write that blocks fails the test rather than stopping
// it.
void TestSettingsWriters::entriesAtQtLockName()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    const QString lock = energySettingsPath() + ".lock";
    const QString entry = energySettingsPath() + name;
    const QByteArray entryName = QFile::encodeName(entry);
    const auto removeEntries = qScopeGuard([&]() {
        QDir().rmdir(entry);
        QFile::remove(entry);
        QFile::remove(lock);
    });
    if (entry != lock) {
        QFile held(lock);
        QVERIFY(held.open(QIODevice::WriteOnly));
        held.write("1\nanother-program\n" + QSysInfo::machineHostName().toUtf8() + '\n');
    }
    if (kind == "a FIFO")
        QCOMPARE(::mkfifo(entryName.constData(), 0600), 0);
    else if (kind == "a folder")
        QVERIFY(QDir().mkdir(entry));
    else
        QCOMPARE(::symlink("nowhere", entryName.constData()), 0);

    QProcess writer;
    startWriter(writer, limitKey, 52, 1);
    const bool finished = writer.waitForFinished(15000);
    if (!finished) {
        writer.kill();
        writer.waitForFinished();
    }
    QVERIFY2(finished, "the writer did not end");
    const QByteArray errors = writer.readAllStandardError();
    QVERIFY2(ChildOutcome::problemOf(writer, errors).isEmpty(), errors.constData());
    QCOMPARE(QString::fromLocal8Bit(errors),
             "The settings lock \"" + entry + "\" is " + kind
                 + " rather than a lock file; writing without it.\n");
    QCOMPARE(storedLimit(), 52);
}

void TestSettingsWriters::entriesAtNamesOfTheWrite_data()
{
    // After the file's name; %1: this process's id.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");

    QTest::newRow("a FIFO at the copy") << ".writing-%1"
                                        << "a FIFO";
    QTest::newRow("a FIFO at the copy's lock") << ".writing-%1.lock"
                                               << "a FIFO";
    QTest::newRow("a dangling link at the copy's lock") << ".writing-%1.lock"
                                                        << "a symbolic link";
    QTest::newRow("a link at the copy") << ".writing-%1"
                                        << "a symbolic link";
}

// What stands at a name that the write makes for itself, and Qt would block
// on or write through, is removed and logged as every removal is.
void TestSettingsWriters::entriesAtNamesOfTheWrite()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    const QString path = energySettingsPath()
        + QString(name).replace("%1", QString::number(QCoreApplication::applicationPid()));
    const QByteArray entry = QFile::encodeName(path);
    if (kind == "a FIFO")
        QCOMPARE(::mkfifo(entry.constData(), 0600), 0);
    else
        QCOMPARE(::symlink(QFile::encodeName(energySettingsPath()).constData(), entry.constData()),
                 0);
    const auto removeEntry = qScopeGuard([&path]() { QFile::remove(path); });

    QTest::ignoreMessage(QtInfoMsg,
                         qPrintable("Removed " + kind + " \"" + path
                                    + "\" that stood at a name of the write's own."));
    WarningCollector warnings;
    storeLimit(52);
    QCOMPARE(warnings.warnings(), QStringList());
    QCOMPARE(storedLimit(), 52);
    QCOMPARE(storedGroupKeyCount(), m_groupKeys);
    QVERIFY2(filesBeside().isEmpty(), qPrintable(filesBeside().join(", ")));
}

void TestSettingsWriters::writeThatChangesNothing_data()
{
    // Empty: the value as Qt writes it under the key, in a file of its own.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("key"); // empty: an absent group removed
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("held");

    const QVariant limit = 25;
    QTest::newRow("a value set to what it is") << QByteArray() << limitKey << limit << true;
    QTest::newRow("an absent group removed") << QByteArray() << QString() << QVariant() << true;
    // Qt would write the file anew without the comment and the spaces.
    QTest::newRow("a hand-written file, a value set to what it holds")
        << QByteArray("; written by hand\n[General]\nphasePowerConsumptionLimit = 25\n") << limitKey
        << limit << true;
    // Qt reads the last of the two.
    QTest::newRow("a hand-edited file with a repeated key, an absent group removed")
        << QByteArray("[General]\nphasePowerConsumptionLimit=16\nphasePowerConsumptionLimit=25\n")
        << QString() << QVariant() << true;
    // What a charging configuration holds, as Qt writes it.
    QTest::newRow("repeat days") << QByteArray() << "repeatDays" << QVariant(QVariantList {1, 5})
                                 << true;
    QTest::newRow("one repeat day")
        << QByteArray() << "repeatDays" << QVariant(QVariantList {3}) << true;
    QTest::newRow("no repeat days")
        << QByteArray() << "repeatDays" << QVariant(QVariantList()) << true;
    QTest::newRow("a locale") << QByteArray() << "locale"
                              << QVariant(QLocale(QLocale::German, QLocale::Austria)) << true;
    QTest::newRow("the default locale") << QByteArray() << "locale" << QVariant(QLocale()) << true;
    const QDateTime endTime(QDate(2022, 10, 30), QTime(0, 30), Qt::UTC);
    QTest::newRow("an end time") << QByteArray() << "endDateTime" << QVariant(endTime) << true;
    // On the local clock a time in a repeated hour reads as its first pass,
    // whichever pass Qt takes it for.
    for (const QDateTime &instant : {endTime, endTime.addSecs(3600)})
        QTest::addRow("an end time stored on the local clock, set as %s",
                      qPrintable(instant.toString(Qt::ISODate)))
            << qtWritten("endDateTime", instant.toLocalTime()) << "endDateTime" << QVariant(instant)
            << false;
    QTest::newRow("a flag written as 1")
        << QByteArray("[General]\nenabled=1\n") << "enabled" << QVariant(true) << true;
    const QUuid id("{0ca6ad88-e243-438d-a0f8-986cecf61834}");
    QTest::newRow("an id without braces")
        << QByteArray("[General]\nproviderId=0ca6ad88-e243-438d-a0f8-986cecf61834\n")
        << "providerId" << QVariant(id) << true;
    QTest::newRow("an id left empty") << QByteArray("[General]\nassignedCarId=\n")
                                      << "assignedCarId" << QVariant(QUuid()) << true;
    QTest::newRow("another id") << QByteArray("[General]\nproviderId=0ca6ad88\n") << "providerId"
                                << QVariant(id) << false;
}

// A write of what the file holds, as the manager reads it, leaves the file as
// it is and says nothing: a start with the spot market on stores the provider
// it read, a price provider clears a group it never stored, a configuration
// is saved as it was. Where the file holds it in another form that reads
// otherwise, the file is written anew.
void TestSettingsWriters::writeThatChangesNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(bool, held);
    if (content.isEmpty() && !key.isEmpty() && key != limitKey)
        content = qtWritten(key, value);
    if (!content.isEmpty()) {
        QFile file(energySettingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(content), qint64(content.size()));
    }
    const QByteArray before = fileContent(energySettingsPath());
    const QPair<quint64, quint64> beforeId = fileId(energySettingsPath());

    WarningCollector warnings;
    EnergySettings settings;
    SettingsChange change;
    if (key.isEmpty())
        change.remove(QStringLiteral("Absent"));
    else
        change.setValue(key, value);
    settings.store(change);
    QCOMPARE(warnings.warnings(), QStringList());
    QCOMPARE(fileId(energySettingsPath()) == beforeId, held);
    QCOMPARE(fileContent(energySettingsPath()) == before, held);
    QVERIFY2(filesBeside().isEmpty(), qPrintable(filesBeside().join(", ")));
}

void TestSettingsWriters::namesBesideTheFile_data()
{
    // After the file's name; %1: this process's id, %2: an ended process's.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("directory");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<bool>("stored");

    QTest::newRow("a stopped writer's copy") << ".writing-%2" << false << true << true;
    QTest::newRow("Qt's save file of it") << ".writing-%2.Ab1234" << false << true << true;
    QTest::newRow("Qt's lock of it") << ".writing-%2.lock" << false << true << true;
    QTest::newRow("Qt's lock for removing that lock")
        << ".writing-%2.lock.rmlock" << false << true << true;
    QTest::newRow("a copy that this process's id left") << ".writing-%1" << false << true << true;
    QTest::newRow("a user's file named like a copy")
        << ".writing-20250101.bak" << false << false << true;
    QTest::newRow("a number above any process id") << ".writing-4194304" << false << false << true;
    QTest::newRow("a number of eight digits") << ".writing-10000000" << false << false << true;
    QTest::newRow("a number with a leading zero") << ".writing-0%2" << false << false << true;
    QTest::newRow("another suffix") << ".writing-%2.old" << false << false << true;
    QTest::newRow("a folder named like a stopped writer's copy")
        << ".writing-%2" << true << false << true;
    // Where the write makes its copy, and where Qt locks it without end.
    QTest::newRow("a folder at this process's copy") << ".writing-%1" << true << false << false;
    QTest::newRow("a folder at the lock of this process's copy")
        << ".writing-%1.lock" << true << false << false;
}

// A write removes the files that stopped writers left beside the file, each
// logged, and nothing of other names; a name that the write makes, taken by
// what it may not remove, refuses the write with a warning that names it.
void TestSettingsWriters::namesBesideTheFile()
{
    QFETCH(QString, name);
    QFETCH(bool, directory);
    QFETCH(bool, removed);
    QFETCH(bool, stored);
    const qint64 ended = EndedProcess::id();
    QVERIFY(ended > 0);
    const QString path = energySettingsPath()
        + QString(name)
              .replace("%1", QString::number(QCoreApplication::applicationPid()))
              .replace("%2", QString::number(ended));
    QVERIFY(directory ? QDir().mkdir(path) : QFile::copy(energySettingsPath(), path));
    const auto removeEntry = qScopeGuard([&path]() {
        QDir().rmdir(path);
        QFile::remove(path);
    });

    if (removed)
        QTest::ignoreMessage(QtInfoMsg,
                             qPrintable("Removed \"" + path
                                        + "\" that a writer which no longer runs left beside "
                                          "the file."));
    WarningCollector warnings;
    storeLimit(52);
    QCOMPARE(storedLimit(), stored ? 52 : 25);
    QCOMPARE(QFileInfo::exists(path), !removed);
    if (stored) {
        QCOMPARE(warnings.warnings(), QStringList());
    } else {
        QCOMPARE(warnings.warnings().size(), 1);
        QVERIFY2(warnings.warnings().constFirst().contains(
                     "removing the entry in the way of the write's copy \"" + path
                     + "\" failed: " + qt_error_string(EISDIR) + '.'),
                 qPrintable(warnings.warnings().constFirst()));
    }
}

// An opening that finds a stopped writer's copy while another process holds
// the folder neither waits for it nor warns: it stores nothing, and the next
// write removes the copy.
void TestSettingsWriters::openingWhileTheFolderIsHeld()
{
    const qint64 ended = EndedProcess::id();
    QVERIFY(ended > 0);
    const QString copy = energySettingsPath() + ".writing-" + QString::number(ended);
    QVERIFY(QFile::copy(energySettingsPath(), copy));
    const QPair<quint64, quint64> fileBefore = fileId(energySettingsPath());
    const int folder = ::open(QFile::encodeName(TevraSettings::settingsPath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(folder >= 0);
    QCOMPARE(::flock(folder, LOCK_EX | LOCK_NB), 0);
    {
        WarningCollector warnings;
        QCOMPARE(EnergySettings().value(limitKey).toInt(), 25);
        QCOMPARE(warnings.warnings(), QStringList());
        QVERIFY(QFile::exists(copy));
        QCOMPARE(fileId(energySettingsPath()), fileBefore);
    }
    ::close(folder);

    storeLimit(52);
    QVERIFY2(filesBeside().isEmpty(), qPrintable(filesBeside().join(", ")));
    QCOMPARE(storedLimit(), 52);
}

QTEST_GUILESS_MAIN(TestSettingsWriters)
#include "testsettingswriters.moc"

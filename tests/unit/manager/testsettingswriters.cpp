// Writers of one "energy.conf" (200 charger groups, 215 KB) in processes of
// their own: two writing at once, also through two symbolic links to the
// file, and one stopped (SIGKILL) at random moments of its writes, again and
// again. Every write a writer acknowledged stays in the file, and nothing is
// left beside the file that a reader has to clear away. The kill test prints
// its seed; TEVRA_TEST_SEED sets another. The write lock takes one folder
// once in a process, however the folder is named.

#include "chargergroupsfile.h"
#include "energysettings.h"
#include "settingsfilewrite.h"
#include "settingswritelock.h"

#include <tevra/tevrasettings.h>
#include <tevratests/endedprocess.h>
#include <tevratests/filesizelimit.h>
#include <tevratests/warningcollector.h>

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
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

// Whether the folder could be locked now through a descriptor of its own.
bool folderIsFree(const QString &folder)
{
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    const bool free = descriptor >= 0 && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
    if (descriptor >= 0)
        ::close(descriptor);
    return free;
}

// The device and inode of a file, which a replacement changes.
QPair<quint64, quint64> fileId(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {status.st_dev, status.st_ino};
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
    void namesOfOneFolderNest_data();
    void namesOfOneFolderNest();
    void writeStalledPastTheLock_data();
    void writeStalledPastTheLock();
    void keptChangeOutrunByAnotherWriter();
    void writeThatChangesNothing_data();
    void writeThatChangesNothing();
    void namesBesideTheFile_data();
    void namesBesideTheFile();
    void openingWhileTheFolderIsHeld();

private:
    // With a configuration base, the writer's settings folder lies in it.
    void startWriter(QProcess &writer, const QString &key, int firstValue, int writes,
                     const QString &configurationBase = QString());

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
                                      int writes, const QString &configurationBase)
{
    if (!configurationBase.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TEVRA_DEFAULT_CONFIG_PATH"), configurationBase);
        writer.setProcessEnvironment(environment);
    }
    writer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/settings-writer"),
                 {key, QString::number(firstValue), QString::number(writes)});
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
        startWriter(limits, limitKey, 100 * round + 1, writes, limitsBase);
        startWriter(groups, groupKey, 100 * round + 1, writes, groupsBase);
        QVERIFY(limits.waitForFinished(60000));
        QVERIFY(groups.waitForFinished(60000));

        QCOMPARE(limits.readAllStandardError(), QByteArray());
        QCOMPARE(groups.readAllStandardError(), QByteArray());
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
        QVERIFY2(!warnings.contains("may have lost"), warnings.constData());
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
        QVERIFY2(!readerWarnings.contains("may have lost"), readerWarnings.constData());
        QVERIFY2(filesBeside().isEmpty(), qPrintable(filesBeside().join(", ")));
    }

    QProcess writer;
    startWriter(writer, limitKey, 1, 2);
    QVERIFY(writer.waitForFinished());
    const QByteArray warnings = writer.readAllStandardError();
    QVERIFY2(!warnings.contains("may have lost"), warnings.constData());
    QCOMPARE(storedLimit(), 2);
    QCOMPARE(storedGroupKeyCount(), m_groupKeys);
    QVERIFY2(filesBeside().isEmpty(), qPrintable(filesBeside().join(", ")));
}

void TestSettingsWriters::namesOfOneFolderNest_data()
{
    QTest::addColumn<QString>("outer"); // relative to a scratch folder
    QTest::addColumn<QString>("inner");
    // "alias" links to the folder "real"; "elsewhere/energy.conf" links to
    // "real/energy.conf", relative to its own folder.
    QTest::newRow("folder by its link") << "real/energy.conf"
                                        << "alias/energy.conf";
    QTest::newRow("linked file, then its folder") << "elsewhere/energy.conf"
                                                  << "real/energy.conf";
    QTest::newRow("other file in the folder") << "alias/energy.conf"
                                              << "real/tevra-energy-spotmarket-data.cache";
}

// The second hold nests in the first, at once: the folder of the file that a
// write replaces is locked once, whichever name leads to it.
void TestSettingsWriters::namesOfOneFolderNest()
{
    QFETCH(QString, outer);
    QFETCH(QString, inner);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QDir dir(scratch.path());
    QVERIFY(dir.mkpath("real") && dir.mkpath("elsewhere"));
    QVERIFY(QFile::link(dir.filePath("real"), dir.filePath("alias")));
    QVERIFY(linkRelative(dir.filePath("real/energy.conf"), dir.filePath("elsewhere/energy.conf")));
    const QString realFolder = dir.filePath("real");

    WarningCollector warnings;
    {
        const SettingsWriteLock first(dir.filePath(outer));
        QVERIFY(!folderIsFree(realFolder));
        // A hold that locked the folder anew would wait for the first one's
        // lock, and warn once its wait ran out.
        const SettingsWriteLock second(dir.filePath(inner));
        QVERIFY(first.isOutermost());
        QVERIFY(!second.isOutermost());
    }
    QVERIFY(folderIsFree(realFolder));
    QCOMPARE(warnings.warnings(), QStringList());
}

void TestSettingsWriters::writeStalledPastTheLock_data()
{
    QTest::addColumn<bool>("byteOrderMark"); // which the copy leaves out
    QTest::addColumn<int>("groupValue"); // what the stalled write sets
    QTest::addColumn<bool>("removesAbsentGroup"); // what it does instead
    QTest::addColumn<int>("tries");

    QTest::newRow("a changed value") << false << 77 << false << 2;
    QTest::newRow("a copy of the bytes") << true << 77 << false << 2;
    // Qt writes a copy anew for a value set to what it is.
    QTest::newRow("a value set to what it is") << false << 80 << false << 2;
    QTest::newRow("an absent group removed") << false << 0 << true << 1;
}

// A write that stalls between its copy and its rename, longer than another
// writer waits for the lock, keeps the value that the other writer stored
// meanwhile: it makes its change again on the file the other one stored.
// After both, the file and a restart hold both values, and nothing lies
// beside the file.
void TestSettingsWriters::writeStalledPastTheLock()
{
    QFETCH(bool, byteOrderMark);
    QFETCH(int, groupValue);
    QFETCH(bool, removesAbsentGroup);
    QFETCH(int, tries);

    WarningCollector warnings;
    QByteArray otherWarnings;
    bool otherFinished = false;
    int triesMade = 0;
    {
        EnergySettings settings;
        // An opening removes a mark; one written after it makes a write copy the bytes.
        if (byteOrderMark) {
            const QByteArray fixture = fileContent(energySettingsPath());
            QFile file(energySettingsPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write("\xEF\xBB\xBF" + fixture) > 0);
        }
        SettingsFileWrite::store(settings, [&](QSettings &file) {
            if (++triesMade == 1) {
                // Waits for the lock that this write holds, then stores past it.
                QProcess other;
                startWriter(other, limitKey, 52, 1);
                otherFinished = other.waitForFinished(30000);
                otherWarnings = other.readAllStandardError();
            }
            if (removesAbsentGroup)
                file.remove(QStringLiteral("Absent"));
            else
                file.setValue(groupKey, groupValue);
        });
    }
    QVERIFY(otherFinished);
    QVERIFY2(otherWarnings.contains("without the lock"), otherWarnings.constData());
    QCOMPARE(warnings.warnings(), QStringList());
    QCOMPARE(storedLimit(), 52);
    QCOMPARE(storedGroupValue(), removesAbsentGroup ? 80 : groupValue);
    QCOMPARE(triesMade, tries);
    QCOMPARE(storedGroupKeyCount(), m_groupKeys);
    QVERIFY2(filesBeside().isEmpty(), qPrintable(filesBeside().join(", ")));

    QProcess restart;
    startWriter(restart, limitKey, 0, 0);
    QVERIFY(restart.waitForFinished());
    QCOMPARE(restart.readAllStandardError(), QByteArray());
    const EnergySettings restarted;
    QCOMPARE(restarted.value(limitKey).toInt(), 52);
    QCOMPARE(restarted.value(groupKey).toInt(), removesAbsentGroup ? 80 : groupValue);
}

// A change that Qt kept from a write that could not store it goes with the
// next write's first copy; where another writer outruns that write, the kept
// change is lost with a warning of its own, and the write's own change is made
// again on what the other one stored.
void TestSettingsWriters::keptChangeOutrunByAnotherWriter()
{
    WarningCollector warnings;
    // One opening: a new one would store the kept change before the write.
    EnergySettings settings;
    {
        const FileSizeLimit nothing(0);
        SettingsFileWrite::store(settings, [](QSettings &file) { file.setValue(limitKey, 16); });
    }
    QCOMPARE(warnings.warnings().filter("Cannot store settings").size(), 1);
    bool otherFinished = false;
    int triesMade = 0;
    SettingsFileWrite::store(settings, [&](QSettings &file) {
        if (++triesMade == 1) {
            QProcess other;
            startWriter(other, limitKey, 52, 1);
            otherFinished = other.waitForFinished(30000);
        }
        file.setValue(groupKey, 77);
    });
    QVERIFY(otherFinished);
    QCOMPARE(triesMade, 2);
    QCOMPARE(warnings.warnings().size(), 2);
    QVERIFY2(
        warnings.warnings().constLast().contains("that an earlier write could not store is lost"),
        qPrintable(warnings.warnings().constLast()));
    QCOMPARE(storedLimit(), 52);
    QCOMPARE(storedGroupValue(), 77);
    QVERIFY2(filesBeside().isEmpty(), qPrintable(filesBeside().join(", ")));
}

void TestSettingsWriters::writeThatChangesNothing_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: the fixture
    QTest::addColumn<QString>("key"); // set to 25; empty: an absent group removed

    QTest::newRow("a value set to what it is") << QByteArray() << limitKey;
    QTest::newRow("an absent group removed") << QByteArray() << QString();
    // Qt reads the last of the two.
    QTest::newRow("a hand-edited file with a repeated key, an absent group removed")
        << QByteArray("[General]\nphasePowerConsumptionLimit=16\nphasePowerConsumptionLimit=25\n")
        << QString();
}

// The file stays the file it was, and nothing is said: a start with the spot
// market on stores the provider it read, and a price provider clears a group
// it never stored.
void TestSettingsWriters::writeThatChangesNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, key);
    if (!content.isEmpty()) {
        QFile file(energySettingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(content), qint64(content.size()));
    }
    const QByteArray before = fileContent(energySettingsPath());
    const QPair<quint64, quint64> beforeId = fileId(energySettingsPath());

    WarningCollector warnings;
    EnergySettings settings;
    SettingsFileWrite::store(settings, [&key](QSettings &file) {
        if (key.isEmpty())
            file.remove(QStringLiteral("Absent"));
        else
            file.setValue(key, 25);
    });
    QCOMPARE(settings.value(limitKey).toInt(), 25);
    QCOMPARE(warnings.warnings(), QStringList());
    QCOMPARE(fileId(energySettingsPath()), beforeId);
    QCOMPARE(fileContent(energySettingsPath()), before);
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
    QTest::newRow("a number above any process id") << ".writing-4194305" << false << false << true;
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
    {
        EnergySettings settings;
        SettingsFileWrite::store(settings, [](QSettings &file) { file.setValue(limitKey, 52); });
    }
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

    EnergySettings settings;
    SettingsFileWrite::store(settings, [](QSettings &file) { file.setValue(limitKey, 52); });
    QVERIFY2(filesBeside().isEmpty(), qPrintable(filesBeside().join(", ")));
    QCOMPARE(storedLimit(), 52);
}

QTEST_GUILESS_MAIN(TestSettingsWriters)
#include "testsettingswriters.moc"

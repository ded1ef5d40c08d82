// Writers of one "energy.conf" (200 charger groups, 215 KB) in processes of
// their own: two writing at once, also through two symbolic links to the
// file, and one stopped (SIGKILL) at random moments of its writes, again and
// again. Every write a writer acknowledged stays in the file, and nothing is
// left beside the file that a reader has to clear away. The kill test prints
// its seed; TEVRA_TEST_SEED sets another. The write lock takes one folder
// once in a process, however the folder is named.

#include "chargergroupsfile.h"
#include "settingswritelock.h"

#include <tevra/tevrasettings.h>
#include <tevratests/warningcollector.h>

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/file.h>
#include <thread>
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
    std::promise<QPair<bool, bool>> holds;
    std::future<QPair<bool, bool>> held = holds.get_future();
    bool outerHeldFolder = false;
    // A hold that waits for the first one's lock would wait on this thread.
    std::thread holder([&]() {
        const SettingsWriteLock first(dir.filePath(outer));
        outerHeldFolder = !folderIsFree(realFolder);
        const SettingsWriteLock second(dir.filePath(inner));
        holds.set_value({first.isOutermost(), second.isOutermost()});
    });
    const bool waited = held.wait_for(std::chrono::seconds(1)) != std::future_status::ready;
    // A hold waits for the folder's lock only up to a bound of its own, so the
    // holder ends either way; it uses this function's locals until then.
    holder.join();
    if (waited)
        QFAIL("The second hold waits for the first.");
    QVERIFY(outerHeldFolder);
    QCOMPARE(held.get(), qMakePair(true, false));
    QVERIFY(folderIsFree(realFolder));
    QCOMPARE(warnings.warnings(), QStringList());
}

QTEST_GUILESS_MAIN(TestSettingsWriters)
#include "testsettingswriters.moc"

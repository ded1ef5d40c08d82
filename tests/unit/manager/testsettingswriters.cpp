// Writers of one "energy.conf" (200 charger groups, 215 KB) in processes of
// their own: two writing at once, and one stopped (SIGKILL) at random moments
// of its writes, again and again. Every write a writer acknowledged stays in
// the file, and nothing is left beside the file that a reader has to clear
// away. The kill test prints its seed; TEVRA_TEST_SEED sets another.

#include "chargergroupsfile.h"

#include <tevra/tevrasettings.h>

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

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

// What lies beside energy.conf.
QStringList filesBeside()
{
    QStringList names = QDir(TevraSettings::settingsPath())
                            .entryList({QStringLiteral("energy.conf*")}, QDir::Files);
    names.removeOne(QStringLiteral("energy.conf"));
    return names;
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

    void writersAtOnce();
    void stoppedWriters();

private:
    void startWriter(QProcess &writer, const QString &key, int firstValue, int writes);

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
    for (const QString &name : filesBeside())
        QFile::remove(TevraSettings::settingsPath() + '/' + name);
}

void TestSettingsWriters::startWriter(QProcess &writer, const QString &key, int firstValue,
                                      int writes)
{
    writer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/settings-writer"),
                 {key, QString::number(firstValue), QString::number(writes)});
    QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));
}

// Each writer's last acknowledged value is in the file, though the other one
// wrote in between; and where no writer stopped, no writer warns.
void TestSettingsWriters::writersAtOnce()
{
    constexpr int writes = 60;
    for (int round = 0; round < 8; ++round) {
        QProcess limits;
        QProcess groups;
        startWriter(limits, limitKey, 100 * round + 1, writes);
        startWriter(groups, groupKey, 100 * round + 1, writes);
        QVERIFY(limits.waitForFinished(60000));
        QVERIFY(groups.waitForFinished(60000));

        QCOMPARE(limits.readAllStandardError(), QByteArray());
        QCOMPARE(groups.readAllStandardError(), QByteArray());
        QCOMPARE(lastStored(limits.readAllStandardOutput()), 100 * round + writes);
        QCOMPARE(lastStored(groups.readAllStandardOutput()), 100 * round + writes);
        QCOMPARE(storedLimit(), 100 * round + writes);
        QCOMPARE(storedGroupValue(), 100 * round + writes);
        QCOMPARE(storedGroupKeyCount(), m_groupKeys);
        QVERIFY2(filesBeside().isEmpty(), qPrintable(filesBeside().join(", ")));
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

    int acknowledged = -1;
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

QTEST_GUILESS_MAIN(TestSettingsWriters)
#include "testsettingswriters.moc"

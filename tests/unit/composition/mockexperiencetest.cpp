/*
 * Loads an ExperiencePluginEnergyMock into a core that is started with empty experience plug-in
 * paths, and points it at a recorded energy log. The log is either the Qt resource itself or a
 * copy placed in a temporary directory. loadExperience sets the database path before handing the
 * experience to the core's experience manager. m_experience keeps the pointer so that cleanup can
 * delete the experience and clear the copy directory under the settings path after each test.
 * holdsRecordedDay is the shared success check. The failure rows check the opposite: no manager,
 * no child and no registered namespace.
 */
#include "compositiontestbase.h"
#include "energymanagermock.h"
#include "experiencepluginenergymock.h"
#include "smartchargingmanager.h"
#include "spotmarketmanager.h"

#include <tevra/tevrasettings.h>
#include <tevracore/experiencemanager.h>
#include <tevracore/tevracore.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace tevraserver;

namespace {

// A Qt resource can't be opened for writing, so the experience is expected to write a copy of it
// into copyDirectory().
const QString recordedDatabase = QStringLiteral(":/databases/2022-06-28-energylogs-pirov.sqlite");

// The place where the experience is expected to put its writable copy of the log. One failure row
// puts a plain file here instead of a directory.
QString copyDirectory()
{
    return TevraSettings::settingsPath() + QStringLiteral("/simulation-energylogs");
}

} // namespace

// The mock energy experience inside a core that loads no other experience:
// the writable copy of the recorded log, what a failed start leaves behind,
// and the objects it composes.
class MockExperienceTest : public CompositionTestBase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void copiesLogToOwnerWritableFile_data();
    void copiesLogToOwnerWritableFile();
    void replacesEarlierCopy();
    void usesLogAtCopyPathInPlace();
    void failedInitComposesNothing_data();
    void failedInitComposesNothing();
    void composesOneOfEachInOrder();

private:
    ExperiencePluginEnergyMock *loadExperience(const QString &databasePath);
    // The recorded log copied into the test's own directory under that name.
    QString recordedDatabaseAs(const QString &fileName);
    static bool holdsRecordedDay(ExperiencePluginEnergyMock *experience);

    // A QPointer turns null if the experience is destroyed elsewhere, so the delete in cleanup
    // does nothing in that case.
    QPointer<ExperiencePluginEnergyMock> m_experience;
    // Holds copies of the log under other names, so that sources need not be resources.
    QTemporaryDir m_sourceDirectory;
};

void MockExperienceTest::initTestCase()
{
    // Empty paths stop the core from loading any experience of its own. Hello then lists only what
    // the mock registers: two entries, or none after a failed start.
    qputenv("TEVRA_EXPERIENCE_PLUGINS_PATH", "");
    qputenv("TEVRA_EXPERIENCE_PLUGINS_EXTRA_PATH", "");
    // Removes stored energy settings before the core starts, so no earlier run affects this one.
    QFile::remove(TevraSettings::settingsPath() + QStringLiteral("/energy.conf"));
    QVERIFY(m_sourceDirectory.isValid());
    // The core is started once for the whole case, and each test loads its own experience into it.
    TevraTestBase::initTestCase(QStringLiteral("*.debug=false\nEnergyExperience.debug=true"));
}

void MockExperienceTest::cleanup()
{
    // Unregisters both namespaces and closes the copied log.
    delete m_experience;
    // The path may be a file or a directory, so both are removed.
    const QFileInfo copies(copyDirectory());
    if (copies.isDir())
        QDir(copies.filePath()).removeRecursively();
    else
        QFile::remove(copies.filePath());
}

void MockExperienceTest::cleanupTestCase()
{
    TevraTestBase::cleanupTestCase();
}

// Each row pairs a source with the name its copy must get. The last suffix becomes ".sqlite", the
// other suffixes stay, and an empty base name is expected to become "energylogs".
void MockExperienceTest::copiesLogToOwnerWritableFile_data()
{
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<QString>("copyName");

    QTest::newRow("read-only resource") << recordedDatabase << "2022-06-28-energylogs-pirov.sqlite";
    QTest::newRow("suffix only") << ".sqlite"
                                 << "energylogs.sqlite";
    QTest::newRow("several suffixes") << "2022-06-28.backup.db"
                                      << "2022-06-28.backup.sqlite";
}

void MockExperienceTest::copiesLogToOwnerWritableFile()
{
    QFETCH(QString, sourceName);
    QFETCH(QString, copyName);
    // Resource paths are used as they are. Any other name is first made a real file in
    // m_sourceDirectory.
    const QString source
        = sourceName.startsWith(QLatin1String(":/")) ? sourceName : recordedDatabaseAs(sourceName);

    ExperiencePluginEnergyMock *experience = loadExperience(source);
    QVERIFY(holdsRecordedDay(experience));

    const QFileInfo copy(copyDirectory() + QLatin1Char('/') + copyName);
    QVERIFY2(copy.exists(), qPrintable(copy.filePath()));
    // Exactly one file may be in the directory, so the copy must not leave temporary or extra
    // files.
    QCOMPARE(QDir(copyDirectory()).entryList(QDir::Files), QStringList {copyName});
    // The copy must be read-write for its owner even when the source is read-only, as the resource
    // is.
    QCOMPARE(copy.permissions(),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    // The source must still exist, so it was copied rather than moved.
    QVERIFY(QFileInfo::exists(source));
}

void MockExperienceTest::replacesEarlierCopy()
{
    // Plants a stale file that only its owner can read, at the path the resource's copy will take.
    // The experience must replace it despite those permissions.
    QVERIFY(QDir().mkpath(copyDirectory()));
    const QString copyPath
        = copyDirectory() + QStringLiteral("/2022-06-28-energylogs-pirov.sqlite");
    QFile stale(copyPath);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("left over from an earlier run");
    stale.close();
    QVERIFY(stale.setPermissions(QFile::ReadOwner));

    ExperiencePluginEnergyMock *experience = loadExperience(recordedDatabase);
    QVERIFY(holdsRecordedDay(experience));
    QFile copy(copyPath);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    // The old text must be gone, so the file was overwritten rather than kept.
    QVERIFY(!copy.readAll().contains("left over"));
}

// The log here already lies in the copy directory. The test expects it to load and to stay
// writable there.
void MockExperienceTest::usesLogAtCopyPathInPlace()
{
    QVERIFY(QDir().mkpath(copyDirectory()));
    const QString copyPath = copyDirectory() + QStringLiteral("/inplace.sqlite");
    QVERIFY(QFile::copy(recordedDatabase, copyPath));

    ExperiencePluginEnergyMock *experience = loadExperience(copyPath);
    QVERIFY(holdsRecordedDay(experience));
    QVERIFY(QFileInfo(copyPath).isWritable());
}

// "warning" is a regular expression. QTest::ignoreMessage fails the test if no matching warning is
// emitted, so each row also requires its warning.
void MockExperienceTest::failedInitComposesNothing_data()
{
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<bool>("blockCopyDirectory");
    QTest::addColumn<QString>("warning");

    // The file is never created in m_sourceDirectory, so loading fails before any copy exists.
    QTest::newRow("missing log") << "missing.sqlite" << false << "^Failed to load energy log db";
    // An empty name selects the resource. The blocking file then stops the copy into the
    // directory.
    QTest::newRow("copy directory blocked by a file")
        << "" << true << "^Failed to copy energy log db .* -> ";
}

void MockExperienceTest::failedInitComposesNothing()
{
    QFETCH(QString, sourceName);
    QFETCH(bool, blockCopyDirectory);
    QFETCH(QString, warning);
    const QString source
        = sourceName.isEmpty() ? recordedDatabase : m_sourceDirectory.filePath(sourceName);
    if (blockCopyDirectory) {
        // Opening for writing creates an empty file at the directory's path. The file stays after
        // the QFile closes at the end of the scope.
        QFile blocker(copyDirectory());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    ExperiencePluginEnergyMock *experience = loadExperience(source);

    QVERIFY(!experience->energyManager());
    QVERIFY(!experience->smartChargingManager());
    QVERIFY(!experience->spotMarketManager());
    QVERIFY(experience->children().isEmpty());
    // No other experience is loaded, so any entry here could only come from the failed mock.
    QVERIFY2(helloExperiences().isEmpty(), "a failed experience registered a namespace");
    // The namespace was never registered, so the core answers the call with an error status.
    QCOMPARE(injectAndWait(QStringLiteral("Energy.GetPowerBalance")).toMap().value("status"),
             QVariant("error"));
}

// Pins the order in which the experience creates its children, and checks that its getters return
// the children at positions 0, 4 and 5.
void MockExperienceTest::composesOneOfEachInOrder()
{
    ExperiencePluginEnergyMock *experience = loadExperience(recordedDatabase);

    QStringList classNames;
    for (const QObject *child : experience->children())
        classNames.append(QString::fromLatin1(child->metaObject()->className()));
    QCOMPARE(classNames,
             QStringList({"EnergyManagerMock", "EnergyJsonHandler", "EnergyManagerConfiguration",
                          "QNetworkAccessManager", "SpotMarketManager", "SmartChargingManager",
                          "TevraEnergyJsonHandler"}));
    QCOMPARE(experience->energyManager(), experience->children().at(0));
    QCOMPARE(experience->spotMarketManager(), experience->children().at(4));
    QCOMPARE(experience->smartChargingManager(), experience->children().at(5));

    const QVariantList experiences = helloExperiences();
    // Both namespaces carry version 0.2 in the mock, and no others are expected.
    QCOMPARE(experiences.count(), 2);
    QVERIFY(experiences.contains(QVariantMap({{"name", "Energy"}, {"version", "0.2"}})));
    QVERIFY(experiences.contains(QVariantMap({{"name", "TevraEnergy"}, {"version", "0.2"}})));
    for (const QString &method : {QStringLiteral("Energy.GetPowerBalance"),
                                  QStringLiteral("TevraEnergy.GetPhasePowerLimit")})
        QCOMPARE(injectAndWait(method).toMap().value("status"), QVariant("success"));
}

ExperiencePluginEnergyMock *MockExperienceTest::loadExperience(const QString &databasePath)
{
    m_experience = new ExperiencePluginEnergyMock();
    m_experience->setDatabasePath(databasePath);
    TevraCore::instance()->experienceManager()->loadExperiencePlugin(m_experience);
    return m_experience;
}

// QFile::copy does not overwrite an existing file, so any earlier copy is removed first. If the
// copy fails, the method only warns and still returns the path, and the test then fails in
// holdsRecordedDay.
QString MockExperienceTest::recordedDatabaseAs(const QString &fileName)
{
    const QString path = m_sourceDirectory.filePath(fileName);
    QFile::remove(path);
    if (!QFile::copy(recordedDatabase, path))
        qWarning() << "Cannot copy the recorded log to" << path;
    return path;
}

// The short-circuit keeps logs() from being called when the energy manager is null, as it is after
// a failed start.
bool MockExperienceTest::holdsRecordedDay(ExperiencePluginEnergyMock *experience)
{
    return experience->energyManager() && experience->smartChargingManager()
        && experience->spotMarketManager()
        && !experience->energyManager()
                ->logs()
                ->powerBalanceLogs(EnergyLogs::SampleRate1Min)
                .isEmpty();
}

QTEST_GUILESS_MAIN(MockExperienceTest)
#include "mockexperiencetest.moc"

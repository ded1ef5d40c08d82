/*
 * Checks how EnergyManagerConfiguration loads its six tuning values. It reads them from a JSON
 * file at the storage path, or from the file named in TEVRA_ENERGY_MANAGER_CONFIG, and keeps the
 * default for each key that is absent. Each row writes a file, registers the log messages it
 * expects, constructs a configuration and compares tuningValues() with defaults() or a withValue()
 * variant. init and cleanup clear the variable and the storage file around every row so no row
 * sees another's file. The strategy-name parser and the location and format of the EnergySettings
 * INI file are checked as well.
 */
#include "energymanagerconfiguration.h"
#include "energysettings.h"

#include <tevra/tevrasettings.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Needed so ChargingShareStrategy can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(ChargingShareStrategy)

// The tuning values as one comparable list, in the order of the getters.
static QVariantList tuningValues(const EnergyManagerConfiguration &configuration)
{
    // The strategy goes in as int so it compares equal to the int that defaults() and the rows
    // hold for it.
    return {configuration.chargingEnabledLockDuration(),
            configuration.chargingCurrentLockDuration(),
            configuration.minimumScheduleDuration(),
            configuration.chargingShareRotationWindow(),
            configuration.spotMarketChargePredictableEnergyPercentage(),
            static_cast<int>(configuration.chargingShareStrategy())};
}

static QVariantList defaults()
{
    // The expected list when nothing overrides a key: durations 300, 10, 15 and 15, percentage 0.5
    // and strategy EqualPower, in getter order.
    return {300u, 10u, 15u, 15u, 0.5, static_cast<int>(EqualPower)};
}

// For example, withValue(1, 1u) gives {300u, 1u, 15u, 15u, 0.5, EqualPower}.
static QVariantList withValue(int index, const QVariant &value)
{
    QVariantList values = defaults();
    values[index] = value;
    return values;
}

class TestEnergyManagerConfiguration : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void storagePathFile_data();
    void storagePathFile();
    void environmentFile_data();
    void environmentFile();
    void strategyNames_data();
    void strategyNames();

    void settingsFileLiesInTheSettingsPath();

private:
    QString storageFilePath() const;
    void writeFile(const QString &filePath, const QByteArray &content);
    // Holds the non-resource files for environmentFile; it lives as long as the test object, so
    // files from earlier rows can remain there.
    QTemporaryDir m_directory;
};

void TestEnergyManagerConfiguration::init()
{
    // QTest calls init before every data row, so each row starts with the storage path as the only
    // source and no file at it.
    qunsetenv("TEVRA_ENERGY_MANAGER_CONFIG");
    QFile::remove(storageFilePath());
}

void TestEnergyManagerConfiguration::cleanup()
{
    // Leaves the environment and storage path as they were, so later test functions and later runs
    // start without a file.
    init();
}

QString TestEnergyManagerConfiguration::storageFilePath() const
{
    return TevraSettings::storagePath() + QStringLiteral("/energy-manager-configuration.json");
}

void TestEnergyManagerConfiguration::writeFile(const QString &filePath, const QByteArray &content)
{
    // Creates missing parent directories, so the storage path need not exist beforehand; the QFile
    // closes when it goes out of scope.
    QVERIFY(QDir().mkpath(QFileInfo(filePath).absolutePath()));
    QFile file(filePath);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

void TestEnergyManagerConfiguration::storagePathFile_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<QVariantList>("expected");
    QTest::addColumn<QString>("warning"); // a pattern, or empty for none

    // A null QByteArray makes storagePathFile skip writing, so the configuration finds no file at
    // all.
    QTest::newRow("no file") << QByteArray() << defaults() << QString();
    QTest::newRow("one key") << QByteArray(R"({"chargingCurrentLockDuration": 1})")
                             << withValue(1, 1u) << QString();
    // The extra unknownKey is ignored without a warning, and every known key is taken from the
    // file.
    QTest::newRow("every key")
        << QByteArray(R"({"chargingEnabledLockDuration": 60, "chargingCurrentLockDuration": 2,
                              "minimumScheduleDuration": 30, "chargingShareRotationWindow": 20,
                              "spotMarketChargePredictableEnergyPercentage": 0.8,
                              "chargingShareStrategy": "WeightedPower", "unknownKey": 1})")
        << QVariantList({60u, 2u, 30u, 20u, 0.8, static_cast<int>(WeightedPower)}) << QString();
    // An empty object and a top-level array both leave every default in place, yet both still log
    // the success message.
    QTest::newRow("empty object") << QByteArray("{}") << defaults() << QString();
    QTest::newRow("top-level array") << QByteArray("[1, 2]") << defaults() << QString();
    // Only unparsable JSON logs this warning; the leading "Failed" also tells storagePathFile not
    // to expect the success message.
    QTest::newRow("invalid JSON")
        << QByteArray(R"({"chargingCurrentLockDuration": 1,)") << defaults()
        << "Failed to load energy manager configuration, the JSON data seems to be invalid:.*";
    // A rejected duration becomes 0, not its default of 300, and a warning names the key.
    QTest::newRow("negative duration")
        << QByteArray(R"({"chargingEnabledLockDuration": -5})") << withValue(0, 0u)
        << ".*chargingEnabledLockDuration.*non-negative number.*";
    QTest::newRow("duration as text")
        << QByteArray(R"({"minimumScheduleDuration": "soon"})") << withValue(2, 0u)
        << ".*minimumScheduleDuration.*non-negative number.*";
    // Unlike a duration given as text, a percentage given as text becomes 0.0 without any warning.
    QTest::newRow("percentage as text")
        << QByteArray(R"({"spotMarketChargePredictableEnergyPercentage": "half"})")
        << withValue(4, 0.0) << QString();
}

void TestEnergyManagerConfiguration::storagePathFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QVariantList, expected);
    QFETCH(QString, warning);

    if (!content.isNull())
        writeFile(storageFilePath(), content);
    // QTest fails a row whose ignored message is never emitted, so every pattern registered here
    // must actually be logged.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    // Whenever a file exists and is valid JSON, success is logged, even for rows that also warn
    // about a single key.
    if (!content.isNull() && !warning.startsWith(QLatin1String("Failed")))
        QTest::ignoreMessage(
            QtDebugMsg,
            QRegularExpression("Loaded the energy manager configuration successfully from .*"));

    // The constructor does the loading, so the files and the expected messages must be in place
    // before this line.
    const EnergyManagerConfiguration configuration;
    QCOMPARE(tuningValues(configuration), expected);
}

void TestEnergyManagerConfiguration::environmentFile_data()
{
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QVariantList>("expected");

    // A path starting with ':' is a Qt resource and is passed on unchanged; its values replace
    // every default.
    QTest::newRow("resource") << ":/tuning/energy-manager-configuration.json"
                              << QVariantList(
                                     {120u, 1u, 30u, 5u, 0.75, static_cast<int>(Priority)});
    // The environment file sets only chargingCurrentLockDuration to 3; the storage file's
    // chargingEnabledLockDuration of 1 is not merged in.
    QTest::newRow("file") << "environment.json" << withValue(1, 3u);
    // A missing environment file gives plain defaults and a warning; the storage file is not used
    // as a fallback.
    QTest::newRow("missing file, storage path not read") << "missing.json" << defaults();
}

void TestEnergyManagerConfiguration::environmentFile()
{
    QFETCH(QString, environment);
    QFETCH(QVariantList, expected);

    // A valid file at the storage path, which the environment always overrides.
    writeFile(storageFilePath(), R"({"chargingEnabledLockDuration": 1})");
    QString path = environment;
    // Plain names are placed in the temporary directory; only environment.json is written there,
    // and other names are expected to be missing.
    if (!environment.startsWith(QLatin1Char(':'))) {
        path = m_directory.filePath(environment);
        if (environment == QLatin1String("environment.json"))
            writeFile(path, R"({"chargingCurrentLockDuration": 3})");
        else
            QTest::ignoreMessage(
                QtWarningMsg,
                qPrintable("The energy manager configuration has been specified in "
                           "the ENV, but there is no such file: \""
                           + path + "\""));
    }
    // Set after the files are prepared and before construction, because the constructor reads the
    // variable.
    qputenv("TEVRA_ENERGY_MANAGER_CONFIG", path.toUtf8());

    const EnergyManagerConfiguration configuration;
    QCOMPARE(tuningValues(configuration), expected);
}

void TestEnergyManagerConfiguration::strategyNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<ChargingShareStrategy>("fallback");
    QTest::addColumn<ChargingShareStrategy>("expected");

    // Matching ignores case, as the lower-case and upper-case rows show, while an unknown or empty
    // name returns the fallback unchanged.
    QTest::newRow("lower case") << "roundrobin" << EqualPower << RoundRobin;
    QTest::newRow("upper case") << "PRIORITY" << EqualPower << Priority;
    QTest::newRow("unknown keeps the fallback") << "Fastest" << WeightedPower << WeightedPower;
    QTest::newRow("empty keeps the fallback") << "" << Priority << Priority;
}

void TestEnergyManagerConfiguration::strategyNames()
{
    QFETCH(QString, name);
    QFETCH(ChargingShareStrategy, fallback);
    QFETCH(ChargingShareStrategy, expected);
    // Checks the free parser directly before checking it through a loaded file.
    QCOMPARE(chargingShareStrategyFromString(name, fallback), expected);

    // In the file, the current strategy is the fallback.
    writeFile(storageFilePath(),
              QStringLiteral(R"({"chargingShareStrategy": "%1"})").arg(name).toUtf8());
    // The loaded strategy equals parsing the name with EqualPower as the fallback, the default
    // before the file is read.
    const EnergyManagerConfiguration configuration;
    QCOMPARE(configuration.chargingShareStrategy(),
             chargingShareStrategyFromString(name, EqualPower));
}

void TestEnergyManagerConfiguration::settingsFileLiesInTheSettingsPath()
{
    {
        // Inside its own block, so this instance is destroyed, and QSettings writes its changes,
        // before the second instance reads.
        EnergySettings settings;
        QCOMPARE(settings.fileName(),
                 TevraSettings::settingsPath() + QStringLiteral("/energy.conf"));
        QCOMPARE(settings.format(), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("ChargingConfigurations"));
        settings.setValue(QStringLiteral("key"), 42);
        settings.endGroup();
    }
    EnergySettings settings;
    // The value written under the group comes back through the slash-separated key of a fresh
    // instance.
    QCOMPARE(settings.value(QStringLiteral("ChargingConfigurations/key")).toInt(), 42);
    // Removes the group so the value does not remain in the settings file for later runs.
    settings.remove(QStringLiteral("ChargingConfigurations"));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication; the moc include is required because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestEnergyManagerConfiguration)
#include "testenergymanagerconfiguration.moc"

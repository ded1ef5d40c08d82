/*
 * Loads the energy manager's tuning values from a JSON file when the object is constructed. The
 * file is the one named in an environment variable if that is set, else a fixed file in the
 * settings storage path. Each key the file contains overrides that field, and absent keys keep
 * their current value. loadConfiguration() is public and can overlay another file later under the
 * same key-by-key rule. A file that fails to open or parse leaves every value unchanged.
 */
#include "energymanagerconfiguration.h"
#include "tevraenergylogging.h"

#include <tevra/tevrasettings.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QVariantMap>

// A value that is no number, or a negative one, counts as 0 so that a duration
// can never wrap around to a huge unsigned value.
static uint toUnsigned(const QVariantMap &map, const QString &key)
{
    // A missing key gives an invalid variant, which fails the number check and also yields 0. The
    // loader only calls this for keys it found.
    const QVariant value = map.value(key);
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || number < 0) {
        qCWarning(dcTevraEnergy()) << "The energy manager configuration value" << key
                                   << "is not a non-negative number:" << value << "Using 0.";
        return 0;
    }
    // The returned value comes from QVariant's own unsigned conversion, not from the double that
    // passed the check.
    return value.toUInt();
}

EnergyManagerConfiguration::EnergyManagerConfiguration(QObject *parent)
    : QObject(parent)
{
    qCDebug(dcTevraEnergy()) << "Checking energy manager configuration...";

    // An unset variable and a variable set to an empty string are treated alike: both fall through
    // to the storage path.
    const QString environmentFile = qEnvironmentVariable("TEVRA_ENERGY_MANAGER_CONFIG");
    if (!environmentFile.isEmpty()) {
        // The environment wins: the storage path is not consulted, even when the named file is
        // missing. QFile also accepts resource paths (":/...") here.
        if (QFile::exists(environmentFile)) {
            // A relative name is resolved against the working directory. The load result is not
            // checked here, so a failed load only logs its own warning.
            loadConfiguration(QFileInfo(environmentFile).absoluteFilePath());
        } else {
            qCWarning(dcTevraEnergy()) << "The energy manager configuration has been specified in "
                                          "the ENV, but there is no such file:"
                                       << environmentFile;
        }
        return;
    }

    // Without the environment variable, a missing file is silent: the defaults stay and nothing is
    // logged.
    const QFileInfo storageFile(TevraSettings::storagePath()
                                + QStringLiteral("/energy-manager-configuration.json"));
    // exists() is checked first so that a missing file does not trigger the open-failure warning.
    // The success message appears only when loading worked.
    if (storageFile.exists() && loadConfiguration(storageFile.absoluteFilePath())) {
        qCDebug(dcTevraEnergy()) << "Loaded the energy manager configuration successfully from"
                                 << storageFile.absoluteFilePath();
    }
}

uint EnergyManagerConfiguration::chargingEnabledLockDuration() const
{
    return m_chargingEnabledLockDuration;
}

uint EnergyManagerConfiguration::chargingCurrentLockDuration() const
{
    return m_chargingCurrentLockDuration;
}

uint EnergyManagerConfiguration::minimumScheduleDuration() const
{
    return m_minimumScheduleDuration;
}

uint EnergyManagerConfiguration::chargingShareRotationWindow() const
{
    return m_chargingShareRotationWindow;
}

// Stored as read: unlike the durations, it is not checked for sign or range, and a non-numeric
// value becomes 0.
double EnergyManagerConfiguration::spotMarketChargePredictableEnergyPercentage() const
{
    return m_spotMarketChargePredictableEnergyPercentage;
}

ChargingShareStrategy EnergyManagerConfiguration::chargingShareStrategy() const
{
    return m_chargingShareStrategy;
}

bool EnergyManagerConfiguration::loadConfiguration(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCWarning(dcTevraEnergy()) << "Failed to open energy manager configuration file" << filePath
                                   << ":" << file.errorString();
        return false;
    }
    const QByteArray data = file.readAll();
    file.close();

    // A parse error returns before any field is touched, so a broken file leaves all earlier
    // values intact.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError) {
        qCWarning(dcTevraEnergy()) << "Failed to load energy manager configuration, the JSON data "
                                      "seems to be invalid:"
                                   << error.errorString();
        return false;
    }

    // A valid document whose top level is not an object, such as an array, gives an empty map:
    // nothing changes, yet the load reports success.
    const QVariantMap map = document.toVariant().toMap();
    if (map.contains(QStringLiteral("chargingEnabledLockDuration")))
        m_chargingEnabledLockDuration
            = toUnsigned(map, QStringLiteral("chargingEnabledLockDuration"));
    if (map.contains(QStringLiteral("chargingCurrentLockDuration")))
        m_chargingCurrentLockDuration
            = toUnsigned(map, QStringLiteral("chargingCurrentLockDuration"));
    if (map.contains(QStringLiteral("minimumScheduleDuration")))
        m_minimumScheduleDuration = toUnsigned(map, QStringLiteral("minimumScheduleDuration"));
    if (map.contains(QStringLiteral("chargingShareRotationWindow")))
        m_chargingShareRotationWindow
            = toUnsigned(map, QStringLiteral("chargingShareRotationWindow"));
    if (map.contains(QStringLiteral("spotMarketChargePredictableEnergyPercentage")))
        m_spotMarketChargePredictableEnergyPercentage
            = map.value(QStringLiteral("spotMarketChargePredictableEnergyPercentage")).toDouble();
    // The current strategy is passed to the converter together with the text.
    if (map.contains(QStringLiteral("chargingShareStrategy")))
        m_chargingShareStrategy = chargingShareStrategyFromString(
            map.value(QStringLiteral("chargingShareStrategy")).toString(), m_chargingShareStrategy);
    // True whenever the JSON parsed, even if no known key was present or some durations were
    // replaced by 0.
    return true;
}

#include "chargingsettingsstore.h"
#include "chargingconfigurationcheck.h"
#include "chargingsettingskeys.h"
#include "energysettings.h"
#include "settingsfileguard.h"
#include "tevraenergylogging.h"

#include <tevra/thingmanager.h>

#include <QMetaProperty>

namespace {

// A value as the file holds it; a list as a hand-written one reads.
QString valueText(const QVariant &value)
{
    if (value.canConvert<QString>())
        return value.toString();
    QStringList elements;
    for (const QVariant &element : value.value<QVariantList>())
        elements.append(element.toString());
    return elements.join(QStringLiteral(", "));
}

// A stored value that the manager would refuse from a client is not used:
// the cycle would compute with it.
void warnRefusedValue(const QSettings &settings, const QString &key, const QVariant &fallback)
{
    const QString path = settings.group().isEmpty() ? key : settings.group() + '/' + key;
    qCWarning(dcTevraEnergy()) << "The stored value" << valueText(settings.value(key)) << "of"
                               << path << "is out of range. Using the default"
                               << valueText(fallback) << "instead.";
}

uint storedPhasePowerLimit(const QSettings &settings, uint fallback)
{
    const QString &key = ChargingSettingsKeys::phasePowerConsumptionLimit;
    // Read as a signed number first: a negative limit would wrap round.
    const QVariant ampere = settings.value(key, fallback).toLongLong();
    if (GlobalChargingSettings::isPhasePowerLimit(ampere))
        return ampere.toUInt();
    warnRefusedValue(settings, key, fallback);
    return fallback;
}

double storedFraction(const QSettings &settings, const QString &key, double fallback)
{
    const double value = settings.value(key, fallback).toDouble();
    if (GlobalChargingSettings::isFraction(value))
        return value;
    warnRefusedValue(settings, key, fallback);
    return fallback;
}

// A lower limit above the upper one is refused as a pair, as
// "SetBatteryLevelLimits" refuses it.
void keepBatteryLevelLimitsInOrder(GlobalChargingSettings &global)
{
    const GlobalChargingSettings defaults;
    if (GlobalChargingSettings::areBatteryLevelLimits(global.batteryLevelConsideration,
                                                      global.batteryLevelUpperLimit))
        return;
    qCWarning(dcTevraEnergy()) << "The stored" << ChargingSettingsKeys::batteryLevelConsideration
                               << global.batteryLevelConsideration << "lies above the stored"
                               << ChargingSettingsKeys::batteryLevelUpperLimit
                               << global.batteryLevelUpperLimit << "- using the defaults"
                               << defaults.batteryLevelConsideration << "and"
                               << defaults.batteryLevelUpperLimit << "instead.";
    global.batteryLevelConsideration = defaults.batteryLevelConsideration;
    global.batteryLevelUpperLimit = defaults.batteryLevelUpperLimit;
}

// A field that "SetChargingConfiguration" would refuse takes the default of a
// new configuration.
ChargingConfiguration withDefaultsForRefusedFields(const QSettings &settings,
                                                   ChargingConfiguration configuration)
{
    const ChargingConfiguration defaults(configuration.evChargerId());
    const QMetaObject &metaObject = ChargingConfiguration::staticMetaObject;
    for (const QString &key : ChargingConfigurationCheck::refusedFields(configuration)) {
        const QMetaProperty property
            = metaObject.property(metaObject.indexOfProperty(key.toLatin1().constData()));
        const QVariant defaultValue = property.readOnGadget(&defaults);
        warnRefusedValue(settings, key, defaultValue);
        property.writeOnGadget(&configuration, defaultValue);
    }
    return configuration;
}

// A mode enumeration may not hold a number that names none of its modes, so
// the stored number is checked before it becomes a mode.
ChargingConfiguration::ChargingMode storedChargingMode(const QSettings &settings)
{
    const QString &key = ChargingSettingsKeys::chargingMode;
    const int mode = settings.value(key, 0).toInt();
    if (ChargingConfigurationCheck::isChargingMode(mode))
        return static_cast<ChargingConfiguration::ChargingMode>(mode);
    const ChargingConfiguration::ChargingMode fallback = ChargingConfiguration().chargingMode();
    warnRefusedValue(settings, key, QVariant::fromValue(fallback));
    return fallback;
}

// Reads one charger's group of "ChargingConfigurations"; absent keys take the
// values of the file format, which differ from a new configuration's defaults.
ChargingConfiguration readChargingConfiguration(const QSettings &settings,
                                                const ThingId &evChargerId)
{
    ChargingConfiguration configuration(evChargerId);
    configuration.setAssignedCarId(settings.value(ChargingSettingsKeys::assignedCarId).toUuid());
    configuration.setChargingMode(storedChargingMode(settings));
    if (settings.contains(ChargingSettingsKeys::endDateTime))
        configuration.setEndDateTime(
            settings.value(ChargingSettingsKeys::endDateTime).toDateTime());
    QList<int> repeatDays;
    const QVariantList days = settings.value(ChargingSettingsKeys::repeatDays).toList();
    for (const QVariant &day : days)
        repeatDays.append(day.toInt());
    configuration.setRepeatDays(repeatDays);
    configuration.setTargetPercentage(
        settings.value(ChargingSettingsKeys::targetPercentage, 0).toUInt());
    configuration.setDischargeFloorPercentage(
        settings.value(ChargingSettingsKeys::dischargeFloorPercentage, 30).toUInt());
    configuration.setDailySpotMarketPercentage(
        settings.value(ChargingSettingsKeys::dailySpotMarketPercentage, 0).toUInt());
    configuration.setLockOnUnplug(
        settings.value(ChargingSettingsKeys::lockOnUnplug, false).toBool());
    configuration.setStopOnTargetPercentage(
        settings.value(ChargingSettingsKeys::stopOnTargetPercentage, false).toBool());
    configuration.setLocale(settings.value(ChargingSettingsKeys::locale, QLocale()).toLocale());
    configuration.setManualChargingEnabled(
        settings.value(ChargingSettingsKeys::manualChargingEnabled, false).toBool());
    configuration.setManualMaxChargingCurrent(
        settings.value(ChargingSettingsKeys::manualMaxChargingCurrent, 0.0).toDouble());
    configuration.setManualDesiredPhaseCount(
        settings.value(ChargingSettingsKeys::manualDesiredPhaseCount, 3).toUInt());
    configuration.setManualChargingPower(
        settings.value(ChargingSettingsKeys::manualChargingPower, 0.0).toDouble());
    return withDefaultsForRefusedFields(settings, configuration);
}

} // namespace

ChargingSettingsStore::ChargingSettingsStore(ThingManager *thingManager)
    : m_thingManager(thingManager)
{ }

GlobalChargingSettings ChargingSettingsStore::loadGlobalSettings() const
{
    EnergySettings settings;
    SettingsFileGuard::warnIfUnreadable(settings);
    const GlobalChargingSettings defaults;
    GlobalChargingSettings global;
    global.phasePowerLimit = storedPhasePowerLimit(settings, defaults.phasePowerLimit);
    global.acquisitionTolerance = storedFraction(
        settings, ChargingSettingsKeys::acquisitionTolerance, defaults.acquisitionTolerance);
    global.batteryLevelConsideration
        = storedFraction(settings, ChargingSettingsKeys::batteryLevelConsideration,
                         defaults.batteryLevelConsideration);
    global.batteryLevelUpperLimit = storedFraction(
        settings, ChargingSettingsKeys::batteryLevelUpperLimit, defaults.batteryLevelUpperLimit);
    keepBatteryLevelLimitsInOrder(global);
    return global;
}

void ChargingSettingsStore::saveGlobalValues(const QList<QPair<QString, QVariant>> &values)
{
    EnergySettings settings;
    SettingsFileGuard::write(settings, [&values](QSettings &file) {
        for (const auto &value : values)
            file.setValue(value.first, value.second);
    });
}

void ChargingSettingsStore::migrate()
{
    EnergySettings settings;

    bool lockOnUnplug = false;
    if (settings.contains(ChargingSettingsKeys::lockOnUnplug)) {
        qCDebug(dcTevraEnergy()) << "--> Migrate lock on unplug settings from global definition "
                                    "to charger based configurations...";
        lockOnUnplug = settings.value(ChargingSettingsKeys::lockOnUnplug).toBool();
        SettingsFileGuard::write(
            settings, [](QSettings &file) { file.remove(ChargingSettingsKeys::lockOnUnplug); });
    }

    if (!settings.childGroups().contains(ChargingSettingsKeys::legacyChargingInfosGroup))
        return;

    qCDebug(dcTevraEnergy()) << "--> Migrate ChargingInfos to ChargingConfigurations...";
    QList<ChargingConfiguration> configurations;
    settings.beginGroup(ChargingSettingsKeys::legacyChargingInfosGroup);
    const QStringList chargerIds = existingChargerGroups(settings);
    for (const QString &chargerIdText : chargerIds) {
        const ThingId evChargerId {QUuid(chargerIdText)};
        settings.beginGroup(chargerIdText);
        // The old form knew neither a discharge floor nor a stop on the target.
        const ChargingConfiguration defaults(evChargerId);
        ChargingConfiguration configuration = readChargingConfiguration(settings, evChargerId);
        configuration.setDischargeFloorPercentage(defaults.dischargeFloorPercentage());
        configuration.setStopOnTargetPercentage(defaults.stopOnTargetPercentage());
        configuration.setLockOnUnplug(lockOnUnplug);
        configurations.append(configuration);
        settings.endGroup();
    }
    settings.endGroup();

    for (const ChargingConfiguration &configuration : qAsConst(configurations))
        saveChargingConfiguration(configuration);
    qCDebug(dcTevraEnergy()) << "Migrated successfully" << configurations.count()
                             << "configurations. Removing old ChargingInfos...";
    SettingsFileGuard::write(settings, [](QSettings &file) {
        file.remove(ChargingSettingsKeys::legacyChargingInfosGroup);
    });
}

QStringList ChargingSettingsStore::existingChargerGroups(QSettings &settings) const
{
    QStringList existing;
    const QStringList chargerIds = settings.childGroups();
    for (const QString &chargerIdText : chargerIds) {
        if (m_thingManager->thingById(ThingId(QUuid(chargerIdText)))) {
            existing.append(chargerIdText);
            continue;
        }
        qCWarning(dcTevraEnergy()) << "EV charger with ID" << chargerIdText
                                   << "not found in system. Not loading configuration.";
        SettingsFileGuard::write(settings,
                                 [&chargerIdText](QSettings &file) { file.remove(chargerIdText); });
    }
    return existing;
}

QHash<ThingId, ChargingConfiguration> ChargingSettingsStore::loadChargingConfigurations() const
{
    QHash<ThingId, ChargingConfiguration> configurations;
    EnergySettings settings;
    settings.beginGroup(ChargingSettingsKeys::chargingConfigurationsGroup);
    const QStringList chargerIds = existingChargerGroups(settings);
    for (const QString &chargerIdText : chargerIds) {
        const ThingId evChargerId {QUuid(chargerIdText)};
        settings.beginGroup(chargerIdText);
        configurations.insert(evChargerId, readChargingConfiguration(settings, evChargerId));
        settings.endGroup();
    }
    settings.endGroup();
    return configurations;
}

void ChargingSettingsStore::saveChargingConfiguration(const ChargingConfiguration &configuration)
{
    QVariantList repeatDays;
    for (int day : configuration.repeatDays())
        repeatDays.append(day);

    EnergySettings settings;
    settings.beginGroup(ChargingSettingsKeys::chargingConfigurationsGroup);
    settings.beginGroup(configuration.evChargerId().toString());
    SettingsFileGuard::write(settings, [&configuration, &repeatDays](QSettings &file) {
        file.setValue(ChargingSettingsKeys::assignedCarId, QUuid(configuration.assignedCarId()));
        file.setValue(ChargingSettingsKeys::chargingMode,
                      static_cast<int>(configuration.chargingMode()));
        file.setValue(ChargingSettingsKeys::endDateTime, configuration.endDateTime());
        file.setValue(ChargingSettingsKeys::repeatDays, repeatDays);
        file.setValue(ChargingSettingsKeys::targetPercentage, configuration.targetPercentage());
        file.setValue(ChargingSettingsKeys::dischargeFloorPercentage,
                      configuration.dischargeFloorPercentage());
        file.setValue(ChargingSettingsKeys::dailySpotMarketPercentage,
                      configuration.dailySpotMarketPercentage());
        file.setValue(ChargingSettingsKeys::lockOnUnplug, configuration.lockOnUnplug());
        file.setValue(ChargingSettingsKeys::stopOnTargetPercentage,
                      configuration.stopOnTargetPercentage());
        file.setValue(ChargingSettingsKeys::locale, configuration.locale());
        file.setValue(ChargingSettingsKeys::manualChargingEnabled,
                      configuration.manualChargingEnabled());
        file.setValue(ChargingSettingsKeys::manualMaxChargingCurrent,
                      configuration.manualMaxChargingCurrent());
        file.setValue(ChargingSettingsKeys::manualDesiredPhaseCount,
                      configuration.manualDesiredPhaseCount());
        file.setValue(ChargingSettingsKeys::manualChargingPower,
                      configuration.manualChargingPower());
    });
}

QVariant ChargingSettingsStore::chargerValue(const ThingId &evChargerId, const QString &key,
                                             const QVariant &fallback) const
{
    EnergySettings settings;
    settings.beginGroup(ChargingSettingsKeys::chargingConfigurationsGroup);
    settings.beginGroup(evChargerId.toString());
    return settings.value(key, fallback);
}

int ChargingSettingsStore::manualSoC(const ThingId &carId) const
{
    EnergySettings settings;
    settings.beginGroup(ChargingSettingsKeys::manualSoCsGroup);
    return settings.value(carId.toString(), 20).toInt();
}

void ChargingSettingsStore::saveManualSoC(const ThingId &carId, int level)
{
    EnergySettings settings;
    settings.beginGroup(ChargingSettingsKeys::manualSoCsGroup);
    SettingsFileGuard::write(
        settings, [&carId, level](QSettings &file) { file.setValue(carId.toString(), level); });
}

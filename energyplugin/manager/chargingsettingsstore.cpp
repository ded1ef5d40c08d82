/*
 * Reads and writes the manager's part of the energy settings file: the global limits, one group of
 * fourteen keys per charger under ChargingConfigurations, and a manual state of charge per car
 * under ManualSoCs. Most values go through a StoredValueReader, which takes one value for an
 * absent key and a fallback for an unreadable one; a value is then kept only if its check accepts
 * it. Pairs that are valid only together are checked afterwards and reset as a pair. Writes
 * collect their keys in a SettingsChange and hand it to EnergySettings::store in one call. migrate
 * turns the old root lockOnUnplug key and the ChargingInfos group into per-charger groups.
 */
#include "chargingsettingsstore.h"
#include "chargingconfigurationcheck.h"
#include "charginghousehold.h"
#include "chargingsettingskeys.h"
#include "energysettings.h"
#include "manualvaluecheck.h"
#include "settingschange.h"
#include "storedvaluereader.h"
#include "tevraenergylogging.h"

#include <tevra/localtime.h>
#include <tevra/thingmanager.h>

#include <QMetaProperty>

namespace {

// This is the reason text that withDefaultsForRefusedFields passes to warnNotUsed for each refused
// field.
const char *const outOfRange = "is out of range.";

// Where a car's manual state-of-charge session starts without a stored level.
constexpr int defaultManualSoC = 20;

// The fallback is passed twice, so an absent key and an unreadable one both give it; a number that
// fails isPhasePowerLimit gives it too.
uint storedPhasePowerLimit(const StoredValueReader &reader, uint fallback)
{
    const QString &key = ChargingSettingsKeys::phasePowerConsumptionLimit;
    const uint ampere = reader.whole<uint>(key, fallback, fallback);
    return reader.accepted(key, ampere, GlobalChargingSettings::isPhasePowerLimit(ampere),
                           fallback);
}

// Uses the same pattern as the phase limit: absent, unreadable, or failing isFraction, the value
// becomes the fallback.
double storedFraction(const StoredValueReader &reader, const QString &key, double fallback)
{
    const double value = reader.real(key, fallback, fallback);
    return reader.accepted(key, value, GlobalChargingSettings::isFraction(value), fallback);
}

// A lower limit above the upper one is refused as a pair, as
// "SetBatteryLevelLimits" refuses it.
void keepBatteryLevelLimitsInOrder(const StoredValueReader &reader, GlobalChargingSettings &global)
{
    const GlobalChargingSettings defaults;
    // Each limit has already passed storedFraction on its own, and only the pair's order is tested
    // here. For example, a lower limit of 0.8 with an upper limit of 0.6 fails the test.
    if (GlobalChargingSettings::areBatteryLevelLimits(global.batteryLevelConsideration,
                                                      global.batteryLevelUpperLimit))
        return;
    qCWarning(dcTevraEnergy()).noquote()
        << "The battery level limits read from" << reader.location()
        << "are refused, the lower above the upper:"
        << reader.describe(ChargingSettingsKeys::batteryLevelConsideration,
                           global.batteryLevelConsideration)
        << "above"
        << reader.describe(ChargingSettingsKeys::batteryLevelUpperLimit,
                           global.batteryLevelUpperLimit)
        << "- using the defaults" << defaults.batteryLevelConsideration << "and"
        << defaults.batteryLevelUpperLimit << "instead.";
    // Both limits are reset, not just one, because the code cannot tell which of the two is wrong.
    global.batteryLevelConsideration = defaults.batteryLevelConsideration;
    global.batteryLevelUpperLimit = defaults.batteryLevelUpperLimit;
}

// A field that "SetChargingConfiguration" would refuse takes the default of a
// new configuration.
ChargingConfiguration withDefaultsForRefusedFields(const StoredValueReader &reader,
                                                   ChargingConfiguration configuration)
{
    // The defaults are built for the same charger id, so a field taken from them belongs to that
    // charger.
    const ChargingConfiguration defaults(configuration.evChargerId());
    const QMetaObject &metaObject = ChargingConfiguration::staticMetaObject;
    // Each refused field name is looked up as a property of the ChargingConfiguration gadget by
    // name. Its default is then read from defaults and written into the copy, so these names must
    // match the property names.
    for (const QString &key : ChargingConfigurationCheck::refusedFields(configuration)) {
        const QMetaProperty property
            = metaObject.property(metaObject.indexOfProperty(key.toLatin1().constData()));
        const QVariant defaultValue = property.readOnGadget(&defaults);
        reader.warnNotUsed(key, outOfRange, defaultValue);
        property.writeOnGadget(&configuration, defaultValue);
    }
    // The configuration was taken by value, so the caller's object stays unchanged and gets the
    // corrected copy back.
    return configuration;
}

// A DC charger refuses a discharge floor that is not below the target. Either
// value alone may be sound, so the pair is replaced as a whole.
ChargingConfiguration withSocRangeForCharger(const StoredValueReader &reader, Thing *charger,
                                             ChargingConfiguration configuration)
{
    // The check applies only to things with the evchargerdc interface; other chargers, and DC
    // configurations whose range isSocRange accepts, pass unchanged.
    if (!ChargingHousehold::hasInterface(charger, QStringLiteral("evchargerdc"))
        || ChargingConfigurationCheck::isSocRange(configuration))
        return configuration;
    const ChargingConfiguration defaults(configuration.evChargerId());
    qCWarning(dcTevraEnergy()).noquote()
        << "The DC charger's discharge floor read from" << reader.location()
        << "is not below its target:"
        << reader.describe(ChargingSettingsKeys::dischargeFloorPercentage,
                           configuration.dischargeFloorPercentage())
        << "against"
        << reader.describe(ChargingSettingsKeys::targetPercentage, configuration.targetPercentage())
        << "- using the defaults" << defaults.dischargeFloorPercentage() << "and"
        << defaults.targetPercentage() << "instead.";
    configuration.setDischargeFloorPercentage(defaults.dischargeFloorPercentage());
    configuration.setTargetPercentage(defaults.targetPercentage());
    return configuration;
}

// A mode enumeration may not hold a number that names none of its modes, so
// the stored number is checked before it becomes a mode.
ChargingConfiguration::ChargingMode storedChargingMode(const StoredValueReader &reader)
{
    const QString &key = ChargingSettingsKeys::chargingMode;
    // The fallback for an unreadable value is the mode of a default-constructed configuration.
    const ChargingConfiguration::ChargingMode fallback = ChargingConfiguration().chargingMode();
    // An absent key reads as ChargingModeNormal, and an unreadable one reads as the fallback.
    const int mode = reader.whole<int>(key, ChargingConfiguration::ChargingModeNormal, fallback);
    // The integer becomes an enumerator only after isChargingMode accepts it; a rejected number
    // yields the fallback.
    return static_cast<ChargingConfiguration::ChargingMode>(reader.accepted(
        key, mode, ChargingConfigurationCheck::isChargingMode(mode), static_cast<int>(fallback)));
}

// The manual values of one charger's group into the configuration, whose own
// values are the fallbacks. Absent keys read as absentValues' values; a value
// that is no number of its type, or that a user's action would not set
// (ManualValueCheck), reads as the fallback.
void readManualValues(const StoredValueReader &reader, const ManualValueCheck &check,
                      const ChargingConfiguration &absentValues,
                      ChargingConfiguration &configuration)
{
    namespace Keys = ChargingSettingsKeys;
    // Each of the three manual values is read and checked on its own, so one refused value does
    // not affect the other two.
    const double current
        = reader.real(Keys::manualMaxChargingCurrent, absentValues.manualMaxChargingCurrent(),
                      configuration.manualMaxChargingCurrent());
    configuration.setManualMaxChargingCurrent(
        reader.accepted(Keys::manualMaxChargingCurrent, current, check.acceptsCurrent(current),
                        configuration.manualMaxChargingCurrent()));
    const uint phaseCount
        = reader.whole<uint>(Keys::manualDesiredPhaseCount, absentValues.manualDesiredPhaseCount(),
                             configuration.manualDesiredPhaseCount());
    configuration.setManualDesiredPhaseCount(reader.accepted(
        Keys::manualDesiredPhaseCount, phaseCount, check.acceptsPhaseCount(phaseCount),
        configuration.manualDesiredPhaseCount()));
    const double power = reader.real(Keys::manualChargingPower, absentValues.manualChargingPower(),
                                     configuration.manualChargingPower());
    configuration.setManualChargingPower(reader.accepted(Keys::manualChargingPower, power,
                                                         check.acceptsPower(power),
                                                         configuration.manualChargingPower()));
}

// The numbers of one charger's group: absent keys take the values of the file
// format, which differ from a new configuration's defaults; a value that is no
// number of its field's type takes the default.
void readStoredNumbers(const StoredValueReader &reader, ChargingConfiguration &configuration)
{
    // No range check is done here. readChargingConfiguration passes the result through
    // withDefaultsForRefusedFields afterwards, which replaces refused fields.
    const ChargingConfiguration defaults(configuration.evChargerId());
    configuration.setChargingMode(storedChargingMode(reader));
    configuration.setRepeatDays(
        reader.wholeList(ChargingSettingsKeys::repeatDays, defaults.repeatDays()));
    configuration.setTargetPercentage(
        reader.whole<uint>(ChargingSettingsKeys::targetPercentage, 0, defaults.targetPercentage()));
    // An absent discharge floor reads as 30, while an absent target and an absent daily
    // spot-market share read as 0; unreadable values take the defaults.
    configuration.setDischargeFloorPercentage(reader.whole<uint>(
        ChargingSettingsKeys::dischargeFloorPercentage, 30, defaults.dischargeFloorPercentage()));
    configuration.setDailySpotMarketPercentage(reader.whole<uint>(
        ChargingSettingsKeys::dailySpotMarketPercentage, 0, defaults.dailySpotMarketPercentage()));
}

// The flags of one charger's group: absent, or not a flag, they are off.
void readStoredFlags(const StoredValueReader &reader, ChargingConfiguration &configuration)
{
    const ChargingConfiguration defaults(configuration.evChargerId());
    configuration.setLockOnUnplug(
        reader.flag(ChargingSettingsKeys::lockOnUnplug, false, defaults.lockOnUnplug()));
    configuration.setStopOnTargetPercentage(reader.flag(
        ChargingSettingsKeys::stopOnTargetPercentage, false, defaults.stopOnTargetPercentage()));
    configuration.setManualChargingEnabled(reader.flag(ChargingSettingsKeys::manualChargingEnabled,
                                                       false, defaults.manualChargingEnabled()));
}

// Writes the fourteen keys of a configuration into the current group.
void writeChargingConfiguration(SettingsChange &file, const ChargingConfiguration &configuration)
{
    // The repeat days are converted to a QVariantList of ints, so they are stored as a list that
    // wholeList can read back.
    QVariantList repeatDays;
    for (int day : configuration.repeatDays())
        repeatDays.append(day);
    file.setValue(ChargingSettingsKeys::assignedCarId, QUuid(configuration.assignedCarId()));
    // The mode is stored as an int, which storedChargingMode reads back with whole<int> and then
    // checks.
    file.setValue(ChargingSettingsKeys::chargingMode,
                  static_cast<int>(configuration.chargingMode()));
    // In UTC: QSettings writes a local date-time without its offset, so a
    // target in the hour that the clocks repeat would read back as the other.
    file.setValue(ChargingSettingsKeys::endDateTime, configuration.endDateTime().toUTC());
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
    file.setValue(ChargingSettingsKeys::manualChargingPower, configuration.manualChargingPower());
}

// Reads one charger's group of "ChargingConfigurations".
ChargingConfiguration readChargingConfiguration(const QSettings &settings, const Thing *charger)
{
    // The reader works on the settings' current group, so the caller must already have begun the
    // charger's own group.
    const StoredValueReader reader(settings);
    // charger must be non-null here, because its id is read at once.
    ChargingConfiguration configuration(charger->id());
    configuration.setAssignedCarId(reader.uuid(ChargingSettingsKeys::assignedCarId));
    // A repeating target counts by its time of day on the local clock.
    configuration.setEndDateTime(LocalTime::of(reader.dateTime(ChargingSettingsKeys::endDateTime)));
    // The order matters: the numbers come first, then the manual values with the configuration's
    // current values as fallbacks, then the flags and the locale, and finally every field that
    // SetChargingConfiguration would refuse is reset to its default.
    readStoredNumbers(reader, configuration);
    // Absent manual values (a group of an older version) read as a new
    // configuration's, which a user's action could set: written back, they
    // read the same.
    readManualValues(reader, ManualValueCheck(charger), ChargingConfiguration(charger->id()),
                     configuration);
    readStoredFlags(reader, configuration);
    // An absent locale key gives a default-constructed QLocale.
    configuration.setLocale(settings.value(ChargingSettingsKeys::locale, QLocale()).toLocale());
    return withDefaultsForRefusedFields(reader, configuration);
}

} // namespace

ChargingSettingsStore::ChargingSettingsStore(ThingManager *thingManager)
    : m_thingManager(thingManager)
{ }

GlobalChargingSettings ChargingSettingsStore::loadGlobalSettings() const
{
    EnergySettings settings;
    settings.warnIfUnreadable();
    const StoredValueReader reader(settings);
    const GlobalChargingSettings defaults;
    GlobalChargingSettings global;
    // Each field starts from the stored value with the default as fallback; the pair check on the
    // battery limits runs after all of them.
    global.phasePowerLimit = storedPhasePowerLimit(reader, defaults.phasePowerLimit);
    global.acquisitionTolerance = storedFraction(reader, ChargingSettingsKeys::acquisitionTolerance,
                                                 defaults.acquisitionTolerance);
    global.batteryLevelConsideration
        = storedFraction(reader, ChargingSettingsKeys::batteryLevelConsideration,
                         defaults.batteryLevelConsideration);
    global.batteryLevelUpperLimit = storedFraction(
        reader, ChargingSettingsKeys::batteryLevelUpperLimit, defaults.batteryLevelUpperLimit);
    keepBatteryLevelLimitsInOrder(reader, global);
    return global;
}

void ChargingSettingsStore::saveGlobalValues(const QList<QPair<QString, QVariant>> &values)
{
    // All given key-value pairs go into one change, so they are stored together in one call.
    SettingsChange change;
    for (const auto &value : values)
        change.setValue(value.first, value.second);
    EnergySettings().store(change);
}

QList<ChargingConfiguration> ChargingSettingsStore::migrate()
{
    EnergySettings settings;
    const bool hasLockOnUnplug = settings.contains(ChargingSettingsKeys::lockOnUnplug);
    const bool hasChargingInfos
        = settings.childGroups().contains(ChargingSettingsKeys::legacyChargingInfosGroup);
    // Without either old form, nothing is read or written and the list comes back empty.
    if (!hasLockOnUnplug && !hasChargingInfos)
        return {};

    bool lockOnUnplug = false;
    if (hasLockOnUnplug) {
        qCDebug(dcTevraEnergy()) << "--> Migrate lock on unplug settings from global definition "
                                    "to charger based configurations...";
        // An absent or unreadable root flag reads as false.
        lockOnUnplug
            = StoredValueReader(settings).flag(ChargingSettingsKeys::lockOnUnplug, false, false);
    }
    QList<ChargingConfiguration> configurations;
    if (hasChargingInfos) {
        configurations = legacyConfigurations(settings, lockOnUnplug);
        qCDebug(dcTevraEnergy()) << "Migrated successfully" << configurations.count()
                                 << "configurations. Removing old ChargingInfos...";
    }
    // One write: the old forms go with the new one in place, or not at all.
    SettingsChange change;
    change.remove(ChargingSettingsKeys::lockOnUnplug);
    for (const ChargingConfiguration &configuration : qAsConst(configurations)) {
        // The nested groups place the keys at ChargingConfigurations/<charger id>/<key>, the same
        // layout that loadChargingConfigurations reads.
        change.beginGroup(ChargingSettingsKeys::chargingConfigurationsGroup);
        change.beginGroup(configuration.evChargerId().toString());
        writeChargingConfiguration(change, configuration);
        change.endGroup();
        change.endGroup();
    }
    change.remove(ChargingSettingsKeys::legacyChargingInfosGroup);
    settings.store(change);
    return configurations;
}

QList<ChargingConfiguration> ChargingSettingsStore::legacyConfigurations(EnergySettings &settings,
                                                                         bool lockOnUnplug) const
{
    qCDebug(dcTevraEnergy()) << "--> Migrate ChargingInfos to ChargingConfigurations...";
    QList<ChargingConfiguration> configurations;
    // chargerGroups is called inside the legacy group, so its child groups are the old per-charger
    // groups; groups of unknown chargers are skipped here, not removed.
    settings.beginGroup(ChargingSettingsKeys::legacyChargingInfosGroup);
    const QStringList chargerIds = chargerGroups(settings).existing;
    for (const QString &chargerIdText : chargerIds) {
        // This is non-null because chargerGroups kept only ids the thing manager knows.
        Thing *charger = m_thingManager->thingById(ThingId(QUuid(chargerIdText)));
        settings.beginGroup(chargerIdText);
        // The old form knew neither a discharge floor nor a stop on the target.
        const ChargingConfiguration defaults(charger->id());
        ChargingConfiguration configuration = readChargingConfiguration(settings, charger);
        // The SoC range is checked only after the floor reset, so it compares the default floor
        // with the target that was read; a target at or below that floor on a DC charger resets
        // both values.
        configuration.setDischargeFloorPercentage(defaults.dischargeFloorPercentage());
        configuration.setStopOnTargetPercentage(defaults.stopOnTargetPercentage());
        configuration.setLockOnUnplug(lockOnUnplug);
        configurations.append(
            withSocRangeForCharger(StoredValueReader(settings), charger, configuration));
        // Closes the charger's group so that the next beginGroup opens a sibling and not a child.
        settings.endGroup();
    }
    settings.endGroup();
    return configurations;
}

ChargingSettingsStore::ChargerGroups ChargingSettingsStore::chargerGroups(
    const QSettings &settings) const
{
    // Sorts the child groups of the current group by whether the thing manager knows the id: known
    // ids go to existing, and unknown ones go to stale with a warning.
    ChargerGroups groups;
    const QStringList chargerIds = settings.childGroups();
    for (const QString &chargerIdText : chargerIds) {
        if (m_thingManager->thingById(ThingId(QUuid(chargerIdText)))) {
            groups.existing.append(chargerIdText);
            continue;
        }
        qCWarning(dcTevraEnergy()) << "EV charger with ID" << chargerIdText
                                   << "not found in system. Not loading configuration.";
        groups.stale.append(chargerIdText);
    }
    return groups;
}

QHash<ThingId, ChargingConfiguration> ChargingSettingsStore::loadChargingConfigurations() const
{
    QHash<ThingId, ChargingConfiguration> configurations;
    EnergySettings settings;
    settings.beginGroup(ChargingSettingsKeys::chargingConfigurationsGroup);
    const ChargerGroups groups = chargerGroups(settings);
    // Each write replaces the whole file, so the stale groups go in one.
    if (!groups.stale.isEmpty()) {
        SettingsChange change;
        // The names are bare charger ids, because the change is stored while the settings are
        // inside ChargingConfigurations.
        for (const QString &chargerIdText : groups.stale)
            change.remove(chargerIdText);
        settings.store(change);
    }
    for (const QString &chargerIdText : groups.existing) {
        Thing *charger = m_thingManager->thingById(ThingId(QUuid(chargerIdText)));
        settings.beginGroup(chargerIdText);
        // Each configuration is read in full, then passed through the DC range check, and keyed by
        // the thing's own id.
        configurations.insert(charger->id(),
                              withSocRangeForCharger(StoredValueReader(settings), charger,
                                                     readChargingConfiguration(settings, charger)));
        settings.endGroup();
    }
    settings.endGroup();
    return configurations;
}

void ChargingSettingsStore::saveChargingConfiguration(const ChargingConfiguration &configuration)
{
    EnergySettings settings;
    settings.beginGroup(ChargingSettingsKeys::chargingConfigurationsGroup);
    // Both groups are begun before store, so all fourteen keys land under
    // ChargingConfigurations/<charger id> and replace the old values there.
    settings.beginGroup(configuration.evChargerId().toString());
    SettingsChange change;
    writeChargingConfiguration(change, configuration);
    settings.store(change);
}

ChargingConfiguration ChargingSettingsStore::withStoredManualValues(
    const ChargingConfiguration &configuration) const
{
    EnergySettings settings;
    settings.beginGroup(ChargingSettingsKeys::chargingConfigurationsGroup);
    settings.beginGroup(configuration.evChargerId().toString());
    ChargingConfiguration stored = configuration;
    // The given configuration serves as both the absent values and the fallbacks, so an absent,
    // unreadable or refused stored value keeps what the caller passed in.
    readManualValues(StoredValueReader(settings),
                     ManualValueCheck(m_thingManager->thingById(configuration.evChargerId())),
                     configuration, stored);
    return stored;
}

int ChargingSettingsStore::manualSoC(const ThingId &carId) const
{
    EnergySettings settings;
    settings.beginGroup(ChargingSettingsKeys::manualSoCsGroup);
    // The key is the car's id inside ManualSoCs; an absent or unreadable entry gives 20 in both
    // cases.
    return StoredValueReader(settings).level(carId.toString(), defaultManualSoC, defaultManualSoC);
}

void ChargingSettingsStore::saveManualSoC(const ThingId &carId, int level)
{
    EnergySettings settings;
    settings.beginGroup(ChargingSettingsKeys::manualSoCsGroup);
    SettingsChange change;
    // The level is written as given, and manualSoC reads it back through the reader's level.
    change.setValue(carId.toString(), level);
    settings.store(change);
}

/*
 * Checks a charging configuration against a fixed table of per-field rules, each holding a
 * settings key, an acceptance test and a warning. refusedFields() runs every rule silently and
 * gathers the keys that fail; acceptsValues() stops at the first failing rule and logs only that
 * rule's warning. The state-of-charge range compares two fields, so it is checked on its own,
 * outside the table.
 */
#include "chargingconfigurationcheck.h"
#include "chargingsettingskeys.h"
#include "tevraenergylogging.h"

#include <QMetaEnum>

#include <algorithm>

namespace {

// One field's check, and the warning "SetChargingConfiguration" logs when
// it fails.
struct FieldRule
{
    // A reference member, so each key must outlive the table; the table binds them to the
    // ChargingSettingsKeys values.
    const QString &key;
    // Plain function pointers, which the captureless lambdas in the table convert to.
    bool (*accepts)(const ChargingConfiguration &configuration);
    void (*warn)(const ChargingConfiguration &configuration);
};

// The order of the entries is the checking order: it sets the order of refusedFields() and decides
// which warning acceptsValues() logs.
const FieldRule fieldRules[] = {
    {ChargingSettingsKeys::chargingMode,
     [](const ChargingConfiguration &configuration) {
         return ChargingConfigurationCheck::isChargingMode(configuration.chargingMode());
     },
     [](const ChargingConfiguration &configuration) {
         qCWarning(dcTevraEnergy()) << "Charging configuration mode unknown:"
                                    << static_cast<int>(configuration.chargingMode());
     }},
    {ChargingSettingsKeys::targetPercentage,
     [](const ChargingConfiguration &configuration) {
         // Only an upper bound is checked: 100 passes and 101 is refused.
         return configuration.targetPercentage() <= 100;
     },
     [](const ChargingConfiguration &configuration) {
         qCWarning(dcTevraEnergy()) << "Charging configuration target percentage out of range:"
                                    << configuration.targetPercentage();
     }},
    {ChargingSettingsKeys::repeatDays,
     [](const ChargingConfiguration &configuration) {
         const QList<int> days = configuration.repeatDays();
         // An empty list passes; {1, 7} passes, while {0} or {8} is refused.
         return std::all_of(days.cbegin(), days.cend(),
                            [](int day) { return day >= 1 && day <= 7; });
     },
     [](const ChargingConfiguration &configuration) {
         qCWarning(dcTevraEnergy()) << "Charging configuration repeat days invalid. All days "
                                       "must be within 1 (Mon) and 7 (Sun):"
                                    << configuration.repeatDays();
     }},
    {ChargingSettingsKeys::dailySpotMarketPercentage,
     [](const ChargingConfiguration &configuration) {
         return configuration.dailySpotMarketPercentage() <= 100;
     },
     [](const ChargingConfiguration &configuration) {
         qCWarning(dcTevraEnergy())
             << "Charging configuration daily spot market percentage value out of range:"
             << configuration.dailySpotMarketPercentage() << "is not in the range [0 - 100] %";
     }},
    {ChargingSettingsKeys::dischargeFloorPercentage,
     [](const ChargingConfiguration &configuration) {
         return configuration.dischargeFloorPercentage() <= 100;
     },
     [](const ChargingConfiguration &configuration) {
         qCWarning(dcTevraEnergy()) << "Charging configuration discharge floor percentage out of "
                                       "range:"
                                    << configuration.dischargeFloorPercentage();
     }},
};

} // namespace

QStringList ChargingConfigurationCheck::refusedFields(const ChargingConfiguration &configuration)
{
    QStringList refused;
    for (const FieldRule &rule : fieldRules) {
        // Never logs; callers get every failing key, not just the first.
        if (!rule.accepts(configuration))
            refused.append(rule.key);
    }
    return refused;
}

bool ChargingConfigurationCheck::acceptsValues(const ChargingConfiguration &configuration)
{
    for (const FieldRule &rule : fieldRules) {
        if (!rule.accepts(configuration)) {
            rule.warn(configuration);
            return false;
        }
    }
    return true;
}

bool ChargingConfigurationCheck::isSocRange(const ChargingConfiguration &configuration)
{
    // Strictly below: a floor of 20 and a target of 80 pass, while 50 and 50 fail.
    return configuration.dischargeFloorPercentage() < configuration.targetPercentage();
}

bool ChargingConfigurationCheck::acceptsSocRange(const ChargingConfiguration &configuration)
{
    if (isSocRange(configuration))
        return true;
    qCWarning(dcTevraEnergy()) << "Charging configuration SoC range invalid:"
                               << configuration.dischargeFloorPercentage()
                               << configuration.targetPercentage();
    return false;
}

bool ChargingConfigurationCheck::isChargingMode(int mode)
{
    // valueToKey() gives nullptr for a number that has no key in the enum, so any such number is
    // refused.
    return QMetaEnum::fromType<ChargingConfiguration::ChargingMode>().valueToKey(mode) != nullptr;
}

#ifndef CHARGINGSETTINGSKEYS_H
#define CHARGINGSETTINGSKEYS_H

#include <QString>

// The manager's names in "energy.conf", written once: the root keys, the
// groups and the keys of one charger's group under "ChargingConfigurations".
namespace ChargingSettingsKeys {

// Groups
inline const QString chargingConfigurationsGroup = QStringLiteral("ChargingConfigurations");
inline const QString manualSoCsGroup = QStringLiteral("ManualSoCs");
// The old form of the charging configurations, migrated away at start-up.
inline const QString legacyChargingInfosGroup = QStringLiteral("ChargingInfos");

// Root keys; "lockOnUnplug" at the root is the old, global form.
inline const QString phasePowerConsumptionLimit = QStringLiteral("phasePowerConsumptionLimit");
inline const QString acquisitionTolerance = QStringLiteral("acquisitionTolerance");
inline const QString batteryLevelConsideration = QStringLiteral("batteryLevelConsideration");
inline const QString batteryLevelUpperLimit = QStringLiteral("batteryLevelUpperLimit");

// Keys of one charger's group
inline const QString assignedCarId = QStringLiteral("assignedCarId");
inline const QString chargingMode = QStringLiteral("chargingMode");
inline const QString endDateTime = QStringLiteral("endDateTime");
inline const QString repeatDays = QStringLiteral("repeatDays");
inline const QString targetPercentage = QStringLiteral("targetPercentage");
inline const QString dischargeFloorPercentage = QStringLiteral("dischargeFloorPercentage");
inline const QString dailySpotMarketPercentage = QStringLiteral("dailySpotMarketPercentage");
inline const QString lockOnUnplug = QStringLiteral("lockOnUnplug");
inline const QString stopOnTargetPercentage = QStringLiteral("stopOnTargetPercentage");
inline const QString locale = QStringLiteral("locale");
inline const QString manualChargingEnabled = QStringLiteral("manualChargingEnabled");
inline const QString manualMaxChargingCurrent = QStringLiteral("manualMaxChargingCurrent");
inline const QString manualDesiredPhaseCount = QStringLiteral("manualDesiredPhaseCount");
inline const QString manualChargingPower = QStringLiteral("manualChargingPower");

} // namespace ChargingSettingsKeys

#endif // CHARGINGSETTINGSKEYS_H

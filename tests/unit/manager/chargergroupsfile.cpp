/*
 * Writes an INI file with three global values and, per group, one ChargingConfigurations section
 * under a charger UUID holding the same per-charger keys.
 */
#include "chargergroupsfile.h"

#include <QDateTime>
#include <QLocale>
#include <QSettings>
#include <QUuid>

void ChargerGroupsFile::write(const QString &path, int groupCount)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue("phasePowerConsumptionLimit", 25u);
    settings.setValue("acquisitionTolerance", 0.5);
    settings.setValue("batteryLevelConsideration", 0.9);
    for (int group = 0; group < groupCount; ++group) {
        // Charger and car UUIDs differ in their second field: group 0 gives a charger with first
        // field 1 and a car with fields 1 and 1, so every group has its own ids.
        const QUuid charger(uint(group + 1), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        settings.beginGroup("ChargingConfigurations/" + charger.toString());
        settings.setValue("assignedCarId", QUuid(uint(group + 1), 1, 0, 0, 0, 0, 0, 0, 0, 0, 0));
        settings.setValue("chargingMode", 1);
        // group % 60 keeps the minute valid: group 75 ends at 07:15.
        settings.setValue("endDateTime", QDateTime(QDate(2024, 3, 5), QTime(7, group % 60)));
        settings.setValue("repeatDays", QVariantList {1, 2, 3, 4, 5});
        settings.setValue("targetPercentage", 80u);
        settings.setValue("dischargeFloorPercentage", 20u);
        settings.setValue("dailySpotMarketPercentage", 0u);
        settings.setValue("lockOnUnplug", false);
        settings.setValue("stopOnTargetPercentage", true);
        settings.setValue("locale", QLocale(QLocale::German, QLocale::Austria));
        settings.setValue("manualChargingEnabled", true);
        settings.setValue("manualMaxChargingCurrent", 16.0);
        settings.setValue("manualDesiredPhaseCount", 3u);
        settings.setValue("manualChargingPower", 11000.0);
        settings.endGroup();
    }
}

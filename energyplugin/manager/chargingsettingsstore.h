#ifndef CHARGINGSETTINGSSTORE_H
#define CHARGINGSETTINGSSTORE_H

#include "chargingconfiguration.h"
#include "globalchargingsettings.h"

#include <tevra/typeduuid.h>

#include <QHash>
#include <QList>
#include <QPair>
#include <QVariant>

class EnergySettings;
class ThingManager;

// The manager's stored settings: the global values, one configuration group per
// charger, the manual state-of-charge levels and the migration of older forms.
class ChargingSettingsStore
{
public:
    explicit ChargingSettingsStore(ThingManager *thingManager);

    // Moves settings of older versions to their present form.
    void migrate();

    // A stored value that a client could not set, or that is no number of its
    // type, reads as its default, with a warning.
    GlobalChargingSettings loadGlobalSettings() const;
    void saveGlobalValues(const QList<QPair<QString, QVariant>> &values);

    // The stored configurations of chargers that exist; the others are removed.
    // A field that a client could not set, or that is no number of its type,
    // reads as a new configuration's default, with a warning; so do a DC
    // charger's discharge floor and target when the floor is not below it.
    QHash<ThingId, ChargingConfiguration> loadChargingConfigurations() const;
    void saveChargingConfiguration(const ChargingConfiguration &configuration);
    // A number in the charger's group; fallback when the key is absent or
    // holds no number of the fallback's type.
    double chargerNumber(const ThingId &evChargerId, const QString &key, double fallback) const;
    uint chargerNumber(const ThingId &evChargerId, const QString &key, uint fallback) const;

    // The level a car's manual state-of-charge session starts from, 20 % by default.
    int manualSoC(const ThingId &carId) const;
    void saveManualSoC(const ThingId &carId, int level);

private:
    // The charger groups below the current group whose charger exists; the
    // groups of chargers the system no longer has are removed.
    QStringList existingChargerGroups(EnergySettings &settings) const;

    ThingManager *m_thingManager = nullptr;
};

#endif // CHARGINGSETTINGSSTORE_H

#ifndef CHARGINGSETTINGSSTORE_H
#define CHARGINGSETTINGSSTORE_H

#include "chargingconfiguration.h"
#include "globalchargingsettings.h"

#include <tevra/typeduuid.h>

#include <QHash>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QVariant>

class EnergySettings;
class QSettings;
class ThingManager;

// The manager's stored settings: the global values, one configuration group per
// charger, the manual state-of-charge levels and the migration of older forms.
class ChargingSettingsStore
{
public:
    explicit ChargingSettingsStore(ThingManager *thingManager);

    // Moves settings of older versions to their present form, in one write,
    // and returns the configurations moved: where another process holds the
    // settings, that write is kept, and the file does not hold them yet.
    QList<ChargingConfiguration> migrate();

    // A stored value that a client could not set, or that is no number of its
    // type, reads as its default, with a warning.
    GlobalChargingSettings loadGlobalSettings() const;
    void saveGlobalValues(const QList<QPair<QString, QVariant>> &values);

    // The stored configurations of chargers that exist; the others are removed,
    // all in one write.
    // A field that a client or a user's action could not set, or that is no
    // value of its type, reads as a new configuration's default, with a
    // warning; so do a DC charger's discharge floor and target when the floor
    // is not below it. An absent manual value reads as a new configuration's.
    // An id or date-time that does not parse reads as absent. The target
    // date-time is stored in UTC; it reads as the instant stored (a local one
    // of an earlier version as local time) on the local clock.
    QHash<ThingId, ChargingConfiguration> loadChargingConfigurations() const;
    void saveChargingConfiguration(const ChargingConfiguration &configuration);
    // The configuration with the manual values stored in its charger's group;
    // an absent value keeps the configuration's, and so, with a warning, does
    // one that is no number of its type or that a user's action would not set.
    ChargingConfiguration withStoredManualValues(const ChargingConfiguration &configuration) const;

    // The level a car's manual state-of-charge session starts from, 20 % by
    // default and in place of a stored value that is no level.
    int manualSoC(const ThingId &carId) const;
    void saveManualSoC(const ThingId &carId, int level);

private:
    // The groups below the current group, named by charger ids.
    struct ChargerGroups
    {
        QStringList existing;
        // Of chargers the system no longer has; each is warned about.
        QStringList stale;
    };
    ChargerGroups chargerGroups(const QSettings &settings) const;
    // The configurations of the old group "ChargingInfos" of chargers that
    // exist, with the global lock on unplug of the old form.
    QList<ChargingConfiguration> legacyConfigurations(EnergySettings &settings,
                                                      bool lockOnUnplug) const;

    ThingManager *m_thingManager = nullptr;
};

#endif // CHARGINGSETTINGSSTORE_H

#ifndef USERACTIONS_H
#define USERACTIONS_H

#include "chargingconfiguration.h"

#include <tevra/action.h>
#include <tevra/thing.h>

#include <functional>

class ChargingHousehold;
class ChargingSettingsStore;
class ChargingStatePublisher;

// What a user does to a charger in normal mode or to a car by hand: the values
// become the charger's manual values (and a car's level its manual level), and
// the cycle runs again.
class UserActions
{
public:
    UserActions(ChargingHousehold &household, ChargingStatePublisher &publisher,
                ChargingSettingsStore &settingsStore, std::function<void()> runCycle);

    void handle(const Action &action, Thing::ThingError status);

private:
    bool handleAcChargerAction(Thing *thing, const Action &action,
                               const ChargingConfiguration &configuration);
    bool handleDcChargerAction(Thing *thing, const Action &action,
                               const ChargingConfiguration &configuration);
    static bool isRememberable(Thing *thing, const char *name, double value, bool acceptable);
    void rememberCarLevel(Thing *thing);
    void saveManualChargingValues(const ThingId &evChargerId, bool enabled, double current,
                                  uint phaseCount);
    void saveManualDcChargingValues(const ThingId &evChargerId, bool enabled, double power);
    // The charger's configuration, or a new one for it when it has none.
    ChargingConfiguration storedChargingConfiguration(const ThingId &evChargerId) const;
    void saveManualValues(const ChargingConfiguration &configuration);

    ChargingHousehold &m_household;
    ChargingStatePublisher &m_publisher;
    ChargingSettingsStore &m_settingsStore;
    std::function<void()> m_runCycle;
};

#endif // USERACTIONS_H

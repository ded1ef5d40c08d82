#ifndef MOCKSTATEHANDLERS_H
#define MOCKSTATEHANDLERS_H

#include "statequery.h"

#include <tevra/typeduuid.h>

class IntegrationPluginFakeGrid;
class Thing;

// What a set-states request does to a mock thing, per thing class. Each handler takes
// the keys its class knows in a fixed order (the core may react to each change before
// the next one) and ignores every other key.
class MockStateHandlers
{
public:
    static void applyMeterStates(Thing *thing, const StateQuery &query);
    // For both metered AC charger classes; "desiredPhaseCount" only where the class has it.
    static void applyChargerStates(Thing *thing, const StateQuery &query,
                                   IntegrationPluginFakeGrid *plugin);
    static void applySimpleChargerStates(Thing *thing, const StateQuery &query);
    static void applyDcChargerStates(Thing *thing, const StateQuery &query,
                                     IntegrationPluginFakeGrid *plugin);
    static void applyCarStates(Thing *thing, const StateQuery &query);
    static void applyDcVehicleStates(Thing *thing, const StateQuery &query);
    static void applyEnergyStorageStates(Thing *thing, const StateQuery &query);

    // Mirrors a changed car setting into the car's state of the same meaning.
    static void onCarSettingChanged(Thing *thing, const ParamTypeId &paramTypeId,
                                    const QVariant &value);

private:
    // Sets the state named like the key, when the query holds the key.
    static void setState(Thing *thing, const StateQuery &query, const QString &key,
                         StateQuery::Conversion conversion);
    // Sets the state from the first of two keys that the query holds.
    static void setState(Thing *thing, const StateQuery &query, const QString &stateName,
                         const QString &alternativeKey, StateQuery::Conversion conversion);
    static void updateBatteryCritical(Thing *thing);
    static void dumpStates(Thing *thing);
};

#endif // MOCKSTATEHANDLERS_H

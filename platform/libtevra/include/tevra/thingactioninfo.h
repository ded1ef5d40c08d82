#ifndef TEVRA_THINGACTIONINFO_H
#define TEVRA_THINGACTIONINFO_H

#include "action.h"
#include "integrationrequest.h"

// Asks a plug-in to execute an action (IntegrationPlugin::executeAction) and
// carries the outcome back to whoever called ThingManager::executeAction.
class ThingActionInfo : public IntegrationRequest
{
    Q_OBJECT
public:
    ThingActionInfo(Thing *thing, const Action &action, QObject *parent = nullptr,
                    int timeoutMs = defaultTimeoutMs);

    // Null when the action named no configured thing.
    Thing *thing() const;
    Action action() const;

private:
    Thing *m_thing;
    Action m_action;
};

#endif // TEVRA_THINGACTIONINFO_H

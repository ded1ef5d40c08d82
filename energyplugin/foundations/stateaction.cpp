/*
 * Turns a write to a named state into an action that the thing manager runs, and returns the
 * manager's info object.
 */
#include "stateaction.h"

ThingActionInfo *executeStateAction(ThingManager *thingManager, Thing *thing,
                                    const QString &stateName, const QVariant &value)
{
    const StateTypeId stateTypeId = thing->thingClass().stateTypeId(stateName);
    Action action(ActionTypeId(stateTypeId), thing->id(), Action::TriggeredByRule);
    action.setParams(ParamList({Param(ParamTypeId(stateTypeId), value)}));
    return thingManager->executeAction(action);
}

/*
 * Finishes every thing setup at once with no error and applies each action by writing the action's
 * first param value into the state named after the action type. Also exports, with C linkage, the
 * API version string the plug-in is built against.
 */
#include "testintegrationplugin.h"

#include <tevra/thingactioninfo.h>
#include <tevra/thingsetupinfo.h>

extern "C" Q_DECL_EXPORT const char *libtevra_api_version()
{
    return "10.0.0";
}

void TestIntegrationPlugin::setupThing(ThingSetupInfo *info)
{
    info->finish(Thing::ThingErrorNoError);
}

void TestIntegrationPlugin::executeAction(ThingActionInfo *info)
{
    const Action action = info->action();
    const ActionType actionType
        = info->thing()->thingClass().actionTypes().findById(action.actionTypeId());
    info->thing()->setStateValue(actionType.name(), action.params().first().value());
    info->finish(Thing::ThingErrorNoError);
}

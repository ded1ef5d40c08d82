/*
 * Test integration plugin whose things finish setup at once. An action either fails with the error
 * stored in the thing's "actionError" param or writes its first param value into the state that
 * shares the action's id.
 */
#include "integrationpluginfoundationstest.h"

#include <tevra/thingactioninfo.h>
#include <tevra/thingsetupinfo.h>

extern "C" Q_DECL_EXPORT const char *libtevra_api_version()
{
    return "10.0.0";
}

void IntegrationPluginFoundationsTest::setupThing(ThingSetupInfo *info)
{
    info->finish(Thing::ThingErrorNoError);
}

void IntegrationPluginFoundationsTest::executeAction(ThingActionInfo *info)
{
    Thing *thing = info->thing();
    const Action action = info->action();
    // The param holds the enum's integer value; the tests pass it through static_cast<int>.
    const auto error
        = static_cast<Thing::ThingError>(thing->paramValue(QStringLiteral("actionError")).toInt());
    if (error != Thing::ThingErrorNoError) {
        info->finish(error);
        return;
    }
    // Every action of these classes is the action of a writable state.
    thing->setStateValue(StateTypeId(action.actionTypeId()), action.params().value(0).value());
    info->finish(Thing::ThingErrorNoError);
}

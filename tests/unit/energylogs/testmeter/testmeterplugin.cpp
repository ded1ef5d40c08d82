/*
 * Plugin whose thing setup finishes at once without an error.
 */
#include "testmeterplugin.h"

#include <tevra/thingsetupinfo.h>

extern "C" Q_DECL_EXPORT const char *libtevra_api_version()
{
    return "10.0.0";
}

void TestMeterPlugin::setupThing(ThingSetupInfo *info)
{
    info->finish(Thing::ThingErrorNoError);
}

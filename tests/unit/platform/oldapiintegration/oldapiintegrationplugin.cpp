/*
 * Exports the plug-in interface version this test plug-in declares, an older major version that
 * the core refuses to load.
 */
#include "oldapiintegrationplugin.h"

extern "C" Q_DECL_EXPORT const char *libtevra_api_version()
{
    return "9.0.0";
}

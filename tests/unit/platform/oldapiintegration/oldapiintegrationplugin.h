#ifndef OLDAPIINTEGRATIONPLUGIN_H
#define OLDAPIINTEGRATIONPLUGIN_H

#include <tevra/integrationplugin.h>

// Declares an older major version of the plug-in interface; the core must
// not load it.
class OldApiIntegrationPlugin : public IntegrationPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "io.tevra.IntegrationPlugin" FILE "oldapiintegration.json")
    Q_INTERFACES(IntegrationPlugin)
};

#endif // OLDAPIINTEGRATIONPLUGIN_H

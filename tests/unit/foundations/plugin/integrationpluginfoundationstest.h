#ifndef INTEGRATIONPLUGINFOUNDATIONSTEST_H
#define INTEGRATIONPLUGINFOUNDATIONSTEST_H

#include <tevra/integrationplugin.h>

// Chargers and meters for the wrapper tests. Things are set up at once; an
// action sets the state of the same id, and finishes with the error that the
// thing's "actionError" param names (no error by default).
class IntegrationPluginFoundationsTest : public IntegrationPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "io.tevra.IntegrationPlugin" FILE "integrationpluginfoundationstest.json")
    Q_INTERFACES(IntegrationPlugin)

public:
    void setupThing(ThingSetupInfo *info) override;
    void executeAction(ThingActionInfo *info) override;
};

#endif // INTEGRATIONPLUGINFOUNDATIONSTEST_H

#ifndef TESTINTEGRATIONPLUGIN_H
#define TESTINTEGRATIONPLUGIN_H

#include <tevra/integrationplugin.h>

// Applies every action at once by setting the state of the action's name
// to the action's single param, so states show the change when
// executeAction() returns.
class TestIntegrationPlugin : public IntegrationPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "io.tevra.IntegrationPlugin" FILE "testintegration.json")
    Q_INTERFACES(IntegrationPlugin)
public:
    void setupThing(ThingSetupInfo *info) override;
    void executeAction(ThingActionInfo *info) override;
};

#endif // TESTINTEGRATIONPLUGIN_H

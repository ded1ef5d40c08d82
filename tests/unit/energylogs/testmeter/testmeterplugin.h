#ifndef TESTMETERPLUGIN_H
#define TESTMETERPLUGIN_H

#include <tevra/integrationplugin.h>

// Offers an energy meter and a thing that is none; both set up at once.
class TestMeterPlugin : public IntegrationPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "io.tevra.IntegrationPlugin" FILE "testmeter.json")
    Q_INTERFACES(IntegrationPlugin)
public:
    void setupThing(ThingSetupInfo *info) override;
};

#endif // TESTMETERPLUGIN_H

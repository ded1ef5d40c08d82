#ifndef TEVRACORE_MOCKINTEGRATIONPLUGIN_H
#define TEVRACORE_MOCKINTEGRATIONPLUGIN_H

#include <tevra/integrationplugin.h>

namespace tevraserver {

// The core's built-in test integration: one thing class whose things take a
// port param and set up at once. It opens no port.
class MockIntegrationPlugin : public IntegrationPlugin
{
    Q_OBJECT
public:
    explicit MockIntegrationPlugin(QObject *parent = nullptr);

    static PluginMetadata builtInMetadata();

    void setupThing(ThingSetupInfo *info) override;
};

} // namespace tevraserver

#endif // TEVRACORE_MOCKINTEGRATIONPLUGIN_H

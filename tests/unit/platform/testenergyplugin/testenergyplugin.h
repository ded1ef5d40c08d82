#ifndef TESTENERGYPLUGIN_H
#define TESTENERGYPLUGIN_H

#include <tevraenergy/energyplugin.h>

// An energy plug-in that serves the namespace "PlatformTest" (version 0.1),
// so that the self-test sees energy plug-ins load with a working server.
class TestEnergyPlugin : public EnergyPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "io.tevra.EnergyPlugin")
    Q_INTERFACES(EnergyPlugin)
public:
    void init() override;
};

#endif // TESTENERGYPLUGIN_H

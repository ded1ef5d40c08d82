#ifndef TEVRAENERGYPLUGIN_H
#define TEVRAENERGYPLUGIN_H

#include <tevraenergy/energyplugin.h>

// The smart charging manager inside a running core: composed over the core's
// own energy manager and thing manager when the platform's energy experience
// initialises the plug-in, and served as "TevraEnergy" version 1.1. Everything
// it creates is its child and goes with it.
class TevraEnergyPlugin : public EnergyPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "io.tevra.EnergyPlugin")
    Q_INTERFACES(EnergyPlugin)

public:
    void init() override;
};

#endif // TEVRAENERGYPLUGIN_H

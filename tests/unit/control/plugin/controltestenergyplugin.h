#ifndef CONTROLTESTENERGYPLUGIN_H
#define CONTROLTESTENERGYPLUGIN_H

#include <tevraenergy/energyplugin.h>

class EnergyManagerDbusInterface;
class TevraEnergyJsonHandler;

// Composes the smart charging manager with the core's own energy manager and
// serves the namespace "TevraEnergy"; with CONTROL_TEST_PUBLISH_DBUS set it
// also publishes the manager on the system bus.
class ControlTestEnergyPlugin : public EnergyPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "io.tevra.EnergyPlugin")
    Q_INTERFACES(EnergyPlugin)

public:
    ~ControlTestEnergyPlugin() override;

    void init() override;

private:
    TevraEnergyJsonHandler *m_handler = nullptr;
    EnergyManagerDbusInterface *m_dbusInterface = nullptr;
};

#endif // CONTROLTESTENERGYPLUGIN_H

#ifndef EXPERIENCEENERGY_ENERGYEXPERIENCE_H
#define EXPERIENCEENERGY_ENERGYEXPERIENCE_H

#include <tevra/experienceplugin.h>

#include <QList>

class QPluginLoader;

namespace tevraserver {

class EnergyLogSampler;
class EnergyManagerImplementation;
class EnergyNamespaceHandler;

// The platform's energy experience: the core's energy manager with its live
// logs, the namespace "Energy", and the energy plug-ins found in the
// directories of TEVRA_ENERGY_PLUGINS_PATH (replacing the built-in default)
// and TEVRA_ENERGY_PLUGINS_EXTRA_PATH.
class EnergyExperience : public ExperiencePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "io.tevra.ExperiencePlugin")
    Q_INTERFACES(ExperiencePlugin)
public:
    explicit EnergyExperience(QObject *parent = nullptr);
    // Energy plug-ins first, then the namespace, then the manager they use.
    ~EnergyExperience() override;

    void init() override;

private:
    void loadEnergyPlugins();

    EnergyManagerImplementation *m_energyManager = nullptr;
    EnergyLogSampler *m_sampler = nullptr;
    EnergyNamespaceHandler *m_handler = nullptr;
    // The energy plug-ins belong to their loaders.
    QList<QPluginLoader *> m_energyPluginLoaders;
};

} // namespace tevraserver

#endif // EXPERIENCEENERGY_ENERGYEXPERIENCE_H

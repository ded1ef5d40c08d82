#include "energyexperience.h"

#include "energylogsampler.h"
#include "energymanagerimplementation.h"
#include "energynamespacehandler.h"
#include "memoryenergylogs.h"

#include <tevra/jsonrpcserver.h>
#include <tevra/loggingcategories.h>
#include <tevracore/plugindirectories.h>
#include <tevraenergy/energyplugin.h>


namespace tevraserver {

EnergyExperience::EnergyExperience(QObject *parent)
    : ExperiencePlugin(parent)
{ }

EnergyExperience::~EnergyExperience()
{
    while (!m_energyPlugins.isEmpty())
        delete m_energyPlugins.takeLast();
    delete m_handler;
    delete m_sampler;
    delete m_energyManager;
}

void EnergyExperience::init()
{
    m_energyManager = new EnergyManagerImplementation(thingManager());
    m_sampler = new EnergyLogSampler(
        m_energyManager, static_cast<MemoryEnergyLogs *>(m_energyManager->logs()), thingManager());
    m_handler = new EnergyNamespaceHandler(m_energyManager);
    jsonRpcServer()->registerJsonHandler(m_handler, 1, 0);
    loadEnergyPlugins();
}

void EnergyExperience::loadEnergyPlugins()
{
    const QStringList files = PluginDirectories::pluginFiles(
        "TEVRA_ENERGY_PLUGINS_PATH", "TEVRA_ENERGY_PLUGINS_EXTRA_PATH",
        {QStringLiteral(TEVRA_DEFAULT_ENERGY_PLUGINS_DIR)}, QStringLiteral(EnergyPlugin_iid));
    m_energyPlugins = PluginDirectories::instances<EnergyPlugin>(files);
    for (EnergyPlugin *energyPlugin : qAsConst(m_energyPlugins)) {
        energyPlugin->initPlugin(m_energyManager, thingManager(), jsonRpcServer());
        energyPlugin->init();
        qCDebug(dcExperiences) << "Energy plug-in initialised:"
                               << energyPlugin->metaObject()->className();
    }
}

} // namespace tevraserver

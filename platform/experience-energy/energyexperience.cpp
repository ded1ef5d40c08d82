/*
 * Builds the energy experience in init(): the energy manager over the core's thing manager, a
 * sampler writing into the manager's in-memory logs, and the "Energy" JSON-RPC handler. Each
 * energy plug-in then gets the manager, the thing manager and the JSON-RPC server. The destructor
 * unwinds this in reverse.
 */
#include "energyexperience.h"

#include "energylogsampler.h"
#include "energymanagerimplementation.h"
#include "energynamespacehandler.h"
#include "memoryenergylogs.h"

#include <tevra/jsonrpcserver.h>
#include <tevra/loggingcategories.h>
#include <tevracore/plugindirectories.h>
#include <tevraenergy/energyplugin.h>

#include <QPluginLoader>


namespace tevraserver {

EnergyExperience::EnergyExperience(QObject *parent)
    : ExperiencePlugin(parent)
{ }

EnergyExperience::~EnergyExperience()
{
    // Released through their loaders: Qt's clean-up at exit deletes the
    // plug-in a loader still holds, maybe before this experience, so one
    // deleted here directly could be deleted twice.
    while (!m_energyPluginLoaders.isEmpty()) {
        QPluginLoader *loader = m_energyPluginLoaders.takeLast();
        loader->unload();
        delete loader;
    }
    // The handler and the sampler go before the manager, which both of them use.
    delete m_handler;
    delete m_sampler;
    delete m_energyManager;
}

void EnergyExperience::init()
{
    m_energyManager = new EnergyManagerImplementation(thingManager());
    // The cast holds because the manager's logs() returns the MemoryEnergyLogs that the manager
    // creates itself.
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
    m_energyPluginLoaders = PluginDirectories::loaders<EnergyPlugin>(files);
    for (QPluginLoader *loader : qAsConst(m_energyPluginLoaders)) {
        auto *energyPlugin = qobject_cast<EnergyPlugin *>(loader->instance());
        // initPlugin hands the plug-in its context before the plug-in's own init runs.
        energyPlugin->initPlugin(m_energyManager, thingManager(), jsonRpcServer());
        energyPlugin->init();
        qCDebug(dcExperiences) << "Energy plug-in initialised:"
                               << energyPlugin->metaObject()->className();
    }
}

} // namespace tevraserver

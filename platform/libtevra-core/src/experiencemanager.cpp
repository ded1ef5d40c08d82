/*
 * Finds experience plug-ins in the plug-in directories, creates them and hands each one the thing
 * manager and JSON-RPC server given to the constructor. Each plug-in is reparented to the manager
 * and kept in a list. That list drops a plug-in when it is destroyed, so the destructor deletes
 * only plug-ins that still exist.
 */
#include "tevracore/experiencemanager.h"

#include "tevracore/plugindirectories.h"

#include <tevra/experienceplugin.h>
#include <tevra/loggingcategories.h>


namespace tevraserver {

ExperienceManager::ExperienceManager(ThingManager *thingManager, JsonRpcServer *jsonRpcServer,
                                     QObject *parent)
    : QObject(parent)
    , m_thingManager(thingManager)
    , m_jsonRpcServer(jsonRpcServer)
{ }

ExperienceManager::~ExperienceManager()
{
    // takeLast removes the plug-in before delete emits destroyed, so that handler's removeAll
    // finds nothing, and each pass shortens the list by one.
    while (!m_experiencePlugins.isEmpty())
        delete m_experiencePlugins.takeLast();
}

void ExperienceManager::loadExperiencePlugins()
{
    const QStringList files = PluginDirectories::pluginFiles(
        "TEVRA_EXPERIENCE_PLUGINS_PATH", "TEVRA_EXPERIENCE_PLUGINS_EXTRA_PATH",
        {QStringLiteral(TEVRA_DEFAULT_EXPERIENCE_PLUGINS_DIR)},
        QStringLiteral(ExperiencePlugin_iid));
    const QList<ExperiencePlugin *> experiencePlugins
        = PluginDirectories::instances<ExperiencePlugin>(files);
    for (ExperiencePlugin *experiencePlugin : experiencePlugins)
        loadExperiencePlugin(experiencePlugin);
}

void ExperienceManager::loadExperiencePlugin(ExperiencePlugin *experiencePlugin)
{
    experiencePlugin->setParent(this);
    m_experiencePlugins.append(experiencePlugin);
    connect(experiencePlugin, &QObject::destroyed, this,
            [this, experiencePlugin] { m_experiencePlugins.removeAll(experiencePlugin); });
    // initPlugin hands over the thing manager and the server before init runs.
    experiencePlugin->initPlugin(m_thingManager, m_jsonRpcServer);
    experiencePlugin->init();
    qCDebug(dcExperiences) << "Experience initialised:"
                           << experiencePlugin->metaObject()->className();
}

} // namespace tevraserver

/*
 * Keeps the integration plug-ins, the thing classes they declare and the configured things, and
 * routes actions and setups to the plug-in that owns them. loadPlugins() registers the built-in
 * mock plug-in and then each plug-in file found by interface id; registerPlugin() refuses a
 * repeated plug-in id or thing class. A thing joins m_things and m_thingsById only when its
 * plug-in finishes setup without error. Removal notifies the plug-in, emits the removal signals
 * and deletes the thing. Actions and setups return request objects: errors found here finish them
 * at once, and otherwise the plug-in finishes them.
 */
#include "tevracore/thingmanagerimplementation.h"

#include "mockintegrationplugin.h"
#include "paramcompletion.h"
#include "tevracore/plugindirectories.h"

#include <tevra/integrationplugin.h>
#include <tevra/loggingcategories.h>
#include <tevra/pluginmetadata.h>
#include <tevra/thingactioninfo.h>
#include <tevra/thingsetupinfo.h>

#include <QLibrary>
#include <QPluginLoader>

namespace tevraserver {

// Plug-ins built for another major version of the plug-in interface are refused.
static const char supportedApiMajorVersion[] = "10";

ThingManagerImplementation::ThingManagerImplementation(ThingIdSource::Kind thingIds,
                                                       QObject *parent)
    : ThingManager(parent)
    , m_thingIds(thingIds)
{ }

ThingManagerImplementation::~ThingManagerImplementation()
{
    // The members are emptied before anything is deleted, so lookups made while things or plug-ins
    // are destroyed find nothing; the things go before the plug-ins that serve them.
    const Things things = m_things;
    m_things.clear();
    m_thingsById.clear();
    qDeleteAll(things);
    const QList<IntegrationPlugin *> plugins = m_plugins;
    m_plugins.clear();
    m_pluginsById.clear();
    qDeleteAll(plugins);
}

void ThingManagerImplementation::loadPlugins()
{
    // The built-in plug-in comes first, so a file plug-in that repeats its id or its thing classes
    // is the one refused.
    registerPlugin(new MockIntegrationPlugin(this), MockIntegrationPlugin::builtInMetadata());
    const QStringList files
        = PluginDirectories::pluginFiles("TEVRA_PLUGINS_PATH", "TEVRA_PLUGINS_EXTRA_PATH",
                                         {QStringLiteral(TEVRA_DEFAULT_INTEGRATION_PLUGINS_DIR)},
                                         QStringLiteral(IntegrationPlugin_iid));
    for (const QString &fileName : files)
        loadPluginFile(fileName);
}

bool ThingManagerImplementation::loadPluginFile(const QString &fileName)
{
    // Resolving the version symbol loads the library, but the plug-in object is created only after
    // the version and metadata checks pass.
    QLibrary library(fileName);
    using ApiVersionFunction = const char *(*)();
    const auto apiVersion
        = reinterpret_cast<ApiVersionFunction>(library.resolve("libtevra_api_version"));
    if (!apiVersion) {
        qCWarning(dcThingManager) << "Not loading the integration plug-in" << fileName
                                  << ": it exports no libtevra_api_version"
                                  << library.errorString();
        return false;
    }
    const QString version = QString::fromLatin1(apiVersion());
    // Only the text before the first dot counts: "10.2" and "10" pass, while "9.5" and "1.0" do
    // not.
    if (version.section(QLatin1Char('.'), 0, 0) != QLatin1String(supportedApiMajorVersion)) {
        qCWarning(dcThingManager) << "Not loading the integration plug-in" << fileName
                                  << ": it is built for the interface version" << version
                                  << "instead of"
                                  << QStringLiteral("%1.x").arg(supportedApiMajorVersion);
        return false;
    }

    QPluginLoader loader(fileName);
    // The plug-in's own description sits under the "MetaData" key of the Qt plug-in metadata.
    const PluginMetadata metadata(loader.metaData().value(QStringLiteral("MetaData")).toObject());
    if (!metadata.isValid()) {
        for (const QString &error : metadata.errors())
            qCWarning(dcThingManager) << "Metadata of" << fileName << ":" << error;
        qCWarning(dcThingManager) << "Not loading the integration plug-in" << fileName
                                  << ": its metadata is not valid";
        return false;
    }
    auto *plugin = qobject_cast<IntegrationPlugin *>(loader.instance());
    if (!plugin) {
        qCWarning(dcThingManager) << "Not loading the integration plug-in" << fileName << ":"
                                  << loader.errorString();
        return false;
    }
    // registerPlugin() takes ownership and deletes the instance if it refuses it.
    return registerPlugin(plugin, metadata);
}

bool ThingManagerImplementation::registerPlugin(IntegrationPlugin *plugin,
                                                const PluginMetadata &metadata)
{
    // Every clash is checked; when several occur, only the last one is logged.
    QString conflict;
    if (m_pluginsById.contains(metadata.pluginId()))
        conflict = QStringLiteral("its id is taken");
    for (const ThingClass &thingClass : metadata.thingClasses()) {
        if (findThingClass(thingClass.id()).isValid())
            conflict = QStringLiteral("the thing class %1 is already known").arg(thingClass.name());
    }
    if (!conflict.isEmpty()) {
        qCWarning(dcThingManager) << "Not loading the integration plug-in" << metadata.pluginName()
                                  << ":" << conflict;
        // A refused plug-in is deleted here, so callers must not use it after a false return.
        delete plugin;
        return false;
    }
    // The metadata and the thing classes are in place before init(), so findThingClass() already
    // knows this plug-in's classes while it initialises.
    plugin->setParent(this);
    plugin->setMetadata(metadata);
    m_plugins.append(plugin);
    m_pluginsById.insert(metadata.pluginId(), plugin);
    m_supportedThings.append(metadata.thingClasses());
    plugin->init();
    qCDebug(dcThingManager) << "Loaded the integration plug-in" << metadata.pluginName() << "with"
                            << metadata.thingClasses().count() << "thing classes";
    return true;
}

Things ThingManagerImplementation::thingList() const
{
    return m_things;
}

Thing *ThingManagerImplementation::thingById(const ThingId &thingId) const
{
    return m_thingsById.value(thingId);
}

ThingClasses ThingManagerImplementation::supportedThings() const
{
    return m_supportedThings;
}

ThingClass ThingManagerImplementation::findThingClass(const ThingClassId &thingClassId) const
{
    return m_supportedThings.findById(thingClassId);
}

ThingActionInfo *ThingManagerImplementation::executeAction(const Action &action)
{
    // With an unknown thing, the action type stays invalid and the completion below runs against
    // no parameter types.
    Thing *thing = thingById(action.thingId());
    const ActionType actionType
        = thing ? thing->thingClass().actionTypes().findById(action.actionTypeId()) : ActionType();
    // A user's values reach the plug-in only as sent; the system's own actions
    // are converted as before.
    ParamCompletion completion(actionType.paramTypes(),
                               action.triggeredBy() == Action::TriggeredByUser
                                   ? ParamCompletion::ValuesAsSent
                                   : ParamCompletion::ConvertValues);
    const Thing::ThingError paramError = completion.complete(action.params());

    // The plug-in gets the completed parameters; if completion failed, the info keeps the action
    // as sent, for the error report.
    Action completeAction = action;
    completeAction.setParams(completion.params());
    // Without a time-out until the plug-in has had the action (see below).
    auto *info = new ThingActionInfo(
        thing, paramError == Thing::ThingErrorNoError ? completeAction : action, &m_actionsInFlight,
        0);
    // Connected first, so that actionExecuted() precedes what callers connect.
    connect(info, &IntegrationRequest::finished, this,
            [this, info] { emit actionExecuted(info->action(), info->status()); });

    IntegrationPlugin *plugin = thing ? m_pluginsById.value(thing->pluginId()) : nullptr;
    // The checks run in this order and the first failure decides the status, so an unknown thing
    // outranks a bad parameter.
    if (!thing) {
        qCWarning(dcThingManager) << "Cannot execute an action on the unknown thing"
                                  << action.thingId().toString();
        info->finish(Thing::ThingErrorThingNotFound);
    } else if (!actionType.isValid()) {
        qCWarning(dcThingManager) << "The thing" << thing->name() << "has no action type"
                                  << action.actionTypeId().toString();
        info->finish(Thing::ThingErrorActionTypeNotFound);
    } else if (paramError != Thing::ThingErrorNoError) {
        qCWarning(dcThingManager) << "Action" << actionType.name() << "on" << thing->name() << ":"
                                  << completion.errorMessage();
        info->finish(paramError, completion.errorMessage());
    } else if (!plugin) {
        // Reached when the thing's plug-in id matches no registered plug-in.
        info->finish(Thing::ThingErrorPluginNotFound);
    } else {
        qCDebug(dcThingManager) << "Executing" << actionType.name() << "on" << thing->name()
                                << completeAction.params();
        plugin->executeAction(info);
        info->startTimeout(IntegrationRequest::defaultTimeoutMs);
    }
    // When an error is found here, the info returned is already finished.
    return info;
}

ThingSetupInfo *ThingManagerImplementation::addConfiguredThing(const ThingClassId &thingClassId,
                                                               const QString &name,
                                                               const ParamList &params)
{
    const ThingClass thingClass = findThingClass(thingClassId);
    // An unknown class and a class without a registered plug-in both report
    // ThingErrorThingClassNotFound.
    IntegrationPlugin *plugin = m_pluginsById.value(thingClass.pluginId());
    if (!thingClass.isValid() || !plugin)
        return failedSetup(Thing::ThingErrorThingClassNotFound,
                           QStringLiteral("Unknown thing class %1").arg(thingClassId.toString()));
    // Only a user adds things: a value that would change in conversion (a port
    // of 4294967396 becoming 100) is refused, not taken.
    ParamCompletion completion(thingClass.paramTypes(), ParamCompletion::ValuesAsSent);
    const Thing::ThingError paramError = completion.complete(params);
    if (paramError != Thing::ThingErrorNoError)
        return failedSetup(paramError, completion.errorMessage());

    // An id is drawn even if setup later fails, so a reproducible sequence still advances. The
    // thing is parented to the manager but is listed only after setup succeeds.
    auto *thing = new Thing(thingClass, m_thingIds.nextId(thingClassId, name), this);
    thing->setName(name);
    thing->setParams(completion.params());
    auto *info = new ThingSetupInfo(thing, this);
    // Connected before setupThing(), so a setup that the plug-in finishes within that call is
    // still handled.
    connect(info, &IntegrationRequest::finished, this,
            [this, info] { onThingSetupFinished(info); });
    qCDebug(dcThingManager) << "Setting up" << thing << completion.params();
    plugin->setupThing(info);
    return info;
}

ThingSetupInfo *ThingManagerImplementation::failedSetup(Thing::ThingError error,
                                                        const QString &message)
{
    qCWarning(dcThingManager) << "Cannot add a thing:" << message;
    // Carries no thing and is finished before it is returned, so callers read its status directly.
    auto *info = new ThingSetupInfo(nullptr, this);
    info->finish(error, message);
    return info;
}

void ThingManagerImplementation::onThingSetupFinished(ThingSetupInfo *info)
{
    Thing *thing = info->thing();
    // Without a thing there is nothing to keep or delete.
    if (!thing)
        return;
    if (info->status() != Thing::ThingErrorNoError) {
        qCWarning(dcThingManager) << "Setting up" << thing << "failed:" << info->status()
                                  << info->displayMessage();
        // Later connections to the info may still read the thing.
        thing->deleteLater();
        return;
    }
    // Listed before the signals, so receivers can already find the thing by its id.
    m_things.append(thing);
    m_thingsById.insert(thing->id(), thing);
    qCDebug(dcThingManager) << "Thing added" << thing;
    emit thingAdded(thing);
    emit thingAddedHandled(thing);
    // postSetupThing() runs only after both added signals have been emitted.
    if (IntegrationPlugin *plugin = m_pluginsById.value(thing->pluginId()))
        plugin->postSetupThing(thing);
}

Thing::ThingError ThingManagerImplementation::removeConfiguredThing(const ThingId &thingId)
{
    Thing *thing = thingById(thingId);
    if (!thing) {
        qCWarning(dcThingManager) << "Cannot remove the unknown thing" << thingId.toString();
        return Thing::ThingErrorThingNotFound;
    }
    // The plug-in is told while the thing is still listed and alive.
    if (IntegrationPlugin *plugin = m_pluginsById.value(thing->pluginId()))
        plugin->thingRemoved(thing);
    m_things.removeAll(thing);
    m_thingsById.remove(thing->id());
    qCDebug(dcThingManager) << "Thing removed" << thing;
    // Receivers of both signals get only the id; the thing itself is deleted after them.
    const ThingId removedId = thing->id();
    emit thingRemoved(removedId);
    emit thingRemovedHandled(removedId);
    delete thing;
    return Thing::ThingErrorNoError;
}

} // namespace tevraserver

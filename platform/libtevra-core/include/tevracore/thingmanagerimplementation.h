#ifndef TEVRACORE_THINGMANAGERIMPLEMENTATION_H
#define TEVRACORE_THINGMANAGERIMPLEMENTATION_H

#include "tevracore/thingidsource.h"

#include <tevra/thingmanager.h>

#include <QHash>
#include <QList>

class IntegrationPlugin;
class PluginMetadata;
class ThingSetupInfo;

namespace tevraserver {

// The core's things and the integration plug-ins that drive them.
//
// Plug-ins come from the directories of TEVRA_PLUGINS_PATH (replacing the
// built-in default) and TEVRA_PLUGINS_EXTRA_PATH, besides the built-in mock
// integration. Things live as long as the manager; nothing is persisted.
class ThingManagerImplementation : public ThingManager
{
    Q_OBJECT
public:
    explicit ThingManagerImplementation(ThingIdSource::Kind thingIds = ThingIdSource::Random,
                                        QObject *parent = nullptr);
    // Deletes the things (without telling their plug-ins), then the plug-ins.
    ~ThingManagerImplementation() override;

    void loadPlugins();

    Things thingList() const override;
    Thing *thingById(const ThingId &thingId) const override;
    ThingClasses supportedThings() const override;
    ThingClass findThingClass(const ThingClassId &thingClassId) const override;
    ThingActionInfo *executeAction(const Action &action) override;

    // Creates a thing and hands it to its plug-in for set-up; never null.
    // On success the thing is in thingList() and thingAdded() has been emitted
    // by the time the info's finished() reaches later connections; on failure
    // the info carries the error and the thing is deleted afterwards.
    ThingSetupInfo *addConfiguredThing(const ThingClassId &thingClassId, const QString &name,
                                       const ParamList &params);
    // Tells the plug-in, takes the thing out of thingList(), emits
    // thingRemoved() and deletes the thing.
    Thing::ThingError removeConfiguredThing(const ThingId &thingId);

signals:
    // Emitted right after thingAdded() and thingRemoved(), once all their
    // receivers have run. Clients are told about the thing from here, so that
    // what those receivers announce (a new root meter, say) goes out first.
    void thingAddedHandled(Thing *thing);
    void thingRemovedHandled(const ThingId &thingId);

private:
    bool loadPluginFile(const QString &fileName);
    bool registerPlugin(IntegrationPlugin *plugin, const PluginMetadata &metadata);
    void onThingSetupFinished(ThingSetupInfo *info);
    ThingSetupInfo *failedSetup(Thing::ThingError error, const QString &message);

    QList<IntegrationPlugin *> m_plugins;
    QHash<PluginId, IntegrationPlugin *> m_pluginsById;
    ThingClasses m_supportedThings;
    Things m_things;
    // The same things by id: actions look their thing up on every call.
    QHash<ThingId, Thing *> m_thingsById;
    ThingIdSource m_thingIds;
    // The parent of the action requests while they run. The manager's own
    // children include every thing, and each finished request would search
    // that list to leave it.
    QObject m_actionsInFlight;
};

} // namespace tevraserver

#endif // TEVRACORE_THINGMANAGERIMPLEMENTATION_H

#ifndef TEVRA_THINGMANAGER_H
#define TEVRA_THINGMANAGER_H

#include "action.h"
#include "thing.h"
#include "thingclasses.h"
#include "things.h"

#include <QObject>

class ThingActionInfo;

// The core's registry of configured things. Implemented by the core.
class ThingManager : public QObject
{
    Q_OBJECT
public:
    explicit ThingManager(QObject *parent = nullptr);

    // The configured (set up) things.
    virtual Things thingList() const = 0;
    // Null when no configured thing has that id.
    virtual Thing *thingById(const ThingId &thingId) const = 0;
    virtual ThingClasses supportedThings() const = 0;
    // An invalid ThingClass when unknown.
    virtual ThingClass findThingClass(const ThingClassId &thingClassId) const = 0;

    // Executes an action through the thing's plug-in; never returns null.
    // An unknown thing or action type finishes the info with
    // ThingErrorThingNotFound or ThingErrorActionTypeNotFound; missing params
    // are filled with their defaults and values converted to the param types
    // (no range check). Plug-ins apply states synchronously, so states read right
    // after the call already show the change. finished() comes queued (see
    // IntegrationRequest); the manager's own handler of it, connected first,
    // emits actionExecuted() before any caller's handler runs.
    virtual ThingActionInfo *executeAction(const Action &action) = 0;

signals:
    void thingAdded(Thing *thing);
    // Emitted while the thing object still exists (it is deleted afterwards).
    void thingRemoved(const ThingId &thingId);
    void actionExecuted(const Action &action, Thing::ThingError status);
};

#endif // TEVRA_THINGMANAGER_H

#ifndef STATEACTION_H
#define STATEACTION_H

#include <tevra/thing.h>
#include <tevra/thingactioninfo.h>
#include <tevra/thingmanager.h>

// Executes the action of a writable state on a thing: the action type and its
// one param carry the id of the thing class's state type of that name. The
// energy manager marks its own actions as not triggered by a user.
ThingActionInfo *executeStateAction(ThingManager *thingManager, Thing *thing,
                                    const QString &stateName, const QVariant &value);

#endif // STATEACTION_H

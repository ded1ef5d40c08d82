/*
 * Things is a QList of Thing pointers with linear lookups. findById returns the first match or
 * nullptr, and each filter returns a new list that keeps the original order. Every element is
 * dereferenced, so the list must hold no null pointers.
 */
#include "tevra/things.h"

Things::Things(const QList<Thing *> &other)
    : QList<Thing *>(other)
{ }

Thing *Things::findById(const ThingId &thingId) const
{
    for (Thing *thing : *this) {
        if (thing->id() == thingId)
            return thing;
    }
    return nullptr;
}

Things Things::filterByInterface(const QString &interface) const
{
    Things result;
    for (Thing *thing : *this) {
        if (thing->thingClass().interfaces().contains(interface))
            result.append(thing);
    }
    return result;
}

Things Things::filterByThingClassId(const ThingClassId &thingClassId) const
{
    Things result;
    for (Thing *thing : *this) {
        if (thing->thingClassId() == thingClassId)
            result.append(thing);
    }
    return result;
}

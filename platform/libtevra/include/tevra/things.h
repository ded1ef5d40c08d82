#ifndef TEVRA_THINGS_H
#define TEVRA_THINGS_H

#include "thing.h"

#include <QList>

class Things : public QList<Thing *>
{
public:
    Things() = default;
    Things(const QList<Thing *> &other);

    // Null when absent.
    Thing *findById(const ThingId &thingId) const;
    // The things whose class lists the interface (exact, case-sensitive).
    Things filterByInterface(const QString &interface) const;
    Things filterByThingClassId(const ThingClassId &thingClassId) const;
};

#endif // TEVRA_THINGS_H

/*
 * A list of ThingClass values as its own type, taking the constructors of NamedTypeList,
 * registered so it fits in a QVariant.
 */
#ifndef TEVRA_THINGCLASSES_H
#define TEVRA_THINGCLASSES_H

#include "namedtypelist.h"
#include "thingclass.h"

class ThingClasses : public NamedTypeList<ThingClass>
{
public:
    using NamedTypeList<ThingClass>::NamedTypeList;
};
Q_DECLARE_METATYPE(ThingClasses)

#endif // TEVRA_THINGCLASSES_H

#ifndef TEVRACORE_THINGIDSOURCE_H
#define TEVRACORE_THINGIDSOURCE_H

#include <tevra/typeduuid.h>

#include <QString>

namespace tevraserver {

// The ids of new things. A live core gives random ones. The test programs and
// the simulation need the same ids in every run, since what they write
// follows the things' ids: name-based ids (UUID version 5) from the thing
// class, the name and the thing's place in the order of addition.
class ThingIdSource
{
public:
    enum Kind { Random, Reproducible };

    explicit ThingIdSource(Kind kind = Random);

    ThingId nextId(const ThingClassId &thingClassId, const QString &name);

private:
    Kind m_kind;
    int m_givenCount = 0;
};

} // namespace tevraserver

#endif // TEVRACORE_THINGIDSOURCE_H

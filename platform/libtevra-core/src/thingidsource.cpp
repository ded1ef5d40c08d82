/*
 * Hands out thing ids, either as random uuids or as name-based version 5 uuids that repeat from
 * run to run for the same sequence of requests.
 */
#include "tevracore/thingidsource.h"

namespace tevraserver {

// The name space of the core's name-based thing ids.
static const QUuid thingIdNamespace("{bcbbedf5-6819-4054-8239-2968d320362d}");

ThingIdSource::ThingIdSource(Kind kind)
    : m_kind(kind)
{ }

ThingId ThingIdSource::nextId(const ThingClassId &thingClassId, const QString &name)
{
    // The counter advances for both kinds; for example, the third request of a run hashes "<class
    // id>/<name>/2".
    const int place = m_givenCount++;
    if (m_kind == Random)
        return ThingId::createUuid();
    return QUuid::createUuidV5(thingIdNamespace,
                               QStringLiteral("%1/%2/%3")
                                   .arg(thingClassId.toString(QUuid::WithoutBraces), name)
                                   .arg(place));
}

} // namespace tevraserver

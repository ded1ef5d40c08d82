/*
 * A value type for an event: its event type id, the id of the thing it happened on and its params.
 * All are set through the constructor, and no setter changes them later.
 */
#ifndef TEVRA_EVENT_H
#define TEVRA_EVENT_H

#include "paramlist.h"
#include "typeduuid.h"

// Something that happened on a thing.
class Event
{
public:
    explicit Event(const EventTypeId &eventTypeId = EventTypeId(),
                   const ThingId &thingId = ThingId(), const ParamList &params = ParamList());

    EventTypeId eventTypeId() const;
    ThingId thingId() const;
    ParamList params() const;

private:
    EventTypeId m_eventTypeId;
    ThingId m_thingId;
    ParamList m_params;
};
Q_DECLARE_METATYPE(Event)

#endif // TEVRA_EVENT_H

/*
 * Implements Event, a value holding an event type id, the id of the thing it belongs to and its
 * params, all set at construction.
 */
#include "tevra/event.h"

Event::Event(const EventTypeId &eventTypeId, const ThingId &thingId, const ParamList &params)
    : m_eventTypeId(eventTypeId)
    , m_thingId(thingId)
    , m_params(params)
{ }

EventTypeId Event::eventTypeId() const
{
    return m_eventTypeId;
}

ThingId Event::thingId() const
{
    return m_thingId;
}

ParamList Event::params() const
{
    return m_params;
}

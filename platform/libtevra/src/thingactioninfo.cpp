/*
 * Carries the thing and the action of one action request; the timeout and parent handling come
 * from IntegrationRequest.
 */
#include "tevra/thingactioninfo.h"

ThingActionInfo::ThingActionInfo(Thing *thing, const Action &action, QObject *parent, int timeoutMs)
    : IntegrationRequest(parent, timeoutMs)
    , m_thing(thing)
    , m_action(action)
{ }

Thing *ThingActionInfo::thing() const
{
    return m_thing;
}

Action ThingActionInfo::action() const
{
    return m_action;
}

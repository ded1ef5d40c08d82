/*
 * Carries the thing being set up; the timeout and parent handling come from IntegrationRequest.
 */
#include "tevra/thingsetupinfo.h"

ThingSetupInfo::ThingSetupInfo(Thing *thing, QObject *parent, int timeoutMs)
    : IntegrationRequest(parent, timeoutMs)
    , m_thing(thing)
{ }

Thing *ThingSetupInfo::thing() const
{
    return m_thing;
}

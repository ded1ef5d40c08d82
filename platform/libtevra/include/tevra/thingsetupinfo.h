#ifndef TEVRA_THINGSETUPINFO_H
#define TEVRA_THINGSETUPINFO_H

#include "integrationrequest.h"

// Asks a plug-in to set a thing up (IntegrationPlugin::setupThing). The
// plug-in calls finish() once; Thing::ThingErrorNoError means success.
class ThingSetupInfo : public IntegrationRequest
{
    Q_OBJECT
public:
    explicit ThingSetupInfo(Thing *thing, QObject *parent = nullptr,
                            int timeoutMs = defaultTimeoutMs);

    Thing *thing() const;

private:
    Thing *m_thing;
};

#endif // TEVRA_THINGSETUPINFO_H

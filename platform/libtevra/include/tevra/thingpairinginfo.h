#ifndef TEVRA_THINGPAIRINGINFO_H
#define TEVRA_THINGPAIRINGINFO_H

#include "integrationrequest.h"

// Part of the plug-in interface for completeness; the core never issues it.
class ThingPairingInfo : public IntegrationRequest
{
    Q_OBJECT
public:
    using IntegrationRequest::IntegrationRequest;
};

#endif // TEVRA_THINGPAIRINGINFO_H

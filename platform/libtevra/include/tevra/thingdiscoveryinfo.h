#ifndef TEVRA_THINGDISCOVERYINFO_H
#define TEVRA_THINGDISCOVERYINFO_H

#include "integrationrequest.h"

// Part of the plug-in interface for completeness; the core never issues it.
class ThingDiscoveryInfo : public IntegrationRequest
{
    Q_OBJECT
public:
    using IntegrationRequest::IntegrationRequest;
};

#endif // TEVRA_THINGDISCOVERYINFO_H

#ifndef TEVRA_BROWSERACTIONINFO_H
#define TEVRA_BROWSERACTIONINFO_H

#include "integrationrequest.h"

// Part of the plug-in interface for completeness; the core never issues it.
class BrowserActionInfo : public IntegrationRequest
{
    Q_OBJECT
public:
    using IntegrationRequest::IntegrationRequest;
};

#endif // TEVRA_BROWSERACTIONINFO_H

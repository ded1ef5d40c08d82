#ifndef TEVRA_BROWSERITEMACTIONINFO_H
#define TEVRA_BROWSERITEMACTIONINFO_H

#include "integrationrequest.h"

// Part of the plug-in interface for completeness; the core never issues it.
class BrowserItemActionInfo : public IntegrationRequest
{
    Q_OBJECT
public:
    using IntegrationRequest::IntegrationRequest;
};

#endif // TEVRA_BROWSERITEMACTIONINFO_H

#ifndef TEVRA_BROWSERITEMRESULT_H
#define TEVRA_BROWSERITEMRESULT_H

#include "integrationrequest.h"

// Part of the plug-in interface for completeness; the core never issues it.
class BrowserItemResult : public IntegrationRequest
{
    Q_OBJECT
public:
    using IntegrationRequest::IntegrationRequest;
};

#endif // TEVRA_BROWSERITEMRESULT_H

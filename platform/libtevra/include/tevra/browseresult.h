#ifndef TEVRA_BROWSERESULT_H
#define TEVRA_BROWSERESULT_H

#include "integrationrequest.h"

// Part of the plug-in interface for completeness; the core never issues it.
class BrowseResult : public IntegrationRequest
{
    Q_OBJECT
public:
    using IntegrationRequest::IntegrationRequest;
};

#endif // TEVRA_BROWSERESULT_H

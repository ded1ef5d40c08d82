/*
 * Base for experience plug-ins: initPlugin stores the thing manager and the JSON-RPC server that
 * the two accessors return, and init() does nothing here.
 */
#include "tevra/experienceplugin.h"

ExperiencePlugin::ExperiencePlugin(QObject *parent)
    : QObject(parent)
{ }

void ExperiencePlugin::init() { }

ThingManager *ExperiencePlugin::thingManager() const
{
    return m_thingManager;
}

JsonRpcServer *ExperiencePlugin::jsonRpcServer() const
{
    return m_jsonRpcServer;
}

void ExperiencePlugin::initPlugin(ThingManager *thingManager, JsonRpcServer *jsonRpcServer)
{
    m_thingManager = thingManager;
    m_jsonRpcServer = jsonRpcServer;
}

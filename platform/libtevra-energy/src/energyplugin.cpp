/*
 * Stores the energy manager, thing manager and JSON-RPC server pointers that initPlugin receives
 * and returns them unchanged from the accessors; init does nothing here.
 */
#include "tevraenergy/energyplugin.h"

EnergyPlugin::EnergyPlugin(QObject *parent)
    : QObject(parent)
{ }

void EnergyPlugin::init() { }

EnergyManager *EnergyPlugin::energyManager() const
{
    return m_energyManager;
}

ThingManager *EnergyPlugin::thingManager() const
{
    return m_thingManager;
}

JsonRpcServer *EnergyPlugin::jsonRpcServer() const
{
    return m_jsonRpcServer;
}

void EnergyPlugin::initPlugin(EnergyManager *energyManager, ThingManager *thingManager,
                              JsonRpcServer *jsonRpcServer)
{
    m_energyManager = energyManager;
    m_thingManager = thingManager;
    m_jsonRpcServer = jsonRpcServer;
}

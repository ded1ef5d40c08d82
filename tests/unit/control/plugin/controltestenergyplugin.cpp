/*
 * Builds a smart charging manager on the core's own energy and thing managers, with a spot-market
 * manager and a configuration, and serves it over JSON-RPC through a handler. When
 * CONTROL_TEST_PUBLISH_DBUS is set, it also serves the manager over D-Bus. All of these objects
 * are children of the plug-in, but the destructor deletes the two front ends explicitly so they
 * never outlive the manager.
 */
#include "controltestenergyplugin.h"

#include "energymanagerconfiguration.h"
#include "energymanagerdbusinterface.h"
#include "smartchargingmanager.h"
#include "spotmarketmanager.h"
#include "tevraenergyjsonhandler.h"

#include <tevra/jsonrpcserver.h>

#include <QNetworkAccessManager>

// The front ends go before the managers they hold.
ControlTestEnergyPlugin::~ControlTestEnergyPlugin()
{
    delete m_dbusInterface;
    delete m_handler;
}

void ControlTestEnergyPlugin::init()
{
    auto *configuration = new EnergyManagerConfiguration(this);
    auto *spotMarketManager = new SpotMarketManager(new QNetworkAccessManager(this), this);
    auto *manager = new SmartChargingManager(energyManager(), thingManager(), spotMarketManager,
                                             configuration, this);
    m_handler = new TevraEnergyJsonHandler(spotMarketManager, manager, this);
    jsonRpcServer()->registerJsonHandler(m_handler, 0, 2);
    // The D-Bus test sets this variable; the JSON-RPC test does not, so its cores leave the bus
    // alone.
    if (qEnvironmentVariableIsSet("CONTROL_TEST_PUBLISH_DBUS"))
        m_dbusInterface = new EnergyManagerDbusInterface(manager, this);
}

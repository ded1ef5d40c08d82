/*
 * Builds the smart-charging objects under one owner and registers their JSON-RPC handler. Each
 * object gets the owner as its Qt parent, so the returned pointers stay valid as long as the owner
 * does and need no separate deletion.
 */
#include "smartchargingcomposition.h"

#include "energymanagerconfiguration.h"
#include "smartchargingmanager.h"
#include "spotmarketmanager.h"
#include "tevraenergyjsonhandler.h"
#include "tevraenergylogging.h"

#include <tevra/jsonrpcserver.h>

#include <QNetworkAccessManager>

SmartChargingComposition SmartChargingComposition::compose(EnergyManager *energyManager,
                                                           ThingManager *thingManager,
                                                           JsonRpcServer *jsonRpcServer,
                                                           int majorVersion, int minorVersion,
                                                           QObject *owner)
{
    SmartChargingComposition composition;
    // Created first because the smart charging manager takes it; likewise the spot-market manager
    // and the smart charging manager exist before the objects that take them.
    auto *configuration = new EnergyManagerConfiguration(owner);
    auto *networkAccessManager = new QNetworkAccessManager(owner);
    composition.spotMarketManager = new SpotMarketManager(networkAccessManager, owner);
    composition.smartChargingManager = new SmartChargingManager(
        energyManager, thingManager, composition.spotMarketManager, configuration, owner);
    composition.jsonHandler = new TevraEnergyJsonHandler(composition.spotMarketManager,
                                                         composition.smartChargingManager, owner);
    // A failed registration is only logged; the composition is returned all the same, with every
    // object created.
    if (!jsonRpcServer->registerJsonHandler(composition.jsonHandler, majorVersion, minorVersion))
        qCWarning(dcTevraEnergy) << "Could not register the JSON-RPC namespace"
                                 << composition.jsonHandler->name();
    return composition;
}

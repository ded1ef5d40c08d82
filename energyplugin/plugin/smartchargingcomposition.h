#ifndef SMARTCHARGINGCOMPOSITION_H
#define SMARTCHARGINGCOMPOSITION_H

class EnergyManager;
class JsonRpcServer;
class QObject;
class SmartChargingManager;
class SpotMarketManager;
class TevraEnergyJsonHandler;
class ThingManager;

// The smart charging manager with everything it needs around it: its tuning
// configuration, the spot market with a network access manager of its own,
// and the "TevraEnergy" namespace, registered with the core's JSON-RPC server
// at the given version. All of them are children of one owner and live as
// long as it does.
struct SmartChargingComposition
{
    SpotMarketManager *spotMarketManager = nullptr;
    SmartChargingManager *smartChargingManager = nullptr;
    TevraEnergyJsonHandler *jsonHandler = nullptr;

    // Creates, in this order: the tuning configuration, the network access
    // manager, the spot-market manager, the smart charging manager and the
    // "TevraEnergy" handler.
    static SmartChargingComposition compose(EnergyManager *energyManager,
                                            ThingManager *thingManager,
                                            JsonRpcServer *jsonRpcServer, int majorVersion,
                                            int minorVersion, QObject *owner);
};

#endif // SMARTCHARGINGCOMPOSITION_H

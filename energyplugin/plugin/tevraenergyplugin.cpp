/*
 * Composes smart charging as children of the plug-in when the core initialises it; the returned
 * pointers are not kept.
 */
#include "tevraenergyplugin.h"

#include "smartchargingcomposition.h"
#include "tevraenergylogging.h"

void TevraEnergyPlugin::init()
{
    qCDebug(dcTevraEnergy) << "Initializing the smart charging energy plug-in";
    SmartChargingComposition::compose(energyManager(), thingManager(), jsonRpcServer(), 1, 1, this);
}

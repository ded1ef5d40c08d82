#ifndef SIMULATIONRUNHELPERS_H
#define SIMULATIONRUNHELPERS_H

#include "scoreentry.h"

#include <QDateTime>
#include <QList>
#include <QVariantMap>

class SpotMarketManager;
class Thing;

// Small routines that the simulation runs share. None keeps state.

// The car's state of charge in %: "preciseSoC", else "preciseBatteryLevel",
// else the state "batteryLevel".
double carStateOfCharge(Thing *car);
// A full car (99.999 % and more) draws nothing: zeroes the charger's meter
// states until its next "update". A null car leaves the charger alone.
void zeroChargerMeterWhenCarFull(Thing *charger, Thing *car);
// The score entry covering the time: weighted per UTC day, else over the whole
// list, else as the provider stores it; null when none covers it.
ScoreEntry spotMarketScoreEntryAt(SpotMarketManager *manager, const QDateTime &dateTime);
double sumCurrentPower(QList<Thing *> things);
bool anyThingPowered(QList<Thing *> things);
// Phase map "A", "B", "C" -> W.
QVariantMap uniformPhaseMap(double value);
void addPowerSplitOverPhases(QVariantMap &phases, double power);
void addChargerPhasePowers(QVariantMap &phases, Thing *charger);
// Params of "Integrations.ExecuteAction" for the thing's "batteryLevel" action.
QVariantMap batteryLevelActionParams(Thing *thing, int batteryLevel);

#endif // SIMULATIONRUNHELPERS_H

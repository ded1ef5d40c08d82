/*
 * Reads and shapes thing states for the simulation runs: the car's charge, per-phase power maps,
 * power sums over lists of things, the spot-market score at a time, and the params of the car's
 * battery-level action. Phase maps are keyed "A", "B", "C" and hold W.
 */
#include "simulationrunhelpers.h"

#include "scoreentries.h"
#include "spotmarketdataprovider.h"
#include "spotmarketmanager.h"

#include <tevra/thing.h>

namespace {

// The phase keys double as the suffix of the charger states "currentPowerPhaseA" to "C".
const QStringList phaseNames = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};

} // namespace

double carStateOfCharge(Thing *car)
{
    // A dynamic property counts as soon as it is set, whatever its value: a "preciseSoC" of 0.0
    // wins over a battery level of 60.
    for (const char *property : {"preciseSoC", "preciseBatteryLevel"}) {
        const QVariant value = car->property(property);
        if (value.isValid())
            return value.toDouble();
    }
    return car->stateValue(QStringLiteral("batteryLevel")).toDouble();
}

void zeroChargerMeterWhenCarFull(Thing *charger, Thing *car)
{
    // 99.999 and above counts as full; 99.9989 does not.
    if (!car || carStateOfCharge(car) < 99.999)
        return;

    for (const QString &stateName :
         {QStringLiteral("currentPhaseA"), QStringLiteral("currentPhaseB"),
          QStringLiteral("currentPhaseC"), QStringLiteral("currentPowerPhaseA"),
          QStringLiteral("currentPowerPhaseB"), QStringLiteral("currentPowerPhaseC"),
          QStringLiteral("currentPower")}) {
        // States the charger's class lacks are skipped, so a charger with only "currentPower"
        // still gets zeroed.
        if (charger->hasState(stateName))
            charger->setStateValue(stateName, 0.0);
    }
}

ScoreEntry spotMarketScoreEntryAt(SpotMarketManager *manager, const QDateTime &dateTime)
{
    if (!manager || !manager->currentProvider())
        return ScoreEntry();

    // Lookup is by UTC day, so a local time near midnight is matched against the UTC date it falls
    // on.
    const QDateTime utcDateTime = dateTime.toUTC();
    ScoreEntry entry = manager->weightedScoreEntries(utcDateTime.date()).scoreEntryAt(utcDateTime);
    if (!entry.isNull())
        return entry;

    // The null date gives the weighting over the whole list, the second fallback.
    entry = manager->weightedScoreEntries(QDate()).scoreEntryAt(utcDateTime);
    if (!entry.isNull())
        return entry;

    return manager->currentProvider()->scoreEntries().scoreEntryAt(utcDateTime);
}

double sumCurrentPower(QList<Thing *> things)
{
    double sum = 0.0;
    for (Thing *thing : things)
        sum += thing->stateValue(QStringLiteral("currentPower")).toDouble();
    return sum;
}

bool anyThingPowered(QList<Thing *> things)
{
    for (Thing *thing : things) {
        if (thing->stateValue(QStringLiteral("power")).toBool())
            return true;
    }
    return false;
}

QVariantMap uniformPhaseMap(double value)
{
    QVariantMap phases;
    for (const QString &phase : phaseNames)
        phases.insert(phase, value);
    return phases;
}

void addPowerSplitOverPhases(QVariantMap &phases, double power)
{
    // Equal thirds: 690 W adds 230 W to each phase. A phase not yet in the map starts from 0.
    const double share = power / 3.0;
    for (const QString &phase : phaseNames)
        phases.insert(phase, phases.value(phase).toDouble() + share);
}

void addChargerPhasePowers(QVariantMap &phases, Thing *charger)
{
    for (const QString &phase : phaseNames) {
        const double phasePower
            = charger->stateValue(QStringLiteral("currentPowerPhase") + phase).toDouble();
        phases.insert(phase, phases.value(phase).toDouble() + phasePower);
    }
}

QVariantMap batteryLevelActionParams(Thing *thing, int batteryLevel)
{
    const QString name = QStringLiteral("batteryLevel");
    // The action and its param are both found by the name "batteryLevel". The ids are wrapped in
    // QUuid so the map holds plain QUuid values.
    const ActionType actionType = thing->thingClass().actionTypes().findByName(name);
    const ParamType paramType = actionType.paramTypes().findByName(name);
    const QVariantMap param = {{QStringLiteral("paramTypeId"), QUuid(paramType.id())},
                               {QStringLiteral("value"), batteryLevel}};
    return {{QStringLiteral("thingId"), QUuid(thing->id())},
            {QStringLiteral("actionTypeId"), QUuid(actionType.id())},
            {QStringLiteral("params"), QVariantList {param}}};
}

/*
 * Static handlers that turn a control server's setstates query into state changes, one for each
 * mocked class. A key is applied only when the query contains it, converted by StateQuery to the
 * type requested, and states whose keys are absent keep their values. The charger handlers set the
 * inputs first, then pass overrides to the plugin and have it derive the dependent states. Most
 * handlers finish by logging every state of the thing when debug output is on. The car handler
 * also accepts alternative key names and writes the phase count both to its setting and to its
 * state.
 */
#include "mockstatehandlers.h"
#include "fakegridlogging.h"
#include "integrationpluginfakegrid.h"
#include "plugininfo.h"

#include <tevra/electricity.h>
#include <tevra/thing.h>

#include <algorithm>

namespace {

// The nominal phase voltage that turns a metered phase power into its current.
constexpr double nominalPhaseVoltage = 230.0;

} // namespace

void MockStateHandlers::applyMeterStates(Thing *thing, const StateQuery &query)
{
    setState(thing, query, QStringLiteral("connected"), StateQuery::Boolean);

    // The phase powers count only together.
    const QStringList phases {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    // If any of the three phase keys is missing, none of the phase values are applied, and only
    // connected can change.
    const bool allPhasesGiven
        = std::all_of(phases.begin(), phases.end(), [&](const QString &phase) {
              return query.contains(QStringLiteral("currentPowerPhase") + phase);
          });
    if (allPhasesGiven) {
        QList<int> powers;
        for (const QString &phase : phases)
            powers.append(query.integer(QStringLiteral("currentPowerPhase") + phase));
        // For example, phases of 2300, 460 and 0 W give currents of 10, 2 and 0 A and a total of
        // 2760 W. Integer powers are divided by a double, so the currents keep their fractions.
        for (int i = 0; i < phases.count(); ++i)
            thing->setStateValue(QStringLiteral("currentPhase") + phases.at(i),
                                 powers.at(i) / nominalPhaseVoltage);
        for (int i = 0; i < phases.count(); ++i)
            thing->setStateValue(QStringLiteral("currentPowerPhase") + phases.at(i), powers.at(i));
        // Last, so that whoever follows the total sees every phase already updated. Summed
        // in 64 bits: three large phase powers would overflow an int.
        thing->setStateValue("currentPower", qint64(powers.at(0)) + powers.at(1) + powers.at(2));
    }
    dumpStates(thing);
}

void MockStateHandlers::applyChargerStates(Thing *thing, const StateQuery &query,
                                           IntegrationPluginFakeGrid *plugin)
{
    setState(thing, query, QStringLiteral("connected"), StateQuery::Boolean);
    setState(thing, query, QStringLiteral("power"), StateQuery::Boolean);
    setState(thing, query, QStringLiteral("pluggedIn"), StateQuery::Boolean);
    // phaseCount always follows the usedPhases given here. On a class with desiredPhaseCount, the
    // next derivation replaces both values.
    if (query.contains(QStringLiteral("usedPhases"))) {
        const QString usedPhases = query.text(QStringLiteral("usedPhases"));
        thing->setStateValue("usedPhases", usedPhases);
        thing->setStateValue(
            "phaseCount",
            Electricity::phaseCount(Electricity::convertPhasesFromString(usedPhases)));
    }
    setState(thing, query, QStringLiteral("maxChargingCurrent"), StateQuery::Decimal);
    // Only the upper bound is changed here; the current value is set through its own key.
    if (query.contains(QStringLiteral("maxChargingCurrentMaxValue")))
        thing->setStateMaxValue("maxChargingCurrent",
                                query.decimal(QStringLiteral("maxChargingCurrentMaxValue")));
    if (thing->hasState("desiredPhaseCount"))
        setState(thing, query, QStringLiteral("desiredPhaseCount"), StateQuery::Unsigned);
    // charging is taken only for classes that have that state. Like currentPower, it stays
    // overridden until the thing is removed.
    if (query.contains(QStringLiteral("charging")) && thing->hasState("charging"))
        plugin->setSimulationOverride(thing, QStringLiteral("charging"),
                                      query.boolean(QStringLiteral("charging")));
    if (query.contains(QStringLiteral("currentPower")))
        plugin->setSimulationOverride(thing, QStringLiteral("currentPower"),
                                      query.decimal(QStringLiteral("currentPower")));

    // This runs once all inputs are set, and derives until the states match every one of them.
    plugin->updateChargerMeter(thing);
    dumpStates(thing);
}

void MockStateHandlers::applySimpleChargerStates(Thing *thing, const StateQuery &query)
{
    setState(thing, query, QStringLiteral("connected"), StateQuery::Boolean);
    setState(thing, query, QStringLiteral("power"), StateQuery::Boolean);
    setState(thing, query, QStringLiteral("maxChargingCurrent"), StateQuery::Decimal);
    if (query.contains(QStringLiteral("maxChargingCurrentMaxValue")))
        thing->setStateMaxValue("maxChargingCurrent",
                                query.decimal(QStringLiteral("maxChargingCurrentMaxValue")));
    dumpStates(thing);
}

void MockStateHandlers::applyDcChargerStates(Thing *thing, const StateQuery &query,
                                             IntegrationPluginFakeGrid *plugin)
{
    // The keys are applied in this order. currentPower is not among them, because
    // updateDcChargerPower derives it afterwards.
    static const QList<QPair<QString, StateQuery::Conversion>> keys {
        {QStringLiteral("connected"), StateQuery::Boolean},
        {QStringLiteral("power"), StateQuery::Boolean},
        {QStringLiteral("pluggedIn"), StateQuery::Boolean},
        {QStringLiteral("hlcSessionActive"), StateQuery::Boolean},
        {QStringLiteral("vehicleIdentified"), StateQuery::Boolean},
        {QStringLiteral("connectedVehicleThingId"), StateQuery::Text},
        {QStringLiteral("chargingPower"), StateQuery::Decimal},
        {QStringLiteral("chargingCapabilities"), StateQuery::Text},
        {QStringLiteral("minChargingPower"), StateQuery::Decimal},
        {QStringLiteral("maxChargingPower"), StateQuery::Decimal},
        {QStringLiteral("minDischargingPower"), StateQuery::Decimal},
        {QStringLiteral("maxDischargingPower"), StateQuery::Decimal},
    };
    for (const auto &key : keys)
        setState(thing, query, key.first, key.second);

    plugin->updateDcChargerPower(thing);
    dumpStates(thing);
}

void MockStateHandlers::applyCarStates(Thing *thing, const StateQuery &query)
{
    setState(thing, query, QStringLiteral("batteryLevel"), StateQuery::Integer);
    setState(thing, query, QStringLiteral("capacity"), StateQuery::Integer);
    // When the query holds both keys, the state's own name wins over the alternative.
    setState(thing, query, QStringLiteral("acMinChargingCurrent"),
             QStringLiteral("minChargingCurrent"), StateQuery::Integer);
    setState(thing, query, QStringLiteral("acMaxChargingCurrent"),
             QStringLiteral("maxChargingCurrent"), StateQuery::Integer);

    const QString phaseCountKey
        = query.firstPresent(QStringLiteral("acPhaseCount"), QStringLiteral("phaseCount"));
    // An empty key means the query holds neither name.
    if (!phaseCountKey.isEmpty()) {
        const int phaseCount = query.integer(phaseCountKey);
        // The setting first; its change signal mirrors the value into the state as well.
        thing->setSettingValue(carSettingsAcPhaseCountParamTypeId, phaseCount);
        thing->setStateValue("acPhaseCount", phaseCount);
    }
}

void MockStateHandlers::applyDcVehicleStates(Thing *thing, const StateQuery &query)
{
    setState(thing, query, QStringLiteral("batteryLevel"), StateQuery::Integer);
    setState(thing, query, QStringLiteral("capacity"), StateQuery::Decimal);
    // The value goes to dcMaxChargingPower whichever of the two keys supplied it.
    setState(thing, query, QStringLiteral("dcMaxChargingPower"), QStringLiteral("maxChargingPower"),
             StateQuery::Decimal);
    updateBatteryCritical(thing);
    dumpStates(thing);
}

void MockStateHandlers::applyEnergyStorageStates(Thing *thing, const StateQuery &query)
{
    // batteryCritical is worked out again only when a level is given.
    if (query.contains(QStringLiteral("batteryLevel"))) {
        setState(thing, query, QStringLiteral("batteryLevel"), StateQuery::Integer);
        updateBatteryCritical(thing);
    }
    setState(thing, query, QStringLiteral("currentPower"), StateQuery::Integer);
}

void MockStateHandlers::onCarSettingChanged(Thing *thing, const ParamTypeId &paramTypeId,
                                            const QVariant &value)
{
    // Each known setting is mirrored into its matching state. Any other setting only leads to the
    // state dump.
    if (paramTypeId == carSettingsCapacityParamTypeId) {
        qCDebug(dcFakeGrid()) << "Car capacity settings changed" << value << "kWh";
        thing->setStateValue(carCapacityStateTypeId, value);
    } else if (paramTypeId == carSettingsAcMinChargingCurrentParamTypeId) {
        qCDebug(dcFakeGrid()) << "Car minimum charging current settings changed" << value.toUInt()
                              << "A";
        thing->setStateValue(carAcMinChargingCurrentStateTypeId, value);
    } else if (paramTypeId == carSettingsAcMaxChargingCurrentParamTypeId) {
        qCDebug(dcFakeGrid()) << "Car maximum charging current settings changed" << value.toUInt()
                              << "A";
        thing->setStateValue(carAcMaxChargingCurrentStateTypeId, value);
    } else if (paramTypeId == carSettingsAcPhaseCountParamTypeId) {
        qCDebug(dcFakeGrid()) << "Car phase count settings changed" << value.toUInt();
        thing->setStateValue(carAcPhaseCountStateTypeId, value);
    }
    dumpStates(thing);
}

void MockStateHandlers::setState(Thing *thing, const StateQuery &query, const QString &key,
                                 StateQuery::Conversion conversion)
{
    // The query key and the state name are the same here.
    if (query.contains(key))
        thing->setStateValue(key, query.value(key, conversion));
}

void MockStateHandlers::setState(Thing *thing, const StateQuery &query, const QString &stateName,
                                 const QString &alternativeKey, StateQuery::Conversion conversion)
{
    const QString key = query.firstPresent(stateName, alternativeKey);
    if (!key.isEmpty())
        thing->setStateValue(stateName, query.value(key, conversion));
}

// Critical below 10 %, read back from the state so that a level given in any form counts.
void MockStateHandlers::updateBatteryCritical(Thing *thing)
{
    // A level that does not convert to a number reads as 0 and so counts as critical.
    thing->setStateValue("batteryCritical", thing->stateValue("batteryLevel").toInt() <= 9);
}

void MockStateHandlers::dumpStates(Thing *thing)
{
    // Returns early so that the state list is not walked when nothing would be logged.
    if (!dcFakeGrid().isDebugEnabled())
        return;
    qCDebug(dcFakeGrid()) << "--> States" << thing->name();
    const StateTypes &stateTypes = thing->thingClass().stateTypes();
    for (const State &state : thing->states())
        qCDebug(dcFakeGrid()) << " -" << stateTypes.findById(state.stateTypeId()).displayName()
                              << ":" << state.value();
}

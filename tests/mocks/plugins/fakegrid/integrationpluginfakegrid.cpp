/*
 * Mocks meters, chargers, vehicles, storages and notifications for tests. Setup checks the port
 * param, starts an EnergyMockController on the loopback for the thing, connects its class's
 * setstates handler and then seeds the class's initial states. An executed action is first
 * recorded with the thing's controller, if it has one, and then applied to the thing's states. For
 * metered AC chargers the phase, voltage, current, power and charging states are derived from the
 * power, connected, pluggedIn, phase and current inputs, with simulation overrides taking the
 * place of derived values. A watch per charger is marked stale by every relevant state change, and
 * updateChargerMeter derives again until one run ends without being disturbed. A DC charger's
 * currentPower is worked out from its setpoint, capabilities and power limits.
 */
#include "integrationpluginfakegrid.h"
#include "chargermeterstates.h"
#include "energymockcontroller.h"
#include "fakegridlogging.h"
#include "mockstatehandlers.h"
#include "plugininfo.h"

#include <tevra/electricity.h>
#include <tevra/jsonnumbers.h>
#include <tevra/loggingcategories.h>
#include <tevra/thingactioninfo.h>
#include <tevra/thingsetupinfo.h>

#include <QUrlQuery>

#include <limits>
#include <optional>
#include <utility>

extern "C" Q_DECL_EXPORT const char *libtevra_api_version()
{
    return "10.0.0";
}

namespace {

// The mock grid's voltage on every connected phase.
constexpr double gridVoltage = 230.0;

// Turns a phases string into the number of phases it names, by way of the Electricity phase flags.
int phaseCountOf(const QString &phases)
{
    return Electricity::phaseCount(Electricity::convertPhasesFromString(phases));
}

// Only these two classes take the derived-meter path; the simple charger is handled on its own and
// never derived.
bool isMeteredAcCharger(const Thing *thing)
{
    return thing->thingClassId() == chargerThingClassId
        || thing->thingClassId() == chargerPhaseSwitchingThingClassId;
}

// Recognised by interface and not by class id, so every class that lists evchargerdc counts as a
// DC charger.
bool isDcCharger(const Thing *thing)
{
    return thing->thingClass().interfaces().contains(QStringLiteral("evchargerdc"));
}

// A charger draws power only while enabled, connected and plugged in.
bool suppliesPower(const Thing *thing)
{
    return thing->stateValue("power").toBool() && thing->stateValue("connected").toBool()
        && thing->stateValue("pluggedIn").toBool();
}

// The port exactly as the core passed it, checked before any conversion, so that no
// value wraps round or rounds onto a valid port (4294967396 is not port 100, 3.7 not
// port 4). Port 0 would make the server pick any free port, which no client could know.
std::optional<quint16> controlPortOf(const QVariant &value)
{
    if (!JsonNumbers::isWholeNumberIn(value, 1, std::numeric_limits<quint16>::max()))
        return std::nullopt;
    return static_cast<quint16>(value.toDouble());
}

} // namespace

IntegrationPluginFakeGrid::IntegrationPluginFakeGrid(QObject *parent)
    : IntegrationPlugin(parent)
{
    // Checked first, so that building the plugin again does not add the category to the list a
    // second time.
    if (!tevraLoggingCategories().contains(QLatin1String(dcFakeGrid().categoryName())))
        tevraLoggingCategories().append(QLatin1String(dcFakeGrid().categoryName()));
}

void IntegrationPluginFakeGrid::setupThing(ThingSetupInfo *info)
{
    Thing *thing = info->thing();
    qCDebug(dcFakeGrid()) << "Setting up" << thing << thing->params();

    // The port param is found by its name, so the same lookup works for every class that has one.
    const ParamTypeId portParamTypeId = thing->thingClass().paramTypes().findByName("port").id();
    const QVariant portValue = thing->paramValue(portParamTypeId);
    // An invalid port fails the setup with ThingErrorInvalidParameter before any server exists.
    const std::optional<quint16> port = controlPortOf(portValue);
    if (!port) {
        qCWarning(dcFakeGrid()) << "Cannot set up" << thing->name() << "on port" << portValue
                                << "- a port is a whole number from 1 to 65535";
        info->finish(Thing::ThingErrorInvalidParameter, QString());
        return;
    }
    // The plugin is the controller's parent. If listening fails, the controller is deleted at
    // once, so no half-started server stays behind for the thing.
    auto controller = new EnergyMockController(thing, this);
    if (!controller->listenOnLoopback(*port)) {
        qCWarning(dcFakeGrid()).nospace()
            << "Failed to start mock controller on port " << *port << " for " << thing->name()
            << ": " << controller->errorString();
        delete controller;
        info->finish(Thing::ThingErrorSetupFailed, QString());
        return;
    }

    // The handlers are connected and the controller is registered before setup is reported
    // finished, so requests can reach the thing from the start.
    const QString setupText = connectStateHandlers(thing, controller);
    m_mockControllers.insert(thing, controller);
    qCDebug(dcFakeGrid()) << qUtf8Printable(setupText) << thing->name() << "finished successfully";
    info->finish(Thing::ThingErrorNoError, QString());

    // For a metered AC charger this reaches updateChargerMeter for the first time, which starts
    // watching the charger's states.
    setInitialStates(thing);
}

void IntegrationPluginFakeGrid::thingRemoved(Thing *thing)
{
    qCDebug(dcFakeGrid()) << "Removing" << thing;
    // Dropping the override map and the watch also makes isChargerMeterStale false for this thing,
    // so a derivation loop that is still running for it ends.
    m_simulationOverrides.remove(thing);
    m_chargerMeters.remove(thing);
    // take returns null for a thing that has no controller, and deleting null does nothing.
    delete m_mockControllers.take(thing);
}

void IntegrationPluginFakeGrid::executeAction(ThingActionInfo *info)
{
    Thing *thing = info->thing();
    const Action action = info->action();
    const ActionType actionType = thing->thingClass().actionTypes().findById(action.actionTypeId());
    qCDebug(dcFakeGrid()) << "Executing action" << actionType.displayName() << "on" << thing->name()
                          << action.params();

    // Recorded before anything changes, so the history shows the action even when the
    // core reacts to the state change with further actions.
    if (EnergyMockController *controller = m_mockControllers.value(thing)) {
        controller->logActionExecuted(actionType, action);
    } else {
        qCWarning(dcFakeGrid()) << "No control server for" << thing->name()
                                << "to record the action" << actionType.name();
    }

    // applyAction ignores names it does not handle, and the action is still reported as succeeded.
    applyAction(thing, actionType, action);
    info->finish(Thing::ThingErrorNoError, QString());
}

void IntegrationPluginFakeGrid::updateChargerMeter(Thing *thing)
{
    // The first call for a charger makes its watch. A new watch starts with current false, so the
    // loop below derives at least once.
    if (!m_chargerMeters.contains(thing)) {
        // The thing as sender: the connection ends with the thing.
        connect(thing, &Thing::stateValueChanged, this,
                [this, thing](const StateTypeId &stateTypeId) {
                    onChargerStateChanged(thing, stateTypeId);
                });
        m_chargerMeters.insert(thing, ChargerMeterWatch());
    }
    // Whoever follows a derived state may change an input, or have this meter derived,
    // before the derivation has written its last state, which then still comes from the
    // old inputs: derive again until a derivation runs undisturbed.
    while (isChargerMeterStale(thing)) {
        // The reference is fetched again on every pass and is not used after deriving, because the
        // derivation can run code that changes m_chargerMeters, for instance by removing this
        // thing.
        ChargerMeterWatch &watch = m_chargerMeters[thing];
        // Set before deriving, so that any input change during the derivation, reported through
        // onChargerStateChanged, clears it again and the loop runs once more.
        watch.current = true;
        // A nested updateChargerMeter for the same thing, started from a state change, raises this
        // count. For example, this run takes 3, a nested run takes 4, and this run then sees 4 and
        // marks the meter stale. If the thing was removed meanwhile, value() returns 0, the mark
        // finds no watch, and the loop ends.
        const quint64 derivation = ++watch.derivations;
        // The outer value is restored afterwards, so a derivation nested for another charger does
        // not leave this one treated as not being derived.
        Thing *const outerDerivation = std::exchange(m_derivingChargerMeter, thing);
        deriveChargerMeter(thing);
        m_derivingChargerMeter = outerDerivation;
        if (m_chargerMeters.value(thing).derivations != derivation)
            markChargerMeterStale(thing);
    }
}

void IntegrationPluginFakeGrid::onChargerStateChanged(Thing *thing, const StateTypeId &stateTypeId)
{
    // What the derivation writes leaves the meter current, unless an override
    // wrote one of the derivation's own inputs.
    if (thing == m_derivingChargerMeter && !chargerMeterStates(thing).isInput(stateTypeId))
        return;
    markChargerMeterStale(thing);
}

const ChargerMeterStates &IntegrationPluginFakeGrid::chargerMeterStates(const Thing *thing)
{
    // The state ids are built once per class, from its thing class, the first time one of its
    // things needs them.
    auto states = m_chargerMeterStates.find(thing->thingClassId());
    if (states == m_chargerMeterStates.end())
        states = m_chargerMeterStates.insert(thing->thingClassId(),
                                             ChargerMeterStates(thing->thingClass()));
    return *states;
}

void IntegrationPluginFakeGrid::deriveChargerMeter(Thing *thing)
{
    const ChargerMeterStates &states = chargerMeterStates(thing);
    // This is a copy. An override added during the derivation is not seen in this run, but
    // setSimulationOverride also marks the meter stale, so the next pass uses it.
    const QVariantMap overrides = m_simulationOverrides.value(thing);
    // An overridden state takes its override only, so that it never passes
    // through the derived value on the way.
    const auto setDerived = [thing, &overrides](const StateTypeId &stateTypeId,
                                                const QVariant &value) {
        // Override keys are state names, so the state id is mapped to its name to look it up.
        if (overrides.isEmpty()
            || !overrides.contains(thing->thingClass().stateTypes().findById(stateTypeId).name()))
            thing->setStateValue(stateTypeId, value);
    };

    // Phase voltages follow the phases param, which gives the phases that are connected. Currents
    // and powers follow the phases in use.
    const Electricity::Phases connectedPhases
        = Electricity::convertPhasesFromString(thing->paramValue(states.phasesParam).toString());
    Electricity::Phases usedPhases;
    // With a desiredPhaseCount state id, a desired count of 1 means phase A only, and any other
    // value, 0 included, means every phase; the result is also written to usedPhases. Without one,
    // the usedPhases state is read back as it was set.
    if (!states.desiredPhaseCount.isNull()) {
        usedPhases = thing->stateValue(states.desiredPhaseCount).toUInt() == 1
            ? Electricity::Phases(Electricity::PhaseA)
            : Electricity::Phases(Electricity::PhaseAll);
        setDerived(states.usedPhases, Electricity::convertPhasesToString(usedPhases));
    } else {
        usedPhases
            = Electricity::convertPhasesFromString(thing->stateValue(states.usedPhases).toString());
    }
    const int phaseCount = Electricity::phaseCount(usedPhases);
    setDerived(states.phaseCount, phaseCount);

    for (const ChargerMeterStates::PhaseStates &phase : states.phases)
        setDerived(phase.voltage, connectedPhases.testFlag(phase.phase) ? gridVoltage : 0.0);

    const double current = thing->stateValue(states.maxChargingCurrent).toDouble();
    // A charger draws power only while enabled, connected and plugged in.
    const bool drawing = thing->stateValue(states.power).toBool()
        && thing->stateValue(states.connected).toBool()
        && thing->stateValue(states.pluggedIn).toBool();
    // For example, 16 A on 3 used phases while drawing gives 16 × 230 × 3 = 11040 W in total and
    // 3680 W on each used phase. While not drawing, every current and power is 0. The check on the
    // phase count keeps a count of 0 from dividing.
    const double totalPower = drawing ? current * gridVoltage * phaseCount : 0.0;
    const double phasePower = phaseCount > 0 ? totalPower / phaseCount : 0.0;
    for (const ChargerMeterStates::PhaseStates &phase : states.phases) {
        // A phase outside the used phases, or any phase while not drawing, gets 0 A and 0 W. Its
        // voltage still follows the connection.
        const bool carries = drawing && usedPhases.testFlag(phase.phase);
        setDerived(phase.current, carries ? current : 0.0);
        setDerived(phase.power, carries ? phasePower : 0.0);
    }
    setDerived(states.currentPower, totalPower);
    if (!states.charging.isNull())
        setDerived(states.charging, drawing);

    // Every override is written again at the end, in key order, so an overridden state that was
    // set by other means in the meantime goes back to its override.
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it)
        thing->setStateValue(it.key(), it.value());
}

void IntegrationPluginFakeGrid::updateDcChargerPower(Thing *thing)
{
    // A limit of 0 or less means no limit. For charging, a setpoint of 5000 with a maximum of 3000
    // gives 3000, and that becomes 0 if the minimum is 4000. For discharging, -2000 with a maximum
    // of 1500 gives -1500. The capability "charging" rules out discharging, "discharging" rules
    // out charging, and any other text allows both.
    double power = 0.0;
    if (suppliesPower(thing)) {
        const double setpoint = thing->stateValue("chargingPower").toDouble();
        const QString capabilities = thing->stateValue("chargingCapabilities").toString();
        const bool mayCharge = capabilities != QLatin1String("discharging");
        const bool mayDischarge = capabilities != QLatin1String("charging");

        if (setpoint > 0 && mayCharge) {
            const double maxPower = thing->stateValue("maxChargingPower").toDouble();
            const double minPower = thing->stateValue("minChargingPower").toDouble();
            power = maxPower > 0 ? qMin(setpoint, maxPower) : setpoint;
            if (minPower > 0 && power < minPower)
                power = 0.0;
        } else if (setpoint < 0 && mayDischarge) {
            const double maxPower = thing->stateValue("maxDischargingPower").toDouble();
            const double minPower = thing->stateValue("minDischargingPower").toDouble();
            power = maxPower > 0 ? qMax(setpoint, -maxPower) : setpoint;
            if (minPower > 0 && qAbs(power) < minPower)
                power = 0.0;
        }
    }
    thing->setStateValue("currentPower", power);
}

void IntegrationPluginFakeGrid::setSimulationOverride(Thing *thing, const QString &stateName,
                                                      const QVariant &value)
{
    // A later value for the same state name replaces the earlier one. For a thing that is not a
    // watched charger, the value is only stored and the mark has no effect.
    m_simulationOverrides[thing].insert(stateName, value);
    markChargerMeterStale(thing);
}

void IntegrationPluginFakeGrid::markChargerMeterStale(Thing *thing)
{
    // Things without a watch are ignored.
    const auto watch = m_chargerMeters.find(thing);
    if (watch != m_chargerMeters.end())
        watch->current = false;
}

// A thing removed meanwhile is no longer watched and so never stale.
bool IntegrationPluginFakeGrid::isChargerMeterStale(Thing *thing) const
{
    const auto watch = m_chargerMeters.constFind(thing);
    // True only for a watched charger whose states are not known to match their inputs.
    return watch != m_chargerMeters.constEnd() && !watch->current;
}

QString IntegrationPluginFakeGrid::connectStateHandlers(Thing *thing,
                                                        EnergyMockController *controller)
{
    // Accepts a function pointer or a lambda. Each setstates request has its query wrapped in a
    // StateQuery and is passed to the handler together with the thing.
    const auto onSetStates = [thing, controller](auto handler) {
        // The thing as context: the connection ends with the thing.
        connect(controller, &EnergyMockController::updateStateRequestReceived, thing,
                [thing, handler](const QUrlQuery &query) { handler(thing, StateQuery(query)); });
    };
    const ThingClassId classId = thing->thingClassId();

    // The checks run in order and the first match wins, so a metered AC class is never treated as
    // a DC charger, even if it lists that interface.
    if (isMeteredAcCharger(thing)) {
        onSetStates([this](Thing *charger, const StateQuery &query) {
            MockStateHandlers::applyChargerStates(charger, query, this);
        });
        return QStringLiteral("Setting up charger");
    }
    if (classId == simpleChargerThingClassId) {
        onSetStates(&MockStateHandlers::applySimpleChargerStates);
        return QStringLiteral("Setting up simple charger");
    }
    if (isDcCharger(thing)) {
        onSetStates([this](Thing *charger, const StateQuery &query) {
            MockStateHandlers::applyDcChargerStates(charger, query, this);
        });
        return QStringLiteral("Setting up DC charger");
    }
    if (classId == meterThingClassId) {
        onSetStates(&MockStateHandlers::applyMeterStates);
        return QStringLiteral("Setting up meter");
    }
    // A car gets its settings mirrored into its states as well as its setstates handler.
    if (classId == carThingClassId) {
        onSetStates(&MockStateHandlers::applyCarStates);
        // The controller as context: the settings connection ends with the server.
        connect(thing, &Thing::settingChanged, controller,
                [thing](const ParamTypeId &paramTypeId, const QVariant &value) {
                    MockStateHandlers::onCarSettingChanged(thing, paramTypeId, value);
                });
        return QStringLiteral("Setting car");
    }
    if (classId == dcVehicleThingClassId) {
        onSetStates(&MockStateHandlers::applyDcVehicleStates);
        return QStringLiteral("Setting DC vehicle");
    }
    if (classId == energyStorageThingClassId) {
        onSetStates(&MockStateHandlers::applyEnergyStorageStates);
        return QStringLiteral("Setting battery storage");
    }
    // A notification has no states to set; its requests are answered all the same.
    return QStringLiteral("Setting up notification");
}

void IntegrationPluginFakeGrid::setInitialStates(Thing *thing)
{
    const ThingClassId classId = thing->thingClassId();
    if (isMeteredAcCharger(thing)) {
        // At the start, the phases in use are the connected phases, and the current can be set up
        // to the class's upper limit param.
        const QString phases = thing->paramValue("phases").toString();
        thing->setStateValue("usedPhases", phases);
        thing->setStateValue("phaseCount", phaseCountOf(phases));
        thing->setStateMaxValue("maxChargingCurrent",
                                thing->paramValue("maxChargingCurrentUpperLimit").toDouble());
        updateChargerMeter(thing);
    } else if (classId == simpleChargerThingClassId) {
        // Like the metered chargers, so the upper limit param means the same on every class.
        thing->setStateMaxValue("maxChargingCurrent",
                                thing->paramValue("maxChargingCurrentUpperLimit").toDouble());
    } else if (isDcCharger(thing)) {
        thing->setStateValue("minChargingPower",
                             thing->paramValue("minChargingPowerLowerLimit").toDouble());
        thing->setStateValue("maxChargingPower",
                             thing->paramValue("maxChargingPowerUpperLimit").toDouble());
        thing->setStateValue("minDischargingPower",
                             thing->paramValue("minDischargingPowerLowerLimit").toDouble());
        thing->setStateValue("maxDischargingPower",
                             thing->paramValue("maxDischargingPowerUpperLimit").toDouble());
        updateDcChargerPower(thing);
    } else if (classId == carThingClassId) {
        // The car's charging states start out equal to its settings, and onCarSettingChanged keeps
        // them equal afterwards.
        thing->setStateValue(carChargingInterfacesStateTypeId, QStringLiteral("ac"));
        thing->setStateValue(carAcMinChargingCurrentStateTypeId,
                             thing->setting(carSettingsAcMinChargingCurrentParamTypeId));
        thing->setStateValue(carAcMaxChargingCurrentStateTypeId,
                             thing->setting(carSettingsAcMaxChargingCurrentParamTypeId));
        thing->setStateValue(carAcPhaseCountStateTypeId,
                             thing->setting(carSettingsAcPhaseCountParamTypeId));
        // The capacity state mirrors its setting from the start, like the three above.
        thing->setStateValue(carCapacityStateTypeId,
                             thing->setting(carSettingsCapacityParamTypeId));
    } else if (classId == dcVehicleThingClassId) {
        thing->setStateValue(dcVehicleChargingInterfacesStateTypeId, QStringLiteral("dc"));
    } else if (classId == energyStorageThingClassId) {
        // A storage's capacity comes from its thing param.
        thing->setStateValue(energyStorageCapacityStateTypeId,
                             thing->paramValue(energyStorageThingCapacityParamTypeId));
    }
}

void IntegrationPluginFakeGrid::applyAction(Thing *thing, const ActionType &actionType,
                                            const Action &action)
{
    // For an action without such a param, value is whatever the lookup of a missing param returns.
    const QString name = actionType.name();
    // A writable state's action carries one param named like the state.
    const QVariant value = action.paramValue(actionType.paramTypes().findByName(name).id());

    if (isMeteredAcCharger(thing)) {
        const ChargerMeterStates &states = chargerMeterStates(thing);
        // This runs before the name is checked, so every action on a metered charger, even one
        // that is ignored, resets phaseCount from usedPhases.
        thing->setStateValue(states.phaseCount,
                             phaseCountOf(thing->stateValue(states.usedPhases).toString()));
        if (name == QLatin1String("maxChargingCurrent")) {
            thing->setStateValue(name, value.toDouble());
        } else if (name == QLatin1String("desiredPhaseCount")) {
            thing->setStateValue(name, value.toUInt());
        } else if (name == QLatin1String("power") || name == QLatin1String("connected")
                   || name == QLatin1String("pluggedIn")) {
            if (name == QLatin1String("power"))
                qCDebug(dcFakeGrid()) << "Setting charger power to" << value.toBool();
            thing->setStateValue(name, value.toBool());
        } else if (name != QLatin1String("update")) {
            return;
        }
        updateChargerMeter(thing);
    } else if (thing->thingClassId() == simpleChargerThingClassId) {
        if (name == QLatin1String("maxChargingCurrent")) {
            thing->setStateValue(name, value.toDouble());
            qCDebug(dcFakeGrid()) << "Setting max charging current to" << value.toDouble() << "A";
        } else if (name == QLatin1String("power")) {
            qCDebug(dcFakeGrid()) << "Setting charger power to" << value.toBool();
            thing->setStateValue(name, value.toBool());
        }
    } else if (isDcCharger(thing)) {
        // Like the metered path, "update" only recomputes currentPower, and any other name that is
        // not handled changes nothing.
        if (name == QLatin1String("chargingPower")) {
            thing->setStateValue(name, value.toDouble());
        } else if (name == QLatin1String("power")) {
            thing->setStateValue(name, value.toBool());
        } else if (name != QLatin1String("update")) {
            return;
        }
        updateDcChargerPower(thing);
    } else if (name == QLatin1String("batteryLevel")) {
        // The car, the DC vehicle and the storage report a level set by an action like
        // one set over their control server.
        thing->setStateValue(name, value);
        // A level of 9 counts as critical and 10 does not. This holds for any thing that falls to
        // this branch.
        thing->setStateValue("batteryCritical", value.toInt() <= 9);
    }
}

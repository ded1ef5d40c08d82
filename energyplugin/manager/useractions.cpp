/*
 * Reacts to finished user actions on chargers and cars. Failed actions and those not triggered by
 * a user are ignored. A normal-mode action on an AC or DC charger goes to that charger's handler;
 * anything else is treated as a car whose level may have been set by hand. A handled charger
 * action writes the new manual values into the household's configuration and the settings store,
 * then runs the charging cycle through the callback given at construction. A value the charger
 * took but its range check rejects is logged and not stored, yet the cycle still runs.
 */
#include "useractions.h"
#include "chargingcyclehelpers_p.h"
#include "charginghousehold.h"
#include "chargingsettingsstore.h"
#include "chargingstatepublisher.h"
#include "manualvaluecheck.h"
#include "socestimation.h"
#include "tevraenergylogging.h"

#include <tevra/thingmanager.h>

using namespace ChargingCycleHelpers;

namespace {

// Maps the parameter name to its id through the action's type on the thing's class, since the
// action keeps its values by id.
QVariant actionParamValue(Thing *thing, const Action &action, const QString &paramName)
{
    const ActionType actionType = thing->thingClass().actionTypes().findById(action.actionTypeId());
    return action.paramValue(actionType.paramTypes().findByName(paramName).id());
}

} // namespace

UserActions::UserActions(ChargingHousehold &household, ChargingStatePublisher &publisher,
                         ChargingSettingsStore &settingsStore, std::function<void()> runCycle)
    : m_household(household)
    , m_publisher(publisher)
    , m_settingsStore(settingsStore)
    , m_runCycle(std::move(runCycle))
{ }

void UserActions::handle(const Action &action, Thing::ThingError status)
{
    // Only an action that succeeded may change the remembered values.
    if (status != Thing::ThingErrorNoError)
        return;
    Thing *thing = m_household.thingManager()->thingById(action.thingId());
    if (!thing || action.triggeredBy() != Action::TriggeredByUser)
        return;

    qCDebug(dcTevraEnergy())
        << "User action executed on EV charger:"
        << thing->thingClass().actionTypes().findById(action.actionTypeId()).name()
        << action.params();

    // The live configuration supplies the mode and, for a current or phase-count change, the other
    // manual values saved beside the new one.
    const ChargingConfiguration configuration = m_household.configuration(thing->id());
    const bool normalMode
        = configuration.chargingMode() == ChargingConfiguration::ChargingModeNormal;

    // A charger with both interfaces goes to the AC handler first; the DC handler sees the action
    // only when the AC one did not take it.
    if (normalMode && ChargingHousehold::hasInterface(thing, QStringLiteral("evchargerac"))
        && handleAcChargerAction(thing, action, configuration))
        return;
    if (normalMode && ChargingHousehold::hasInterface(thing, QStringLiteral("evchargerdc"))
        && handleDcChargerAction(thing, action, configuration))
        return;
    // Also reached in modes other than normal and for charger actions no handler took;
    // rememberCarLevel itself acts only on electric vehicles with a writable battery level.
    rememberCarLevel(thing);
}

// Returns whether the action set one of the charger's manual values.
bool UserActions::handleAcChargerAction(Thing *thing, const Action &action,
                                        const ChargingConfiguration &configuration)
{
    const ThingId thingId = thing->id();
    const ActionTypeId actionTypeId = action.actionTypeId();
    if (actionTypeId == stateActionTypeId(thing, QStringLiteral("power"))) {
        const bool enabled = actionParamValue(thing, action, QStringLiteral("power")).toBool();
        qCDebug(dcTevraEnergy()) << "Manual charging is now" << (enabled ? "enabled" : "disabled")
                                 << "for" << thing->name();
        // The current and phase count come from the stored manual values, so switching manual
        // charging on or off keeps the last remembered ones rather than those of the live
        // configuration.
        const ChargingConfiguration stored = m_settingsStore.withStoredManualValues(configuration);
        saveManualChargingValues(thingId, enabled, stored.manualMaxChargingCurrent(),
                                 stored.manualDesiredPhaseCount());
        // Switching off by hand while overload protection is active also clears that protection
        // for the charger.
        if (!enabled && m_household.state(thingId).overloadProtectionActive()) {
            qCDebug(dcTevraEnergy()) << "Overload protection: Cancelling recovery for"
                                     << thing->name() << "because charging was manually disabled.";
            m_publisher.setOverloadProtection(thingId, false, 0);
        }
        m_runCycle();
        return true;
    }
    if (actionTypeId == stateActionTypeId(thing, QStringLiteral("maxChargingCurrent"))) {
        const double current
            = actionParamValue(thing, action, QStringLiteral("maxChargingCurrent")).toDouble();
        qCDebug(dcTevraEnergy()) << "Manual charging current set to" << current << "[A] for"
                                 << thing->name();
        // The cycle runs and the action counts as handled even when the value is not remembered.
        if (isRememberable(thing, "current", current,
                           ManualValueCheck(thing).acceptsCurrent(current)))
            saveManualChargingValues(thingId, configuration.manualChargingEnabled(), current,
                                     configuration.manualDesiredPhaseCount());
        m_runCycle();
        return true;
    }
    // The phase-count action is matched only for charger classes that declare a desiredPhaseCount
    // state.
    if (thing->thingClass().hasStateType(QStringLiteral("desiredPhaseCount"))
        && actionTypeId == stateActionTypeId(thing, QStringLiteral("desiredPhaseCount"))) {
        const uint phaseCount
            = actionParamValue(thing, action, QStringLiteral("desiredPhaseCount")).toUInt();
        qCDebug(dcTevraEnergy()) << "Manual phase count set to" << phaseCount << "for"
                                 << thing->name();
        if (isRememberable(thing, "phase count", phaseCount,
                           ManualValueCheck(thing).acceptsPhaseCount(phaseCount)))
            saveManualChargingValues(thingId, configuration.manualChargingEnabled(),
                                     configuration.manualMaxChargingCurrent(), phaseCount);
        m_runCycle();
        return true;
    }
    return false;
}

bool UserActions::handleDcChargerAction(Thing *thing, const Action &action,
                                        const ChargingConfiguration &configuration)
{
    const ThingId thingId = thing->id();
    const ActionTypeId actionTypeId = action.actionTypeId();
    if (actionTypeId == stateActionTypeId(thing, QStringLiteral("power"))) {
        const bool enabled = actionParamValue(thing, action, QStringLiteral("power")).toBool();
        // As on AC chargers, the power kept with the new on/off flag is the remembered manual
        // power, not the live configuration's.
        saveManualDcChargingValues(
            thingId, enabled,
            m_settingsStore.withStoredManualValues(configuration).manualChargingPower());
        m_runCycle();
        return true;
    }
    if (actionTypeId == stateActionTypeId(thing, QStringLiteral("chargingPower"))) {
        const double power
            = actionParamValue(thing, action, QStringLiteral("chargingPower")).toDouble();
        if (isRememberable(thing, "charging power", power,
                           ManualValueCheck(thing).acceptsPower(power)))
            saveManualDcChargingValues(thingId, configuration.manualChargingEnabled(), power);
        m_runCycle();
        return true;
    }
    return false;
}

// A value the charger took that would not be read back from "energy.conf" is
// not remembered: the one remembered before stays.
bool UserActions::isRememberable(Thing *thing, const char *name, double value, bool acceptable)
{
    if (!acceptable)
        qCWarning(dcTevraEnergy()) << "The manual" << name << value << "set on" << thing->name()
                                   << "is outside the charger's range and is not remembered.";
    return acceptable;
}

// A level the user gives a car by hand is where its next manual session starts.
void UserActions::rememberCarLevel(Thing *thing)
{
    const StateType batteryLevel
        = thing->thingClass().stateTypes().findByName(QStringLiteral("batteryLevel"));
    // Only an electric vehicle whose class declares a writable batteryLevel state has its level
    // saved; for anything else the action changes nothing here.
    if (ChargingHousehold::isElectricVehicle(thing) && batteryLevel.isValid()
        && batteryLevel.writable()) {
        const int level = thing->stateValue(QStringLiteral("batteryLevel")).toInt();
        // The level is saved as the manual SoC and the estimate restarts from it, so later
        // estimates build on the level the user gave.
        m_settingsStore.saveManualSoC(thing->id(), level);
        qCDebug(dcTevraEnergy()) << "Resetting custom SoC calculation";
        SoCEstimation::restartEstimate(thing, level);
    }
}

void UserActions::saveManualChargingValues(const ThingId &evChargerId, bool enabled, double current,
                                           uint phaseCount)
{
    // Starting from the household's configuration means only the manual values change; a charger
    // without one gets a fresh configuration for its id.
    ChargingConfiguration configuration = storedChargingConfiguration(evChargerId);
    configuration.setManualChargingEnabled(enabled);
    configuration.setManualMaxChargingCurrent(current);
    configuration.setManualDesiredPhaseCount(phaseCount);
    saveManualValues(configuration);
}

void UserActions::saveManualDcChargingValues(const ThingId &evChargerId, bool enabled, double power)
{
    ChargingConfiguration configuration = storedChargingConfiguration(evChargerId);
    configuration.setManualChargingEnabled(enabled);
    configuration.setManualChargingPower(power);
    saveManualValues(configuration);
}

ChargingConfiguration UserActions::storedChargingConfiguration(const ThingId &evChargerId) const
{
    if (m_household.hasConfiguration(evChargerId))
        return m_household.configuration(evChargerId);
    return ChargingConfiguration(evChargerId);
}

void UserActions::saveManualValues(const ChargingConfiguration &configuration)
{
    // A claimed charger's record takes the new configuration. An unclaimed one is updated only
    // when its id is already listed, so no new id is ever added to the unclaimed list. With
    // neither, only the store receives it.
    if (ChargerRecord *charger = m_household.record(configuration.evChargerId()))
        charger->configuration = configuration;
    else if (m_household.unclaimedConfigurations.contains(configuration.evChargerId()))
        m_household.unclaimedConfigurations.insert(configuration.evChargerId(), configuration);
    // The whole group: one holding only the manual keys would load with target 0 %.
    m_settingsStore.saveChargingConfiguration(configuration);
}

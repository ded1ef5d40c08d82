/*
 * Turns each planned AC charger's actions into the commands it receives. run() first lets
 * idleIfNotAdjustable() put aside chargers that are done, in normal mode, disconnected or
 * unplugged. For the rest, adjust() carries out the first enabled planned action through
 * execute(), or otherwise switches the charger off. execute() is where phase count, current and
 * power reach the charger, and it also writes the phase count back into the charger's record in
 * the household. restoreManualValues() forces the user's manual values instead and clears the
 * charging-enabled lock.
 */
#include "chargeradjustment.h"
#include "chargingcyclecontext.h"
#include "chargingcyclehelpers_p.h"
#include "charginghousehold.h"
#include "chargingstatepublisher.h"
#include "evchargerac.h"
#include "nominalphasevoltage.h"
#include "rootmeter.h"
#include "tevraenergylogging.h"

using namespace ChargingCycleHelpers;

ChargerAdjustment::ChargerAdjustment(ChargingHousehold &household,
                                     ChargingStatePublisher &publisher)
    : m_household(household)
    , m_publisher(publisher)
{ }

void ChargerAdjustment::run(const ChargingCycleContext &context)
{
    const QList<EvChargerAc *> planned = m_household.plannedChargers();
    for (EvChargerAc *evCharger : planned) {
        qCDebug(dcTevraEnergy()) << evCharger->name() << m_household.state(evCharger->thingId());
        // The idle check comes first, so adjust() only ever sees a charger that is connected,
        // plugged in, not done and not in normal mode.
        if (!idleIfNotAdjustable(evCharger, context.now))
            adjust(evCharger, context.now);
    }
}

bool ChargerAdjustment::idleIfNotAdjustable(EvChargerAc *evCharger,
                                            const QDateTime &currentDateTime)
{
    const ThingId evChargerId = evCharger->thingId();
    // The checks run in this order, so a charger that has reached its target reports
    // WaitingReasonNone even while it is unplugged or unavailable.
    if (m_household.state(evChargerId).targetPercentageReached()) {
        qCDebug(dcTevraEnergy()) << evCharger->name()
                                 << "has reached the target percentage and is done. "
                                    "Ignoring...";
        m_publisher.setIdle(evChargerId, ChargingState::WaitingReasonNone);
        return true;
    }
    if (m_household.configuration(evChargerId).chargingMode()
        == ChargingConfiguration::ChargingModeNormal) {
        qCDebug(dcTevraEnergy()) << evCharger->name() << "is set to manual mode. Ignoring...";
        m_publisher.setIdle(evChargerId, ChargingState::WaitingReasonNone);
        return true;
    }
    if (!evCharger->connected()) {
        qCDebug(dcTevraEnergy()) << evCharger->name() << "is not available. Ignoring...";
        m_publisher.setIdle(evChargerId, ChargingState::WaitingReasonChargerUnavailable);
        return true;
    }
    if (!evCharger->pluggedIn()) {
        qCDebug(dcTevraEnergy()) << evCharger->name() << "is unplugged. Switching off charging.";
        // Only the unplugged case sends a command, a non-forced switch-off that the lock applies
        // to; the other idle cases merely publish a state.
        evCharger->setPower(false, currentDateTime, false, true);
        m_publisher.setIdle(evChargerId, ChargingState::WaitingReasonVehicleNotPluggedIn);
        return true;
    }
    return false;
}

void ChargerAdjustment::adjust(EvChargerAc *evCharger, const QDateTime &currentDateTime)
{
    ChargerRecord &record = m_household.recordOf(evCharger);
    // A copy, because the reference processInfoOrDefault() returns is only valid until the
    // record's working record changes, and execute() can change it through ensureProcessInfo().
    const ChargingProcessInfo info = record.processInfoOrDefault();
    qCDebug(dcTevraEnergy()) << "Final charging schedules" << evCharger->thing();
    qCDebug(dcTevraEnergy()) << record.schedules.value_or(ChargingSchedules());

    // Creates an empty table when the charger has none, so a charger without a plan finds no
    // enabled action and is switched off.
    PlannedActions &actions = record.ensurePlannedActions();
    // After the power share at most one action is enabled; the order only
    // matters when more are.
    for (int issuer : {ChargingAction::ChargingActionIssuerTimeRequirement,
                       ChargingAction::ChargingActionIssuerSurplusCharging,
                       ChargingAction::ChargingActionIssuerSpotMarketCharging}) {
        if (actions.value(issuer).chargingEnabled()) {
            carryOutPlannedAction(evCharger, issuer, info, actions, currentDateTime);
            return;
        }
    }
    switchOff(evCharger, info, actions, currentDateTime);
}

void ChargerAdjustment::carryOutPlannedAction(EvChargerAc *evCharger, int issuer,
                                              const ChargingProcessInfo &info,
                                              PlannedActions &actions,
                                              const QDateTime &currentDateTime)
{
    const ThingId evChargerId = evCharger->thingId();
    // Whichever planned action runs, battery level consideration is published as inactive.
    m_publisher.setBatteryLevelConsiderationActive(evChargerId, false);
    // Only the time requirement's current is recalculated against the phase power limit, and it is
    // written into the stored action before execute() reads it.
    if (issuer == ChargingAction::ChargingActionIssuerTimeRequirement)
        actions[issuer].setMaxChargingCurrent(timeRequirementCurrent(evCharger, info));
    execute(evCharger, actions.value(issuer), currentDateTime);
    // The mode is published even when execute() returned early because of the charging-enabled
    // lock.
    m_publisher.setMode(evChargerId, plannedActionMode(issuer));
}

ChargingState::Mode ChargerAdjustment::plannedActionMode(int issuer)
{
    switch (issuer) {
    case ChargingAction::ChargingActionIssuerTimeRequirement:
        return ChargingState::ModeTimeRequirement;
    case ChargingAction::ChargingActionIssuerSurplusCharging:
        return ChargingState::ModeSurplusCharging;
    // Every issuer other than the two above, overload protection included, is reported as spot
    // market charging.
    default:
        return ChargingState::ModeSpotMarketCharging;
    }
}

// The largest current the household's phase power limit still allows, besides
// what the charger draws already.
double ChargerAdjustment::timeRequirementCurrent(EvChargerAc *evCharger,
                                                 const ChargingProcessInfo &info) const
{
    // A record without phases is taken as charging on one phase.
    const int phases = qMax(1, info.effectivePhaseCount);
    // For example, 6900 W on 3 phases gives 2300 W per phase; dividing that by nominalPhaseVoltage
    // gives the amperes the charger already draws on each phase.
    const double perPhasePower = evCharger->currentPower() / phases;
    qCDebug(dcTevraEnergy()).noquote().nospace()
        << "Charger " << evCharger->name()
        << " is connected on phase(s): " << info.effectivePhaseCount << " and uses "
        << perPhasePower << " W (" << perPhasePower / nominalPhaseVoltage << "A) per phase";
    // The charger's own per-phase current is added back onto the allowance, less the margin; for
    // example, an allowance of 10 A, a margin of 1 A and an own draw of 8 A give 17 A.
    const double perPhaseUpperLimit
        = rootMeterAllowance(info) - timeRequirementMargin + perPhasePower / nominalPhaseVoltage;
    // Capped at the record's maximum: with a maximum of 16 A and an upper limit of 17 A, 16 A is
    // used.
    double appliedCurrent = qMin(static_cast<double>(info.maxChargingCurrent), perPhaseUpperLimit);
    qCDebug(dcTevraEnergy()) << evCharger->name()
                             << "current upper limit:" << info.maxChargingCurrent
                             << "A - Per phase upper limit:" << perPhaseUpperLimit << "A"
                             << "Using:" << appliedCurrent << "A";
    // A very tight limit cannot push the current under the charger's lowest settable value: an
    // upper limit of 4 A with a minimum value of 6 A yields 6 A, which clampCurrent then fits to
    // the record's range and the charger's step size.
    appliedCurrent
        = qMax(appliedCurrent, static_cast<double>(evCharger->maxChargingCurrentMinValue()));
    return clampCurrent(appliedCurrent, info.minChargingCurrent, info.maxChargingCurrent,
                        evCharger->maxChargingCurrentStepSize());
}

// A per phase left on the tightest of the charger's phases; without a phase
// power limit, the charger's own maximum.
double ChargerAdjustment::rootMeterAllowance(const ChargingProcessInfo &info) const
{
    double allowance = info.maxChargingCurrent;
    RootMeter *rootMeter = m_household.rootMeter();
    // Without a root meter the charger's maximum is returned at once and no load is logged.
    if (!rootMeter)
        return allowance;
    // A phasePowerLimit of 0 means no limit, so the allowance stays at the charger's maximum, but
    // the meter's load is still logged.
    if (m_household.settings.phasePowerLimit != 0)
        allowance
            = rootMeter->calculateAllowance(info.phasesInUse, m_household.settings.phasePowerLimit);
    qCDebug(dcTevraEnergy()).nospace()
        << "Current load on root meter: " << rootMeter->currentPower() << "[W] ( "
        << rootMeter->currentPower() / nominalPhaseVoltage
        << "[A] ) Phases: A: " << rootMeter->currentPhaseA()
        << "[A], B: " << rootMeter->currentPhaseB() << "[A], C: " << rootMeter->currentPhaseC()
        << "[A]";
    return allowance;
}

void ChargerAdjustment::switchOff(EvChargerAc *evCharger, const ChargingProcessInfo &info,
                                  const PlannedActions &actions, const QDateTime &currentDateTime)
{
    qCDebug(dcTevraEnergy()).noquote().nospace()
        << "Setting " << evCharger->name() << " to power OFF. Idle state.";
    // A single-phase car is set to one phase before the switch-off; the record is updated only
    // when it has a working record, since info may be the default.
    if (info.carSinglePhaseOnly) {
        evCharger->setDesiredPhaseCount(1);
        ChargerRecord &record = m_household.recordOf(evCharger);
        if (record.processInfo.has_value()) {
            record.processInfo->effectivePhaseCount = 1;
            record.processInfo->phasesInUse = 1;
        }
    }
    // The charger keeps the current of the first planned action that has one.
    for (int issuer : {ChargingAction::ChargingActionIssuerSurplusCharging,
                       ChargingAction::ChargingActionIssuerSpotMarketCharging,
                       ChargingAction::ChargingActionIssuerTimeRequirement}) {
        const double current = actions.value(issuer).maxChargingCurrent();
        // When no planned action has a positive current, the charger's setpoint is left as it is.
        if (current > 0) {
            evCharger->setMaxChargingCurrent(currentDateTime, false, current);
            break;
        }
    }
    // A non-forced switch-off that the lock applies to, the same call the unplugged case makes.
    evCharger->setPower(false, currentDateTime, false, true);
    m_publisher.setMode(evCharger->thingId(), ChargingState::ModeIdle);
}

void ChargerAdjustment::execute(EvChargerAc *evCharger, const ChargingAction &action,
                                const QDateTime &currentDateTime)
{
    uint phases = action.desiredPhaseCount();
    const ChargingProcessInfo info = m_household.recordOf(evCharger).processInfoOrDefault();
    if (info.carSinglePhaseOnly) {
        qCDebug(dcTevraEnergy())
            << "Limitations: the charger supports phase switching and 3 phase charging, but the "
               "car is configured to support only one phase. Switching to single phase charging.";
        // The car's single-phase limit overrides whatever phase count the action asks for.
        phases = 1;
    }
    const bool turningOn = !evCharger->power() && action.chargingEnabled();
    // Only a restart is held back, and a forced action passes; switching off, or changing the
    // current of a charger that is running, goes through. Returning here leaves phases, current
    // and power all untouched.
    if (!action.forced() && turningOn && evCharger->chargingEnabledLocked()) {
        qCDebug(dcTevraEnergy()).noquote().nospace()
            << "Not restarting " << evCharger->name()
            << ": charging enabled is still locked. Keeping current power state and setpoint "
               "unchanged. Issuer: "
            << action.issuerString();
        return;
    }

    const bool switchesPhases = info.phaseSwitchingPossible || info.carSinglePhaseOnly;
    qCDebug(dcTevraEnergy()).noquote().nospace()
        << "Executing action " << evCharger->name()
        << " to power: " << (action.chargingEnabled() ? "ON," : "OFF,")
        << " Carging current: " << action.maxChargingCurrent() << "A, "
        << (switchesPhases ? QStringLiteral("Switch phases to: %1, ").arg(phases) : QString())
        << "Issuer: " << action.issuerString() << ", forced: " << boolText(action.forced());

    // Phases are only sent when the charger can switch them, or when the car is single-phase only.
    if (switchesPhases) {
        evCharger->setDesiredPhaseCount(static_cast<int>(phases));
        ChargingProcessInfo &stored = m_household.recordOf(evCharger).ensureProcessInfo();
        stored.effectivePhaseCount = static_cast<qint32>(phases);
        // The record stores phases as a mask: 1 for phase A alone, and 7 (A, B, C) for any other
        // count.
        stored.phasesInUse = phases == 1 ? 1 : 7;
    }
    // The lock applies to overload protection, and to every action while the charger is not in
    // normal mode.
    const bool lockApplies
        = action.issuer() == ChargingAction::ChargingActionIssuerOverloadProtection
        || m_household.configuration(evCharger->thingId()).chargingMode()
            != ChargingConfiguration::ChargingModeNormal;
    // The current is set before the power, so a charger that is switched on here starts at the new
    // setpoint.
    evCharger->setMaxChargingCurrent(currentDateTime, action.forced(), action.maxChargingCurrent());
    evCharger->setPower(action.chargingEnabled(), currentDateTime, action.forced(), lockApplies);
}

void ChargerAdjustment::restoreManualValues(EvChargerAc *evCharger,
                                            const ChargingConfiguration &chargingConfiguration)
{
    const bool enabled = chargingConfiguration.manualChargingEnabled();
    const double current = chargingConfiguration.manualMaxChargingCurrent();
    const ChargingProcessInfo info = m_household.recordOf(evCharger).processInfoOrDefault();
    // The manual phase count is only sent when the charger can switch phases or the car is
    // single-phase only.
    if (info.phaseSwitchingPossible || info.carSinglePhaseOnly)
        evCharger->setDesiredPhaseCount(
            static_cast<int>(chargingConfiguration.manualDesiredPhaseCount()));
    // Uses the wall clock rather than a cycle's time, because this runs outside the cycle.
    const QDateTime now = QDateTime::currentDateTime();
    // Power and current are only sent when they differ from the charger's values, and then forced
    // with the lock off, so the user's values take effect at once.
    if (enabled != evCharger->power())
        evCharger->setPower(enabled, now, true, false);
    if (current != evCharger->maxChargingCurrent())
        evCharger->setMaxChargingCurrent(now, true, current);
    // Clearing the lock keeps an earlier automatic switch-off from later blocking a restart.
    evCharger->resetChargingEnabledLock();
    m_publisher.setIdle(evCharger->thingId(), ChargingState::WaitingReasonNone);
}

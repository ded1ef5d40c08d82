/*
 * Plans surplus charging each cycle for every AC charger that passes acceptsSurplusPlanning. run
 * collects those chargers, lays target-time schedules for each one, adds the home battery's share
 * to the root meter's power and turns the result into spare amps. It then sets one
 * surplus-charging action per charger from those amps. The candidate list is passed along this
 * path by reference, and considerHomeBattery may empty it; in that case the load is only logged.
 * Schedules and planned actions go into the household's per-charger record, while idle states,
 * waiting reasons and flags go through the publisher.
 */
#include "surplusplanning.h"
#include "chargingcyclecontext.h"
#include "chargingcyclehelpers_p.h"
#include "charginghousehold.h"
#include "chargingstatepublisher.h"
#include "energymanagerconfiguration.h"
#include "evchargerac.h"
#include "nominalphasevoltage.h"
#include "rootmeter.h"
#include "tevraenergylogging.h"

using namespace ChargingCycleHelpers;

SurplusPlanning::SurplusPlanning(ChargingHousehold &household, ChargingStatePublisher &publisher)
    : m_household(household)
    , m_publisher(publisher)
{ }

void SurplusPlanning::run(const ChargingCycleContext &context)
{
    // Every later step reads the root meter, so without one no charger gets surplus or target-time
    // planning in this cycle.
    if (!context.rootMeter) {
        qCDebug(dcTevraEnergy()) << "No root meter configured. Skipping surplus charging planing";
        return;
    }
    qCDebug(dcTevraEnergy()) << "------ Plan surplus charging  ------";

    QList<EvChargerAc *> candidates;
    const QList<EvChargerAc *> evChargers = m_household.acChargers();
    for (EvChargerAc *evCharger : evChargers) {
        if (acceptsSurplusPlanning(evCharger))
            candidates.append(evCharger);
    }

    // Target-time schedules are laid for every accepted charger before the home battery is
    // considered, so chargers that considerHomeBattery later blocks still get them.
    for (EvChargerAc *evCharger : qAsConst(candidates))
        planTimeRequirement(evCharger, context.now);

    const double rootPower = context.rootMeter->currentPower();
    bool aboveUpper = false;
    const double storageShare = considerHomeBattery(context, candidates, aboveUpper);
    // The battery's share shifts what the battery supplies or absorbs into or out of the surplus;
    // with no batteries the share is 0 and the load is the raw meter reading.
    const double load = rootPower + storageShare;
    logRootLoad(context, load);

    // considerHomeBattery may have cleared the list, so the load is logged even when no charger is
    // left to plan.
    if (candidates.isEmpty())
        return;

    qCDebug(dcTevraEnergy()) << candidates.count() << "chargers in ECO mode and can be optimized.";
    // A negative load is power fed to the grid and becomes positive spare amps: a load of -2300 W
    // gives 2300 / nominalPhaseVoltage A. A positive load gives a negative value, which lowers
    // each charger's possible current.
    const double available = -load / nominalPhaseVoltage;
    for (EvChargerAc *evCharger : qAsConst(candidates)) {
        // With home batteries present and not above their upper limit, the tolerance is 1.0, so a
        // charger needs its full minimum from surplus. Otherwise the configured acquisition
        // tolerance scales the minimum that planSurplusCharging requires.
        const double tolerance = context.homeBatteries.count > 0 && !aboveUpper
            ? 1.0
            : m_household.settings.acquisitionTolerance;
        planSurplusCharging(evCharger, context, available, tolerance);
    }
}

// The checks run in a fixed order, and the first that fails sets the idle reason. All paths but
// the unplugged one also drop or trim schedules, so an unplugged charger keeps its plans.
bool SurplusPlanning::acceptsSurplusPlanning(EvChargerAc *evCharger)
{
    const ThingId evChargerId = evCharger->thingId();
    const ChargingConfiguration configuration = m_household.configuration(evChargerId);
    if (!m_household.assignedCar(configuration)) {
        qCDebug(dcTevraEnergy()) << evCharger->name() << "has no car assigned. Ignoring...";
        m_publisher.setIdle(evChargerId, ChargingState::WaitingReasonVehicleUnavailable);
        // schedulesChanged is published only when dropPlannedCharging reports that it removed
        // something.
        if (m_household.recordOf(evCharger).dropPlannedCharging())
            m_publisher.schedulesChanged();
        return false;
    }
    if (!evCharger->pluggedIn()) {
        qCDebug(dcTevraEnergy()) << evCharger->name()
                                 << "is unplugged. Ignoring current surplus planning.";
        m_publisher.setIdle(evChargerId, ChargingState::WaitingReasonVehicleNotPluggedIn);
        return false;
    }
    if (!m_household.recordOf(evCharger).processInfo.has_value()) {
        qCDebug(dcTevraEnergy()) << evCharger->name()
                                 << "has no prepared charging process info. Ignoring...";
        m_publisher.setIdle(evChargerId, ChargingState::WaitingReasonVehicleUnavailable);
        if (m_household.recordOf(evCharger).dropPlannedCharging())
            m_publisher.schedulesChanged();
        return false;
    }
    if (m_household.state(evChargerId).targetPercentageReached()) {
        qCDebug(dcTevraEnergy()) << evCharger->name()
                                 << "has reached the target percentage and is done. "
                                    "Ignoring...";
        m_publisher.setIdle(evChargerId, ChargingState::WaitingReasonNone);
        // The check above proved the process info exists, so ensureProcessInfo finds it here and
        // its spot-market schedule is cleared.
        m_household.recordOf(evCharger).ensureProcessInfo().spotMarketSchedule.clear();
        if (m_household.recordOf(evCharger).hasSchedules()) {
            m_household.recordOf(evCharger).schedules = ChargingSchedules();
            m_publisher.schedulesChanged();
        }
        return false;
    }
    if (configuration.chargingMode() == ChargingConfiguration::ChargingModeNormal) {
        qCDebug(dcTevraEnergy()) << evCharger->name() << "is set to manual mode. Ignoring...";
        m_publisher.setIdle(evChargerId, ChargingState::WaitingReasonNone);
        // In manual mode only time-requirement schedules go; other issuers' schedules stay. The
        // has_value check means ensureSchedules is reached only when schedules already exist.
        if (m_household.recordOf(evCharger).schedules.has_value()
            && m_household.recordOf(evCharger).ensureSchedules().removeByIssuer(
                ChargingAction::ChargingActionIssuerTimeRequirement))
            m_publisher.schedulesChanged();
        return false;
    }
    return true;
}

// Decides whether a target time forces charging now, needs a window before the target, or is left
// to other planning. info is a copy, so nothing here changes the stored process info.
void SurplusPlanning::planTimeRequirement(EvChargerAc *evCharger, const QDateTime &currentDateTime)
{
    const ThingId evChargerId = evCharger->thingId();
    const ChargingProcessInfo info = m_household.recordOf(evCharger).processInfoOrDefault();
    qCDebug(dcTevraEnergy()) << "-->" << evCharger->name();
    const ChargingConfiguration configuration = m_household.configuration(evChargerId);

    if (configuration.chargingMode() != ChargingConfiguration::ChargingModeEcoWithTargetTime) {
        qCDebug(dcTevraEnergy()) << evCharger->name() << "does not use a target time.";
        // The overshoot is reset to 0 on every path except forcing, so a value from an earlier
        // cycle does not remain.
        m_publisher.setTargetTimeOvershot(evChargerId, 0);
        if (m_household.recordOf(evCharger).schedules.has_value())
            m_household.recordOf(evCharger).ensureSchedules().removeByIssuer(
                ChargingAction::ChargingActionIssuerTimeRequirement);
        return;
    }
    const QDateTime target = configuration.nextEndDateTime(currentDateTime);
    if (!target.isValid()) {
        qCDebug(dcTevraEnergy()).nospace()
            << "  No valid target time set for " << evCharger->name();
        m_publisher.setTargetTimeOvershot(evChargerId, 0);
        // Unlike the other two early exits, this one leaves any existing time-requirement schedule
        // in place.
        return;
    }
    // With spot-market charging until the target time, that planning covers the target, so the
    // time-requirement schedule is removed.
    if (info.spotMarketUntilTargetTime) {
        qCDebug(dcTevraEnergy()) << "  Have a target time available and spotmarket charging "
                                    "enabled. Skipping force check...";
        m_publisher.setTargetTimeOvershot(evChargerId, 0);
        if (m_household.recordOf(evCharger).schedules.has_value())
            m_household.recordOf(evCharger).ensureSchedules().removeByIssuer(
                ChargingAction::ChargingActionIssuerTimeRequirement);
        return;
    }

    // The deadline used for planning lies internalTargetMargin seconds before the user's target.
    const QDateTime internalTarget = target.addSecs(-internalTargetMargin);
    const ChargingAction action(true, info.maxChargingCurrent, info.maxPhaseCount,
                                ChargingAction::ChargingActionIssuerTimeRequirement, false);
    // Charging is forced only if something is left to charge and the projected end falls after the
    // internal target. With an internal target of 17:30 and a projected end of 17:45 it forces;
    // with 17:15 it schedules a window. A percentageToCharge of 0 always schedules.
    if (info.percentageToCharge > 0 && internalTarget < info.projectedEndTime)
        forceTargetTimeCharging(evCharger, info, internalTarget, action, currentDateTime);
    else
        scheduleBeforeTargetTime(evCharger, info, internalTarget, action);
}

void SurplusPlanning::forceTargetTimeCharging(EvChargerAc *evCharger,
                                              const ChargingProcessInfo &info,
                                              const QDateTime &internalTarget,
                                              const ChargingAction &action,
                                              const QDateTime &currentDateTime)
{
    const ThingId evChargerId = evCharger->thingId();
    ChargingSchedules &schedules = m_household.recordOf(evCharger).ensureSchedules();
    qCDebug(dcTevraEnergy()) << "  We need to charge" << evCharger->name()
                             << "immediately to meet the target! Internal target time:"
                             << dateTimeText(internalTarget)
                             << "projected endtime:" << dateTimeText(info.projectedEndTime);
    // The overshoot is the seconds from the internal target to the projected end, so 17:30 and
    // 17:45 publish 900.
    m_publisher.setTargetTimeOvershot(
        evChargerId, static_cast<int>(internalTarget.secsTo(info.projectedEndTime)));
    // Inside the last minutes before the target the schedule is empty, never
    // one that ends before it starts.
    ChargingSchedule schedule(evChargerId,
                              TimeFrame(currentDateTime, qMax(currentDateTime, internalTarget)));
    schedule.setAction(action);
    // Removing before appending keeps at most one time-requirement schedule per charger.
    schedules.removeByIssuer(ChargingAction::ChargingActionIssuerTimeRequirement);
    schedules.append(schedule);
    // Only this forcing path stores a planned action for the time-requirement issuer;
    // scheduleBeforeTargetTime adds just a schedule.
    m_household.recordOf(evCharger).ensurePlannedActions().insert(
        ChargingAction::ChargingActionIssuerTimeRequirement, action);
    m_publisher.setBatteryLevelConsiderationActive(evChargerId, false);
}

void SurplusPlanning::scheduleBeforeTargetTime(EvChargerAc *evCharger,
                                               const ChargingProcessInfo &info,
                                               const QDateTime &internalTarget,
                                               const ChargingAction &action)
{
    const ThingId evChargerId = evCharger->thingId();
    ChargingSchedules &schedules = m_household.recordOf(evCharger).ensureSchedules();
    qCDebug(dcTevraEnergy()) << "  No need to force charging on" << evCharger->name()
                             << ", there's still enough time for optimization. Internal "
                                "target time:"
                             << dateTimeText(internalTarget)
                             << "projected endtime:" << dateTimeText(info.projectedEndTime);
    m_publisher.setTargetTimeOvershot(evChargerId, 0);
    // The old time-requirement schedule is removed first, so its own minutes are not counted
    // below.
    schedules.removeByIssuer(ChargingAction::ChargingActionIssuerTimeRequirement);
    // Minutes already planned by other issuers count toward the time the target needs.
    int scheduled = 0;
    for (const ChargingSchedule &schedule : qAsConst(schedules))
        scheduled += schedule.durationMinutes();
    // Hours are rounded up to whole minutes. For example, 1.25 h gives 75 minutes; with 30 already
    // scheduled, 45 remain, and the window runs from 45 minutes before the internal target up to
    // it.
    const int total = static_cast<int>(std::ceil(info.hoursToTargetPercentage * 60));
    const int remaining = total - scheduled;
    if (scheduled > 0)
        qCDebug(dcTevraEnergy()) << "  Have already scheduled" << scheduled
                                 << "minutes from a total of" << total
                                 << "minutes. Still need to schedule" << remaining
                                 << "minutes using time requirements.";
    // When other schedules already cover the total, no window is added and the waiting reason is
    // left unchanged.
    if (remaining > 0) {
        ChargingSchedule schedule(
            evChargerId, TimeFrame(internalTarget.addSecs(-60 * remaining), internalTarget));
        schedule.setAction(action);
        schedules.append(schedule);
        m_publisher.setWaitingReason(evChargerId, ChargingState::WaitingReasonTargetTimeWindow);
    } else {
        qCDebug(dcTevraEnergy()) << "  No remaining target-time charging schedule needed for"
                                 << evCharger->name() << "remaining total:" << total
                                 << "already scheduled:" << scheduled;
    }
}

double SurplusPlanning::considerHomeBattery(const ChargingCycleContext &context,
                                            QList<EvChargerAc *> &candidates, bool &aboveUpper)
{
    // The settings hold fractions; they are scaled to percent to compare with averageLevel.
    const int lowerLimit = roundPercent(m_household.settings.batteryLevelConsideration * 100);
    const int upperLimit = roundPercent(m_household.settings.batteryLevelUpperLimit * 100);
    const double averageLevel = context.homeBatteries.averageLevel;
    const double storagePower = context.homeBatteries.power;
    const int storageCount = context.homeBatteries.count;
    // Without storage, aboveUpper stays false, the share is 0 and the consideration flag is
    // cleared for every candidate.
    if (storageCount < 1) {
        qCDebug(dcTevraEnergy()) << "  There is no energy storage available to consider.";
        for (EvChargerAc *evCharger : qAsConst(candidates))
            m_publisher.setBatteryLevelConsiderationActive(evCharger->thingId(), false);
        return 0;
    }
    aboveUpper = averageLevel > upperLimit;
    qCDebug(dcTevraEnergy()) << "Having" << storageCount << "batteries. Overall battery level is"
                             << averageLevel << "% and overall battery power is" << storagePower
                             << "W";
    // When surplus is blocked the candidates are emptied, but a share is still returned so that
    // run can log the load.
    if (context.homeBatteries.surplusBlocked)
        blockSurplusCharging(candidates);
    else {
        for (EvChargerAc *evCharger : qAsConst(candidates))
            m_publisher.setBatteryLevelConsiderationActive(evCharger->thingId(), false);
    }

    // Negative storage power is added back as positive load while the level is not above the upper
    // limit. For example, -800 W with a meter reading of -2000 W gives a load of -1200 W. Above
    // the upper limit, the next check returns 0 and the meter reading stands.
    if (storagePower < 0 && !aboveUpper)
        return -storagePower;
    if (storagePower <= 0)
        return 0;
    // Positive storage power at or above the lower limit is subtracted from the load. For example,
    // 1000 W with a meter reading of -500 W gives a load of -1500 W, so the charger may take what
    // the battery would absorb.
    if (averageLevel >= lowerLimit) {
        qCDebug(dcTevraEnergy()) << "  The battery has reached the lower limit" << lowerLimit
                                 << "%. The battery power will used for surplus charging.";
        return -storagePower;
    }
    qCDebug(dcTevraEnergy()) << "  The battery has not reached yet the lower limit" << lowerLimit
                             << "%. Prioritize the energy storage and add 500W buffer).";
    // Below the lower limit, the fixed storageBuffer is added to the load, which shrinks the
    // surplus the chargers see.
    return storageBuffer;
}

// Each candidate gets a disabled surplus action at its present setpoint and phase count, and the
// consideration flag is set. The cleared list makes run return right after logging.
void SurplusPlanning::blockSurplusCharging(QList<EvChargerAc *> &candidates)
{
    for (EvChargerAc *evCharger : qAsConst(candidates)) {
        qCDebug(dcTevraEnergy()) << "  The battery is under the consideration level. "
                                    "Preventing surplus charging on"
                                 << evCharger->name();
        m_household.recordOf(evCharger).ensurePlannedActions().insert(
            ChargingAction::ChargingActionIssuerSurplusCharging,
            disabledAction(ChargingAction::ChargingActionIssuerSurplusCharging,
                           evCharger->maxChargingCurrent(), evCharger->phaseCount()));
        m_publisher.setBatteryLevelConsiderationActive(evCharger->thingId(), true);
    }
    candidates.clear();
}

void SurplusPlanning::logRootLoad(const ChargingCycleContext &context, double load) const
{
    qCDebug(dcTevraEnergy()).nospace() << "Current load on root meter: " << load << "W ( "
                                       << load / nominalPhaseVoltage << "[A] )";
    qCDebug(dcTevraEnergy()).nospace() << "  Phase A: " << context.rootMeter->currentPowerPhaseA()
                                       << "W (" << context.rootMeter->currentPhaseA() << "[A] )";
    qCDebug(dcTevraEnergy()).nospace() << "  Phase B: " << context.rootMeter->currentPowerPhaseB()
                                       << "W (" << context.rootMeter->currentPhaseB() << "[A] )";
    qCDebug(dcTevraEnergy()).nospace() << "  Phase C: " << context.rootMeter->currentPowerPhaseC()
                                       << "W (" << context.rootMeter->currentPhaseC() << "[A] )";
}

void SurplusPlanning::choosePhases(EvChargerAc *evCharger, const ChargingProcessInfo &info,
                                   double possible, double tolerance, uint &phases, uint &mask)
{
    phases = info.maxPhaseCount;
    mask = phaseMask(phases);
    // Without phase switching, the process info's maxPhaseCount is used as is. With switching, the
    // decision is capped by the car's phase count; mask 1 sets one phase bit and 7 sets all three
    // for calculateAllowance.
    if (info.phaseSwitchingPossible) {
        phases = qMin(decidePhaseCount(evCharger, possible, tolerance), info.carPhaseCount);
        mask = phases == 1 ? 1 : 7;
    }
    // A car that reports no phase count charges on one phase, as the share counts it.
    if (phases == 0) {
        // This also keeps perPhase in planSurplusCharging from dividing by zero.
        phases = 1;
        mask = phaseMask(phases);
    }
}

void SurplusPlanning::planSurplusCharging(EvChargerAc *evCharger,
                                          const ChargingCycleContext &context, double available,
                                          double tolerance)
{
    const ChargingProcessInfo &info = m_household.recordOf(evCharger).processInfoOrDefault();
    qCDebug(dcTevraEnergy()) << "-->" << evCharger->name();
    qCDebug(dcTevraEnergy()).nospace()
        << "  Current charger setpoint: " << evCharger->maxChargingCurrent() << "A ("
        << evCharger->maxChargingCurrent() * nominalPhaseVoltage
        << "W), Metered: " << evCharger->currentPower() / nominalPhaseVoltage << "A ("
        << evCharger->currentPower() << "W)";

    // The root meter reading already includes the charger's own draw, so it is added back. A draw
    // worth 18 A plus 3 A spare gives 21 A possible, which is 7 A per phase on 3 phases.
    const double possible = evCharger->currentPower() / nominalPhaseVoltage + available;
    uint phases = 0;
    uint mask = 0;
    choosePhases(evCharger, info, possible, tolerance, phases, mask);
    const double perPhase = possible / phases;
    // A tolerance below 1 lowers the switch-on threshold: a 6 A minimum with tolerance 0.8 needs
    // only 4.8 A per phase.
    const double minRequired = info.minChargingCurrent * tolerance;
    qCDebug(dcTevraEnergy()).nospace()
        << "  Charger " << evCharger->name() << " uses " << phases << " "
        << (phases == 1 ? "phase" : " phases") << ". Min required: " << minRequired << "A ("
        << minRequired * nominalPhaseVoltage << "W) per phase with " << tolerance
        << " aquisition tolerance.";
    // On or off is decided from perPhase alone, before the grid allowance and clamping are
    // applied.
    const bool on = perPhase >= minRequired;
    // The meter's phases already carry the charger's own draw; counting it as
    // room again keeps a capped charger on one current instead of alternating.
    const double ownPhaseCurrent = qMax(0.0, evCharger->currentPower())
        / (nominalPhaseVoltage * qMax(1, info.effectivePhaseCount));
    // A phasePowerLimit of 0 applies no per-phase grid limit, so the allowance becomes the maximum
    // charging current.
    const double allowance = context.phasePowerLimit != 0
        ? context.rootMeter->calculateAllowance(mask, context.phasePowerLimit) + ownPhaseCurrent
        : info.maxChargingCurrent;
    // The per-phase surplus is capped by the grid allowance, and then the result is fitted to the
    // charger's current range and step size.
    const double theoretical = qMin(perPhase, allowance);
    const double effective
        = clampCurrent(theoretical, info.minChargingCurrent, info.maxChargingCurrent,
                       evCharger->maxChargingCurrentStepSize());
    logSurplusDecision(evCharger, info, available, allowance, perPhase, theoretical, effective,
                       phases, on);

    // Inserting for the same issuer replaces the previous cycle's surplus action for this charger,
    // and the action carries the clamped current even when it is off.
    m_household.recordOf(evCharger).ensurePlannedActions().insert(
        ChargingAction::ChargingActionIssuerSurplusCharging,
        ChargingAction(on, effective, phases, ChargingAction::ChargingActionIssuerSurplusCharging,
                       false));
    if (!on)
        m_publisher.setWaitingReason(evCharger->thingId(),
                                     ChargingState::WaitingReasonSurplusPower);
}

// Debug output only. The "Charger limits" line shows the charger's own minimum value rather than
// the process info's minimum.
void SurplusPlanning::logSurplusDecision(EvChargerAc *evCharger, const ChargingProcessInfo &info,
                                         double available, double allowance, double perPhase,
                                         double theoretical, double effective, uint phases,
                                         bool on) const
{
    qCDebug(dcTevraEnergy()).nospace()
        << "  Charger limits: " << evCharger->maxChargingCurrentMinValue() << " - "
        << info.maxChargingCurrent << " Root meter allowance: " << allowance << " A ("
        << nominalPhaseVoltage * available << " W)";
    qCDebug(dcTevraEnergy()).nospace()
        << "  Surplus would adjust evcharger " << evCharger->name() << " to total " << perPhase
        << "A (" << perPhase * nominalPhaseVoltage << "W) * " << phases << " phases.";
    qCDebug(dcTevraEnergy()).nospace()
        << "  Theoretically: " << theoretical << "A (" << theoretical * nominalPhaseVoltage
        << "W) * " << phases << " Phases. " << (on ? "ON" : "OFF");
    qCDebug(dcTevraEnergy()).nospace()
        << "  Effective: " << effective << "A (" << effective * nominalPhaseVoltage << "W) * "
        << phases << " Phases. " << (on ? "ON" : "OFF");
}

// available here is the total possible current from planSurplusCharging. The examples below use a
// minimum of 6 A, a maximum of 16 A and a tolerance of 0.8.
uint SurplusPlanning::decidePhaseCount(EvChargerAc *evCharger, double available, double tolerance)
{
    const ChargingProcessInfo &info = m_household.recordOf(evCharger).processInfoOrDefault();
    const double minimum = info.minChargingCurrent;
    const double maximum = info.maxChargingCurrent;
    // 20 A exceeds 3 × 6 = 18 A, so three phases can run at their minimum.
    if (available > 3 * minimum) {
        qCDebug(dcTevraEnergy())
            << "There is enough solar power for 3-phase charging without an acquisition";
        return 3;
    }
    // 10 A lies strictly between 6 and 16, so one phase suffices.
    if (minimum < available && available < maximum) {
        qCDebug(dcTevraEnergy())
            << "There is enough solar power for 1-phase charging without an acquisition";
        return 1;
    }
    // 5 A lies above 6 × 0.8 = 4.8, so one phase runs with the rest taken from the grid.
    if (minimum * tolerance < available && available < maximum) {
        qCDebug(dcTevraEnergy())
            << "There is enough solar power for 1-phase charging with an acquisition of"
            << minimum - available << "[A]";
        return 1;
    }
    // With tolerance 1, 17 A falls between 16 and 18, where neither phase count fits without
    // stopping, so one phase is chosen.
    if (maximum * tolerance < available && available < 3 * minimum * tolerance) {
        qCDebug(dcTevraEnergy())
            << "We are right between the 3-phase min current and 1-phase max current interval. "
               "Falling back to single phase charging in order to prevent a charing stop.";
        return 1;
    }
    // Every other case returns 3, such as 3 A, or exactly 16 A with tolerance 1, because all
    // comparisons are strict.
    return 3;
}

/*
 * Keeps each phase measured at the root meter under the household's per-phase limit. verify
 * measures how far each phase is over; when one is, it shares what the running AC chargers may
 * still draw through ChargingShareCalculator and throttles or switches them off, then does the
 * same apart for DC chargers. Each cut charger gets an overload mark with a throttle value, and
 * its record keeps the power it had before the first cut. recover later hands normal-mode chargers
 * their user's values back as room returns, release drops every mark when there is no meter or no
 * limit, and clearOverloadMarks drops smart-mode marks once no phase is over.
 */
#include "overloadprotection.h"
#include "chargeradjustment.h"
#include "chargingcyclecontext.h"
#include "chargingcyclehelpers_p.h"
#include "charginghousehold.h"
#include "chargingsharecalculator.h"
#include "chargingstatepublisher.h"
#include "dccontrol.h"
#include "energymanagerconfiguration.h"
#include "evchargerac.h"
#include "evchargerdc.h"
#include "nominalphasevoltage.h"
#include "overloadthrottle.h"
#include "rootmeter.h"
#include "tevraenergylogging.h"

#include <tevra/thingmanager.h>

#include <cmath>

using namespace ChargingCycleHelpers;

namespace {

// The root meter's power on each phase (W), in the order the log lines name them.
QList<QPair<QString, double>> phasePowers(const RootMeter &rootMeter)
{
    return {{QStringLiteral("A"), rootMeter.currentPowerPhaseA()},
            {QStringLiteral("B"), rootMeter.currentPowerPhaseB()},
            {QStringLiteral("C"), rootMeter.currentPowerPhaseC()}};
}

// One value in W per phase, logged as "A: … [W], B: … [W], C: … [W]".
struct PhaseWatts
{
    // Held by reference: the hash must outlive the log statement, as it does when the struct is
    // built inline within one.
    const QHash<QString, double> &byPhase;
};

QDebug operator<<(QDebug debug, const PhaseWatts &watts)
{
    // A phase missing from the hash logs as 0, the default QHash::value returns.
    return debug << "A:" << watts.byPhase.value(QStringLiteral("A")) << "[W],"
                 << "B:" << watts.byPhase.value(QStringLiteral("B")) << "[W],"
                 << "C:" << watts.byPhase.value(QStringLiteral("C")) << "[W]";
}

// What each phase can still take under the limit (W); nothing on a phase at or over it.
QHash<QString, double> phaseRoom(const ChargingCycleContext &context)
{
    const double maximum = context.phaseLimitPower;
    QHash<QString, double> room;
    for (const auto &phase : phasePowers(*context.rootMeter))
        room.insert(phase.first, phase.second <= maximum ? maximum - phase.second : 0);
    qCDebug(dcTevraEnergy()) << "Overload protection: Available phase power:" << PhaseWatts {room};
    return room;
}

// A single-phase charger draws from phase A alone; any other needs the room on every
// phase, and each phase that falls short is logged with the given ending.
bool hasRoomOnItsPhases(const EvChargerAc *evCharger, const QHash<QString, double> &room,
                        double needed, const QString &shortfallEnding)
{
    // Only strictly less falls short, so room equal to the need is enough; a phase missing from
    // the hash counts as 0 room.
    const auto fallsShort
        = [&room, needed](const QString &phase) { return room.value(phase) < needed; };
    // A single-phase charger's shortfall on A is not logged.
    if (evCharger->phaseCount() == 1)
        return !fallsShort(QStringLiteral("A"));
    bool fits = true;
    // All three phases are checked rather than stopping at the first, so each shortfall gets its
    // own log line.
    for (const QString &phase : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
        if (fallsShort(phase)) {
            qCDebug(dcTevraEnergy()).noquote()
                << "Overload protection: Not enought power available on phase" << phase
                << room.value(phase) << shortfallEnding;
            fits = false;
        }
    }
    return fits;
}

// The user's manual values count only while the charger is in normal mode with them on.
bool manualValuesApply(const ChargingConfiguration &configuration)
{
    return configuration.chargingMode() == ChargingConfiguration::ChargingModeNormal
        && configuration.manualChargingEnabled();
}

ChargingAction protectionAction(bool chargingEnabled, double current, uint phases,
                                bool forced = false)
{
    // Every action built here carries the overload-protection issuer; forced is off unless asked
    // for.
    return ChargingAction(chargingEnabled, current, phases,
                          ChargingAction::ChargingActionIssuerOverloadProtection, forced);
}

bool dcSetpointChanges(const EvChargerDc *evCharger, double power)
{
    // Setpoints closer than setpointTolerance count as equal, so small differences send no
    // command.
    return qAbs(evCharger->chargingPower() - power) >= setpointTolerance;
}

} // namespace

OverloadProtection::OverloadProtection(ChargingHousehold &household,
                                       ChargingStatePublisher &publisher,
                                       ChargerAdjustment &adjustment, DcControl &dcControl)
    : m_household(household)
    , m_publisher(publisher)
    , m_adjustment(adjustment)
    , m_dcControl(dcControl)
{ }

// Remembers the first power given for a charger and returns that stored value on every later call,
// so repeated cuts compare against the power before the first cut rather than an already reduced
// one; e.g. a first call with 11040 W and a later one with 7360 W both return 11040 W. The charger
// must have a record.
double OverloadProtection::powerBeforeOverload(const ThingId &evChargerId, double power)
{
    ChargerRecord *charger = m_household.record(evChargerId);
    if (!charger->powerBeforeOverload)
        charger->powerBeforeOverload = power;
    return *charger->powerBeforeOverload;
}

bool OverloadProtection::verify(const ChargingCycleContext &context)
{
    // With no meter there is nothing to measure, so every mark is released and false reports that
    // protection did not act.
    if (!context.rootMeter) {
        qCDebug(dcTevraEnergy()) << "Overload protection: No root meter configured, the overload "
                                    "protection is not available.";
        release();
        return false;
    }
    // A limit of 0 means no limit, so protection stands down the same way.
    if (context.phasePowerLimit == 0) {
        qCDebug(dcTevraEnergy()) << "Overload protection: No power limit configured, the overload "
                                    "protection is disabled.";
        release();
        return false;
    }

    const double maximum = context.phaseLimitPower; // W per phase, never wrapped
    QHash<QString, double> overshoot;
    double worst = 0;
    // No phase over: smart-mode marks are dropped, normal-mode marks stay for recover to clear.
    if (!measureOvershoot(context, overshoot, worst)) {
        clearOverloadMarks();
        return false;
    }

    qCDebug(dcTevraEnergy()) << "Overload protection: Triggered, maximum power consumption per "
                                "phase is:"
                             << maximum << "[W], Overshot on phases:" << PhaseWatts {overshoot};

    // AC chargers are cut first, by each charger's own overshoot, then DC chargers by the worst
    // one; each group has its own budget.
    const ChargingShareCalculator calculator;
    const ChargingShareStrategy strategy = m_household.tuning()->chargingShareStrategy();
    cutAcChargers(overshoot, worst, calculator, strategy, context.now);
    cutDcChargers(worst, calculator, strategy);
    return true;
}

bool OverloadProtection::measureOvershoot(const ChargingCycleContext &context,
                                          QHash<QString, double> &overshoot, double &worst) const
{
    // Every phase starts at 0 so the log shows all three; worst is not reset here, and the caller
    // passes it in at 0. E.g. A at 6200 W and B at 5900 W over a 5750 W limit give 450 and 150,
    // worst 450.
    const double maximum = context.phaseLimitPower;
    bool triggered = false;
    for (const auto &phase : phasePowers(*context.rootMeter)) {
        overshoot.insert(phase.first, 0);
        // A phase exactly at the limit is not over.
        if (phase.second > maximum) {
            qCInfo(dcTevraEnergy())
                << "Overload protection: Phase" << phase.first << "exceeding limit:" << phase.second
                << "W (" << phase.second / nominalPhaseVoltage
                << "A). Maximum allowance:" << maximum << "W (" << context.phasePowerLimit << "A)";
            overshoot[phase.first] = phase.second - maximum;
            worst = qMax(worst, overshoot.value(phase.first));
            triggered = true;
        }
    }
    return triggered;
}

// Only the smart modes lose their mark here: the planners take those chargers back,
// while a charger in normal mode waits for the recovery to restore its user's values.
void OverloadProtection::clearOverloadMarks()
{
    const QList<ChargerRecord *> chargers = m_household.records();
    for (ChargerRecord *charger : chargers) {
        if (charger->state.overloadProtectionActive()
            && charger->configuration.chargingMode() != ChargingConfiguration::ChargingModeNormal)
            m_publisher.setOverloadProtection(charger->id, false, 0);
    }
}

double OverloadProtection::acMinimumCurrent(EvChargerAc *evCharger) const
{
    const ChargerRecord &charger = m_household.recordOf(evCharger);
    // Prefers the range in the record's process info (car and charger overlap); a record without
    // info falls back to the charger's own minimum. The maximum below follows the same choice.
    return charger.processInfo ? charger.processInfo->minChargingCurrent
                               : evCharger->maxChargingCurrentMinValue();
}

double OverloadProtection::acMaximumCurrent(EvChargerAc *evCharger) const
{
    const ChargerRecord &charger = m_household.recordOf(evCharger);
    return charger.processInfo ? charger.processInfo->maxChargingCurrent
                               : evCharger->maxChargingCurrentMaxValue();
}

// The reference power: the user's manual current in normal mode with manual values on, otherwise
// the current the charger is set to, times voltage and phases, e.g. 16 A × 230 V × 3 = 11040 W;
// only the first value reaches the record.
double OverloadProtection::acFullPower(EvChargerAc *evCharger, uint phases)
{
    const ChargingConfiguration configuration = m_household.configuration(evCharger->thingId());
    const double before = manualValuesApply(configuration)
        ? configuration.manualMaxChargingCurrent()
        : evCharger->maxChargingCurrent();
    return powerBeforeOverload(evCharger->thingId(), before * nominalPhaseVoltage * phases);
}

// The DC counterpart: the user's manual power within the charger's reported limits in normal mode,
// otherwise its present setpoint.
double OverloadProtection::dcFullPower(EvChargerDc *evCharger)
{
    const ChargingConfiguration configuration = m_household.configuration(evCharger->thingId());
    const double before = manualValuesApply(configuration)
        ? evCharger->withinReportedLimits(configuration.manualChargingPower())
        : evCharger->chargingPower();
    return powerBeforeOverload(evCharger->thingId(), before);
}

void OverloadProtection::cutAcChargers(const QHash<QString, double> &overshoot, double worst,
                                       const ChargingShareCalculator &calculator,
                                       ChargingShareStrategy strategy,
                                       const QDateTime &currentDateTime)
{
    QVector<ChargingShareRequest> requests;
    QHash<QString, QPair<EvChargerAc *, uint>> acChargerByRequestId;
    double total = 0;
    double reduction = 0;
    for (EvChargerAc *evCharger : m_household.acChargers()) {
        // Only chargers that are switched on take part in the share.
        if (!evCharger->power())
            continue;
        uint phases = evCharger->phaseCount();
        // A multi-phase charger is judged by the worst phase, since it draws on every one.
        double chargerOvershoot = worst;
        // A single-phase charger draws from phase A: only that phase's overshoot is its own.
        if (phases < 2) {
            phases = 1;
            chargerOvershoot = overshoot.value(QStringLiteral("A"));
        }
        // A single-phase charger sits out the round when phase A is not over, even if B or C is.
        if (chargerOvershoot <= 0)
            continue;
        const double minimum = acMinimumCurrent(evCharger);
        const double full = acFullPower(evCharger, phases);
        // The request spans the minimum current's power up to the lower of the reference power and
        // the power of the current set now, so the share never raises a charger; e.g. 6 A and 10 A
        // on 3 phases at 230 V give 4140 to 6900 W.
        const ChargingShareRequest request = shareRequest(
            m_household.recordOf(evCharger), minimum * nominalPhaseVoltage * phases,
            qMin(full, evCharger->maxChargingCurrent() * nominalPhaseVoltage * phases),
            static_cast<int>(phases), qMax(0.0, evCharger->currentPower()), 0);
        requests.append(request);
        acChargerByRequestId.insert(request.id, qMakePair(evCharger, phases));
        total += request.maximumPower;
        // Each charger gives up its overshoot once per phase, e.g. two 3-phase chargers with a 450
        // W worst overshoot take 2 × 1350 = 2700 W off.
        reduction += phases * chargerOvershoot;
    }

    // Never negative; e.g. 13800 W of requests less 2700 W leave 11100 W to share.
    const double budget = qMax(0.0, total - reduction);
    const QVector<ChargingShareResult> results = calculator.calculate(requests, budget, strategy);
    for (const ChargingShareResult &result : results) {
        if (!acChargerByRequestId.contains(result.id))
            continue;
        EvChargerAc *evCharger = acChargerByRequestId.value(result.id).first;
        const uint phases = qMax(1u, acChargerByRequestId.value(result.id).second);
        // An enabled result is turned into a current; a disabled one switches the charger off.
        if (result.enabled)
            throttleAcCharger(evCharger, phases, result.allocatedPower, currentDateTime);
        else
            switchOffAcCharger(evCharger, phases, currentDateTime);
    }
}

void OverloadProtection::switchOffAcCharger(EvChargerAc *evCharger, uint phases,
                                            const QDateTime &currentDateTime)
{
    const double minimum = acMinimumCurrent(evCharger);
    // While the charging current is locked, nothing is sent and the charger keeps running this
    // cycle.
    if (evCharger->chargingCurrentLocked(currentDateTime)) {
        qCDebug(dcTevraEnergy()) << "Overload protection: Waiting for charging current "
                                    "adjustment to take effect before switching off"
                                 << evCharger->name();
        return;
    }
    qCDebug(dcTevraEnergy()) << "Overload protection: Need to switch off charging for"
                             << evCharger->name();
    const double full = acFullPower(evCharger, phases);
    m_publisher.setOverloadProtection(
        evCharger->thingId(), true,
        overloadThrottle(phases * minimum * nominalPhaseVoltage, full, 0));
    // Forced: an overload does not wait for the charging-enabled lock.
    m_adjustment.execute(evCharger,
                         protectionAction(false, evCharger->maxChargingCurrent(), phases, true),
                         currentDateTime);
}

void OverloadProtection::throttleAcCharger(EvChargerAc *evCharger, uint phases,
                                           double allocatedPower, const QDateTime &currentDateTime)
{
    const double minimum = acMinimumCurrent(evCharger);
    const double maximum = acMaximumCurrent(evCharger);
    // Allocated power back to a per-phase current, e.g. 6900 W on 3 phases at 230 V is 10 A, then
    // clamped into the charger's range.
    double current = allocatedPower / (nominalPhaseVoltage * phases);
    current = qMax(qMin(maximum, current), minimum);
    const double step = qAbs(evCharger->maxChargingCurrentStepSize());
    if (step > 0) {
        // Round down onto the step grid that starts at the minimum current.
        const double steps = std::floor((current - minimum) / step + 1e-6);
        current = qMax(qMin(maximum, minimum + steps * step), minimum);
    }
    // The current never rises above the one set now, even after the clamp to the minimum.
    current = qMin(current, evCharger->maxChargingCurrent());
    qCDebug(dcTevraEnergy()) << "Overload protection: Adjusting AC charger" << evCharger->name()
                             << "from" << evCharger->maxChargingCurrent() << "[A] ->" << current
                             << "[A]";
    const double full = acFullPower(evCharger, phases);
    // The mark's throttle value is built from the minimum power, the reference power and the new
    // current's power.
    m_publisher.setOverloadProtection(evCharger->thingId(), true,
                                      overloadThrottle(minimum * nominalPhaseVoltage * phases, full,
                                                       current * nominalPhaseVoltage * phases));
    m_adjustment.execute(evCharger, protectionAction(true, current, phases), currentDateTime);
}

void OverloadProtection::cutDcChargers(double worst, const ChargingShareCalculator &calculator,
                                       ChargingShareStrategy strategy)
{
    QVector<ChargingShareRequest> dcRequests;
    QHash<QString, EvChargerDc *> dcChargerByRequestId;
    double totalDc = 0;
    for (EvChargerDc *evCharger : m_household.dcChargers()) {
        if (!evCharger->power())
            continue;
        const double full = dcFullPower(evCharger);
        // A charger with no reference power has nothing to give up and is left out.
        if (full <= 0)
            continue;
        // DC requests count one phase each and range from the charger's minimum power to its
        // reference power.
        const ChargingShareRequest request
            = shareRequest(m_household.recordOf(evCharger), evCharger->minChargingPower(), full, 1,
                           qMax(0.0, evCharger->currentPower()), 0);
        dcRequests.append(request);
        dcChargerByRequestId.insert(request.id, evCharger);
        totalDc += full;
    }
    // Apart from the AC share: a DC charger draws from all three phases, so it gives up
    // the worst overshoot three times.
    const double budgetDc = qMax(0.0, totalDc - 3.0 * worst);
    // E.g. two DC chargers with 20000 W together and a 450 W worst overshoot share 20000 - 1350 =
    // 18650 W.
    const QVector<ChargingShareResult> resultsDc
        = calculator.calculate(dcRequests, budgetDc, strategy);
    for (const ChargingShareResult &result : resultsDc) {
        EvChargerDc *evCharger = dcChargerByRequestId.value(result.id);
        // value gives nullptr for an unknown id, so such results are skipped.
        if (evCharger)
            throttleDcCharger(evCharger, result);
    }
}

void OverloadProtection::throttleDcCharger(EvChargerDc *evCharger,
                                           const ChargingShareResult &result)
{
    const double full = dcFullPower(evCharger);
    // The allocation, or 0 when disabled, never above the present setpoint.
    const double power
        = qMin(result.enabled ? result.allocatedPower : 0.0, evCharger->chargingPower());
    m_publisher.setOverloadProtection(evCharger->thingId(), true,
                                      overloadThrottle(evCharger->minChargingPower(), full, power));
    // Only a change beyond the tolerance is sent to the charger.
    if (dcSetpointChanges(evCharger, power)) {
        qCDebug(dcTevraEnergy()) << "Overload protection: Adjusting DC charger" << evCharger->name()
                                 << "from" << evCharger->chargingPower() << "[W] ->" << power
                                 << "[W]";
        evCharger->setChargingPower(power);
    }
    // The power state follows the setpoint: 0 W switches the charger off and anything above
    // switches it on, sent only when it differs from the present state.
    if ((power > 0) != evCharger->power()) {
        qCDebug(dcTevraEnergy()) << "Overload protection: Setting DC charger power state"
                                 << evCharger->name() << boolText(power > 0);
        evCharger->setPower(power > 0);
    }
}

// Without a limit or a root meter no phase can be over, and the recovery could never
// give anything back: every mark goes, and a charger in normal mode gets its user's
// values back at once.
void OverloadProtection::release()
{
    const QList<ChargerRecord *> chargers = m_household.records();
    for (ChargerRecord *charger : chargers) {
        if (!charger->state.overloadProtectionActive())
            continue;
        const ChargingConfiguration configuration = charger->configuration;
        if (configuration.chargingMode() == ChargingConfiguration::ChargingModeNormal) {
            // The name is looked up for the log only; a missing thing skips the log line but not
            // the restore.
            if (Thing *thing = m_household.thingManager()->thingById(charger->id))
                qCDebug(dcTevraEnergy()) << "Overload protection: Released, restoring the manual "
                                            "values of"
                                         << thing->name();
            // A record without an AC charger is treated as DC.
            if (charger->acCharger)
                m_adjustment.restoreManualValues(charger->acCharger, configuration);
            else
                m_dcControl.restoreDcManualChargingValues(charger->dcCharger, configuration);
        }
        // Every marked charger loses its mark, whatever its mode.
        m_publisher.setOverloadProtection(charger->id, false, 0);
    }
}

// The chargers in normal mode that still carry their overload mark: the recovery has
// not yet given them their user's values back.
template<typename EvCharger, typename Recovery>
void OverloadProtection::forEachAwaitingRecovery(const QList<EvCharger *> &evChargers,
                                                 const Recovery &recovery)
{
    for (EvCharger *evCharger : evChargers) {
        const ThingId evChargerId = evCharger->thingId();
        const ChargingConfiguration configuration = m_household.configuration(evChargerId);
        if (configuration.chargingMode() == ChargingConfiguration::ChargingModeNormal
            && m_household.state(evChargerId).overloadProtectionActive())
            recovery(evCharger, configuration);
    }
}

void OverloadProtection::recover(const ChargingCycleContext &context)
{
    // Without a root meter nothing tells whether the phases have room again.
    if (context.rootMeter) {
        forEachAwaitingRecovery(
            m_household.acChargers(),
            [this, &context](EvChargerAc *evCharger, const ChargingConfiguration &configuration) {
                recoverAcCharger(evCharger, configuration, context);
            });
    }
    // Read once for the whole pass, after the AC chargers had their turn.
    const double headroom = qMax(0.0, m_household.availablePhaseLimitPower());
    // DC recovery runs even with no root meter; every DC charger in the pass is compared against
    // the same headroom figure.
    forEachAwaitingRecovery(
        m_household.dcChargers(),
        [this, headroom](EvChargerDc *evCharger, const ChargingConfiguration &configuration) {
            recoverDcCharger(evCharger, configuration, headroom);
        });
}

void OverloadProtection::recoverAcCharger(EvChargerAc *evCharger,
                                          const ChargingConfiguration &configuration,
                                          const ChargingCycleContext &context)
{
    qCDebug(dcTevraEnergy()) << "Overload protection: Evaluating normal mode charger"
                             << evCharger->name() << "which has been set originally to"
                             << boolText(configuration.manualChargingEnabled())
                             << configuration.manualMaxChargingCurrent() << "[A]";
    // The meter is read anew for each charger: the commands to the chargers before
    // it may already have changed its readings.
    const QHash<QString, double> room = phaseRoom(context);
    // A charger that is on gets its user's current back; one that is off first restarts at its
    // minimum.
    if (evCharger->power())
        restoreManualCurrent(evCharger, configuration, room, context.now);
    else
        restartAtMinimumCurrent(evCharger, configuration, room, context.now);
}

void OverloadProtection::restartAtMinimumCurrent(EvChargerAc *evCharger,
                                                 const ChargingConfiguration &configuration,
                                                 const QHash<QString, double> &room,
                                                 const QDateTime &currentDateTime)
{
    const double minimum = acMinimumCurrent(evCharger);
    // Whole amperes only, as an unsigned product: a fractional minimum does not raise
    // the restart threshold.
    const double needed = static_cast<quint32>(minimum) * 230u;
    // E.g. a minimum of 6.5 A becomes 6 A and needs 6 × 230 = 1380 W per phase, with 230 V as a
    // literal here rather than nominalPhaseVoltage.
    qCDebug(dcTevraEnergy()) << "Overload protection: At least" << needed
                             << "[W] per phase are needed for switching the charger back on.";
    // Too little room leaves the charger off and still marked.
    if (!hasRoomOnItsPhases(evCharger, room, needed,
                            QStringLiteral("[W] for switching the charger back on.")))
        return;
    if (evCharger->phaseCount() == 1)
        qCDebug(dcTevraEnergy()) << "Overload protection: Enought power available to start "
                                    "charging using the minimal charging current of"
                                 << minimum << "[A]";
    qCDebug(dcTevraEnergy()) << "Overload protection: Reenable charging at a minimum of" << minimum
                             << "[A]";
    // Restarts at the minimum on the charger's phase count; unlike the switch-off, not forced.
    m_adjustment.execute(evCharger, protectionAction(true, minimum, evCharger->phaseCount()),
                         currentDateTime);
    // The mark stays: the next recoveries raise the current to the user's value.
    const uint phases = qMax(1u, evCharger->phaseCount());
    // A phase count of 0 counts as 1. The throttle value sets the minimum power against the user's
    // manual power, e.g. 6 A and 16 A on 3 phases at 230 V: 4140 W of 11040 W.
    const double manualPower
        = configuration.manualMaxChargingCurrent() * nominalPhaseVoltage * phases;
    const double minimumPower = minimum * nominalPhaseVoltage * phases;
    m_publisher.setOverloadProtection(evCharger->thingId(), true,
                                      overloadThrottle(minimumPower, manualPower, minimumPower));
}

void OverloadProtection::restoreManualCurrent(EvChargerAc *evCharger,
                                              const ChargingConfiguration &configuration,
                                              const QHash<QString, double> &room,
                                              const QDateTime &currentDateTime)
{
    const double manualCurrent = configuration.manualMaxChargingCurrent();
    // Per phase and only the step up from the current set now, e.g. 16 A manual from 10 A now
    // needs 6 × 230 = 1380 W on each phase; a manual current below the present one gives a
    // negative need, which every room meets.
    const double needed = (manualCurrent - evCharger->maxChargingCurrent()) * nominalPhaseVoltage;
    qCDebug(dcTevraEnergy()) << "Overload protection: For restoring the original charging "
                                "power at least"
                             << needed << "[W] per phase are required.";
    if (!hasRoomOnItsPhases(evCharger, room, needed, QStringLiteral("[W]")))
        return;
    if (evCharger->phaseCount() == 1)
        qCDebug(dcTevraEnergy()) << "Overload protection: Enought power available to restore "
                                    "the original configuration"
                                 << manualCurrent << "[A]";
    // The manual value goes through clampCurrent with this cycle's minimum, maximum and step
    // before it is sent.
    const double current
        = clampCurrent(manualCurrent, acMinimumCurrent(evCharger), acMaximumCurrent(evCharger),
                       evCharger->maxChargingCurrentStepSize());
    qCDebug(dcTevraEnergy()) << "Overload protection: Restoring charger to" << current << "[A]";
    m_adjustment.execute(evCharger, protectionAction(true, current, evCharger->phaseCount()),
                         currentDateTime);
    // Reaching the user's value ends the mark, so the charger leaves the recovery.
    m_publisher.setOverloadProtection(evCharger->thingId(), false, 0);
}

void OverloadProtection::recoverDcCharger(EvChargerDc *evCharger,
                                          const ChargingConfiguration &configuration,
                                          double headroom)
{
    const ThingId evChargerId = evCharger->thingId();
    // The user's manual power within the charger's reported limits, never negative.
    const double target
        = qMax(0.0, evCharger->withinReportedLimits(configuration.manualChargingPower()));
    // With manual charging off or a zero target there is nothing to restore, so only the mark is
    // removed.
    if (!configuration.manualChargingEnabled() || target == 0) {
        m_publisher.setOverloadProtection(evChargerId, false, 0);
        return;
    }
    // Headroom below even the minimum power leaves the charger as it is, still marked.
    if (evCharger->minChargingPower() > headroom)
        return;
    // E.g. a 20000 W target with 12000 W headroom restores 12000 W and keeps the mark; with 25000
    // W headroom the full 20000 W ends it.
    const double power = qMin(target, headroom);
    restoreDcPower(evCharger, power);
    // A power within the tolerance of the target counts as fully restored.
    if (qAbs(power - target) < setpointTolerance)
        m_publisher.setOverloadProtection(evChargerId, false, 0);
    else
        m_publisher.setOverloadProtection(
            evChargerId, true, overloadThrottle(evCharger->minChargingPower(), target, power));
}

void OverloadProtection::restoreDcPower(EvChargerDc *evCharger, double power)
{
    // A charger that is off gets its setpoint before being switched on, so it starts at the
    // restored power.
    if (!evCharger->power()) {
        qCDebug(dcTevraEnergy()) << "Overload protection: Re-enabling DC charger"
                                 << evCharger->name() << "at" << power << "[W]";
        if (dcSetpointChanges(evCharger, power))
            evCharger->setChargingPower(power);
        evCharger->setPower(true);
    } else if (dcSetpointChanges(evCharger, power)) {
        qCDebug(dcTevraEnergy()) << "Overload protection: Restoring DC charger" << evCharger->name()
                                 << "to" << power << "[W]";
        evCharger->setChargingPower(power);
    }
}

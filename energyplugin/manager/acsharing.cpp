/*
 * Shares power among AC chargers that would charge under the same issuer in one cycle. run() first
 * settles on one active issuer for each planned charger and disables that charger's planned
 * actions under every other issuer. It then walks the issuers in priority order and shares only
 * groups of two or more. A group's budget is either surplus (export, the group's own draw and
 * home-battery surplus) or phase-limit headroom; power granted to earlier groups builds up in
 * reserved and comes off later budgets. Results go back into the chargers' planned actions, and
 * the fairness state records who was enabled.
 */
#include "acsharing.h"
#include "chargingcyclecontext.h"
#include "chargingcyclehelpers_p.h"
#include "charginghousehold.h"
#include "chargingsharecalculator.h"
#include "energymanagerconfiguration.h"
#include "evchargerac.h"
#include "nominalphasevoltage.h"
#include "rootmeter.h"
#include "sharefairness.h"
#include "tevraenergylogging.h"

using namespace ChargingCycleHelpers;

AcSharing::AcSharing(ChargingHousehold &household, ShareFairness &fairness)
    : m_household(household)
    , m_fairness(fairness)
{ }

namespace {
const QList<int> &orderedIssuers()
{
    // Computed once on first use, so every cycle walks the same order.
    static const QList<int> issuers = issuerPriorityOrder();
    return issuers;
}
} // namespace

void AcSharing::run(const ChargingCycleContext &context)
{
    QHash<EvChargerAc *, int> activeIssuers;
    const QList<EvChargerAc *> planned = m_household.plannedChargers();
    for (EvChargerAc *evCharger : planned) {
        const int activeIssuer = chooseActiveIssuer(evCharger, context.now);
        if (activeIssuer != 0)
            activeIssuers.insert(evCharger, activeIssuer);
    }

    // Running total of power granted to groups already shared this cycle, so a lower-priority
    // group sees only what is left.
    double reserved = 0;
    const ChargingShareCalculator calculator;
    for (int issuer : orderedIssuers()) {
        QList<EvChargerAc *> group;
        // QHash order is arbitrary; shareGroup() reorders each group by id text.
        for (auto it = activeIssuers.constBegin(); it != activeIssuers.constEnd(); ++it) {
            if (it.value() == issuer)
                group.append(it.key());
        }
        // A lone charger under an issuer is left as chooseActiveIssuer() set it: no share is
        // calculated and nothing is reserved for it.
        if (group.count() >= 2)
            shareGroup(issuer, group, reserved, context, calculator);
    }
}

int AcSharing::chooseActiveIssuer(EvChargerAc *evCharger, const QDateTime &currentDateTime)
{
    const QList<int> &issuers = orderedIssuers();
    PlannedActions &actions = m_household.recordOf(evCharger).ensurePlannedActions();
    auto disableAll = [&actions, &issuers]() {
        for (int issuer : issuers)
            actions[issuer].setChargingEnabled(false);
    };
    // An unplugged charger, like one without process info, has every issuer's action disabled and
    // joins no group.
    if (!evCharger->pluggedIn()) {
        qCDebug(dcTevraEnergy()) << "Skipping AC sharing on" << evCharger->name()
                                 << "because it is unplugged.";
        disableAll();
        return 0;
    }
    if (!m_household.recordOf(evCharger).processInfo.has_value()) {
        disableAll();
        return 0;
    }
    const ChargingProcessInfo &info = m_household.recordOf(evCharger).processInfoOrDefault();
    const ChargingConfiguration configuration = m_household.configuration(evCharger->thingId());
    const ChargingState state = m_household.state(evCharger->thingId());
    // A target of 100 % does not count as stopping on target.
    const bool stopOnTarget
        = configuration.stopOnTargetPercentage() && configuration.targetPercentage() <= 99;
    // The refusal latch is updated only when the charger is not stopping on target; in that case
    // chargeTargetRemains() reads it for smart-meter consumers.
    if (!stopOnTarget)
        updateChargeRefusal(evCharger, currentDateTime);
    const bool hasChargeTarget = chargeTargetRemains(evCharger, info, state, stopOnTarget);

    int activeIssuer = firstEnabledIssuer(evCharger, actions, hasChargeTarget, stopOnTarget);
    const bool ecoMode = configuration.chargingMode() == ChargingConfiguration::ChargingModeEco
        || configuration.chargingMode() == ChargingConfiguration::ChargingModeEcoWithTargetTime;
    // Eco modes with a target still fall back to surplus charging, even when its planned action
    // was not enabled, unless battery-level consideration is active.
    if (activeIssuer == 0 && ecoMode && hasChargeTarget && !state.batteryLevelConsiderationActive())
        activeIssuer = ChargingAction::ChargingActionIssuerSurplusCharging;
    if (activeIssuer == 0)
        return 0;
    // Leaves only the active issuer's action untouched; sharing may change its enabled flag later,
    // and a lone charger keeps it as planned.
    for (int issuer : issuers) {
        if (issuer != activeIssuer)
            actions[issuer].setChargingEnabled(false);
    }
    return activeIssuer;
}

void AcSharing::updateChargeRefusal(EvChargerAc *evCharger, const QDateTime &currentDateTime)
{
    const bool latchedBefore = evCharger->chargeRefusalLatched();
    evCharger->updateChargeRefusal(currentDateTime);
    // Logs once, in the cycle when the latch goes from clear to set.
    if (!latchedBefore && evCharger->chargeRefusalLatched())
        qCDebug(dcTevraEnergy()) << "Excluding AC charger" << evCharger->name()
                                 << "from surplus sharing because it remained enabled but "
                                    "is no longer accepting charge.";
}

bool AcSharing::chargeTargetRemains(EvChargerAc *evCharger, const ChargingProcessInfo &info,
                                    const ChargingState &state, bool stopOnTarget) const
{
    // Checked in order: a reached target ends it. A smart-meter consumer keeps a target as long as
    // it has not refused charge. Otherwise a percentage still to charge or a battery below 100 %
    // keeps a target, and failing both, any measured draw does.
    if (stopOnTarget)
        return !state.targetPercentageReached();
    if (evCharger->isSmartMeterConsumer())
        return !evCharger->chargeRefusalLatched();
    if (info.percentageToCharge > 0 || info.batteryLevel < 100)
        return true;
    return evCharger->currentPower() > 0;
}

int AcSharing::firstEnabledIssuer(EvChargerAc *evCharger, PlannedActions &actions,
                                  bool hasChargeTarget, bool stopOnTarget) const
{
    for (int issuer : orderedIssuers()) {
        // Surplus without a charge target is disabled and skipped, so a lower-priority issuer that
        // is enabled can still win.
        if (issuer == ChargingAction::ChargingActionIssuerSurplusCharging && !hasChargeTarget) {
            const char *reason = stopOnTarget
                ? "because its configured target percentage has been reached."
                : (evCharger->isSmartMeterConsumer()
                       ? "because the enabled charger is no longer accepting charge."
                       : "because it has no remaining charge target.");
            qCDebug(dcTevraEnergy())
                << "Skipping AC surplus sharing on" << evCharger->name() << reason;
            actions[issuer].setChargingEnabled(false);
            continue;
        }
        // The first issuer in priority order whose planned action is enabled becomes the active
        // one.
        if (actions.value(issuer).chargingEnabled())
            return issuer;
    }
    return 0;
}

void AcSharing::shareGroup(int issuer, QList<EvChargerAc *> group, double &reserved,
                           const ChargingCycleContext &context,
                           const ChargingShareCalculator &calculator)
{
    // Ordered by the id's text, as the share results name the chargers.
    const QHash<QString, EvChargerAc *> chargersByIdText = chargersByIdTextOf(group);
    group.clear();
    for (const QString &idText : sortedKeys(chargersByIdText))
        group.append(chargersByIdText.value(idText));

    const bool surplus = issuer == ChargingAction::ChargingActionIssuerSurplusCharging;
    const double surplusBudget
        = surplus ? groupSurplusBudget(group, reserved, context.homeBatteries) : 0.0;
    const QHash<EvChargerAc *, uint> phaseCounts
        = groupPhaseCounts(group, issuer, surplus, surplusBudget);
    const QVector<ChargingShareRequest> requests
        = groupRequests(group, issuer, surplus, phaseCounts);

    // A surplus group shares exactly the surplus that also drove its phase choice; other groups
    // use the phase-limit budget.
    const double budget = surplus ? surplusBudget : groupBudget(group, requests, reserved, context);
    m_fairness.advance(issuer, context.now);
    const QVector<ChargingShareResult> results
        = calculator.calculate(requests, budget, m_household.tuning()->chargingShareStrategy());

    QList<ThingId> enabled;
    for (const ChargingShareResult &result : results) {
        EvChargerAc *evCharger = chargersByIdText.value(result.id);
        // A result naming no charger of this group is ignored.
        if (!evCharger)
            continue;
        qCDebug(dcTevraEnergy()) << "AC charging share result for" << evCharger->name()
                                 << "allocated:" << result.allocatedPower << "[W],"
                                 << "enabled:" << boolText(result.enabled);
        ChargingAction &action = m_household.recordOf(evCharger).ensurePlannedActions()[issuer];
        // A charger the calculator turns down has only its enabled flag cleared; its current and
        // phases are kept.
        if (!result.enabled) {
            action.setChargingEnabled(false);
            continue;
        }
        // Set before applyShareResult(), which reads the desired phase count to turn power into
        // current.
        action.setDesiredPhaseCount(phaseCounts.value(evCharger));
        applyShareResult(evCharger, issuer, result.allocatedPower);
        // Only granted power is reserved; chargers that are turned down leave their share to later
        // groups.
        reserved += result.allocatedPower;
        enabled.append(evCharger->thingId());
    }
    // Records this issuer's enabled chargers for fairness, even when the list is empty.
    m_fairness.recordEnabled(issuer, enabled);
}

QHash<EvChargerAc *, uint> AcSharing::groupPhaseCounts(const QList<EvChargerAc *> &group,
                                                       int issuer, bool surplus,
                                                       double surplusBudget)
{
    QHash<EvChargerAc *, uint> phaseCounts;
    double minimumSum = 0;
    for (EvChargerAc *evCharger : group) {
        const ChargingProcessInfo &info = m_household.recordOf(evCharger).processInfoOrDefault();
        // Surplus sharing starts every charger at its maximum phase count. Otherwise the planned
        // count is clamped to the car's range, with 0 taken as 1 before clamping.
        uint phases = info.maxPhaseCount;
        if (!surplus) {
            uint desired = m_household.recordOf(evCharger)
                               .ensurePlannedActions()
                               .value(issuer)
                               .desiredPhaseCount();
            if (desired == 0)
                desired = 1;
            phases = qMax(info.minPhaseCount, qMin(desired, info.maxPhaseCount));
        }
        phaseCounts.insert(evCharger, phases);
        // Example: a 6 A minimum on 3 phases needs 6 × 230 × 3 = 4140 W.
        minimumSum += info.minChargingCurrent * nominalPhaseVoltage * phases;
    }
    // Two such chargers need 8280 W. With 5000 W of surplus, those that can switch phases or are
    // limited to one phase drop to their minimum phase count. The sum is not recomputed
    // afterwards.
    if (surplus && minimumSum > surplusBudget) {
        for (EvChargerAc *evCharger : group) {
            const ChargingProcessInfo &info
                = m_household.recordOf(evCharger).processInfoOrDefault();
            if (info.phaseSwitchingPossible || info.carSinglePhaseOnly)
                phaseCounts.insert(evCharger, info.minPhaseCount);
        }
    }
    return phaseCounts;
}

QVector<ChargingShareRequest> AcSharing::groupRequests(
    const QList<EvChargerAc *> &group, int issuer, bool surplus,
    const QHash<EvChargerAc *, uint> &phaseCounts)
{
    QVector<ChargingShareRequest> requests;
    for (EvChargerAc *evCharger : group) {
        const ChargingProcessInfo &info = m_household.recordOf(evCharger).processInfoOrDefault();
        const ChargingAction action
            = m_household.recordOf(evCharger).ensurePlannedActions().value(issuer);
        const uint phases = phaseCounts.value(evCharger);
        const double maximumCurrent
            = surplus ? info.maxChargingCurrent : action.maxChargingCurrent();
        double maximumPower = maximumCurrent * nominalPhaseVoltage * phases;
        // With a per-phase limit and a root meter, headroom caps the maximum: a single-phase
        // charger checks phase A only, the others check all phases.
        if (m_household.settings.phasePowerLimit != 0 && m_household.rootMeter()) {
            // A phase already over the limit yields an allowance of 0, which caps the charger at
            // its present draw.
            const double allowance
                = qMax(0.0,
                       m_household.rootMeter()->calculateAllowance(
                           phases == 1 ? 1 : 0, m_household.settings.phasePowerLimit));
            // The root meter already counts this charger, so its own draw per phase is added back.
            // Example: 6900 W on 3 phases is 10 A; with a 5 A allowance the cap is 15 × 230 × 3 =
            // 10350 W.
            const double limitPower
                = (evCharger->currentPower() / (phases * nominalPhaseVoltage) + allowance)
                * nominalPhaseVoltage * phases;
            maximumPower = qMin(maximumPower, limitPower);
        }
        const ChargingShareRequest request = shareRequest(
            m_household.recordOf(evCharger), info.minChargingCurrent * nominalPhaseVoltage * phases,
            maximumPower, static_cast<int>(phases), evCharger->currentPower(),
            issuerPriority(issuer));
        qCDebug(dcTevraEnergy()) << "AC charging share request for" << evCharger->name()
                                 << "issuer:" << action.issuerString()
                                 << "minimum:" << request.minimumPower << "[W],"
                                 << "maximum:" << request.maximumPower << "[W],"
                                 << "phase count:" << phases << "measured:" << request.measuredPower
                                 << "[W],"
                                 << "priority:" << request.priority
                                 << "fairness counter:" << request.fairnessCounter;
        requests.append(request);
    }
    return requests;
}

double AcSharing::groupBudget(const QList<EvChargerAc *> &group,
                              const QVector<ChargingShareRequest> &requests, double reserved,
                              const ChargingCycleContext &context) const
{
    // Without a phase limit nothing the group shares bounds it: every charger may
    // take what it asks for, idle or not.
    if (!context.phaseLimited()) {
        double maxima = 0;
        for (const ChargingShareRequest &request : requests)
            maxima += request.maximumPower;
        return maxima;
    }
    // With a phase limit, the budget is export plus the group's own draw plus free phase headroom,
    // less reserved. Example: 1000 W export, 4000 W group, 2000 W headroom and 1500 W reserved
    // give 5500 W.
    double groupPower = 0;
    for (EvChargerAc *evCharger : group)
        groupPower += qMax(0.0, evCharger->currentPower());
    const double headroom = qMax(0.0, m_household.availablePhaseLimitPower());
    const double rootPower = context.rootMeter->currentPower();
    const double exported = rootPower < 0 ? -rootPower : 0;
    return qMax(0.0, exported + groupPower + headroom - reserved);
}

double AcSharing::groupSurplusBudget(const QList<EvChargerAc *> &group, double reserved,
                                     const HomeBatterySummary &homeBatteries) const
{
    double groupPower = 0;
    for (EvChargerAc *evCharger : group)
        groupPower += qMax(0.0, evCharger->currentPower());
    // Without a root meter, the connection point counts as 0 W.
    const double rootPower
        = m_household.rootMeter() ? m_household.rootMeter()->currentPower() : 0.0;

    const double averageLevel = homeBatteries.averageLevel;
    const double storagePower = homeBatteries.power;
    const int storageCount = homeBatteries.count;
    const bool blocked = homeBatteries.surplusBlocked;
    const int upper = roundPercent(m_household.settings.batteryLevelUpperLimit * 100);
    // The battery may give power only while its average level is above the upper limit, e.g. 85 %
    // against 80 %.
    const bool dischargeUsable = storageCount > 0 && averageLevel > upper;
    const double storageSurplus
        = storageSurplusPower(storageCount, blocked, storagePower, dischargeUsable);
    // Root power is positive while drawing, so subtracting it adds export. Example: a 3000 W
    // group, −2000 W at the root, no storage surplus and 1000 W reserved give 4000 W.
    const double available = qMax(0.0, groupPower - rootPower + storageSurplus - reserved);
    qCDebug(dcTevraEnergy()) << "AC surplus share budget:"
                             << "current group power:" << groupPower << "[W],"
                             << "root power:" << rootPower << "[W],"
                             << "energy storage count:" << storageCount
                             << "energy storage SoC:" << averageLevel << "%"
                             << "energy storage power:" << storagePower << "[W],"
                             << "energy storage surplus power:" << storageSurplus << "[W],"
                             << "surplus blocked by energy storage:" << boolText(blocked)
                             << "battery lower limit:"
                             << roundPercent(m_household.settings.batteryLevelConsideration * 100)
                             << "%"
                             << "battery upper limit:" << upper << "%"
                             << "battery discharge usable:" << boolText(dischargeUsable)
                             << "reserved:" << reserved << "[W],"
                             << "available for sharing:" << available << "[W]";
    return available;
}

void AcSharing::applyShareResult(EvChargerAc *evCharger, int issuer, double allocatedPower)
{
    ChargingAction &action = m_household.recordOf(evCharger).ensurePlannedActions()[issuer];
    const ChargingProcessInfo &info = m_household.recordOf(evCharger).processInfoOrDefault();
    // The phase count falls back from the desired count to the car's effective count and then to
    // 1, so the division never uses 0 phases.
    uint phases = action.desiredPhaseCount();
    if (phases == 0)
        phases = static_cast<uint>(info.effectivePhaseCount);
    if (phases == 0)
        phases = 1;
    // Example: 4600 W on 3 phases is about 6.67 A before clamping to the charger's range and step
    // size.
    const double current
        = clampCurrent(allocatedPower / (phases * nominalPhaseVoltage), info.minChargingCurrent,
                       info.maxChargingCurrent, evCharger->maxChargingCurrentStepSize());
    action.setDesiredPhaseCount(phases);
    action.setMaxChargingCurrent(current);
    // Enabled only when the clamped current reaches the car's minimum.
    action.setChargingEnabled(current >= info.minChargingCurrent);
}

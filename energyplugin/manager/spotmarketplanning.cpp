/*
 * Turns spot market price scores into charging schedules for AC chargers on each cycle. run stops
 * at once if the spot market manager is missing or disabled, and drops all spot schedules if no
 * provider is available. It resets the daily energy counters when the date changes, filters the
 * chargers that accept planning, and plans each one, either toward a target time or for a daily
 * share of energy. A single `changed` flag is passed by reference through every step, so the
 * publisher is told at most once per run. The run ends by turning the currently active spot
 * schedule of each charger into a planned action.
 */
#include "spotmarketplanning.h"
#include "chargingcyclecontext.h"
#include "chargingcyclehelpers_p.h"
#include "charginghousehold.h"
#include "chargingstatepublisher.h"
#include "energymanagerconfiguration.h"
#include "evchargerac.h"
#include "nominalphasevoltage.h"
#include "rootmeter.h"
#include "spotmarketmanager.h"
#include "targettimespotmarketplan.h"
#include "tevraenergylogging.h"

using namespace ChargingCycleHelpers;

SpotMarketPlanning::SpotMarketPlanning(ChargingHousehold &household,
                                       ChargingStatePublisher &publisher)
    : m_household(household)
    , m_publisher(publisher)
{ }

void SpotMarketPlanning::run(const ChargingCycleContext &context)
{
    const QDateTime &currentDateTime = context.now;
    // When the manager is disabled nothing is touched, and existing spot schedules stay; only an
    // unavailable provider drops them below.
    if (!m_household.spotMarketManager() || !m_household.spotMarketManager()->enabled())
        return;
    qCDebug(dcTevraEnergy()) << "------ Plan spot market ------";

    if (!m_household.spotMarketManager()->available()
        || !m_household.spotMarketManager()->currentProvider()) {
        dropSpotMarketPlanning();
        return;
    }

    // On the first run the last planning time is invalid, so no reset happens. Later, the first
    // run on a new date zeroes each AC charger's energyChargedToday.
    if (m_lastPlanning.isValid() && m_lastPlanning.date() != currentDateTime.date()) {
        qCDebug(dcTevraEnergy()) << "Day changed. Reset spotmarket data counters";
        for (ChargerRecord *charger : m_household.acRecords()) {
            if (charger->processInfo)
                charger->processInfo->energyChargedToday = 0;
        }
    }
    // The time is stored before filtering, so the next run compares its date with this run even
    // when no charger is planned.
    m_lastPlanning = currentDateTime;

    bool changed = false;
    QList<EvChargerAc *> candidates;
    const QList<EvChargerAc *> evChargers = m_household.acChargers();
    for (EvChargerAc *evCharger : evChargers) {
        // Filtering can itself remove schedules from rejected chargers, which is why it also takes
        // the flag.
        if (acceptsSpotMarketPlanning(evCharger, changed))
            candidates.append(evCharger);
    }
    qCDebug(dcTevraEnergy()) << candidates.count()
                             << "chargers are set to ECO mode and have spot market enabled";

    // The score entries are read once and shared by all candidates in this run.
    const ScoreEntries scoreEntries
        = m_household.spotMarketManager()->currentProvider()->scoreEntries();
    for (EvChargerAc *evCharger : qAsConst(candidates))
        planCharger(evCharger, scoreEntries, currentDateTime, changed);

    if (changed)
        m_publisher.schedulesChanged();

    // This runs even when no schedule changed, because the schedule active at this moment moves on
    // as time passes.
    applyActiveSchedules(currentDateTime);
}

void SpotMarketPlanning::dropSpotMarketPlanning()
{
    qCDebug(dcTevraEnergy()) << "Spot maket manager enabled but not available. Skip spot "
                                "market charging planing and all previouse planed schedules.";
    bool removed = false;
    // This covers every record, not only AC ones. Only schedules issued by spot market charging
    // are removed; schedules from other issuers stay.
    for (ChargerRecord *charger : m_household.records()) {
        if (!charger->schedules)
            continue;
        if (charger->schedules->removeByIssuer(
                ChargingAction::ChargingActionIssuerSpotMarketCharging))
            removed = true;
        if (charger->processInfo)
            charger->processInfo->spotMarketUntilTargetTime = false;
    }
    if (removed)
        m_publisher.schedulesChanged();
}

bool SpotMarketPlanning::removeSpotMarketSchedules(EvChargerAc *evCharger)
{
    // Schedules are checked for a value first, so ensureSchedules never creates an empty list for
    // a charger that had none.
    return m_household.recordOf(evCharger).schedules.has_value()
        && m_household.recordOf(evCharger).ensureSchedules().removeByIssuer(
            ChargingAction::ChargingActionIssuerSpotMarketCharging);
}

// Returns true only when the mode is neither Normal nor Eco with a zero daily share, for example
// Eco with target time or Eco with a positive share. Every rejected charger has its planned spot
// charging cleared in one of the ways below.
bool SpotMarketPlanning::acceptsSpotMarketPlanning(EvChargerAc *evCharger, bool &changed)
{
    qCDebug(dcTevraEnergy()) << "-->" << evCharger->name();
    const ThingId evChargerId = evCharger->thingId();
    const ChargingConfiguration configuration = m_household.configuration(evChargerId);
    if (!m_household.assignedCar(configuration)) {
        qCDebug(dcTevraEnergy()) << evCharger->name() << "has no car assigned. Ignoring...";
        changed |= m_household.recordOf(evCharger).dropPlannedCharging();
        return false;
    }
    if (!m_household.recordOf(evCharger).processInfo.has_value()) {
        qCDebug(dcTevraEnergy()) << evCharger->name()
                                 << "has no prepared charging process info. Ignoring...";
        changed |= m_household.recordOf(evCharger).dropPlannedCharging();
        return false;
    }
    if (m_household.state(evChargerId).targetPercentageReached()) {
        qCDebug(dcTevraEnergy()) << evCharger->name()
                                 << "has reached the target percentage and is done. "
                                    "Ignoring...";
        // The check comes before clear, so changed is reported only when schedules existed. The
        // clear removes schedules from every issuer, not just spot ones.
        if (m_household.recordOf(evCharger).hasSchedules())
            changed = true;
        if (m_household.recordOf(evCharger).schedules.has_value())
            m_household.recordOf(evCharger).ensureSchedules().clear();
        m_household.recordOf(evCharger).ensureProcessInfo().forgetSpotMarketPlan();
        return false;
    }
    const bool normalMode
        = configuration.chargingMode() == ChargingConfiguration::ChargingModeNormal;
    const bool ecoWithoutShare
        = configuration.chargingMode() == ChargingConfiguration::ChargingModeEco
        && configuration.dailySpotMarketPercentage() == 0;
    if (!normalMode && !ecoWithoutShare)
        return true;
    if (normalMode)
        qCDebug(dcTevraEnergy()) << evCharger->name() << "is set to manual mode. Ignoring...";
    else
        qCDebug(dcTevraEnergy()) << evCharger->name()
                                 << "has no target time set nor any daily percentage to "
                                    "charge with spot market. Ignoring...";
    // Leaving spot planning resets any reported target-time overshoot to 0.
    m_publisher.setTargetTimeOvershot(evChargerId, 0);
    if (removeSpotMarketSchedules(evCharger))
        changed = true;
    m_household.recordOf(evCharger).ensureProcessInfo().spotMarketUntilTargetTime = false;
    return false;
}

// Each time frame becomes one enabled schedule that uses the process info's maximum current and
// phase count.
ChargingSchedules SpotMarketPlanning::schedulesFromFrames(EvChargerAc *evCharger,
                                                          const TimeFrames &frames,
                                                          const ChargingProcessInfo &info)
{
    ChargingSchedules schedules;
    for (const TimeFrame &frame : frames) {
        ChargingSchedule schedule(evCharger->thingId(), frame);
        schedule.setAction(ChargingAction(true, info.maxChargingCurrent, info.maxPhaseCount,
                                          ChargingAction::ChargingActionIssuerSpotMarketCharging,
                                          false));
        schedules.append(schedule);
    }
    return schedules;
}

bool SpotMarketPlanning::replaceWhenDifferent(EvChargerAc *evCharger,
                                              const ChargingSchedules &schedules)
{
    const ChargingAction::ChargingActionIssuer issuer
        = ChargingAction::ChargingActionIssuerSpotMarketCharging;
    ChargingSchedules &stored = m_household.recordOf(evCharger).ensureSchedules();
    // Only the spot-issued subset is compared. Equal schedules return false, so they cause no
    // publish; otherwise the spot schedules are swapped out and the others are kept.
    if (schedules == stored.filterByIssuer(issuer))
        return false;
    stored.removeByIssuer(issuer);
    stored.append(schedules);
    return true;
}

void SpotMarketPlanning::planCharger(EvChargerAc *evCharger, const ScoreEntries &scoreEntries,
                                     const QDateTime &currentDateTime, bool &changed)
{
    qCDebug(dcTevraEnergy()) << "-->" << evCharger->name();
    const ThingId evChargerId = evCharger->thingId();
    const ChargingConfiguration configuration = m_household.configuration(evChargerId);
    ChargingProcessInfo &info = m_household.recordOf(evCharger).ensureProcessInfo();
    // True while the charger is charging in spot market mode; both planners receive this flag.
    const bool currentFrameLocked
        = m_household.state(evChargerId).mode() == ChargingState::ModeSpotMarketCharging
        && evCharger->charging();

    if (configuration.chargingMode() == ChargingConfiguration::ChargingModeEcoWithTargetTime) {
        // A true result means the charger is fully handled, even when the target is invalid. False
        // means the forecast is too short, and planning falls through to the daily share using the
        // figures planBeyondForecast left in info.
        if (planTargetTime(evCharger, configuration, info, scoreEntries, currentFrameLocked,
                           currentDateTime, changed))
            return;
    } else {
        info.spotMarketUntilTargetTime = false;
    }
    // The daily share is planned only when spotMarketChargingToday is set in the process info.
    if (info.spotMarketChargingToday)
        planDailyShare(evCharger, configuration, info, currentFrameLocked, currentDateTime,
                       changed);
}

bool SpotMarketPlanning::planTargetTime(EvChargerAc *evCharger,
                                        const ChargingConfiguration &configuration,
                                        ChargingProcessInfo &info, const ScoreEntries &scoreEntries,
                                        bool currentFrameLocked, const QDateTime &currentDateTime,
                                        bool &changed)
{
    const QDateTime target = configuration.nextEndDateTime(currentDateTime);
    if (!target.isValid()) {
        qCDebug(dcTevraEnergy()).nospace()
            << "  No valid target time set for " << evCharger->name();
        // Returning true here also skips the daily share, so existing schedules stay as they are.
        return true;
    }
    const TargetTimeSpotMarketPlan plan(scoreEntries, target, *m_household.tuning());
    if (!plan.forecastReachesTarget()) {
        // Hours to the target are fractional: 27000 s becomes 7.5 h. knownHours is simply the
        // number of score entries.
        planBeyondForecast(configuration, info, plan, currentDateTime.secsTo(target) / 3600.0,
                           scoreEntries.count());
        return false;
    }
    const int minutes = TargetTimeSpotMarketPlan::minutesToTarget(info);
    qCDebug(dcTevraEnergy()) << "  Having spot market available until target time. "
                                "Distribute"
                             << minutes << "minutes using all available spot market data.";
    // Surplus planning skips its time-requirement check on this flag, so unlike DC, AC sets
    // it as soon as there is time to plan, whether or not frames came out.
    info.spotMarketUntilTargetTime = minutes > 0;
    const ChargingSchedules schedules = schedulesFromFrames(
        evCharger, plan.framesUntilTarget(minutes, currentDateTime, currentFrameLocked), info);
    qCDebug(dcTevraEnergy()) << "  Distributed charging schedules" << schedules;
    if (replaceWhenDifferent(evCharger, schedules))
        changed = true;
    return true;
}

void SpotMarketPlanning::planBeyondForecast(const ChargingConfiguration &configuration,
                                            ChargingProcessInfo &info,
                                            const TargetTimeSpotMarketPlan &plan, double hours,
                                            int knownHours)
{
    qCDebug(dcTevraEnergy()) << "  Not enough data available to plan to the target time. "
                                "Spot market data for"
                             << knownHours << "of the required" << hours << "hours are available.";
    // Unlike DC, AC keeps the configured daily share for a target more than 36 h away:
    // today's prices say too little about a need that far off.
    if (hours >= 36) {
        qCDebug(dcTevraEnergy()) << "  TODO: plan for more than 24h into the future";
        return;
    }
    const double predictable = m_household.tuning()->spotMarketChargePredictableEnergyPercentage();
    qCDebug(dcTevraEnergy()) << "  The target time is in" << hours
                             << "hours. We probably get more information soon. "
                                "Scheduling"
                             << predictable * 100 << "% of the energy within the next known"
                             << knownHours << "hours.";
    // The today figures logged below, and used next by planDailyShare, come from info after this
    // call.
    plan.planPredictableShare(configuration, info);
    if (info.spotMarketEnergyToday > 0)
        qCDebug(dcTevraEnergy()) << "  A total of" << info.spotMarketEnergyToday << "kWh ("
                                 << info.spotMarketPercentageToday
                                 << "%) battery is required for today to meet the "
                                    "target time in the future.";
}

void SpotMarketPlanning::planDailyShare(EvChargerAc *evCharger,
                                        const ChargingConfiguration &configuration,
                                        ChargingProcessInfo &info, bool currentFrameLocked,
                                        const QDateTime &currentDateTime, bool &changed)
{
    Thing *car = m_household.assignedCar(configuration);
    // Energy is counted from the car's totalEnergyCharged property, which the battery estimation
    // raises. Example: a last total of 12.0 and a new total of 13.5 raise today's 2.0 kWh to 3.5
    // kWh, and with 3.0 kWh needed today the spot schedules are removed.
    const double total = car ? car->property("totalEnergyCharged").toDouble() : 0.0;
    if (!qFuzzyCompare(total, info.lastTotalEnergyCharged)) {
        info.energyChargedToday += total - info.lastTotalEnergyCharged;
        info.lastTotalEnergyCharged = total;
        if (info.energyChargedToday >= info.spotMarketEnergyToday) {
            if (removeSpotMarketSchedules(evCharger))
                changed = true;
            return;
        }
    }
    qCDebug(dcTevraEnergy()) << "  Charged" << info.energyChargedToday
                             << "kWh energy today so far. A total of" << info.spotMarketEnergyToday
                             << "kWh spot market energy is required for today.";
    if (info.energyChargedToday > info.spotMarketEnergyToday) {
        qCDebug(dcTevraEnergy()) << "  Already charged enougth energy for today.";
        return;
    }
    // A car without capacity has no charging time to plan.
    const double minutes = info.capacityKwh > 0
        ? (info.spotMarketEnergyToday - info.energyChargedToday) * info.fullChargeHours
            / info.capacityKwh * 60
        : 0.0;
    // This value is only logged: 20 % − 100 × 4 / 60 gives 13.3 %.
    const double remainingPercentage = info.spotMarketEnergyToday > 0 && info.capacityKwh > 0
        ? info.spotMarketPercentageToday - 100 * info.energyChargedToday / info.capacityKwh
        : 0.0;
    qCDebug(dcTevraEnergy()).nospace()
        << "  Remaining " << remainingPercentage << "% (" << minutes
        << " min) to charge today from total spotmarket " << info.spotMarketPercentageToday << "% ("
        << 60 * info.fullChargeHours * info.spotMarketPercentageToday / 100 << " min). Using "
        << info.chargerPhaseLimitPower << "W on " << info.maxPhaseCount << " phase(s) | "
        << phasesText(info.chargingPhases);
    // The minutes are truncated to whole minutes before the manager spreads them over the cheapest
    // frames.
    const TimeFrames frames = m_household.spotMarketManager()->scheduleCharging(
        currentDateTime, static_cast<int>(minutes), m_household.tuning()->minimumScheduleDuration(),
        currentFrameLocked);
    const ChargingSchedules schedules = schedulesFromFrames(evCharger, frames, info);
    qCDebug(dcTevraEnergy()) << "  Distributed spot market" << schedules;
    if (replaceWhenDifferent(evCharger, schedules))
        changed = true;
}

void SpotMarketPlanning::applyActiveSchedules(const QDateTime &currentDateTime)
{
    const ChargingAction::ChargingActionIssuer issuer
        = ChargingAction::ChargingActionIssuerSpotMarketCharging;
    for (ChargerRecord *charger : m_household.acRecords()) {
        if (!charger->schedules)
            continue;
        // An enabled spot schedule active now becomes the planned action under the spot issuer,
        // but only for chargers that have process info.
        const ChargingSchedule active = charger->schedules->scheduleAt(currentDateTime);
        if (active.isValid() && active.action().chargingEnabled()
            && active.action().issuer() == issuer) {
            if (charger->processInfo) {
                charger->ensurePlannedActions().insert(issuer, active.action());
                charger->processInfo->spotMarketSchedule = active;
            }
        } else if (!charger->schedules->filterByIssuer(issuer).isEmpty()) {
            // A charger with spot schedules but none active now is reported as waiting for a spot
            // market window.
            m_publisher.setWaitingReason(charger->id, ChargingState::WaitingReasonSpotMarketWindow);
        }
    }
}

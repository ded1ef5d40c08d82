#include "spotmarketplanning.h"
#include "chargingcyclecontext.h"
#include "chargingcyclehelpers_p.h"
#include "charginghousehold.h"
#include "chargingstatepublisher.h"
#include "energymanagerconfiguration.h"
#include "evchargerac.h"
#include "nominalphasevoltage.h"
#include "rootmeter.h"
#include "smartchargingmanager.h"
#include "spotmarketmanager.h"
#include "tevraenergylogging.h"

#include <cmath>

using namespace ChargingCycleHelpers;

SpotMarketPlanning::SpotMarketPlanning(ChargingHousehold &household,
                                       ChargingStatePublisher &publisher,
                                       SmartChargingManager &manager)
    : m_household(household)
    , m_publisher(publisher)
    , m_manager(manager)
{ }

void SpotMarketPlanning::run(const ChargingCycleContext &context)
{
    const QDateTime &currentDateTime = context.now;
    if (!m_household.spotMarketManager() || !m_household.spotMarketManager()->enabled())
        return;
    qCDebug(dcTevraEnergy()) << "------ Plan spot market ------";

    if (!m_household.spotMarketManager()->available()
        || !m_household.spotMarketManager()->currentProvider()) {
        qCDebug(dcTevraEnergy()) << "Spot maket manager enabled but not available. Skip spot "
                                    "market charging planing and all previouse planed schedules.";
        bool removed = false;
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
            emit m_manager.chargingSchedulesChanged();
        return;
    }

    if (m_lastPlanning.isValid() && m_lastPlanning.date() != currentDateTime.date()) {
        qCDebug(dcTevraEnergy()) << "Day changed. Reset spotmarket data counters";
        for (ChargerRecord *charger : m_household.acRecords()) {
            if (charger->processInfo)
                charger->processInfo->energyChargedToday = 0;
        }
    }
    m_lastPlanning = currentDateTime;

    bool changed = false;
    auto removeSpotMarketSchedules = [this, &changed](EvChargerAc *evCharger) {
        if (m_household.recordOf(evCharger).schedules.has_value()
            && m_household.recordOf(evCharger).ensureSchedules().removeByIssuer(
                ChargingAction::ChargingActionIssuerSpotMarketCharging))
            changed = true;
    };

    QList<EvChargerAc *> candidates;
    const QList<EvChargerAc *> evChargers = m_household.acChargers();
    for (EvChargerAc *evCharger : evChargers) {
        qCDebug(dcTevraEnergy()) << "-->" << evCharger->name();
        const ThingId evChargerId = evCharger->thingId();
        const ChargingConfiguration configuration = m_household.configuration(evChargerId);
        if (!m_household.assignedCar(configuration)) {
            qCDebug(dcTevraEnergy()) << evCharger->name() << "has no car assigned. Ignoring...";
            changed |= m_household.recordOf(evCharger).dropPlannedCharging();
            continue;
        }
        if (!m_household.recordOf(evCharger).processInfo.has_value()) {
            qCDebug(dcTevraEnergy())
                << evCharger->name() << "has no prepared charging process info. Ignoring...";
            changed |= m_household.recordOf(evCharger).dropPlannedCharging();
            continue;
        }
        if (m_household.state(evChargerId).targetPercentageReached()) {
            qCDebug(dcTevraEnergy()) << evCharger->name()
                                     << "has reached the target percentage and is done. "
                                        "Ignoring...";
            if (m_household.recordOf(evCharger).hasSchedules())
                changed = true;
            if (m_household.recordOf(evCharger).schedules.has_value())
                m_household.recordOf(evCharger).ensureSchedules().clear();
            ChargingProcessInfo &info = m_household.recordOf(evCharger).ensureProcessInfo();
            info.spotMarketUntilTargetTime = false;
            info.spotMarketSchedule.clear();
            continue;
        }
        const bool normalMode
            = configuration.chargingMode() == ChargingConfiguration::ChargingModeNormal;
        const bool ecoWithoutShare
            = configuration.chargingMode() == ChargingConfiguration::ChargingModeEco
            && configuration.dailySpotMarketPercentage() == 0;
        if (normalMode || ecoWithoutShare) {
            if (normalMode)
                qCDebug(dcTevraEnergy())
                    << evCharger->name() << "is set to manual mode. Ignoring...";
            else
                qCDebug(dcTevraEnergy()) << evCharger->name()
                                         << "has no target time set nor any daily percentage to "
                                            "charge with spot market. Ignoring...";
            m_publisher.setTargetTimeOvershot(evChargerId, 0);
            removeSpotMarketSchedules(evCharger);
            m_household.recordOf(evCharger).ensureProcessInfo().spotMarketUntilTargetTime = false;
            continue;
        }
        candidates.append(evCharger);
    }
    qCDebug(dcTevraEnergy()) << candidates.count()
                             << "chargers are set to ECO mode and have spot market enabled";

    const ScoreEntries scoreEntries
        = m_household.spotMarketManager()->currentProvider()->scoreEntries();
    const uint minimumScheduleDuration = m_household.tuning()->minimumScheduleDuration();
    const ChargingAction::ChargingActionIssuer issuer
        = ChargingAction::ChargingActionIssuerSpotMarketCharging;
    auto schedulesFromFrames = [issuer](EvChargerAc *evCharger, const TimeFrames &frames,
                                        const ChargingProcessInfo &info) {
        ChargingSchedules schedules;
        for (const TimeFrame &frame : frames) {
            ChargingSchedule schedule(evCharger->thingId(), frame);
            schedule.setAction(
                ChargingAction(true, info.maxChargingCurrent, info.maxPhaseCount, issuer, false));
            schedules.append(schedule);
        }
        return schedules;
    };
    auto replaceWhenDifferent
        = [this, &changed, issuer](EvChargerAc *evCharger, const ChargingSchedules &schedules) {
              ChargingSchedules &stored = m_household.recordOf(evCharger).ensureSchedules();
              if (schedules == stored.filterByIssuer(issuer))
                  return;
              stored.removeByIssuer(issuer);
              stored.append(schedules);
              changed = true;
          };

    for (EvChargerAc *evCharger : qAsConst(candidates)) {
        qCDebug(dcTevraEnergy()) << "-->" << evCharger->name();
        const ThingId evChargerId = evCharger->thingId();
        const ChargingConfiguration configuration = m_household.configuration(evChargerId);
        ChargingProcessInfo &info = m_household.recordOf(evCharger).ensureProcessInfo();
        const bool currentFrameLocked
            = m_household.state(evChargerId).mode() == ChargingState::ModeSpotMarketCharging
            && evCharger->charging();

        if (configuration.chargingMode() == ChargingConfiguration::ChargingModeEcoWithTargetTime) {
            const QDateTime target = configuration.nextEndDateTime(currentDateTime);
            if (!target.isValid()) {
                qCDebug(dcTevraEnergy()).nospace()
                    << "  No valid target time set for " << evCharger->name();
                continue;
            }
            if (scoreEntries.coversDateTime(target)) {
                ScoreEntries entries;
                for (const ScoreEntry &entry : scoreEntries) {
                    if (entry.endDateTime() <= target)
                        entries.append(entry);
                }
                const int minutes = static_cast<int>(std::ceil(info.hoursToTargetPercentage * 60));
                qCDebug(dcTevraEnergy())
                    << "  Having spot market available until target time. "
                       "Distribute"
                    << minutes << "minutes using all available spot market data.";
                ChargingSchedules schedules;
                if (minutes > 0) {
                    const ScoreEntries weighted = SpotMarketManager::weightScoreEntries(entries);
                    info.spotMarketUntilTargetTime = true;
                    const TimeFrames frames = SpotMarketManager::scheduleChargingTime(
                        currentDateTime, weighted, minutes, minimumScheduleDuration,
                        currentFrameLocked);
                    schedules = schedulesFromFrames(evCharger, frames, info);
                } else {
                    info.spotMarketUntilTargetTime = false;
                }
                qCDebug(dcTevraEnergy()) << "  Distributed charging schedules" << schedules;
                replaceWhenDifferent(evCharger, schedules);
                continue;
            }

            const double hours = currentDateTime.secsTo(target) / 3600.0;
            qCDebug(dcTevraEnergy())
                << "  Not enough data available to plan to the target time. "
                   "Spot market data for"
                << scoreEntries.count() << "of the required" << hours << "hours are available.";
            if (hours < 36) {
                const double predictable
                    = m_household.tuning()->spotMarketChargePredictableEnergyPercentage();
                qCDebug(dcTevraEnergy())
                    << "  The target time is in" << hours
                    << "hours. We probably get more information soon. "
                       "Scheduling"
                    << predictable * 100 << "% of the energy within the next known"
                    << scoreEntries.count() << "hours.";
                const double share = qMax(configuration.dailySpotMarketPercentage() / 100.0,
                                          info.percentageToCharge / 100.0 * predictable);
                info.spotMarketEnergyToday = share * info.capacityKwh;
                info.spotMarketChargingToday = info.spotMarketEnergyToday > 0;
                info.spotMarketPercentageToday = info.capacityKwh > 0
                    ? 100 * info.spotMarketEnergyToday / info.capacityKwh
                    : 0;
                info.spotMarketUntilTargetTime = false;
                if (info.spotMarketEnergyToday > 0)
                    qCDebug(dcTevraEnergy()) << "  A total of" << info.spotMarketEnergyToday
                                             << "kWh (" << info.spotMarketPercentageToday
                                             << "%) battery is required for today to meet the "
                                                "target time in the future.";
            } else {
                qCDebug(dcTevraEnergy()) << "  TODO: plan for more than 24h into the future";
            }
        } else {
            info.spotMarketUntilTargetTime = false;
        }

        // Daily share
        if (!info.spotMarketChargingToday)
            continue;
        Thing *car = m_household.assignedCar(configuration);
        const double total = car ? car->property("totalEnergyCharged").toDouble() : 0.0;
        if (!qFuzzyCompare(total, info.lastTotalEnergyCharged)) {
            info.energyChargedToday += total - info.lastTotalEnergyCharged;
            info.lastTotalEnergyCharged = total;
            if (info.energyChargedToday >= info.spotMarketEnergyToday) {
                removeSpotMarketSchedules(evCharger);
                continue;
            }
        }
        qCDebug(dcTevraEnergy()) << "  Charged" << info.energyChargedToday
                                 << "kWh energy today so far. A total of"
                                 << info.spotMarketEnergyToday
                                 << "kWh spot market energy is required for today.";
        if (info.energyChargedToday > info.spotMarketEnergyToday) {
            qCDebug(dcTevraEnergy()) << "  Already charged enougth energy for today.";
            continue;
        }
        // A car without capacity has no charging time to plan.
        const double minutes = info.capacityKwh > 0
            ? (info.spotMarketEnergyToday - info.energyChargedToday) * info.fullChargeHours
                / info.capacityKwh * 60
            : 0.0;
        const double remainingPercentage = info.spotMarketEnergyToday > 0 && info.capacityKwh > 0
            ? info.spotMarketPercentageToday - 100 * info.energyChargedToday / info.capacityKwh
            : 0.0;
        qCDebug(dcTevraEnergy()).nospace()
            << "  Remaining " << remainingPercentage << "% (" << minutes
            << " min) to charge today from total spotmarket " << info.spotMarketPercentageToday
            << "% (" << 60 * info.fullChargeHours * info.spotMarketPercentageToday / 100
            << " min). Using " << info.chargerPhaseLimitPower << "W on " << info.maxPhaseCount
            << " phase(s) | " << phasesText(info.chargingPhases);
        const TimeFrames frames = m_household.spotMarketManager()->scheduleCharging(
            currentDateTime, static_cast<int>(minutes), minimumScheduleDuration,
            currentFrameLocked);
        const ChargingSchedules schedules = schedulesFromFrames(evCharger, frames, info);
        qCDebug(dcTevraEnergy()) << "  Distributed spot market" << schedules;
        replaceWhenDifferent(evCharger, schedules);
    }

    if (changed)
        emit m_manager.chargingSchedulesChanged();

    for (ChargerRecord *charger : m_household.acRecords()) {
        if (!charger->schedules)
            continue;
        const ChargingSchedule active = charger->schedules->scheduleAt(currentDateTime);
        if (active.isValid() && active.action().chargingEnabled()
            && active.action().issuer() == issuer) {
            if (charger->processInfo) {
                charger->ensurePlannedActions().insert(issuer, active.action());
                charger->processInfo->spotMarketSchedule = active;
            }
        } else if (!charger->schedules->filterByIssuer(issuer).isEmpty()) {
            m_publisher.setWaitingReason(charger->id, ChargingState::WaitingReasonSpotMarketWindow);
        }
    }
}

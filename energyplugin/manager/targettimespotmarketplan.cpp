/*
 * Turns a price forecast and a target time into a spot-market charging plan. When
 * forecastReachesTarget holds, minutesToTarget gives the minutes still needed and
 * framesUntilTarget picks frames for them from the slots ending by the target. Otherwise
 * planPredictableShare writes only today's share of the energy into the charging info.
 */
#include "targettimespotmarketplan.h"
#include "chargingprocessinfo.h"
#include "chargingconfiguration.h"
#include "energymanagerconfiguration.h"
#include "spotmarketmanager.h"

#include <cmath>

TargetTimeSpotMarketPlan::TargetTimeSpotMarketPlan(const ScoreEntries &scoreEntries,
                                                   const QDateTime &targetTime,
                                                   const EnergyManagerConfiguration &tuning)
    : m_scoreEntries(scoreEntries)
    , m_targetTime(targetTime)
    , m_tuning(tuning)
{ }

bool TargetTimeSpotMarketPlan::forecastReachesTarget() const
{
    return m_scoreEntries.coversDateTime(m_targetTime);
}

int TargetTimeSpotMarketPlan::minutesToTarget(const ChargingProcessInfo &info)
{
    // Rounds up so that part of a minute still gets charging time: 1.51 h is 90.6 minutes, which
    // gives 91.
    return static_cast<int>(std::ceil(info.hoursToTargetPercentage * 60));
}

TimeFrames TargetTimeSpotMarketPlan::framesUntilTarget(int minutes,
                                                       const QDateTime &currentDateTime,
                                                       bool currentFrameLocked) const
{
    if (minutes <= 0)
        return TimeFrames();
    ScoreEntries entriesUntilTarget;
    for (const ScoreEntry &entry : m_scoreEntries) {
        // A slot that ends after the target is dropped whole, even when it starts before the
        // target.
        if (entry.endDateTime() <= m_targetTime)
            entriesUntilTarget.append(entry);
    }
    return SpotMarketManager::scheduleChargingTime(
        currentDateTime, SpotMarketManager::weightScoreEntries(entriesUntilTarget), minutes,
        m_tuning.minimumScheduleDuration(), currentFrameLocked);
}

void TargetTimeSpotMarketPlan::planPredictableShare(const ChargingConfiguration &configuration,
                                                    ChargingProcessInfo &info) const
{
    const double share = qMax(configuration.dailySpotMarketPercentage() / 100.0,
                              info.percentageToCharge / 100.0
                                  * m_tuning.spotMarketChargePredictableEnergyPercentage());
    info.spotMarketEnergyToday = share * info.capacityKwh;
    info.spotMarketChargingToday = info.spotMarketEnergyToday > 0;
    // The guard makes a capacity of 0 give 0 % rather than divide by zero; otherwise this is 100
    // times the share, so a share of 0.3 gives 30 %.
    info.spotMarketPercentageToday
        = info.capacityKwh > 0 ? 100 * info.spotMarketEnergyToday / info.capacityKwh : 0;
    // Marks the result as a share for today, not as a plan that reaches the target time.
    info.spotMarketUntilTargetTime = false;
}

#ifndef TARGETTIMESPOTMARKETPLAN_H
#define TARGETTIMESPOTMARKETPLAN_H

#include "scoreentries.h"
#include "timeframes.h"

#include <QDateTime>

class ChargingConfiguration;
struct ChargingProcessInfo;
class EnergyManagerConfiguration;

// Plans spot-market charging towards a charger's target time: the cheapest
// frames before the target once the price forecast reaches it, otherwise a
// predictable share of the energy for the hours known so far. The AC and the DC
// stage plan alike; what each keeps of the plan is its own.
class TargetTimeSpotMarketPlan
{
public:
    TargetTimeSpotMarketPlan(const ScoreEntries &scoreEntries, const QDateTime &targetTime,
                             const EnergyManagerConfiguration &tuning);

    // Whether the forecast reaches the target time, so the whole way there can be planned.
    bool forecastReachesTarget() const;
    // The charging minutes the car still needs for its target percentage.
    static int minutesToTarget(const ChargingProcessInfo &info);
    // The cheapest frames ending by the target time that give the minutes; none without minutes.
    TimeFrames framesUntilTarget(int minutes, const QDateTime &currentDateTime,
                                 bool currentFrameLocked) const;
    // Makes today's spot-market energy the larger of the daily share and the
    // predictable part of what the target still needs; later forecasts plan the rest.
    void planPredictableShare(const ChargingConfiguration &configuration,
                              ChargingProcessInfo &info) const;

private:
    ScoreEntries m_scoreEntries;
    QDateTime m_targetTime;
    const EnergyManagerConfiguration &m_tuning;
};

#endif // TARGETTIMESPOTMARKETPLAN_H

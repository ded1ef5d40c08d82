#ifndef SPOTMARKETPLANNING_H
#define SPOTMARKETPLANNING_H

#include "chargingschedules.h"
#include "scoreentries.h"
#include "timeframes.h"

#include <QDateTime>

class ChargingConfiguration;
class ChargingHousehold;
struct ChargingProcessInfo;
class EvChargerAc;
class ChargingStatePublisher;
class TargetTimeSpotMarketPlan;
struct ChargingCycleContext;

// The AC stage that plans the cheapest hours of the price forecast for each
// charger with a daily spot-market share or a target to reach.
class SpotMarketPlanning
{
public:
    SpotMarketPlanning(ChargingHousehold &household, ChargingStatePublisher &publisher);

    void run(const ChargingCycleContext &context);

private:
    void dropSpotMarketPlanning();
    bool removeSpotMarketSchedules(EvChargerAc *evCharger);
    bool acceptsSpotMarketPlanning(EvChargerAc *evCharger, bool &changed);
    static ChargingSchedules schedulesFromFrames(EvChargerAc *evCharger, const TimeFrames &frames,
                                                 const ChargingProcessInfo &info);
    // Whether the spot-market schedules differed and were replaced.
    bool replaceWhenDifferent(EvChargerAc *evCharger, const ChargingSchedules &schedules);
    void planCharger(EvChargerAc *evCharger, const ScoreEntries &scoreEntries,
                     const QDateTime &currentDateTime, bool &changed);
    // Whether the target time settled the charger's plan, leaving no daily share to plan.
    bool planTargetTime(EvChargerAc *evCharger, const ChargingConfiguration &configuration,
                        ChargingProcessInfo &info, const ScoreEntries &scoreEntries,
                        bool currentFrameLocked, const QDateTime &currentDateTime, bool &changed);
    // Plans today's share when the forecast ends before the target time.
    void planBeyondForecast(const ChargingConfiguration &configuration, ChargingProcessInfo &info,
                            const TargetTimeSpotMarketPlan &plan, double hours, int knownHours);
    void planDailyShare(EvChargerAc *evCharger, const ChargingConfiguration &configuration,
                        ChargingProcessInfo &info, bool currentFrameLocked,
                        const QDateTime &currentDateTime, bool &changed);
    void applyActiveSchedules(const QDateTime &currentDateTime);

    ChargingHousehold &m_household;
    ChargingStatePublisher &m_publisher;
    QDateTime m_lastPlanning;
};

#endif // SPOTMARKETPLANNING_H

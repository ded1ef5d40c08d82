#ifndef SURPLUSPLANNING_H
#define SURPLUSPLANNING_H

#include <QList>
#include <QtGlobal>

class ChargingAction;
class ChargingHousehold;
struct ChargingProcessInfo;
class QDateTime;
class ChargingStatePublisher;
class EvChargerAc;
struct ChargingCycleContext;

// The AC stage that plans each eco charger on the power the house feeds into
// the grid, the home battery's share of it and the time its target still needs.
class SurplusPlanning
{
public:
    SurplusPlanning(ChargingHousehold &household, ChargingStatePublisher &publisher);

    void run(const ChargingCycleContext &context);

private:
    bool acceptsSurplusPlanning(EvChargerAc *evCharger);
    void planTimeRequirement(EvChargerAc *evCharger, const QDateTime &currentDateTime);
    void forceTargetTimeCharging(EvChargerAc *evCharger, const ChargingProcessInfo &info,
                                 const QDateTime &internalTarget, const ChargingAction &action,
                                 const QDateTime &currentDateTime);
    void scheduleBeforeTargetTime(EvChargerAc *evCharger, const ChargingProcessInfo &info,
                                  const QDateTime &internalTarget, const ChargingAction &action);
    // The home battery's part of the root meter load (W); drops the candidates it blocks.
    double considerHomeBattery(const ChargingCycleContext &context,
                               QList<EvChargerAc *> &candidates, bool &aboveUpper);
    void blockSurplusCharging(QList<EvChargerAc *> &candidates);
    void logRootLoad(const ChargingCycleContext &context, double load) const;
    void choosePhases(EvChargerAc *evCharger, const ChargingProcessInfo &info, double possible,
                      double tolerance, uint &phases, uint &mask);
    void planSurplusCharging(EvChargerAc *evCharger, const ChargingCycleContext &context,
                             double available, double tolerance);
    void logSurplusDecision(EvChargerAc *evCharger, const ChargingProcessInfo &info,
                            double available, double allowance, double perPhase, double theoretical,
                            double effective, uint phases, bool on) const;
    uint decidePhaseCount(EvChargerAc *evCharger, double available, double tolerance);

    ChargingHousehold &m_household;
    ChargingStatePublisher &m_publisher;
};

#endif // SURPLUSPLANNING_H

#ifndef SURPLUSPLANNING_H
#define SURPLUSPLANNING_H

#include <QtGlobal>

class ChargingHousehold;
class ChargingStatePublisher;
class EvChargerAc;
class SmartChargingManager;
struct ChargingCycleContext;

// The AC stage that plans each eco charger on the power the house feeds into
// the grid, the home battery's share of it and the time its target still needs.
class SurplusPlanning
{
public:
    SurplusPlanning(ChargingHousehold &household, ChargingStatePublisher &publisher,
                    SmartChargingManager &manager);

    void run(const ChargingCycleContext &context);

private:
    uint decidePhaseCount(EvChargerAc *evCharger, double available, double tolerance);

    ChargingHousehold &m_household;
    ChargingStatePublisher &m_publisher;
    SmartChargingManager &m_manager;
};

#endif // SURPLUSPLANNING_H

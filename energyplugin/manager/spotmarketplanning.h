#ifndef SPOTMARKETPLANNING_H
#define SPOTMARKETPLANNING_H

#include <QDateTime>

class ChargingHousehold;
class ChargingStatePublisher;
class SmartChargingManager;
struct ChargingCycleContext;

// The AC stage that plans the cheapest hours of the price forecast for each
// charger with a daily spot-market share or a target to reach.
class SpotMarketPlanning
{
public:
    SpotMarketPlanning(ChargingHousehold &household, ChargingStatePublisher &publisher,
                       SmartChargingManager &manager);

    void run(const ChargingCycleContext &context);

private:
    ChargingHousehold &m_household;
    ChargingStatePublisher &m_publisher;
    SmartChargingManager &m_manager;
    QDateTime m_lastPlanning;
};

#endif // SPOTMARKETPLANNING_H

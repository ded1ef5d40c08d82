#ifndef CHARGINGPROCESSINFO_H
#define CHARGINGPROCESSINFO_H

#include "chargingschedule.h"
#include "nominalphasevoltage.h"

#include <QDateTime>

// The smart charging manager's working record for one AC charger and its car,
// built anew in every update cycle. The defaults are what a reader sees for a
// charger without a record.
struct ChargingProcessInfo
{
    qint32 effectivePhaseCount = 1;
    quint32 phasesInUse = 1; // phase mask, A = 1, B = 2, C = 4
    double capacityWh = 40000.0;
    double capacityKwh = 40.0;
    qint32 batteryLevel = 100; // %
    quint32 carPhaseCount = 1;
    double lossFactor = 0.9; // share of the charged energy reaching the battery
    quint32 chargingEnergyLoss = 10; // %
    quint32 minChargingCurrent = 6; // A per phase
    quint32 maxChargingCurrent = 80; // A per phase
    qint32 percentageToCharge = 0; // %
    double hoursToTargetPercentage = 0.0;
    double chargerPhaseLimitPower = 1380.0; // W per phase; 6 A x 230 V until prepared
    double phaseLimitPower = 0.0; // W per phase
    double fullChargeHours = 0.0;
    double voltage = nominalPhaseVoltage; // V
    QDateTime projectedEndTime; // an instant, in UTC or local time: compare, do not print as is
    bool phaseSwitchingPossible = false;
    bool carSinglePhaseOnly = false;
    quint32 maxPhaseCount = 1;
    quint32 minPhaseCount = 1;
    quint32 chargingPhases = 1; // phase mask
    double energyChargedToday = 0.0; // kWh, carried between cycles
    double spotMarketEnergyToday = 0.0; // kWh
    double spotMarketPercentageToday = 0.0; // %
    bool spotMarketChargingToday = false;
    bool spotMarketUntilTargetTime = false;
    double lastTotalEnergyCharged = 0.0; // kWh, carried between cycles
    ChargingSchedule spotMarketSchedule;

    void forgetSpotMarketPlan()
    {
        spotMarketUntilTargetTime = false;
        spotMarketSchedule.clear();
    }
};

#endif // CHARGINGPROCESSINFO_H

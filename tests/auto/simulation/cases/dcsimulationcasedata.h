/*
 * Holds one DC charger case as plain data: the common identity and replay fields, mode and price
 * settings, the vehicle's battery and power limits, the charger's capability string and power
 * bounds, and the values expected at chosen steps.
 */
#ifndef DCSIMULATIONCASEDATA_H
#define DCSIMULATIONCASEDATA_H

#include "simulationcasedata.h"
#include "simulationtestpoint.h"

#include <QHash>
#include <QList>

// One DC charger with one DC vehicle.
struct DcSimulationCaseData : SimulationCaseData
{
    int verboseFrom = 0;
    int verboseTo = 0;
    QList<int> verboseSteps;
    int phasePowerLimit = 32;
    bool spotMarketEnabled = false;
    QString spotMarketResourceData;
    double acquisitionTolerance = 0.5;
    double batteryLevelConsideration = 0.9;
    QString chargingMode;
    int dailySpotMarketPercentage = 0;
    double targetPercentage = 100.0;
    // When set, reaching the target ends the charge: the surplus-only case sets target 80 with
    // this on, and expects charging false at SoC 80 at step 442.
    bool stopOnTargetPercentage = false;
    QDateTime endDateTime;
    int vehicleBatteryLevel = 0;
    int vehicleCapacity = 0;
    double vehicleMaxChargingPower = 0.0;
    unsigned int dischargeFloorPercentage = 0;
    bool vehicleIdentified = false;
    bool chargerConnected = false;
    bool chargerPower = false;
    QString chargingCapabilities;
    double minChargingPower = 0.0;
    double maxChargingPower = 0.0;
    double minDischargingPower = 0.0;
    double maxDischargingPower = 0.0;
    // Step index -> points checked at that step.
    QHash<int, QList<SimulationTestPoint>> testPoints;
};

#endif // DCSIMULATIONCASEDATA_H

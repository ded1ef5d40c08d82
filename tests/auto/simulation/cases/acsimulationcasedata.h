/*
 * Describes one single-AC simulation case as plain data: the identity and replay fields inherited
 * from SimulationCaseData, plus car, charger, home-battery, charging-mode and price settings, and
 * the values expected at chosen steps. The case builders fill one of these, and
 * SingleAcDefaultSimulationCase returns its copy from acCaseData().
 */
#ifndef ACSIMULATIONCASEDATA_H
#define ACSIMULATIONCASEDATA_H

#include "carplugevent.h"
#include "simulationcasedata.h"
#include "simulationtestpoint.h"

#include <QHash>
#include <QList>

// One AC charger with one car, optionally beside a home battery.
struct AcSimulationCaseData : SimulationCaseData
{
    QList<CarPlugEvent> carPlugEvents;
    int verboseFrom = 0;
    int verboseTo = 0;
    QList<int> verboseSteps;
    int phasePowerLimit = 32;
    bool spotMarketEnabled = false;
    QString spotMarketResourceData;
    double acquisitionTolerance = 0.5;
    double batteryLevelConsideration = 0.9;
    double targetPercentage = 100.0;
    QDateTime endDateTime;
    QString chargingMode;
    int carBatteryLevel = 0;
    int dailySpotMarketPercentage = 0;
    int carCapacity = 0;
    int carMinChargingCurrent = 0;
    int carPhaseCount = 0;
    // Off unless a case sets it; singleAcCase leaves it off even though it sets
    // energyStorageBatteryLevel to 50.
    bool energyStorageEnabled = false;
    int energyStorageCapacity = 0;
    double energyStorageMaxChargingPower = 0.0;
    double energyStorageMaxDischargingPower = 0.0;
    double energyStorageBatteryLevel = 0.0;
    bool chargerConnected = false;
    bool chargerPower = false;
    QString chargerPhases;
    bool chargerPhaseSwitching = false;
    int chargerMaxChargingCurrent = 0;
    int chargerMaxChargingCurrentMaxValue = 0;
    // Step index -> points checked at that step.
    QHash<int, QList<SimulationTestPoint>> testPoints;
};

#endif // ACSIMULATIONCASEDATA_H

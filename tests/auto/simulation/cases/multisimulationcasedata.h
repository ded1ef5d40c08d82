#ifndef MULTISIMULATIONCASEDATA_H
#define MULTISIMULATIONCASEDATA_H

#include "simulationcasedata.h"

// Several chargers, each with its own car or DC vehicle, sharing one
// household connection. These cases are judged by their charts only.
struct MultiSimulationCaseData : SimulationCaseData
{
    int phasePowerLimit = 32;
    double acquisitionTolerance = 0.5;
    double consumptionOffset = 0.0;
    // Cap on the adjusted consumption in W; negative means no cap.
    double consumptionLimit = -1.0;
    double consumptionFactor = 1.0;
    int chargerCount = 0;
    // Invalid: plugged in from the first step.
    QDateTime pluggedInDateTime;
    QString chargingMode = QStringLiteral("ChargingModeEco");
    bool chargerPower = false;
    int chargerMaxChargingCurrent = 6;
    int chargerMaxChargingCurrentMaxValue = 16;
};

#endif // MULTISIMULATIONCASEDATA_H

#ifndef GLOBALCHARGINGSETTINGS_H
#define GLOBALCHARGINGSETTINGS_H

#include <QtGlobal>

// The four settings that apply to every charger.
struct GlobalChargingSettings
{
    uint phasePowerLimit = 0; // A per phase; 0 = no limit
    double acquisitionTolerance = 0.5;
    double batteryLevelConsideration = 0.9; // also the battery level lower limit
    double batteryLevelUpperLimit = 1.0;
};

#endif // GLOBALCHARGINGSETTINGS_H

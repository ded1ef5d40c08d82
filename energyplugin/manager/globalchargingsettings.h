#ifndef GLOBALCHARGINGSETTINGS_H
#define GLOBALCHARGINGSETTINGS_H

#include <QVariant>

// The four settings that apply to every charger.
struct GlobalChargingSettings
{
    uint phasePowerLimit = 0; // A per phase; 0 = no limit
    double acquisitionTolerance = 0.5;
    double batteryLevelConsideration = 0.9; // also the battery level lower limit
    double batteryLevelUpperLimit = 1.0;

    // The values a client may set: the control interface refuses others, and
    // a value in "energy.conf" that is refused here is not used.
    // The phase power limit is a whole number within a signed int, as which
    // the manager and its notification carry it.
    static bool isPhasePowerLimit(const QVariant &ampere);
    // A tolerance or battery level: 0 to 1, not NaN.
    static bool isFraction(double value);
    static bool areBatteryLevelLimits(double lower, double upper);
};

#endif // GLOBALCHARGINGSETTINGS_H

#ifndef CHARGINGCYCLECONTEXT_H
#define CHARGINGCYCLECONTEXT_H

#include "charginghousehold.h"

#include <QDateTime>

class RootMeter;

// What every stage of one update cycle works with, taken once when the cycle
// starts. The root meter's readings are not copied: the cycle's own commands
// change them, and each stage reads them when it runs.
struct ChargingCycleContext
{
    QDateTime now;
    // The same time as milliseconds since the epoch, converted once: every
    // conversion of a local time looks up the time zone.
    qint64 nowMsecsSinceEpoch = 0;
    uint phasePowerLimit = 0; // A per phase; 0 = no limit
    double phaseLimitPower = 0; // W per phase, the limit at the nominal voltage; 0 = no limit
    RootMeter *rootMeter = nullptr; // nullptr without a root meter
    HomeBatterySummary homeBatteries;

    bool phaseLimited() const { return phasePowerLimit != 0 && rootMeter; }
};

#endif // CHARGINGCYCLECONTEXT_H

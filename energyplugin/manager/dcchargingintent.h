#ifndef DCCHARGINGINTENT_H
#define DCCHARGINGINTENT_H

class EvChargerDc;

// What the DC control wants of one DC charger in this cycle, before the DC
// power shares divide the available power among the chargers.
struct DcChargingIntent
{
    EvChargerDc *evCharger = nullptr;
    double power = 0.0; // W; positive charges the vehicle, negative discharges it
    bool timeRequirement = false; // forced by the target time
    bool spotMarketActive = false; // a spot-market frame contains the cycle's time
};

#endif // DCCHARGINGINTENT_H

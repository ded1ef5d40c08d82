#ifndef CHARGINGSHARERESULT_H
#define CHARGINGSHARERESULT_H

#include <QString>

// The charging-share calculator's answer for one request.
struct ChargingShareResult
{
    QString id;
    bool enabled = false;
    double allocatedPower = 0.0; // W; 0 when not enabled
};

#endif // CHARGINGSHARERESULT_H

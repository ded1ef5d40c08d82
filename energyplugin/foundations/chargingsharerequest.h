#ifndef CHARGINGSHAREREQUEST_H
#define CHARGINGSHAREREQUEST_H

#include <QString>

// What one charger asks of the charging-share calculator.
struct ChargingShareRequest
{
    QString id; // names the result; unique within one calculation
    double minimumPower = 0.0; // W; at or below 0 counts as 0
    double maximumPower = 0.0; // W
    int phaseCount = 1; // carried for the caller
    double measuredPower = 0.0; // W; carried for the caller
    int priority = 0; // lower groups are served first
    uint fairnessCounter = 0; // lower counters are admitted first within a group
};

#endif // CHARGINGSHAREREQUEST_H

#ifndef CARPLUGEVENT_H
#define CARPLUGEVENT_H

#include <QDateTime>

// A car arriving at or leaving the charger during a replayed day. The event
// applies at the step of the same date, hour and minute.
struct CarPlugEvent
{
    QDateTime dateTime;
    bool pluggedIn = false;
    // Percentage points the car lost while it was away (0: unchanged).
    int batteryLevelDrop = 0;
};

#endif // CARPLUGEVENT_H

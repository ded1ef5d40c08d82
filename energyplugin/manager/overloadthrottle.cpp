/*
 * Turns a cut-down power into the share of the charger's range that the cut removed.
 */
#include "overloadthrottle.h"

#include <QtGlobal>

double overloadThrottle(double minimum, double full, double reduced)
{
    if (full <= 0)
        return 0.0;
    if (reduced <= 0)
        return 1.0;
    if (minimum >= full)
        return reduced < full ? 1.0 : 0.0;
    const double limited = qMax(minimum, qMin(full, reduced));
    // With minimum 1400, full 7000 and reduced 4200, this gives (7000 − 4200) / 5600 = 0.5.
    const double throttle = (full - limited) / (full - minimum);
    return qBound(0.0, throttle, 1.0);
}

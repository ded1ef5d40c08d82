/*
 * Maps a run status to the upper-case word that reports and summaries show for it.
 */
#include "simulationrunresult.h"

QString statusText(int status)
{
    switch (status) {
    case SimulationRunStatusPass:
        return QStringLiteral("PASS");
    case SimulationRunStatusFail:
        return QStringLiteral("FAIL");
    case SimulationRunStatusCrash:
        return QStringLiteral("CRASH");
    case SimulationRunStatusTimeout:
        return QStringLiteral("TIMEOUT");
    case SimulationRunStatusStartFail:
        return QStringLiteral("START-FAIL");
    }
    // Any int outside the five known statuses falls through the switch and yields UNKNOWN.
    return QStringLiteral("UNKNOWN");
}

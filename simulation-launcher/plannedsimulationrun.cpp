/*
 * Formats a run for the launcher's messages and builds the QTest row selector passed to the child.
 */
#include "plannedsimulationrun.h"

QString runLabel(const PlannedSimulationRun &run)
{
    return QStringLiteral("%1 [%2]").arg(run.id, run.rowName);
}

QString rowSelector(const PlannedSimulationRun &run)
{
    return run.testFunction + QLatin1Char(':') + run.rowName;
}

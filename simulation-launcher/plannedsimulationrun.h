#ifndef PLANNEDSIMULATIONRUN_H
#define PLANNEDSIMULATIONRUN_H

#include <QString>

// One child run of the plan: a single QTest row of the simulation program with
// its own port blocks and instance directory.
struct PlannedSimulationRun
{
    int family = 0;
    QString testFunction;
    QString id;
    QString rowName;
    QString simulationName;
    QString title;
    bool enabled = true;
    quint16 portBase = 0;
    quint16 serverPortBase = 0;
    QString instanceDir;
    QString configDir;
    QString logPath;
};

// "<id> [<row name>]", how the launcher names a run in its messages.
QString runLabel(const PlannedSimulationRun &run);
// "<test function>:<row name>", the QTest argument that selects the run's row.
QString rowSelector(const PlannedSimulationRun &run);

#endif // PLANNEDSIMULATIONRUN_H

/*
 * Declares how a child run can end and the record that joins a planned run with its status, exit
 * code, exit status, duration and captured output.
 */
#ifndef SIMULATIONRUNRESULT_H
#define SIMULATIONRUNRESULT_H

#include "plannedsimulationrun.h"

enum SimulationRunStatus : int {
    SimulationRunStatusPass = 0,
    SimulationRunStatusFail = 1,
    SimulationRunStatusCrash = 2,
    SimulationRunStatusTimeout = 3,
    SimulationRunStatusStartFail = 4
};

QString statusText(int status);

// A planned run together with how it ended.
struct SimulationRunResult : PlannedSimulationRun
{
    SimulationRunStatus status = SimulationRunStatusPass;
    int exitCode = 0;
    // Holds a QProcess::ExitStatus as a plain int, as copied from the finished signal.
    int exitStatus = 0;
    qint64 durationMs = 0;
    QString output;
};

#endif // SIMULATIONRUNRESULT_H

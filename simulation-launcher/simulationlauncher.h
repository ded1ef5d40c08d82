#ifndef SIMULATIONLAUNCHER_H
#define SIMULATIONLAUNCHER_H

#include "plannedsimulationrun.h"
#include "simulationcases.h"
#include "simulationlauncheroptions.h"
#include "simulationrunresult.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>

#include <functional>

class SimulationProcess;

// Plans one child run per selected simulation case and runs the plan with at
// most `jobs` children at once, then prints the summary and ends the event loop
// with the launch's exit code.
class SimulationLauncher : public QObject
{
public:
    using CaseSource = std::function<QList<SimulationCaseBase *>(SimulationCaseBase::Family, bool)>;

    explicit SimulationLauncher(const SimulationLauncherOptions &options,
                                QObject *parent = nullptr);

    void start();

    QList<PlannedSimulationRun> buildPlan(const CaseSource &cases = simulationCases) const;
    bool matchesFilter(const SimulationCaseBase *simulationCase) const;

    static QString testFunctionForFamily(int family);
    static QString instancesRoot();
    static QString simulationProgramPath();
    static void printPlan(const QList<PlannedSimulationRun> &plan);

private:
    void startNext();
    void onRunFinished(SimulationProcess *process);
    void finishIfDone();
    void printSummary();
    bool hasFailures() const;
    bool portBlocksFit() const;

    SimulationLauncherOptions m_options;
    QList<PlannedSimulationRun> m_pending;
    QList<SimulationRunResult> m_results;
    QList<SimulationProcess *> m_running;
    QElapsedTimer m_totalTimer;
};

#endif // SIMULATIONLAUNCHER_H

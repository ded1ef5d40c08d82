#ifndef SIMULATIONPROCESS_H
#define SIMULATIONPROCESS_H

#include "simulationlauncheroptions.h"
#include "simulationrunresult.h"

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QTimer>

#include <functional>

// One child run of the simulation program: starts it for a single row with the
// run's ports, directories and environment, stops it at the time-out, decides
// the run's status once and saves the child's output to the run's log.
class SimulationProcess : public QObject
{
public:
    using FinishedCallback = std::function<void(SimulationProcess *)>;

    SimulationProcess(const PlannedSimulationRun &run, const QString &program,
                      const QString &workingDirectory, const SimulationLauncherOptions &options,
                      QObject *parent = nullptr);
    ~SimulationProcess() override;

    void setFinishedCallback(const FinishedCallback &callback);
    const SimulationRunResult &result() const;

    void start();
    void finish(SimulationRunStatus status);

private:
    void onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onProcessError(QProcess::ProcessError error);
    void onTimeout();
    void prepareInstanceDirectory() const;
    void writeLog(const QByteArray &output) const;
    QString instanceSubdirectory(const QString &name) const;
    QProcessEnvironment childEnvironment() const;

    SimulationRunResult m_result;
    QString m_program;
    QString m_workingDirectory;
    SimulationLauncherOptions m_options;
    QProcess m_process;
    QTimer m_timeoutTimer;
    QElapsedTimer m_elapsed;
    bool m_finished = false;
    FinishedCallback m_finishedCallback;
};

#endif // SIMULATIONPROCESS_H

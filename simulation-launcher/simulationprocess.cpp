#include "simulationprocess.h"

#include <QDir>
#include <QFile>

SimulationProcess::SimulationProcess(const PlannedSimulationRun &run, const QString &program,
                                     const QString &workingDirectory,
                                     const SimulationLauncherOptions &options, QObject *parent)
    : QObject(parent)
    , m_program(program)
    , m_workingDirectory(workingDirectory)
    , m_options(options)
{
    static_cast<PlannedSimulationRun &>(m_result) = run;

    // Arguments go to the child as a list: row names contain blanks and never
    // pass through a shell.
    m_process.setProgram(m_program);
    m_process.setArguments({rowSelector(run), QStringLiteral("-maxwarnings"), QStringLiteral("0")});
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setWorkingDirectory(m_workingDirectory);
    m_process.setProcessEnvironment(childEnvironment());

    m_timeoutTimer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early, killing a run that is still in time.
    m_timeoutTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_timeoutTimer, &QTimer::timeout, this, &SimulationProcess::onTimeout);
    connect(&m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &SimulationProcess::onProcessFinished);
    connect(&m_process, &QProcess::errorOccurred, this, &SimulationProcess::onProcessError);
}

SimulationProcess::~SimulationProcess()
{
    // A child still running after its time-out (or at program end) is ended
    // here rather than left to QProcess, which would warn about it.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

void SimulationProcess::setFinishedCallback(const FinishedCallback &callback)
{
    m_finishedCallback = callback;
}

const SimulationRunResult &SimulationProcess::result() const
{
    return m_result;
}

void SimulationProcess::start()
{
    prepareInstanceDirectory();
    m_elapsed.start();
    m_process.start(QIODevice::ReadWrite);
    // A start that fails at once has ended the run already.
    if (!m_finished)
        m_timeoutTimer.start(m_options.timeoutSeconds * 1000);
}

void SimulationProcess::finish(SimulationRunStatus status)
{
    if (m_finished)
        return;
    m_finished = true;

    m_timeoutTimer.stop();
    m_result.status = status;
    m_result.durationMs = m_elapsed.elapsed();
    const QByteArray output = m_process.readAll();
    m_result.output = QString::fromLocal8Bit(output);
    writeLog(output);

    if (m_finishedCallback)
        m_finishedCallback(this);
}

void SimulationProcess::onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    if (m_finished)
        return;

    m_result.exitCode = exitCode;
    m_result.exitStatus = exitStatus;
    if (exitStatus == QProcess::CrashExit)
        finish(SimulationRunStatusCrash);
    else if (exitCode != 0)
        finish(SimulationRunStatusFail);
    else
        finish(SimulationRunStatusPass);
}

void SimulationProcess::onProcessError(QProcess::ProcessError error)
{
    // Every other error ends in finished(), which decides the status.
    if (!m_finished && error == QProcess::FailedToStart)
        finish(SimulationRunStatusStartFail);
}

void SimulationProcess::onTimeout()
{
    if (m_finished)
        return;
    m_process.kill();
    finish(SimulationRunStatusTimeout);
}

void SimulationProcess::prepareInstanceDirectory() const
{
    // A fresh directory per run, so nothing of an earlier launch survives.
    QDir(m_result.instanceDir).removeRecursively();
    QDir instanceDir;
    instanceDir.mkpath(m_result.instanceDir);
    instanceDir.mkpath(instanceSubdirectory(QStringLiteral("home")));
    instanceDir.mkpath(instanceSubdirectory(QStringLiteral("translations")));
}

void SimulationProcess::writeLog(const QByteArray &output) const
{
    // The child's bytes are saved unchanged, whatever the locale's codec.
    QFile log(m_result.logPath);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    log.write(output);
    if (!output.endsWith('\n'))
        log.write("\n");
}

QString SimulationProcess::instanceSubdirectory(const QString &name) const
{
    return m_result.instanceDir + QDir::separator() + name;
}

QProcessEnvironment SimulationProcess::childEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TEVRA_SIMULATION_PORT_BASE"),
                       QString::number(m_result.portBase));
    environment.insert(QStringLiteral("TEVRA_SIMULATION_SERVER_PORT_BASE"),
                       QString::number(m_result.serverPortBase));
    environment.insert(QStringLiteral("TEVRA_SIMULATION_INSTANCE_ID"), m_result.id);
    // Every child shares the platform's configuration path; the instance id
    // keeps their settings trees apart.
    environment.insert(QStringLiteral("TEVRA_DEFAULT_CONFIG_PATH"),
                       QStringLiteral("/tmp/tevra-test"));
    environment.insert(QStringLiteral("TEVRA_TRANSLATIONS_PATH"),
                       instanceSubdirectory(QStringLiteral("translations")));
    environment.insert(QStringLiteral("HOME"), instanceSubdirectory(QStringLiteral("home")));
    if (m_options.includeDisabled)
        environment.insert(QStringLiteral("TEVRA_SIMULATION_INCLUDE_DISABLED"),
                           QStringLiteral("1"));
    return environment;
}

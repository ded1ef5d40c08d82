/*
 * Lays out one run's files, feeds its two CSV streams and turns them into charts. prepare()
 * creates simulations/workspace/<name> and simulations/results below the current directory and
 * opens the CSV files. The run then writes rows through simulationLog() and originalLog().
 * finish() closes those files, writes the gnuplot scripts, runs gnuplot in the output directory
 * and copies the two PNGs into the results. prepare() must succeed before any row is written, and
 * finish() comes last because it closes the files the streams write to.
 */
#include "simulationoutput.h"

#include "simulationcheck.h"
#include "simulationlogging.h"

#include <QProcess>

namespace {

QString joinPath(const QString &directory, const QString &name)
{
    return directory + QDir::separator() + name;
}

QString openFailure(const QString &text, const QFile &file)
{
    return text + file.fileName() + QStringLiteral(": ") + file.errorString();
}

// Truncate empties a file left by an earlier run of the same name instead of writing over its
// start.
const QIODevice::OpenMode truncatingReadWrite = QIODevice::ReadWrite | QIODevice::Truncate;

} // namespace

SimulationOutput::SimulationOutput(const QString &simulationName)
    : m_simulationName(simulationName)
{ }

bool SimulationOutput::prepare()
{
    const QDir simulationsDir(joinPath(QDir::currentPath(), QStringLiteral("simulations")));

    const QDir workspaceDir(joinPath(simulationsDir.absolutePath(), QStringLiteral("workspace")));
    // An existing directory is kept. mkpath is tried only when the directory is missing, and its
    // failure ends prepare() with the failure recorded.
    if (!workspaceDir.exists()
        && !SIMULATION_CHECK(workspaceDir.mkpath(workspaceDir.path()),
                             "workspaceDir.mkpath(workspaceDir.path())",
                             QStringLiteral("Failed to create workspace dir")))
        return false;

    m_outputDir.setPath(joinPath(workspaceDir.absolutePath(), m_simulationName));
    if (!m_outputDir.exists()
        && !SIMULATION_CHECK(m_outputDir.mkpath(m_outputDir.path()),
                             "outputDir.mkpath(outputDir.path())",
                             QStringLiteral("Failed to create output dir")))
        return false;

    m_resultsDir.setPath(joinPath(simulationsDir.absolutePath(), QStringLiteral("results")));
    if (!m_resultsDir.exists()
        && !SIMULATION_CHECK(m_resultsDir.mkpath(m_resultsDir.path()),
                             "resultsDir.mkpath(resultsDir.path())",
                             QStringLiteral("Failed to create results dir")))
        return false;

    m_simulationFile.setFileName(joinPath(m_outputDir.path(), QStringLiteral("simulation.csv")));
    if (!SIMULATION_CHECK(
            m_simulationFile.open(truncatingReadWrite),
            "gnuplotLogFile.open(QIODevice::ReadWrite | QIODevice::Truncate)",
            openFailure(QStringLiteral("Failed to open logfile for gnuplot"), m_simulationFile)))
        return false;
    m_simulationStream.setDevice(&m_simulationFile);

    m_originalFile.setFileName(joinPath(m_outputDir.path(), QStringLiteral("original.csv")));
    if (!SIMULATION_CHECK(m_originalFile.open(truncatingReadWrite),
                          "gnuplotOriginalLogFile.open(QIODevice::ReadWrite | QIODevice::Truncate)",
                          QStringLiteral("Failed to open logfile for gnuplot")))
        return false;
    m_originalStream.setDevice(&m_originalFile);
    return true;
}

QTextStream &SimulationOutput::simulationLog()
{
    return m_simulationStream;
}

QTextStream &SimulationOutput::originalLog()
{
    return m_originalStream;
}

bool SimulationOutput::finish(const QStringList &scriptLines, const QStringList &viewingScriptLines)
{
    // Flushing before closing puts the buffered rows on disk before gnuplot reads them.
    m_simulationStream.flush();
    m_simulationFile.close();
    m_originalStream.flush();
    m_originalFile.close();

    if (!writeScript(QStringLiteral("script.gnuplot"), scriptLines,
                     "gnuplotScript.open(QIODevice::ReadWrite | QIODevice::Truncate)"))
        return false;
    // The viewing script "<name>.gnuplot" is written only when lines are given; render() never
    // runs it.
    if (!viewingScriptLines.isEmpty()
        && !writeScript(m_simulationName + QStringLiteral(".gnuplot"), viewingScriptLines,
                        "executableGnuplotScript.open(QIODevice::ReadWrite | QIODevice::Truncate)"))
        return false;
    return render();
}

bool SimulationOutput::writeScript(const QString &fileName, const QStringList &lines,
                                   const char *statement)
{
    QFile script(joinPath(m_outputDir.path(), fileName));
    if (!SIMULATION_CHECK(
            script.open(truncatingReadWrite), statement,
            openFailure(QStringLiteral("Failed to open script file for gnuplot"), script)))
        return false;
    QTextStream stream(&script);
    for (const QString &line : lines)
        stream << line << '\n';
    return true;
}

bool SimulationOutput::render()
{
    QProcess gnuplot;
    gnuplot.setProcessChannelMode(QProcess::MergedChannels);
    // script.gnuplot names its data and PNG files without a directory, so gnuplot must run in the
    // output directory for them to resolve.
    gnuplot.setWorkingDirectory(m_outputDir.path());
    gnuplot.start(QStringLiteral("gnuplot"),
                  {QStringLiteral("-c"), QStringLiteral("script.gnuplot")}, QIODevice::ReadWrite);
    // Waits at most 30 s. A gnuplot that failed to start or is still running then is only warned
    // about; the exit-code check below decides the result.
    gnuplot.waitForFinished(30000);
    qCDebug(dcSimulation) << "gnuplot finished" << gnuplot.arguments() << gnuplot.workingDirectory()
                          << gnuplot.exitCode() << gnuplot.exitStatus();
    if (gnuplot.error() == QProcess::FailedToStart || gnuplot.state() != QProcess::NotRunning)
        qCWarning(dcSimulation) << "gnuplot did not render the charts of" << m_simulationName
                                << gnuplot.errorString();

    // A non-zero exit logs gnuplot's merged stdout and stderr and fails the run; no chart is
    // copied then.
    if (gnuplot.exitCode() != 0) {
        qCDebug(dcSimulation).noquote()
            << "error plotting data:\n" + QString::fromLocal8Bit(gnuplot.readAll());
        return SIMULATION_CHECK(false, "false", QStringLiteral("plot process finished with error"));
    }

    // These are the output names SimulationChartLines::script sets.
    for (const QString &chart : {m_simulationName + QStringLiteral("-00-original.png"),
                                 m_simulationName + QStringLiteral("-01.png")})
        copyToResults(chart);
    return true;
}

void SimulationOutput::copyToResults(const QString &chart)
{
    // A copy never overwrites: an earlier run's chart would stay beside this run's CSV files.
    const QString target = joinPath(m_resultsDir.path(), chart);
    QFile::remove(target);
    QFile rendered(joinPath(m_outputDir.path(), chart));
    // When the old target cannot be removed, for instance because a directory has that name, the
    // copy fails and is only logged.
    if (!rendered.copy(target))
        qCWarning(dcSimulation).noquote()
            << "Could not copy the chart" << rendered.fileName() << "to"
            << target + QStringLiteral(":") << rendered.errorString();
}

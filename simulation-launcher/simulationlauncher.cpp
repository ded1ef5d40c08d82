/*
 * SimulationLauncher turns the simulation cases into a plan of child runs, each with its own port
 * blocks and instance directory, and runs at most jobs of them at once. start() builds the plan.
 * It then lists the plan, reports that nothing matched, or checks the program and the port range
 * before launching. startNext moves runs from m_pending to m_running. Each finished
 * SimulationProcess calls onRunFinished, which records the result, frees the slot and starts the
 * next run. Once both lists are empty, it prints a summary and exits with 1 if any run did not
 * pass.
 */
#include "simulationlauncher.h"
#include "simulationprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

namespace {

void write(FILE *stream, const QString &text)
{
    // A new stream per call, flushed before returning, so each message shows immediately even
    // while children are running.
    QTextStream out(stream);
    out << text;
    out.flush();
}

} // namespace

SimulationLauncher::SimulationLauncher(const SimulationLauncherOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{ }

void SimulationLauncher::start()
{
    m_pending = buildPlan();

    // --list prints the plan, even an empty one, and exits 0 without checking the program or the
    // ports.
    if (m_options.list) {
        printPlan(m_pending);
        QCoreApplication::exit(0);
        return;
    }
    if (m_pending.isEmpty()) {
        write(stdout, QStringLiteral("No simulations matched.\n"));
        QCoreApplication::exit(0);
        return;
    }
    const QString program = simulationProgramPath();
    if (!QFileInfo::exists(program)) {
        write(stderr, QStringLiteral("Simulation binary not found: %1\n").arg(program));
        QCoreApplication::exit(2);
        return;
    }
    // Checked before any child starts, with the same exit code 2 as a missing program.
    if (!portBlocksFit()) {
        write(stderr,
              QStringLiteral("Port blocks of %1 runs with stride %2 exceed port 65535 "
                             "(port base %3, server port base %4).\n")
                  .arg(m_pending.count())
                  .arg(m_options.portStride)
                  .arg(m_options.portBase)
                  .arg(m_options.serverPortBase));
        QCoreApplication::exit(2);
        return;
    }

    // Creates the whole directory chain; the result is not checked, and each run's own directories
    // are left to SimulationProcess.
    QDir().mkpath(instancesRoot());
    // Timed from just before the first child, for the summary's durationMs.
    m_totalTimer.start();
    startNext();
}

QList<PlannedSimulationRun> SimulationLauncher::buildPlan(const CaseSource &cases) const
{
    const QList<SimulationCaseBase::Family> families
        = {SimulationCaseBase::FamilySingleAc, SimulationCaseBase::FamilyDc,
           SimulationCaseBase::FamilyMultiAc, SimulationCaseBase::FamilyMultiDc};
    const QString root = instancesRoot();
    const quint32 stride = static_cast<quint16>(m_options.portStride);

    QList<PlannedSimulationRun> plan;
    quint32 index = 0;
    for (SimulationCaseBase::Family family : families) {
        // index counts only runs that pass the filter, so port blocks stay packed. For example,
        // with port base 30000 and stride 100, the third kept run gets 30200 and server port base
        // 40200.
        for (const SimulationCaseBase *simulationCase : cases(family, m_options.includeDisabled)) {
            if (!matchesFilter(simulationCase))
                continue;

            const SimulationCaseData *data = simulationCase->caseData();
            PlannedSimulationRun run;
            run.family = family;
            run.testFunction = testFunctionForFamily(family);
            run.id = data->id;
            run.rowName = data->rowName;
            run.simulationName = data->simulationName;
            run.title = data->title;
            run.enabled = data->enabled;
            // 16-bit arithmetic; start() refuses a plan whose blocks wrap.
            run.portBase = static_cast<quint16>(m_options.portBase + index * stride);
            run.serverPortBase = static_cast<quint16>(m_options.serverPortBase + index * stride);
            // Each run's directory is named by its case id under the instances root.
            run.instanceDir = root + QDir::separator() + run.id;
            run.configDir = run.instanceDir + QDir::separator() + QStringLiteral("config");
            run.logPath = run.instanceDir + QDir::separator() + QStringLiteral("process.log");
            plan.append(run);
            ++index;
        }
    }
    return plan;
}

bool SimulationLauncher::matchesFilter(const SimulationCaseBase *simulationCase) const
{
    if (m_options.filter.isEmpty())
        return true;

    // The match is a case-insensitive substring test. For example, the filter "dc" matches the
    // title "DC charging".
    const QString filter = m_options.filter.toLower();
    const SimulationCaseData *data = simulationCase->caseData();
    for (const QString &text : {data->id, data->rowName, data->simulationName, data->title}) {
        if (text.toLower().contains(filter))
            return true;
    }
    return false;
}

QString SimulationLauncher::testFunctionForFamily(int family)
{
    switch (family) {
    case SimulationCaseBase::FamilySingleAc:
        return QStringLiteral("runAc");
    case SimulationCaseBase::FamilyDc:
        return QStringLiteral("runDc");
    case SimulationCaseBase::FamilyMultiAc:
        return QStringLiteral("runMultiAc");
    case SimulationCaseBase::FamilyMultiDc:
        return QStringLiteral("runMultiDc");
    }
    // Any other family gets an empty test function name.
    return QString();
}

QString SimulationLauncher::instancesRoot()
{
    // Resolves to <application dir>/simulations/instances.
    return QDir(QCoreApplication::applicationDirPath()).absolutePath() + QDir::separator()
        + QStringLiteral("simulations") + QDir::separator() + QStringLiteral("instances");
}

QString SimulationLauncher::simulationProgramPath()
{
    return QCoreApplication::applicationDirPath() + QDir::separator()
        + QStringLiteral("tevra-energy-simulation");
}

void SimulationLauncher::printPlan(const QList<PlannedSimulationRun> &plan)
{
    QString text;
    for (const PlannedSimulationRun &run : plan) {
        text += QStringLiteral("%1 %2 [%3] %4\n")
                    .arg(run.testFunction, run.rowName, run.id,
                         run.enabled ? QStringLiteral("enabled") : QStringLiteral("disabled"));
    }
    write(stdout, text);
}

void SimulationLauncher::startNext()
{
    // startNext is called from start(), from its own timer and from onRunFinished, and this guard
    // makes surplus calls harmless.
    if (m_pending.isEmpty() || m_running.count() >= m_options.jobs)
        return;

    // Runs leave the queue from the front, so they start in plan order.
    const PlannedSimulationRun run = m_pending.takeFirst();
    auto *process = new SimulationProcess(run, simulationProgramPath(),
                                          QCoreApplication::applicationDirPath(), m_options, this);
    m_running.append(process);
    write(stdout,
          QStringLiteral("Starting %1 portBase=%2 serverPortBase=%3\n")
              .arg(runLabel(run))
              .arg(run.portBase)
              .arg(run.serverPortBase));
    // Results come back only through this callback, which drives the rest of the schedule.
    process->setFinishedCallback([this](SimulationProcess *finished) { onRunFinished(finished); });
    process->start();

    // Further free slots fill one by one, 100 ms apart.
    if (!m_pending.isEmpty() && m_running.count() < m_options.jobs)
        QTimer::singleShot(100, this, [this] { startNext(); });
}

void SimulationLauncher::onRunFinished(SimulationProcess *process)
{
    const SimulationRunResult &result = process->result();
    // The result is copied into m_results before the process is released.
    m_results.append(result);
    write(stdout,
          QStringLiteral("%1 %2 %3ms log=%4\n")
              .arg(statusText(result.status), runLabel(result))
              .arg(result.durationMs)
              .arg(result.logPath));
    m_running.removeOne(process);
    // This runs inside the process's own finished callback, so deletion waits for the event loop.
    process->deleteLater();

    // startNext runs first. When runs are still pending, one takes the freed slot and finishIfDone
    // then returns early.
    startNext();
    finishIfDone();
}

void SimulationLauncher::finishIfDone()
{
    if (!m_pending.isEmpty() || !m_running.isEmpty())
        return;
    printSummary();
    // Exit code 1 if any run ended in any status other than pass, otherwise 0.
    QCoreApplication::exit(hasFailures() ? 1 : 0);
}

void SimulationLauncher::printSummary()
{
    int passed = 0;
    QString failures;
    // Failures are listed after the counts, one line each, in the order the runs finished.
    for (const SimulationRunResult &result : qAsConst(m_results)) {
        if (result.status == SimulationRunStatusPass) {
            ++passed;
            continue;
        }
        failures += QStringLiteral("Failure: %1 status=%2 log=%3\n")
                        .arg(runLabel(result), statusText(result.status), result.logPath);
    }
    write(stdout,
          QStringLiteral("Summary: passed=%1 failed=%2 total=%3 durationMs=%4\n")
                  .arg(passed)
                  .arg(m_results.count() - passed)
                  .arg(m_results.count())
                  .arg(m_totalTimer.elapsed())
              + failures);
}

bool SimulationLauncher::hasFailures() const
{
    for (const SimulationRunResult &result : m_results) {
        if (result.status != SimulationRunStatusPass)
            return true;
    }
    return false;
}

bool SimulationLauncher::portBlocksFit() const
{
    // The last run's block (port base + stride ports) must end at or below
    // 65535, or the 16-bit port bases of the plan would have wrapped around.
    const qint64 blocksEnd = qint64(m_pending.count()) * m_options.portStride - 1;
    // Only the larger base is checked. For example, with 3 runs, stride 100 and bases 30000 and
    // 40000, blocksEnd is 299, and 40000 + 299 = 40299 ≤ 65535 passes.
    return qMax(m_options.portBase, m_options.serverPortBase) + blocksEnd <= 65535;
}

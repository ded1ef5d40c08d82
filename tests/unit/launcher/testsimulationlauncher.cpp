/*
 * Checks the energy-simulation launcher both as a program and in process. Each launch() starts the
 * launcher copied into one of three staging directories, with given arguments and extra
 * environment, and gathers its exit code, output lines and any ChildOutcome problem report into a
 * Launch. The plan tests instead build a SimulationLauncher directly and inspect the runs, ports
 * and paths from buildPlan. initTestCase must run first to stage the programs. init then removes
 * each stage's simulations directory, so every test sees the launcher's directories made afresh.
 * Child behaviour is steered through FAKE_SIMULATION_* variables handed to the fake simulation
 * program.
 */
#include "dcsimulationcase.h"
#include "simulationlauncher.h"

#include <tevratests/childoutcome.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// File name under which the launcher is copied into each stage; the stray-argument error message
// starts with it.
const QString launcherName = QStringLiteral("tevra-energy-simulation-launcher");
// The bare stage's refusal message ends with the stage path followed by this name, so the launcher
// looks for it beside itself.
const QString simulationName = QStringLiteral("tevra-energy-simulation");
// "full": the launcher beside the stand-in; "bare": the launcher alone;
// "unexecutable": beside a simulation program that cannot be executed.
const QStringList stageNames {QStringLiteral("full"), QStringLiteral("bare"),
                              QStringLiteral("unexecutable")};

// Everything one launcher run leaves behind, filled by launch(). finished is true only for a run
// that ended within the wait and exited normally.
struct Launch
{
    bool finished = false;
    int exitCode = -1;
    // A sanitizer's report on the launcher's error output, whatever its exit code.
    QString report;
    // Standard output split at newlines with empty lines dropped, so a trailing newline adds no
    // empty last entry.
    QStringList lines;
    QString standardOutput;
    QString standardError;
};

// Options for in-process plans; only filter, port base and stride are set. disabledCases shows
// that the defaults start at 30000 with a stride of 100. The cast keeps 16 bits; every row passes
// at most 65000.
SimulationLauncherOptions optionsWith(const QString &filter, int portBase, int portStride)
{
    SimulationLauncherOptions options;
    options.filter = filter;
    options.portBase = static_cast<quint16>(portBase);
    options.portStride = portStride;
    return options;
}

} // namespace

// The launcher's command line and plan, and its child runs: the real launcher
// program runs from a staging directory beside a stand-in simulation program.
class TestSimulationLauncher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void refusedLaunches_data();
    void refusedLaunches();
    void listedPlan_data();
    void listedPlan();
    void planPorts_data();
    void planPorts();
    void disabledCases();

    void childRuns_data();
    void childRuns();
    void childContract_data();
    void childContract();
    void jobLimit_data();
    void jobLimit();

private:
    QString stage(const QString &name) const;
    QString instanceDir(const QString &stageName, const QString &caseId) const;
    // Environment entries are NAME=value strings laid over this process's environment.
    Launch launch(const QString &stageName, const QStringList &arguments,
                  const QStringList &environment = {}) const;

    // Created under the working directory; all three stages live inside it and are removed with
    // the test object.
    QTemporaryDir m_stages {QDir::currentPath() + QStringLiteral("/stages-XXXXXX")};
};

// Every stage gets its own copy of the launcher, but only the full stage gets the fake simulation
// program.
void TestSimulationLauncher::initTestCase()
{
    QVERIFY(m_stages.isValid());
    for (const QString &name : stageNames) {
        QVERIFY(QDir().mkpath(stage(name)));
        QVERIFY(QFile::copy(QStringLiteral(LAUNCHER_PROGRAM), stage(name) + launcherName));
    }
    QVERIFY(QFile::copy(QStringLiteral(FAKE_SIMULATION_PROGRAM),
                        stage(QStringLiteral("full")) + simulationName));
    // A text file under the simulation program's name, opened without execute permission, so
    // starting it fails.
    QFile unexecutable(stage(QStringLiteral("unexecutable")) + simulationName);
    QVERIFY(unexecutable.open(QIODevice::WriteOnly));
    unexecutable.write("not a program\n");
}

// Each test starts without the directories that the runs of an earlier one made.
void TestSimulationLauncher::init()
{
    for (const QString &name : stageNames) {
        QDir simulations(stage(name) + QStringLiteral("simulations"));
        // An absent directory counts as cleaned; a failed removal fails the test at once.
        QVERIFY(!simulations.exists() || simulations.removeRecursively());
    }
}

// Launches that are turned down, plus one accepted with an empty plan, none of which may create
// directories. An empty standardErrorStart demands empty error output; any other value only a
// prefix of it.
void TestSimulationLauncher::refusedLaunches_data()
{
    QTest::addColumn<QString>("stageName");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("standardOutput");
    QTest::addColumn<QString>("standardErrorStart");

    const QStringList listing {QStringLiteral("--list")};
    // The option-value rows from here to the stride row expect exit code 2 and nothing on either
    // stream.
    QTest::newRow("no jobs") << "full" << QStringList {"--jobs", "0"} << 2 << ""
                             << "";
    QTest::newRow("no time-out") << "full" << QStringList {"--timeout-seconds", "0"} << 2 << ""
                                 << "";
    QTest::newRow("time-out not a number")
        << "full" << QStringList {"--timeout-seconds", "abc"} << 2 << ""
        << "";
    // 2147484 seconds is 2147484000 ms, past the largest int, 2147483647. The accepted row below
    // uses 2147483, whose 2147483000 ms still fits.
    QTest::newRow("time-out beyond the timer")
        << "full" << QStringList {"--timeout-seconds", "2147484"} << 2 << ""
        << "";
    // 1023 is refused; 1024 is accepted in the row of smallest values.
    QTest::newRow("privileged port base")
        << "full" << QStringList {"--port-base", "1023"} << 2 << ""
        << "";
    QTest::newRow("port base beyond 16 bits")
        << "full" << QStringList {"--port-base", "70000"} << 2 << ""
        << "";
    // A stride of 15 is refused, while 16 is accepted below.
    QTest::newRow("stride too small") << "full" << QStringList {"--port-stride", "15"} << 2 << ""
                                      << "";
    // Run on the bare stage: with no case matching, the launcher exits with 0 before it ever needs
    // the simulation program.
    QTest::newRow("smallest accepted values")
        << "bare" << QStringList {"--port-base",       "1024",    "--port-stride", "16",
                                  "--timeout-seconds", "2147483", "--filter",      "no such case"}
        << 0 << "No simulations matched.\n"
        << "";
    // Only the start of the error output is compared; it carries the bare stage's own path.
    QTest::newRow("simulation program missing")
        << "bare" << QStringList {"--filter", "dc-target"} << 2 << ""
        << "Simulation binary not found: " + stage(QStringLiteral("bare")) + simulationName + "\n";
    // A row is chosen with --filter; a bare case id must not run the whole catalogue.
    QTest::newRow("stray argument")
        << "full" << QStringList {"simulation-dc-target-time"} << 1 << ""
        << launcherName
            + ": Unexpected argument 'simulation-dc-target-time'. Select simulations with "
              "--filter.\n";
    // Seven runs of 100 ports from 65000 would wrap past 65535.
    QTest::newRow("port blocks wrap")
        << "full" << QStringList {"--filter", "dc-", "--port-base", "65000"} << 2 << ""
        << "Port blocks of 7 runs with stride 100";
}

// Whatever the outcome, no simulations directory may appear. Refusals and empty plans therefore
// end before any instance directory is made.
void TestSimulationLauncher::refusedLaunches()
{
    QFETCH(QString, stageName);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, standardOutput);
    QFETCH(QString, standardErrorStart);

    const Launch result = launch(stageName, arguments);
    QVERIFY(result.finished);
    // A non-empty report fails the row and is printed as the failure message.
    QVERIFY2(result.report.isEmpty(), qPrintable(result.report));
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.standardOutput, standardOutput);
    QVERIFY2(standardErrorStart.isEmpty() ? result.standardError.isEmpty()
                                          : result.standardError.startsWith(standardErrorStart),
             qPrintable(result.standardError));
    QVERIFY(!QFileInfo::exists(stage(stageName) + QStringLiteral("simulations")));
}

// Rows give the line count and the first and last lines of --list output. Each line reads family,
// name, [id], then enabled.
void TestSimulationLauncher::listedPlan_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("lastLine");

    // 26 enabled cases in all; the AC family is listed first and the multi-DC family last.
    QTest::newRow("every enabled case")
        << QStringList {"--list"} << 26 << "runAc Default [simulation-1-phase-32A] enabled"
        << "runMultiDc DC 3 chargers sharing [simulation-dc-3-chargers-sharing] enabled";
    // Upper-case DEFAULT still matches the six Default cases.
    QTest::newRow("filter ignores letter case")
        << QStringList {"--list", "--filter", "DEFAULT"} << 6
        << "runAc Default [simulation-1-phase-32A] enabled"
        << "runAc Default 3 phase 32A [simulation-3-phase-32A] enabled";
    // dc-target matches inside an id; first and last line are the same single run.
    QTest::newRow("filter on the id")
        << QStringList {"--list", "--filter", "dc-target"} << 1
        << "runDc DC target time charging [simulation-dc-target-time] enabled"
        << "runDc DC target time charging [simulation-dc-target-time] enabled";
}

void TestSimulationLauncher::listedPlan()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, lineCount);
    QFETCH(QString, firstLine);
    QFETCH(QString, lastLine);

    // Listing neither needs the simulation program nor creates directories.
    const Launch result = launch(QStringLiteral("bare"), arguments);
    QVERIFY(result.finished);
    QVERIFY2(result.report.isEmpty(), qPrintable(result.report));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.standardError, QString());
    QCOMPARE(result.lines.count(), lineCount);
    QCOMPARE(result.lines.first(), firstLine);
    QCOMPARE(result.lines.last(), lastLine);
    QVERIFY(!QFileInfo::exists(stage(QStringLiteral("bare")) + QStringLiteral("simulations")));
}

// A run at plan index i gets portBase + i × stride, and a server port base of 40000 + i × stride
// whatever portBase is. For the second run: 30000 + 1 × 100 = 30100 and 40000 + 100 = 40100.
void TestSimulationLauncher::planPorts_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("portBase");
    QTest::addColumn<int>("portStride");
    QTest::addColumn<int>("runCount");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("selector");
    QTest::addColumn<int>("runPortBase");
    QTest::addColumn<int>("runServerPortBase");

    QTest::newRow("first run") << "" << 30000 << 100 << 26 << 0 << "simulation-1-phase-32A"
                               << "runAc:Default" << 30000 << 40000;
    QTest::newRow("second run") << "" << 30000 << 100 << 26 << 1
                                << "simulation-spotmarket-only-1-phase-16A"
                                << "runAc:Spotmarket only" << 30100 << 40100;
    QTest::newRow("first DC run") << "" << 30000 << 100 << 26 << 15
                                  << "simulation-dc-surplus-charge-only"
                                  << "runDc:DC surplus only" << 31500 << 41500;
    QTest::newRow("last run") << "" << 30000 << 100 << 26 << 25
                              << "simulation-dc-3-chargers-sharing"
                              << "runMultiDc:DC 3 chargers sharing" << 32500 << 42500;
    // The plan is filtered first. The first DC run has index 15 in the full plan, giving 31500,
    // but index 0 here, so it starts at the base.
    QTest::newRow("index counts planned runs only")
        << "dc" << 30000 << 100 << 7 << 0 << "simulation-dc-surplus-charge-only"
        << "runDc:DC surplus only" << 30000 << 40000;
    // Index 2 at stride 16: 1024 + 32 = 1056, while the server base 40000 + 32 = 40032 ignores the
    // low port base.
    QTest::newRow("across families")
        << "3-CHARGERS" << 1024 << 16 << 3 << 2 << "simulation-dc-3-chargers-sharing"
        << "runMultiDc:DC 3 chargers sharing" << 1056 << 40032;
    // 65000 + 3 × 300 = 65900 wraps past 65535 to 364, and the server base is 40900. buildPlan
    // computes this, though the command-line check in refusedLaunches turns such blocks down.
    QTest::newRow("16-bit port arithmetic")
        << "dc-" << 65000 << 300 << 7 << 3 << "simulation-dc-daily-spot-market"
        << "runDc:DC daily spot market charging" << 364 << 40900;
}

// No program is started here. Instance paths are expected as instancesRoot() joined with the id,
// and config and log paths sit inside that directory.
void TestSimulationLauncher::planPorts()
{
    QFETCH(QString, filter);
    QFETCH(int, portBase);
    QFETCH(int, portStride);
    QFETCH(int, runCount);
    QFETCH(int, index);
    QFETCH(QString, id);
    QFETCH(QString, selector);
    QFETCH(int, runPortBase);
    QFETCH(int, runServerPortBase);

    const SimulationLauncher launcher(optionsWith(filter, portBase, portStride));
    const QList<PlannedSimulationRun> plan = launcher.buildPlan();
    QCOMPARE(plan.count(), runCount);
    const PlannedSimulationRun &run = plan.at(index);
    QCOMPARE(run.id, id);
    // rowSelector joins family and name with a colon, e.g. runDc:DC surplus only.
    QCOMPARE(rowSelector(run), selector);
    QCOMPARE(run.portBase, runPortBase);
    QCOMPARE(run.serverPortBase, runServerPortBase);
    QCOMPARE(run.instanceDir, SimulationLauncher::instancesRoot() + QLatin1Char('/') + id);
    QCOMPARE(run.configDir, run.instanceDir + QStringLiteral("/config"));
    QCOMPARE(run.logPath, run.instanceDir + QStringLiteral("/process.log"));
}

// Feeds buildPlan its own case source instead of the catalogue. The lambda yields the two DC cases
// for the DC family and nothing for any other, filtered through enabledSimulationCases.
void TestSimulationLauncher::disabledCases()
{
    DcSimulationCaseData parked;
    parked.id = QStringLiteral("parked");
    parked.enabled = false;
    DcSimulationCaseData active;
    active.id = QStringLiteral("active");
    DcSimulationCase parkedCase(parked);
    DcSimulationCase activeCase(active);
    const auto cases = [&](SimulationCaseBase::Family family, bool includeDisabled) {
        if (family != SimulationCaseBase::FamilyDc)
            return QList<SimulationCaseBase *>();
        return enabledSimulationCases({&parkedCase, &activeCase}, includeDisabled);
    };

    SimulationLauncherOptions options;
    QList<PlannedSimulationRun> plan = SimulationLauncher(options).buildPlan(cases);
    QCOMPARE(plan.count(), 1);
    QCOMPARE(plan.first().id, QStringLiteral("active"));
    QCOMPARE(plan.first().portBase, 30000);

    // With disabled cases included, the parked case keeps its place in the list and takes the
    // first port block, so the active one moves to 30100.
    options.includeDisabled = true;
    plan = SimulationLauncher(options).buildPlan(cases);
    QCOMPARE(plan.count(), 2);
    QCOMPARE(plan.at(0).id, QStringLiteral("parked"));
    // A planned run carries the case's enabled flag.
    QVERIFY(!plan.at(0).enabled);
    QCOMPARE(plan.at(1).portBase, 30100);
}

// FAKE_SIMULATION_BEHAVIOUR holds id=behaviour entries separated by semicolons. statuses lists the
// expected results sorted, and exitCode is 1 once any run does not pass.
void TestSimulationLauncher::childRuns_data()
{
    QTest::addColumn<QString>("stageName");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("behaviour");
    QTest::addColumn<int>("timeoutSeconds");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<int>("exitCode");

    // Children that end by themselves get a time-out that no loaded machine
    // reaches, so they can never be reported TIMEOUT by chance; a hanging
    // child times out whatever the time-out, so its row keeps it short.
    const int neverReached = 120;
    const QString dcTarget = QStringLiteral("simulation-dc-target-time");
    QTest::newRow("pass") << "full"
                          << "dc-target"
                          << "" << neverReached << QStringList {"PASS"} << 0;
    QTest::newRow("fail") << "full"
                          << "dc-target" << dcTarget + "=fail" << neverReached
                          << QStringList {"FAIL"} << 1;
    QTest::newRow("crash") << "full"
                           << "dc-target" << dcTarget + "=crash" << neverReached
                           << QStringList {"CRASH"} << 1;
    QTest::newRow("hang") << "full"
                          << "dc-target" << dcTarget + "=hang" << 1 << QStringList {"TIMEOUT"} << 1;
    // A start failure must not wait for the time-out.
    QTest::newRow("cannot be executed") << "unexecutable"
                                        << "dc-target"
                                        << "" << neverReached << QStringList {"START-FAIL"} << 1;
    // 3-chargers matches three runs. The AC case fails, the DC case crashes and the third, with no
    // behaviour set, passes; sorted, that is CRASH, FAIL, PASS.
    QTest::newRow("mixed") << "full"
                           << "3-chargers"
                           << "simulation-ac-3-chargers-sharing=fail;"
                              "simulation-dc-3-chargers-sharing=crash"
                           << neverReached << QStringList {"CRASH", "FAIL", "PASS"} << 1;
}

// Three jobs let several runs overlap, so output order varies and statuses and failure lines are
// compared sorted.
void TestSimulationLauncher::childRuns()
{
    QFETCH(QString, stageName);
    QFETCH(QString, filter);
    QFETCH(QString, behaviour);
    QFETCH(int, timeoutSeconds);
    QFETCH(QStringList, statuses);
    QFETCH(int, exitCode);

    const Launch result = launch(
        stageName,
        {"--filter", filter, "--timeout-seconds", QString::number(timeoutSeconds), "--jobs", "3"},
        {QStringLiteral("FAKE_SIMULATION_BEHAVIOUR=") + behaviour});
    QVERIFY(result.finished);
    QVERIFY2(result.report.isEmpty(), qPrintable(result.report));
    QCOMPARE(result.exitCode, exitCode);

    // Result lines in the plan's order of ids, matched against the statuses.
    const QRegularExpression resultLine(
        QStringLiteral("^(PASS|FAIL|CRASH|TIMEOUT|START-FAIL) ((\\S+) \\[.*\\]) \\d+ms log=(.*)$"));
    QMap<QString, QString> statusById;
    QStringList expectedFailures;
    for (const QString &line : result.lines) {
        const QRegularExpressionMatch match = resultLine.match(line);
        // Starting and Summary lines do not match and are skipped.
        if (!match.hasMatch())
            continue;
        const QString id = match.captured(3);
        QCOMPARE(match.captured(4), instanceDir(stageName, id) + QStringLiteral("process.log"));
        statusById.insert(id, match.captured(1));
        // Each non-passing run must reappear after the summary as a Failure line, e.g. Failure:
        // simulation-dc-target-time [DC target time charging] status=FAIL log=<path>.
        if (match.captured(1) != QLatin1String("PASS"))
            expectedFailures << QStringLiteral("Failure: %1 status=%2 log=%3")
                                    .arg(match.captured(2), match.captured(1), match.captured(4));
    }
    QStringList sortedStatuses = statusById.values();
    sortedStatuses.sort();
    QCOMPARE(sortedStatuses, statuses);

    // For the mixed row, 1 PASS of 3 expects Summary: passed=1 failed=2 total=3 durationMs=N.
    const int summaryIndex = result.lines.indexOf(
        QRegularExpression(QStringLiteral("^Summary: passed=%1 failed=%2 total=%3 durationMs=\\d+$")
                               .arg(statuses.count(QStringLiteral("PASS")))
                               .arg(statuses.count() - statuses.count(QStringLiteral("PASS")))
                               .arg(statuses.count())));
    QVERIFY2(summaryIndex >= 0, qPrintable(result.standardOutput));
    // Everything after the summary must be exactly the failure lines, in any order.
    QStringList failures = result.lines.mid(summaryIndex + 1);
    failures.sort();
    expectedFailures.sort();
    QCOMPARE(failures, expectedFailures);
}

// includeDisabled is the value the child must see for TEVRA_SIMULATION_INCLUDE_DISABLED. An empty
// value instead selects the silent child, whose log holds only a newline.
void TestSimulationLauncher::childContract_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("includeDisabled");

    // Neither the flag nor an inherited variable, so the expected log shows <unset>.
    QTest::newRow("plain") << QStringList() << ""
                           << "<unset>";
    // --include-disabled makes the launcher hand the child 1.
    QTest::newRow("disabled cases included") << QStringList {"--include-disabled"} << ""
                                             << "1";
    // A value already in the launcher's environment reaches the child unchanged.
    QTest::newRow("inherited value kept") << QStringList() << "TEVRA_SIMULATION_INCLUDE_DISABLED=7"
                                          << "7";
    QTest::newRow("silent child") << QStringList() << ""
                                  << "";
}

// A stale file is put in the instance directory beforehand; the run must remove it and create the
// home and translations directories.
void TestSimulationLauncher::childContract()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, environment);
    QFETCH(QString, includeDisabled);

    const QString id = QStringLiteral("simulation-dc-target-time");
    const QString instance = instanceDir(QStringLiteral("full"), id);
    QVERIFY(QDir().mkpath(instance));
    QFile stale(instance + QStringLiteral("stale.log"));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();

    // The row's environment entry may be empty; launch() skips empty entries.
    QStringList launcherEnvironment {environment};
    if (includeDisabled.isEmpty())
        launcherEnvironment << QStringLiteral("FAKE_SIMULATION_BEHAVIOUR=%1=silent").arg(id);
    const Launch result
        = launch(QStringLiteral("full"), arguments + QStringList {"--filter", "dc-target"},
                 launcherEnvironment);
    QVERIFY(result.finished);
    QVERIFY2(result.report.isEmpty(), qPrintable(result.report));
    QCOMPARE(result.exitCode, 0);
    // The first output line announces the run with its name and its port blocks, here the defaults
    // 30000 and 40000.
    QCOMPARE(result.lines.first(),
             QStringLiteral("Starting %1 [DC target time charging] portBase=30000 "
                            "serverPortBase=40000")
                 .arg(id));

    QVERIFY(!stale.exists());
    QVERIFY(QFileInfo(instance + QStringLiteral("home")).isDir());
    QVERIFY(QFileInfo(instance + QStringLiteral("translations")).isDir());

    QFile log(instance + QStringLiteral("process.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The fake program logs its arguments, working directory and environment. The working
    // directory is the stage itself, while HOME and the translations path point into the instance
    // directory.
    const QString expectedLog = includeDisabled.isEmpty()
        ? QStringLiteral("\n")
        : QStringLiteral("args=runDc:DC target time charging|-maxwarnings|0\n"
                         "cwd=%1\n"
                         "TEVRA_SIMULATION_PORT_BASE=30000\n"
                         "TEVRA_SIMULATION_SERVER_PORT_BASE=40000\n"
                         "TEVRA_SIMULATION_INSTANCE_ID=%2\n"
                         "TEVRA_DEFAULT_CONFIG_PATH=/tmp/tevra-test\n"
                         "TEVRA_TRANSLATIONS_PATH=%3translations\n"
                         "HOME=%3home\n"
                         "TEVRA_SIMULATION_INCLUDE_DISABLED=%4\n"
                         "on stderr\n"
                         "end\n")
              .arg(QDir(stage(QStringLiteral("full"))).absolutePath(), id, instance,
                   includeDisabled);
    QCOMPARE(QString::fromUtf8(log.readAll()), expectedLog);
}

void TestSimulationLauncher::jobLimit_data()
{
    QTest::addColumn<int>("jobs");

    QTest::newRow("one after another") << 1;
    QTest::newRow("three at once") << 3;
}

void TestSimulationLauncher::jobLimit()
{
    // jobs is both the --jobs limit and the number of children that wait for each other.
    QFETCH(int, jobs);

    // The first `jobs` children wait for each other, so a launcher that starts
    // fewer at once runs into the time-out; a launcher that starts them all
    // never comes near it.
    QTemporaryDir rendezvous;
    QVERIFY(rendezvous.isValid());
    const Launch result = launch(
        QStringLiteral("full"),
        {"--filter", "dc-", "--jobs", QString::number(jobs), "--timeout-seconds", "120"},
        {QStringLiteral("FAKE_SIMULATION_RENDEZVOUS=%1:%2").arg(rendezvous.path()).arg(jobs)});
    QVERIFY(result.finished);
    QVERIFY2(result.report.isEmpty(), qPrintable(result.report));
    QCOMPARE(result.exitCode, 0);

    QStringList started;
    int running = 0;
    int mostRunning = 0;
    // Tracks runs in flight from the output: each Starting line adds one, each PASS line takes one
    // away, and the peak must equal the job limit.
    for (const QString &line : result.lines) {
        if (line.startsWith(QLatin1String("Starting "))) {
            // The second space-separated field is the id, e.g. simulation-dc-target-time from
            // Starting simulation-dc-target-time [DC target time charging] ...
            started << line.section(QLatin1Char(' '), 1, 1);
            mostRunning = qMax(mostRunning, ++running);
        } else if (line.startsWith(QLatin1String("PASS "))) {
            --running;
        }
    }
    QCOMPARE(mostRunning, jobs);
    QStringList planned;
    // Runs must start in plan order; the plan is rebuilt in process with the same filter and the
    // default ports.
    for (const PlannedSimulationRun &run :
         SimulationLauncher(optionsWith(QStringLiteral("dc-"), 30000, 100)).buildPlan())
        planned << run.id;
    QCOMPARE(started, planned);
    QVERIFY(result.lines.indexOf(
                QRegularExpression(QStringLiteral("Summary: passed=7 failed=0 total=7 .*")))
            >= 0);
}

// The trailing slash lets callers append file and directory names directly.
QString TestSimulationLauncher::stage(const QString &name) const
{
    return m_stages.filePath(name) + QLatin1Char('/');
}

// Matches the log paths the launcher prints, e.g. the stage path, then
// simulations/instances/simulation-dc-target-time/.
QString TestSimulationLauncher::instanceDir(const QString &stageName, const QString &caseId) const
{
    return stage(stageName) + QStringLiteral("simulations/instances/") + caseId + QLatin1Char('/');
}

Launch TestSimulationLauncher::launch(const QString &stageName, const QStringList &arguments,
                                      const QStringList &environment) const
{
    QProcessEnvironment processEnvironment = QProcessEnvironment::systemEnvironment();
    for (const QString &variable : environment) {
        // Each entry is split at its first '=' only:
        // FAKE_SIMULATION_BEHAVIOUR=simulation-dc-target-time=fail sets FAKE_SIMULATION_BEHAVIOUR
        // to simulation-dc-target-time=fail.
        if (!variable.isEmpty())
            processEnvironment.insert(variable.section(QLatin1Char('='), 0, 0),
                                      variable.section(QLatin1Char('='), 1));
    }
    QProcess process;
    process.setProcessEnvironment(processEnvironment);
    process.start(stage(stageName) + launcherName, arguments);

    Launch result;
    // Longer than any child's time-out, so a launch that ends is never cut short.
    result.finished
        = process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.standardOutput = QString::fromLocal8Bit(process.readAllStandardOutput());
    // The error output is read once and used twice: as raw bytes for ChildOutcome::problemOf and
    // decoded for standardError.
    const QByteArray errors = process.readAllStandardError();
    result.report = ChildOutcome::problemOf(process, errors, ChildOutcome::End::KilledByTest);
    result.standardError = QString::fromLocal8Bit(errors);
    result.lines = result.standardOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return result;
}

QTEST_GUILESS_MAIN(TestSimulationLauncher)
#include "testsimulationlauncher.moc"

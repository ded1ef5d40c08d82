/*
 * Parses and range-checks the launcher's command line into SimulationLauncherOptions, then hands
 * them to a SimulationLauncher started from the event loop. An invalid option value ends the
 * program with exit code 2 before any simulation runs. A stray positional argument ends it with
 * EXIT_FAILURE. Otherwise the exit code is whatever the launcher passes to QCoreApplication::exit.
 */
#include "simulationlauncher.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

// The launcher selects rows with --filter only. A row named on its own would
// otherwise be ignored and the whole catalogue run, so it ends the program
// the way the parser ends it for an option it does not know.
[[noreturn]] void refuseStrayArgument(const QString &argument)
{
    const QString message
        = QStringLiteral("%1: Unexpected argument '%2'. Select simulations with --filter.\n")
              .arg(QCoreApplication::applicationName(), argument);
    // The message goes straight to stderr, and std::exit ends the process at once, before the
    // event loop or any launcher exists.
    std::fputs(qPrintable(message), stderr);
    std::exit(EXIT_FAILURE);
}

// The checked option values; nullopt for the first value that is not a number
// of its type or fails its range check.
std::optional<SimulationLauncherOptions> parseOptions(const QCoreApplication &application)
{
    // The default job count falls back to 1 when the reported thread count is not positive.
    const int idealThreads = QThread::idealThreadCount();
    const QCommandLineOption jobs(
        {QStringLiteral("j"), QStringLiteral("jobs")},
        QStringLiteral("Maximum number of simulations to run in parallel."),
        QStringLiteral("count"), QString::number(idealThreads > 0 ? idealThreads : 1));
    const QCommandLineOption timeoutSeconds(QStringLiteral("timeout-seconds"),
                                            QStringLiteral("Per-simulation timeout in seconds."),
                                            QStringLiteral("seconds"), QStringLiteral("3600"));
    const QCommandLineOption filter(QStringLiteral("filter"),
                                    QStringLiteral("Only run simulations whose id, row name, "
                                                   "simulation name, or title contains the given "
                                                   "text."),
                                    QStringLiteral("text"));
    const QCommandLineOption list(QStringLiteral("list"),
                                  QStringLiteral("List planned simulations without running them."));
    const QCommandLineOption includeDisabled(
        QStringLiteral("include-disabled"),
        QStringLiteral("Include parked simulations that are disabled by default."));
    const QCommandLineOption portBase(QStringLiteral("port-base"),
                                      QStringLiteral("Base TCP port assigned to the first child "
                                                     "process."),
                                      QStringLiteral("port"), QStringLiteral("30000"));
    const QCommandLineOption portStride(QStringLiteral("port-stride"),
                                        QStringLiteral("Port block size reserved per child "
                                                       "process."),
                                        QStringLiteral("count"), QStringLiteral("100"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Runs tevra energy simulation rows in parallel child processes."));
    parser.addHelpOption();
    parser.addOptions({jobs, timeoutSeconds, filter, list, includeDisabled, portBase, portStride});
    // QCommandLineParser::process itself prints and exits for --help and for unknown options.
    parser.process(application);
    if (!parser.positionalArguments().isEmpty())
        refuseStrayArgument(parser.positionalArguments().constFirst());

    SimulationLauncherOptions options;
    bool ok = false;
    // A non-number or a value below 1 rejects the whole command line; for example, "-j 0" or "-j
    // four" makes main return 2.
    options.jobs = parser.value(jobs).toInt(&ok);
    if (!ok || options.jobs <= 0)
        return std::nullopt;
    // The time-out runs on a millisecond timer, which must not overflow.
    options.timeoutSeconds = parser.value(timeoutSeconds).toInt(&ok);
    // For example, int max 2147483647 / 1000 = 2147483, so 2147483 s becomes 2147483000 ms, which
    // fits, while 2147484 is refused.
    if (!ok || options.timeoutSeconds <= 0
        || options.timeoutSeconds > std::numeric_limits<int>::max() / 1000)
        return std::nullopt;
    // toUShort fails above 65535, so together with this check the base lies in 1024–65535.
    options.portBase = parser.value(portBase).toUShort(&ok);
    if (!ok || options.portBase < 1024)
        return std::nullopt;
    options.portStride = parser.value(portStride).toInt(&ok);
    // Each child gets a block of at least 16 ports.
    if (!ok || options.portStride < 16)
        return std::nullopt;

    options.filter = parser.value(filter);
    options.list = parser.isSet(list);
    options.includeDisabled = parser.isSet(includeDisabled);
    // The server port base is fixed rather than set by an option; the launcher later checks that
    // both bases plus all blocks stay within 65535.
    options.serverPortBase = 40000;
    return options;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    // The name is set before parsing so it appears in the help text and in refuseStrayArgument's
    // message.
    QCoreApplication::setApplicationName(QStringLiteral("tevra-energy-simulation-launcher"));

    const std::optional<SimulationLauncherOptions> options = parseOptions(application);
    if (!options)
        return 2;

    SimulationLauncher launcher(*options);
    // start() may call QCoreApplication::exit, which does nothing while no event loop runs, so
    // start() is queued to run once exec() has begun.
    QTimer::singleShot(0, &launcher, [&launcher] { launcher.start(); });
    return application.exec();
}

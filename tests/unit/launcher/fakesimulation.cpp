// Stands in for the simulation program beside the launcher under test. It
// reports its arguments, working directory and environment, then behaves as
// FAKE_SIMULATION_BEHAVIOUR ("<instance id>=<mode>;...") says for its
// instance: pass (default), fail, crash, hang or silent. With
// FAKE_SIMULATION_RENDEZVOUS ("<directory>:<count>") it first waits until that
// many children have started.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QThread>

#include <csignal>
#include <cstdio>

namespace {

QString modeOf(const QString &instanceId)
{
    const QStringList entries
        = qEnvironmentVariable("FAKE_SIMULATION_BEHAVIOUR").split(QLatin1Char(';'));
    for (const QString &entry : entries) {
        const QString key = instanceId + QLatin1Char('=');
        if (entry.startsWith(key))
            return entry.mid(key.length());
    }
    return QStringLiteral("pass");
}

void waitForSiblings(const QString &instanceId)
{
    const QStringList rendezvous
        = qEnvironmentVariable("FAKE_SIMULATION_RENDEZVOUS").split(QLatin1Char(':'));
    if (rendezvous.count() != 2)
        return;
    QDir directory(rendezvous.at(0));
    QFile(directory.filePath(instanceId)).open(QIODevice::WriteOnly);
    while (directory.entryList(QDir::Files).count() < rendezvous.at(1).toInt())
        QThread::msleep(20);
}

void report(const QStringList &arguments)
{
    QTextStream out(stdout);
    out << "args=" << arguments.join(QLatin1Char('|')) << '\n';
    out << "cwd=" << QDir::currentPath() << '\n';
    for (const char *name :
         {"TEVRA_SIMULATION_PORT_BASE", "TEVRA_SIMULATION_SERVER_PORT_BASE",
          "TEVRA_SIMULATION_INSTANCE_ID", "TEVRA_DEFAULT_CONFIG_PATH", "TEVRA_TRANSLATIONS_PATH",
          "HOME", "TEVRA_SIMULATION_INCLUDE_DISABLED"}) {
        out << name << '='
            << (qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name)
                                                : QStringLiteral("<unset>"))
            << '\n';
    }
    out.flush();
    // The launcher merges both channels into its log.
    std::fputs("on stderr\n", stderr);
    std::fflush(stderr);
    // No line break at the end: the launcher's log adds one.
    out << "end";
    out.flush();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QString instanceId = qEnvironmentVariable("TEVRA_SIMULATION_INSTANCE_ID");
    const QString mode = modeOf(instanceId);
    if (mode == QLatin1String("silent"))
        return 0;

    waitForSiblings(instanceId);
    report(application.arguments().mid(1));
    if (mode == QLatin1String("fail"))
        return 3;
    if (mode == QLatin1String("crash"))
        std::raise(SIGKILL);
    if (mode == QLatin1String("hang"))
        return application.exec();
    return 0;
}

// Opens "energy.conf" as a start does, then stores one key of it again and
// again as a setter does, each value one more than the one before, with a
// pause between writes in which the event loop runs. Prints "answered <value>"
// once a write returns, and "stored <value>" where it returned without a
// warning and with nothing kept; each warning goes to standard error, so that a test in another
// process knows what this one acknowledged, however it ends. Once all writes
// are answered, it goes on until every change it kept is stored, then ends;
// with "--exit-at-once", it ends at once, as a core that is stopped.
// A key with "%1" in it is a key of its own for each value, the value in its
// name. With 0 writes it is a start that only reads.
//   settings-writer <key> <first value> <writes> [<pause in ms> [--exit-at-once]]

#include "energysettings.h"
#include "keptsettingschanges.h"
#include "settingschange.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

bool warned = false;

void printWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    warned = true;
    std::fprintf(stderr, "%s\n", qPrintable(message));
    std::fflush(stderr);
}

void store(const QString &key, int value)
{
    warned = false;
    SettingsChange change;
    change.setValue(key.contains(QLatin1String("%1")) ? key.arg(value) : key, value);
    EnergySettings().store(change);
    std::printf("answered %d\n", value);
    if (!warned && KeptSettingsChanges::isEmpty())
        std::printf("stored %d\n", value);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const bool exitAtOnce = arguments.value(5) == QLatin1String("--exit-at-once");
    if (arguments.size() < 4 || arguments.size() > 6 || (arguments.size() == 6 && !exitAtOnce)) {
        std::fprintf(stderr,
                     "usage: settings-writer <key> <first value> <writes> [<pause> "
                     "[--exit-at-once]]\n");
        return 2;
    }
    qInstallMessageHandler(printWarnings);
    const QString key = arguments.at(1);
    const int first = arguments.at(2).toInt();
    const int last = first + arguments.at(3).toInt() - 1;
    const int pause = arguments.value(4).toInt();
    EnergySettings().value(key);

    int next = first;
    QTimer writes;
    writes.setInterval(pause);
    QObject::connect(&writes, &QTimer::timeout, [&]() {
        if (next <= last)
            store(key, next++);
        else if (exitAtOnce || KeptSettingsChanges::isEmpty())
            application.quit();
        else
            writes.setInterval(50);
    });
    writes.start();
    return application.exec();
}

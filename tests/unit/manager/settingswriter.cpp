// Opens "energy.conf" as a start does, then stores one key of it again and
// again through the guarded write, as a setter does: each value one more than
// the one before. Prints "stored <value>" once a write returns without a
// warning, and each warning on standard error, so that a test in another
// process knows what this one acknowledged, however it ends. With 0 writes it
// is a start that only reads.
//   settings-writer <key> <first value> <writes>

#include "energysettings.h"
#include "settingsfilewrite.h"

#include <QCoreApplication>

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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: settings-writer <key> <first value> <writes>\n");
        return 2;
    }
    qInstallMessageHandler(printWarnings);
    const QString key = arguments.at(1);
    const int first = arguments.at(2).toInt();
    const int writes = arguments.at(3).toInt();
    EnergySettings().value(key);
    for (int value = first; value < first + writes; ++value) {
        warned = false;
        EnergySettings settings;
        SettingsFileWrite::store(settings, [&](QSettings &file) { file.setValue(key, value); });
        if (!warned) {
            std::printf("stored %d\n", value);
            std::fflush(stdout);
        }
    }
    return 0;
}

#include <tevracore/tevracore.h>

#include <QCoreApplication>

using namespace tevraserver;

// The exit code of this program's own.
static const int exitCode = 3;

// Starts the core with the experiences and energy plug-ins that the
// environment names, then ends without shutting it down, as a program does
// whose set-up fails after the core started: Qt's clean-up at exit then
// deletes the plug-ins it loaded.
int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    TevraCore *core = TevraCore::instance();
    QObject::connect(core, &TevraCore::initialized, &application,
                     [] { QCoreApplication::exit(exitCode); });
    core->init();
    return application.exec();
}

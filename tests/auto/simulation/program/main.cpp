#include "simulation.h"
#include "rowcheckedrun.h"

#include <QCoreApplication>
#include <QTest>

int main(int argc, char *argv[])
{
    // Every replayed minute turns the event loop several times; Qt's own dispatcher
    // wakes it with a fraction of the system calls of the GLib one.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication application(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
    Simulation simulation;
    QTEST_SET_MAIN_SOURCE_PATH
    return RowCheckedRun::exec(&simulation, argc, argv);
}

#include "simulation.h"

#include <QCoreApplication>
#include <QTest>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
    Simulation simulation;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&simulation, argc, argv);
}

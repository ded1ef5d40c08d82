/*
 * Runs the price suite through RowCheckedRun::exec, under a core application with 96 DPI forced
 * and the QTest source path set.
 */
#include "pricesuite.h"
#include "rowcheckedrun.h"

#include <QCoreApplication>
#include <QTest>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
    PriceSuite suite;
    QTest::setMainSourcePath("tests/auto/spotmarket/pricesuite");
    return RowCheckedRun::exec(&suite, argc, argv);
}

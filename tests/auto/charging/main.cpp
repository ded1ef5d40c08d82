/*
 * Runs the charging suite inside a core application fixed at 96 DPI, handing execution to
 * RowCheckedRun instead of a plain QTest run.
 */
#include "plugsuite.h"
#include "rowcheckedrun.h"

#include <QCoreApplication>
#include <QTest>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    PlugSuite suite;
    QTest::setMainSourcePath("tests/auto/charging/plugsuite", "tests/auto/charging");
    return RowCheckedRun::exec(&suite, argc, argv);
}

/*
 * Runs the catalogue tests and then the energy-log tests, exiting with the sum of their failure
 * counts.
 */
#include "testcasecatalogue.h"
#include "testenergylogs.h"

#include <QCoreApplication>
#include <QTest>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    TestCaseCatalogue catalogue;
    TestEnergyLogs energyLogs;
    int failures = QTest::qExec(&catalogue, argc, argv);
    failures += QTest::qExec(&energyLogs, argc, argv);
    return failures;
}

#ifndef SIMULATIONCHECK_H
#define SIMULATIONCHECK_H

#include <QString>

// A QTest verification whose statement text and message are given as data,
// for checks that helpers make on behalf of a run. Records the failure and
// answers false; the caller ends its run then.
bool simulationCheck(bool condition, const char *statement, const QString &message,
                     const char *file, int line);

#define SIMULATION_CHECK(condition, statement, message) \
    simulationCheck((condition), (statement), (message), __FILE__, __LINE__)

#endif // SIMULATIONCHECK_H

#ifndef SIMULATIONLOGGING_H
#define SIMULATIONLOGGING_H

#include <QLoggingCategory>
#include <QString>

// The simulation program's own category; the start-up, the runs and their
// helpers log under it and under no other.
Q_DECLARE_LOGGING_CATEGORY(dcSimulation)

// Filter rules of the runs: the manager's debug output is on only when verbose.
QString simulationLoggingRules(bool verbose);

#endif // SIMULATIONLOGGING_H

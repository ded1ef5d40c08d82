#ifndef SIMULATIONLOGGING_H
#define SIMULATIONLOGGING_H

#include <QLoggingCategory>
#include <QString>

// The simulation program's own category; the start-up, the runs and their
// helpers log under it and under no other.
Q_DECLARE_LOGGING_CATEGORY(dcSimulation)

// Filter rules of the runs: the manager's debug output is on only when verbose.
QString simulationLoggingRules(bool verbose);

// Switches the runs between the quiet and the verbose rules. Setting rules
// refilters every category in the process, so a replay sets them only where a
// verbose window begins or ends, not on every step.
class SimulationLoggingSwitch
{
public:
    // Starts quiet.
    SimulationLoggingSwitch();

    void setVerbose(bool verbose);

private:
    bool m_verbose = false;
};

#endif // SIMULATIONLOGGING_H

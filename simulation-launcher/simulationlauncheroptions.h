/*
 * Holds the launcher's settings and their defaults: one job, an hour's time-out, and port bases
 * 30000 and 40000 with stride 100.
 */
#ifndef SIMULATIONLAUNCHEROPTIONS_H
#define SIMULATIONLAUNCHEROPTIONS_H

#include <QString>

// The launcher's parsed command line.
struct SimulationLauncherOptions
{
    int jobs = 1;
    int timeoutSeconds = 3600;
    bool includeDisabled = false;
    bool list = false;
    QString filter;
    quint16 portBase = 30000;
    quint16 serverPortBase = 40000;
    int portStride = 100;
};

#endif // SIMULATIONLAUNCHEROPTIONS_H

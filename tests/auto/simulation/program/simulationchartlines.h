#ifndef SIMULATIONCHARTLINES_H
#define SIMULATIONCHARTLINES_H

#include "simulationcasedata.h"

#include <QStringList>

// The gnuplot lines of the simulation charts. Each builder answers a fresh
// list whose last element is an empty line; powerBalanceCount is the number
// of replayed entries, the range of the iterations axis.
class SimulationChartLines
{
public:
    static QStringList originalData(int powerBalanceCount);
    static QStringList simulation(const QString &title, int powerBalanceCount);
    static QStringList spotMarketData(int powerBalanceCount);
    static QStringList multiChargerSimulation(const QString &title, int powerBalanceCount,
                                              int chargerCount);
    // The chart of a single charger, with the price strip below it when the
    // spot market is on.
    static QStringList singleChargerChart(const QString &title, int powerBalanceCount,
                                          bool spotMarketEnabled);
    // "script.gnuplot": the original-data chart, then the given simulation
    // chart, twice as high when tall.
    static QStringList script(const SimulationCaseData &data, int powerBalanceCount,
                              const QStringList &simulationChart, bool tall);
};

#endif // SIMULATIONCHARTLINES_H

#ifndef SIMULATIONCASEDATA_H
#define SIMULATIONCASEDATA_H

#include <QDateTime>
#include <QString>

// What every simulation case has in common: its identity and the replayed
// stretch of its recorded energy log.
struct SimulationCaseData
{
    QString id;
    QString rowName;
    QString simulationName;
    QString title;
    QString database;
    QDateTime simulationStart;
    int hours = 0;
    int sampleRate = 1;
    double productionFactor = 0.0;
    bool enabled = true;
};

#endif // SIMULATIONCASEDATA_H

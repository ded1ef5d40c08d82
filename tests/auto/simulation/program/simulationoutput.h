#ifndef SIMULATIONOUTPUT_H
#define SIMULATIONOUTPUT_H

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTextStream>

// What one run leaves on disk: its output directory under
// simulations/workspace with the two CSV files, the chart scripts and the
// charts gnuplot renders from them, and copies of the charts in
// simulations/results, which replace those of an earlier run. Every failure
// but a chart copy's is recorded as a QTest failure and answered with false;
// the run ends then.
class SimulationOutput
{
public:
    explicit SimulationOutput(const QString &simulationName);

    // Creates the directories and opens "simulation.csv" and "original.csv".
    bool prepare();
    QTextStream &simulationLog();
    QTextStream &originalLog();

    // Closes the CSV files, writes "script.gnuplot" (and, when given, the
    // interactive viewing script), renders the charts and copies them.
    bool finish(const QStringList &scriptLines, const QStringList &viewingScriptLines = {});

private:
    bool writeScript(const QString &fileName, const QStringList &lines, const char *statement);
    bool render();
    // Replaces the chart of an earlier run; a chart that cannot be copied is
    // logged and does not fail the run.
    void copyToResults(const QString &chart);

    QString m_simulationName;
    QDir m_outputDir;
    QDir m_resultsDir;
    QFile m_simulationFile;
    QFile m_originalFile;
    QTextStream m_simulationStream;
    QTextStream m_originalStream;
};

#endif // SIMULATIONOUTPUT_H

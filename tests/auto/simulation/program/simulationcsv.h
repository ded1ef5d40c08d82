#ifndef SIMULATIONCSV_H
#define SIMULATIONCSV_H

#include <QTextStream>

// Rows of the simulation's CSV files: every value, the last one too, is
// followed by ", "; a row ends with a line feed. Numbers keep the stream's
// defaults (6 significant digits for doubles).
template<typename... Values>
void writeCsvValues(QTextStream &stream, const Values &...values)
{
    ((stream << values << ", "), ...);
}

template<typename... Values>
void writeCsvRow(QTextStream &stream, const Values &...values)
{
    writeCsvValues(stream, values...);
    stream << '\n';
}

#endif // SIMULATIONCSV_H

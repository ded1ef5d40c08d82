#ifndef ENERGYLOGSCHEMA_H
#define ENERGYLOGSCHEMA_H

class QSqlDatabase;
class QStringList;

// The tables and indexes of an energy log file. Recorded logs carry the
// tables without indexes; opening one adds the indexes and nothing else.
class EnergyLogSchema
{
public:
    // Creates what is missing on an open connection. Stops at the first
    // failing statement with one warning naming it.
    static bool create(QSqlDatabase &database);
    // Each column that a replay reads and a present table lacks, as
    // 'column "c" of table "t"'. A row read without the column gives 0, so
    // such a log would otherwise replay as zeros.
    static QStringList missingReplayColumns(const QSqlDatabase &database);
};

#endif // ENERGYLOGSCHEMA_H

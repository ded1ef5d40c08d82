#ifndef ENERGYLOGSCHEMA_H
#define ENERGYLOGSCHEMA_H

class QSqlDatabase;

// The tables and indexes of an energy log file. Recorded logs carry the
// tables without indexes; opening one adds the indexes and nothing else.
class EnergyLogSchema
{
public:
    // Creates what is missing on an open connection. Stops at the first
    // failing statement with one warning naming it.
    static bool create(QSqlDatabase &database);
};

#endif // ENERGYLOGSCHEMA_H

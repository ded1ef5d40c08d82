#ifndef ENERGYLOGWRITER_H
#define ENERGYLOGWRITER_H

#include "logsample.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVector>

// Writes an energy-log database: the four tables and two indexes of the
// logger's schema and their rows, all in one transaction. The metadata table
// also names the generator, which tells a stand-in log from a recorded one.
class EnergyLogWriter
{
public:
    EnergyLogWriter(const QString &path, const QString &generator);
    ~EnergyLogWriter();

    EnergyLogWriter(const EnergyLogWriter &) = delete;
    EnergyLogWriter &operator=(const EnergyLogWriter &) = delete;

    // Replaces any file at the path with an empty log; false on failure.
    bool create();
    bool addPowerBalance(int sampleRate, const LogSample &sample);
    bool addThingPower(int sampleRate, const QString &thingId, const LogSample &sample);
    bool addThingCache(const QString &thingId, double totalConsumed, double totalProduced);
    bool commit();

    QString lastError() const;

private:
    bool insertMetadata(const QSqlDatabase &database);
    bool prepareInserts(const QSqlDatabase &database);
    bool exec(const QString &statement);
    bool exec(QSqlQuery &query);

    QString m_path;
    QString m_generator;
    QSqlQuery m_powerBalanceInsert;
    QSqlQuery m_thingPowerInsert;
    QSqlQuery m_thingCacheInsert;
    QString m_connectionName;
    QString m_lastError;
};

#endif // ENERGYLOGWRITER_H

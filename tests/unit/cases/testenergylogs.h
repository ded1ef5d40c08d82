#ifndef TESTENERGYLOGS_H
#define TESTENERGYLOGS_H

#include <QObject>
#include <QSqlDatabase>
#include <QTemporaryDir>

// The energy logs carried as resources: their schema, their one-minute
// coverage and the physics of their rows.
class TestEnergyLogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void schema_data();
    void schema();
    void minuteCoverage_data();
    void minuteCoverage();
    void replayWindows();
    void balanceAndCounters_data();
    void balanceAndCounters();
    void coarseSeriesAverageMinutes();

private:
    void addDatabaseColumn();
    QSqlDatabase open(const QString &resourceName);

    QTemporaryDir m_directory;
};

#endif // TESTENERGYLOGS_H

#ifndef RECORDEDLOG_H
#define RECORDEDLOG_H

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QUuid>
#include <QVariant>

// An energy log file laid out like the recorded ones: the four tables with
// the metadata row and no index, written and read through its own connection.
class RecordedLog
{
public:
    enum Mode {
        Create, // lays out a new recorded log
        Open, // inspects an existing file
    };

    explicit RecordedLog(const QString &path, Mode mode = Create);
    ~RecordedLog();

    QString path() const;

    void addPowerBalance(const QDateTime &timestamp, int sampleRate, double consumption,
                         double totalConsumption = 0, double totalReturn = 0);
    void addThingPower(const QDateTime &timestamp, int sampleRate, const QUuid &thingId,
                       double currentPower, double totalConsumption = 0,
                       double totalProduction = 0);

    // One value of a query on the file (0 rows gives a null variant).
    QVariant scalar(const QString &statement, const QVariantList &boundValues = {});
    QStringList column(const QString &statement, const QVariantList &boundValues = {});

private:
    void exec(const QString &statement, const QVariantList &boundValues);

    QString m_path;
    QString m_connectionName;
};

#endif // RECORDEDLOG_H

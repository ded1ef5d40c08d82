#ifndef ENERGYLOGGER_H
#define ENERGYLOGGER_H

#include "livelog.h"

#include <tevraenergy/energylogs.h>
#include <tevraenergy/powerbalancelogentry.h>
#include <tevraenergy/thingpowerlogentry.h>
#include <tevra/localtime.h>
#include <tevra/typeduuid.h>

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSqlDatabase>

#include <functional>

class QSqlRecord;

// The energy logs of the mock energy experience on an SQLite file: the log
// queries, the thing cache, and the sampling, downsampling, trimming and gap
// rectification of the series.
class EnergyLogger : public EnergyLogs
{
    Q_OBJECT
public:
    struct SampleConfig
    {
        SampleRate baseSampleRate;
        int maxSamples;
    };

    explicit EnergyLogger(const QString &databasePath, QObject *parent = nullptr);
    ~EnergyLogger() override;

    PowerBalanceLogEntries powerBalanceLogs(SampleRate sampleRate, const QDateTime &from = {},
                                            const QDateTime &to = {}) const override;
    ThingPowerLogEntries thingPowerLogs(SampleRate sampleRate, const QList<ThingId> &thingIds = {},
                                        const QDateTime &from = {},
                                        const QDateTime &to = {}) const override;

    PowerBalanceLogEntry latestLogEntry(SampleRate sampleRate) const;
    ThingPowerLogEntry latestLogEntry(SampleRate sampleRate, const ThingId &thingId) const;
    QDateTime oldestPowerBalanceTimestamp(SampleRate sampleRate) const;
    QDateTime newestPowerBalanceTimestamp(SampleRate sampleRate) const;
    QDateTime oldestThingPowerTimestamp(const ThingId &thingId, SampleRate sampleRate) const;
    QDateTime newestThingPowerTimestamp(const ThingId &thingId, SampleRate sampleRate) const;
    static PowerBalanceLogEntry powerBalanceEntryFromRecord(const QSqlRecord &record);

    QList<ThingId> loadThingIds() const;
    void storeThingCacheEntry(const ThingId &thingId, double totalEnergyConsumed,
                              double totalEnergyProduced);
    ThingPowerLogEntry retrieveThingCacheEntry(const ThingId &thingId) const;
    void removeThingLogs(const ThingId &thingId);

    static QDateTime nextSampleTimestamp(SampleRate sampleRate, const QDateTime &dateTime);
    static QDateTime calculateSampleStart(const QDateTime &sampleEnd, SampleRate sampleRate,
                                          int sampleCount);
    void scheduleNextSample(SampleRate sampleRate, const QDateTime &now = LocalTime::now());

    bool samplePowerBalance(SampleRate sampleRate, SampleRate baseSampleRate,
                            const QDateTime &sampleEnd);
    bool insertPowerBalance(const QDateTime &timestamp, SampleRate sampleRate, double consumption,
                            double production, double acquisition, double storage,
                            double totalConsumption, double totalProduction,
                            double totalAcquisition, double totalReturn);
    bool sampleThingsPower(SampleRate sampleRate, SampleRate baseSampleRate,
                           const QDateTime &sampleEnd);
    bool sampleThingPower(const ThingId &thingId, SampleRate sampleRate, SampleRate baseSampleRate,
                          const QDateTime &sampleEnd);
    bool insertThingPower(const QDateTime &timestamp, SampleRate sampleRate, const ThingId &thingId,
                          double currentPower, double totalConsumption, double totalProduction);
    void trimPowerBalance(SampleRate sampleRate, const QDateTime &beforeTime);
    void trimThingPower(const ThingId &thingId, SampleRate sampleRate, const QDateTime &beforeTime);

    void logPowerBalance(double consumption, double production, double acquisition, double storage,
                         double totalConsumption, double totalProduction, double totalAcquisition,
                         double totalReturn);
    void logThingPower(const ThingId &thingId, double currentPower, double totalConsumption,
                       double totalProduction);

    void rectifySamples(SampleRate sampleRate, SampleRate baseSampleRate);

    // How far back the one-minute series is kept, in minutes; 0 when the
    // database could not be initialised.
    int minuteRetention() const;
    QMap<SampleRate, SampleConfig> sampleConfigs() const;
    QList<ThingId> knownThings() const;

private slots:
    void sample();

private:
    // How many periods of the base rate the sample from start to end holds:
    // the days of a month, the months of a year, the periods of a day as its
    // clock shows them (23 or 25 hours where the clocks change, 23 where they
    // skip half an hour, and eight 3-hour periods all the same).
    static double basePeriodCount(const QDateTime &sampleStart, const QDateTime &sampleEnd,
                                  SampleRate baseSampleRate);
    bool initDB();
    void addConfig(SampleRate sampleRate, SampleRate baseSampleRate, int maxSamples);
    void sampleMinute(const QDateTime &sampleEnd);
    void rectifyPowerBalance(SampleRate sampleRate, SampleRate baseSampleRate,
                             const QDateTime &nextSample);
    void rectifyThingPower(const ThingId &thingId, SampleRate sampleRate, SampleRate baseSampleRate,
                           const QDateTime &nextSample);
    QDateTime queryTimestamp(const QString &statement, const QVariantList &boundValues,
                             const QString &column) const;
    int trim(const QString &statement, const QVariantList &boundValues);
    // The end of the period after the newest sample while it lies before the
    // series' next-sample time; null when the gap is closed, and with a
    // warning when that end does not lie after the newest sample.
    static QDateTime nextMissingSample(SampleRate sampleRate, const QDateTime &newestSample,
                                       const QDateTime &nextSample);
    QDateTime rectificationStart(const QDateTime &newestSample, SampleRate sampleRate,
                                 const QDateTime &nextSample) const;
    // Runs the inserts of one series' fillers in one transaction and answers
    // how many there were; a transaction that fails is logged.
    int insertFillers(const QString &series, const std::function<int()> &insert);

    QString m_databasePath;
    LiveLog<PowerBalanceLogEntry> m_powerBalanceLiveLog;
    QHash<ThingId, LiveLog<ThingPowerLogEntry>> m_thingPowerLiveLogs;
    QHash<SampleRate, QDateTime> m_nextSamples;
    QSqlDatabase m_db;
    QString m_connectionName;
    int m_minuteRetention = 0;
    QMap<SampleRate, SampleConfig> m_configs;
};

#endif // ENERGYLOGGER_H

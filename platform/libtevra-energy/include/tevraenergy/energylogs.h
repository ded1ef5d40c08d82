#ifndef TEVRAENERGY_ENERGYLOGS_H
#define TEVRAENERGY_ENERGYLOGS_H

#include "powerbalancelogentries.h"
#include "thingpowerlogentries.h"

#include <tevra/typeduuid.h>

#include <QDateTime>
#include <QList>
#include <QObject>

// The energy log: power balance and per-thing power over time.
class EnergyLogs : public QObject
{
    Q_OBJECT
public:
    // Minutes per sample. SampleRateAny (0) means "any rate" where a rate is
    // asked for; converting a key text outside the enum gives -1 (QMetaEnum).
    enum SampleRate {
        SampleRateAny = 0,
        SampleRate1Min = 1,
        SampleRate15Mins = 15,
        SampleRate1Hour = 60,
        SampleRate3Hours = 180,
        SampleRate1Day = 1440,
        SampleRate1Week = 10080,
        SampleRate1Month = 43200,
        SampleRate1Year = 525600,
    };
    Q_ENUM(SampleRate)

    explicit EnergyLogs(QObject *parent = nullptr);

    // A "from" or "to" bound as clients give it, in seconds since the epoch,
    // as a date-time: clamped to the years 1 to 9999 (beyond them no
    // conversion to milliseconds must overflow); a null one for no value.
    static QDateTime boundFromSeconds(const QVariant &seconds);

    // A null date-time is no bound.
    virtual PowerBalanceLogEntries powerBalanceLogs(SampleRate sampleRate,
                                                    const QDateTime &from = QDateTime(),
                                                    const QDateTime &to = QDateTime()) const = 0;
    // No ids means every thing.
    virtual ThingPowerLogEntries thingPowerLogs(SampleRate sampleRate,
                                                const QList<ThingId> &thingIds = QList<ThingId>(),
                                                const QDateTime &from = QDateTime(),
                                                const QDateTime &to = QDateTime()) const = 0;

signals:
    // One per added entry; a live one-minute entry comes during the minute its timestamp names.
    void powerBalanceEntryAdded(EnergyLogs::SampleRate sampleRate,
                                const PowerBalanceLogEntry &entry);
    void thingPowerEntryAdded(EnergyLogs::SampleRate sampleRate, const ThingPowerLogEntry &entry);
};

#endif // TEVRAENERGY_ENERGYLOGS_H

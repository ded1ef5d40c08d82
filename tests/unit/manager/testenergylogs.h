#ifndef TESTENERGYLOGS_H
#define TESTENERGYLOGS_H

#include <tevraenergy/energylogs.h>

// An energy log without stored entries: its signals carry only the entries a
// test emits itself.
class TestEnergyLogs : public EnergyLogs
{
    Q_OBJECT

public:
    explicit TestEnergyLogs(QObject *parent = nullptr);

    PowerBalanceLogEntries powerBalanceLogs(SampleRate sampleRate, const QDateTime &from,
                                            const QDateTime &to) const override;
    ThingPowerLogEntries thingPowerLogs(SampleRate sampleRate, const QList<ThingId> &thingIds,
                                        const QDateTime &from, const QDateTime &to) const override;
};

#endif // TESTENERGYLOGS_H

/*
 * Implements an energy log with no stored history. Both queries ignore their sample rate, time
 * range and thing ids and return empty lists, so any log data the manager sees comes only from
 * signals a test emits itself.
 */
#include "testenergylogs.h"

TestEnergyLogs::TestEnergyLogs(QObject *parent)
    : EnergyLogs(parent)
{ }

PowerBalanceLogEntries TestEnergyLogs::powerBalanceLogs(SampleRate sampleRate,
                                                        const QDateTime &from,
                                                        const QDateTime &to) const
{
    Q_UNUSED(sampleRate)
    Q_UNUSED(from)
    Q_UNUSED(to)
    return PowerBalanceLogEntries();
}

ThingPowerLogEntries TestEnergyLogs::thingPowerLogs(SampleRate sampleRate,
                                                    const QList<ThingId> &thingIds,
                                                    const QDateTime &from,
                                                    const QDateTime &to) const
{
    Q_UNUSED(sampleRate)
    Q_UNUSED(thingIds)
    Q_UNUSED(from)
    Q_UNUSED(to)
    return ThingPowerLogEntries();
}

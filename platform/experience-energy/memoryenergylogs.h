#ifndef EXPERIENCEENERGY_MEMORYENERGYLOGS_H
#define EXPERIENCEENERGY_MEMORYENERGYLOGS_H

#include <tevraenergy/energylogs.h>

namespace tevraserver {

// The core's energy log, kept in memory for the life of the core. It holds
// one-minute entries only and keeps the newest week of them.
class MemoryEnergyLogs : public EnergyLogs
{
    Q_OBJECT
public:
    explicit MemoryEnergyLogs(QObject *parent = nullptr);

    PowerBalanceLogEntries powerBalanceLogs(SampleRate sampleRate,
                                            const QDateTime &from = QDateTime(),
                                            const QDateTime &to = QDateTime()) const override;
    ThingPowerLogEntries thingPowerLogs(SampleRate sampleRate,
                                        const QList<ThingId> &thingIds = QList<ThingId>(),
                                        const QDateTime &from = QDateTime(),
                                        const QDateTime &to = QDateTime()) const override;

    // Store the entry and announce it with the one-minute rate.
    void addPowerBalanceEntry(const PowerBalanceLogEntry &entry);
    void addThingPowerEntry(const ThingPowerLogEntry &entry);

private:
    PowerBalanceLogEntries m_powerBalanceEntries;
    ThingPowerLogEntries m_thingPowerEntries;
};

} // namespace tevraserver

#endif // EXPERIENCEENERGY_MEMORYENERGYLOGS_H

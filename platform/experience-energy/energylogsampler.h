#ifndef EXPERIENCEENERGY_ENERGYLOGSAMPLER_H
#define EXPERIENCEENERGY_ENERGYLOGSAMPLER_H

#include <QDateTime>
#include <QObject>

class QTimer;
class ThingManager;

namespace tevraserver {

class EnergyManagerImplementation;
class MemoryEnergyLogs;

// Adds the live one-minute entries: at the start of every local minute one
// power-balance entry and one thing-power entry per thing with a
// "currentPower" state, all stamped with that minute in local time.
class EnergyLogSampler : public QObject
{
    Q_OBJECT
public:
    EnergyLogSampler(EnergyManagerImplementation *energyManager, MemoryEnergyLogs *logs,
                     ThingManager *thingManager, QObject *parent = nullptr);

    // Adds the entries of the minute that now lies in, unless that minute has
    // them already, and waits for the next minute.
    void sample(const QDateTime &now);

private:
    void scheduleNextSample(const QDateTime &now);

    EnergyManagerImplementation *m_energyManager;
    MemoryEnergyLogs *m_logs;
    ThingManager *m_thingManager;
    QTimer *m_timer;
    QDateTime m_lastSampledMinute;
};

} // namespace tevraserver

#endif // EXPERIENCEENERGY_ENERGYLOGSAMPLER_H

#include "energylogsampler.h"

#include "energymanagerimplementation.h"
#include "memoryenergylogs.h"

#include <tevra/localtime.h>
#include <tevra/loggingcategories.h>
#include <tevra/thingmanager.h>

#include <QTimer>

namespace tevraserver {

static const QString currentPowerState = QStringLiteral("currentPower");
// Fire a little after the minute starts so that the minute read is the new one.
static const int minuteStartDelayMs = 20;

// The start of the local minute that now lies in, by the clock in force at
// now: in the hour that the autumn change repeats, the second pass's minute.
static QDateTime minuteOf(const QDateTime &now)
{
    return LocalTime::previousMultiple(now.addMSecs(1), 1);
}

EnergyLogSampler::EnergyLogSampler(EnergyManagerImplementation *energyManager,
                                   MemoryEnergyLogs *logs, ThingManager *thingManager,
                                   QObject *parent)
    : QObject(parent)
    , m_energyManager(energyManager)
    , m_logs(logs)
    , m_thingManager(thingManager)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, [this] { sample(LocalTime::now()); });
    scheduleNextSample(LocalTime::now());
}

void EnergyLogSampler::scheduleNextSample(const QDateTime &now)
{
    const QDateTime nextMinute = LocalTime::nextMultiple(now, 1);
    qint64 untilNextMinute = now.msecsTo(nextMinute);
    // A timer with a negative interval never fires, and the log would stop.
    if (untilNextMinute <= 0) {
        qCWarning(dcExperiences) << "The next minute's entries are due at" << nextMinute
                                 << "which is not after" << now << "; they are taken in a minute";
        untilNextMinute = 60000;
    }
    m_timer->start(static_cast<int>(untilNextMinute) + minuteStartDelayMs);
}

void EnergyLogSampler::sample(const QDateTime &now)
{
    const QDateTime minute = minuteOf(now);
    // An early timer must not stamp a minute twice.
    if (minute != m_lastSampledMinute) {
        m_lastSampledMinute = minute;
        m_logs->addPowerBalanceEntry(PowerBalanceLogEntry(
            minute, m_energyManager->currentPowerConsumption(),
            m_energyManager->currentPowerProduction(), m_energyManager->currentPowerAcquisition(),
            m_energyManager->currentPowerStorage(), m_energyManager->totalConsumption(),
            m_energyManager->totalProduction(), m_energyManager->totalAcquisition(),
            m_energyManager->totalReturn()));
        const Things things = m_thingManager->thingList();
        for (const Thing *thing : things) {
            if (!thing->hasState(currentPowerState))
                continue;
            m_logs->addThingPowerEntry(ThingPowerLogEntry(
                minute, thing->id(), thing->stateValue(currentPowerState).toDouble(),
                thing->stateValue(QStringLiteral("totalEnergyConsumed")).toDouble(),
                thing->stateValue(QStringLiteral("totalEnergyProduced")).toDouble()));
        }
    }
    scheduleNextSample(now);
}

} // namespace tevraserver

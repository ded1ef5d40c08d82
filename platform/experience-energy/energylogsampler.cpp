#include "energylogsampler.h"

#include "energymanagerimplementation.h"
#include "memoryenergylogs.h"

#include <tevra/thingmanager.h>

#include <QTimer>

namespace tevraserver {

static const QString currentPowerState = QStringLiteral("currentPower");
// Fire a little after the minute starts so that the minute read is the new one.
static const int minuteStartDelayMs = 20;

static QDateTime currentMinute()
{
    const QDateTime now = QDateTime::currentDateTime();
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute()));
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
    connect(m_timer, &QTimer::timeout, this, &EnergyLogSampler::sample);
    scheduleNextSample();
}

void EnergyLogSampler::scheduleNextSample()
{
    const qint64 untilNextMinute
        = QDateTime::currentDateTime().msecsTo(currentMinute().addSecs(60));
    m_timer->start(static_cast<int>(untilNextMinute) + minuteStartDelayMs);
}

void EnergyLogSampler::sample()
{
    const QDateTime minute = currentMinute();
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
    scheduleNextSample();
}

} // namespace tevraserver

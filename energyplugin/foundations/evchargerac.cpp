#include "evchargerac.h"
#include "stateaction.h"
#include "nominalphasevoltage.h"
#include "tevraenergylogging.h"

// Time ran backwards (the simulation mixes replayed times with the wall clock):
// restart the lock now rather than hold it until the clock catches up.
static void restartIfAfter(QDateTime &lockStart, const QDateTime &now)
{
    if (lockStart.isValid() && now.isValid() && lockStart > now)
        lockStart = now;
}

static QString lockTimeText(const QDateTime &dateTime)
{
    return dateTime.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

EvChargerAc::EvChargerAc(ThingManager *thingManager, Thing *thing)
    : QObject(thing)
    , m_thingManager(thingManager)
    , m_thing(thing)
{
    m_lockTimer.setInterval(1000);
    m_lockTimer.setSingleShot(true);
    connect(&m_lockTimer, &QTimer::timeout, this, &EvChargerAc::onLockTimerTimeout);
}

ThingId EvChargerAc::thingId() const
{
    return m_thing->id();
}

Thing *EvChargerAc::thing() const
{
    return m_thing;
}

QString EvChargerAc::name() const
{
    return m_thing->name();
}

int EvChargerAc::chargingEnabledLockDuration() const
{
    return m_chargingEnabledLockDuration;
}

void EvChargerAc::setChargingEnabledLockDuration(int seconds)
{
    m_chargingEnabledLockDuration = seconds;
}

int EvChargerAc::chargingCurrentLockDuration() const
{
    return m_chargingCurrentLockDuration;
}

void EvChargerAc::setChargingCurrentLockDuration(int seconds)
{
    m_chargingCurrentLockDuration = seconds;
}

bool EvChargerAc::lockCountdownEnabled() const
{
    return m_lockCountdownEnabled;
}

void EvChargerAc::setLockCountdownEnabled(bool enabled)
{
    m_lockCountdownEnabled = enabled;
    if (!enabled)
        m_lockTimer.stop();
    else if (m_chargingEnabledLocked)
        m_lockTimer.start();
}

int EvChargerAc::remainingChargingEnabledLockDuration() const
{
    return m_remainingChargingEnabledLockDuration;
}

bool EvChargerAc::chargingEnabledLocked() const
{
    return m_chargingEnabledLocked;
}

bool EvChargerAc::chargingCurrentLocked(const QDateTime &now) const
{
    if (!m_lastChargingCurrentChange.isValid())
        return false;
    restartIfAfter(m_lastChargingCurrentChange, now);
    return m_lastChargingCurrentChange.secsTo(now) < m_chargingCurrentLockDuration;
}

void EvChargerAc::resetChargingEnabledLock()
{
    m_lockTimer.stop();
    m_chargingEnabledLockStart = QDateTime();
    const bool wasLocked = m_chargingEnabledLocked;
    const int previousRemaining = m_remainingChargingEnabledLockDuration;
    m_chargingEnabledLocked = false;
    m_remainingChargingEnabledLockDuration = -1;
    if (wasLocked)
        emit chargingEnabledLockedChanged(false);
    if (previousRemaining != -1)
        emit remainingChargingEnabledLockDurationChanged(-1);
}

void EvChargerAc::resetLocks()
{
    resetChargingEnabledLock();
    m_lastChargingCurrentChange = QDateTime();
    m_chargeRefusal.reset();
}

void EvChargerAc::updateChargingEnabledLock(const QDateTime &now)
{
    if (!m_chargingEnabledLockStart.isValid()) {
        m_chargingEnabledLocked = false;
        return;
    }

    restartIfAfter(m_chargingEnabledLockStart, now);
    const qint64 elapsed = m_chargingEnabledLockStart.secsTo(now);
    const int duration = m_chargingEnabledLockDuration;

    if (elapsed > duration) {
        if (m_chargingEnabledLocked) {
            qCWarning(dcTevraEnergy()) << "EV charger" << name() << "power is now unlocked";
            setRemainingChargingEnabledLockDuration(-1);
            m_chargingEnabledLocked = false;
            emit chargingEnabledLockedChanged(false);
            m_lockTimer.stop();
        }
        return;
    }

    setRemainingChargingEnabledLockDuration(duration - static_cast<int>(elapsed));
    // A slot connected to the remaining-time signal may have changed the lock.
    if (m_chargingEnabledLocked)
        return;
    qCWarning(dcTevraEnergy()) << "EV charger" << name() << "power is now locked for" << duration
                               << "seconds";
    m_chargingEnabledLocked = true;
    emit chargingEnabledLockedChanged(true);
    if (m_lockCountdownEnabled)
        m_lockTimer.start();
}

double EvChargerAc::maxChargingCurrent() const
{
    return m_thing->stateValue(QStringLiteral("maxChargingCurrent")).toDouble();
}

uint EvChargerAc::maxChargingCurrentMinValue() const
{
    return m_thing->state(QStringLiteral("maxChargingCurrent")).minValue().toUInt();
}

uint EvChargerAc::maxChargingCurrentMaxValue() const
{
    return m_thing->state(QStringLiteral("maxChargingCurrent")).maxValue().toUInt();
}

double EvChargerAc::maxChargingCurrentStepSize() const
{
    return m_thing->thingClass()
        .stateTypes()
        .findByName(QStringLiteral("maxChargingCurrent"))
        .stepSize();
}

uint EvChargerAc::phaseCount() const
{
    if (!m_thing->hasState(QStringLiteral("phaseCount")))
        return 1;
    const uint phaseCount = m_thing->stateValue(QStringLiteral("phaseCount")).toUInt();
    if (phaseCount == 0) {
        qCWarning(dcTevraEnergy()) << "EV charger reports 0 phases... That can't be right... "
                                      "Adjusting to 1.";
        return 1;
    }
    return phaseCount;
}

bool EvChargerAc::phaseSwitchingAvailable() const
{
    return m_thing->hasState(QStringLiteral("desiredPhaseCount"));
}

uint EvChargerAc::activePhases() const
{
    if (!m_thing->hasState(QStringLiteral("currentPower"))
        || m_thing->stateValue(QStringLiteral("currentPower")).toDouble() == 0)
        return 0;

    // A phase carries load when its current, or without a current its power, is not 0.
    auto phaseActive = [this](const QString &phase) {
        const QString current = QStringLiteral("currentPhase") + phase;
        if (m_thing->hasState(current))
            return m_thing->stateValue(current).toDouble() != 0;
        const QString power = QStringLiteral("currentPowerPhase") + phase;
        return m_thing->hasState(power) && m_thing->stateValue(power).toDouble() != 0;
    };

    uint phases = 0;
    if (phaseActive(QStringLiteral("A")))
        phases |= 1;
    if (phaseActive(QStringLiteral("B")))
        phases |= 2;
    if (phaseActive(QStringLiteral("C")))
        phases |= 4;
    return phases;
}

bool EvChargerAc::power() const
{
    return m_thing->stateValue(QStringLiteral("power")).toBool();
}

bool EvChargerAc::pluggedIn() const
{
    if (!m_thing->hasState(QStringLiteral("pluggedIn")))
        return true;
    return m_thing->stateValue(QStringLiteral("pluggedIn")).toBool();
}

bool EvChargerAc::charging() const
{
    if (m_thing->hasState(QStringLiteral("charging")))
        return m_thing->stateValue(QStringLiteral("charging")).toBool();
    return power() && pluggedIn();
}

bool EvChargerAc::connected() const
{
    if (!m_thing->thingClass().interfaces().contains(QStringLiteral("connectable")))
        return true;
    return m_thing->stateValue(QStringLiteral("connected")).toBool();
}

bool EvChargerAc::isSmartMeterConsumer() const
{
    return m_thing->thingClass().interfaces().contains(QStringLiteral("smartmeterconsumer"));
}

double EvChargerAc::currentPower() const
{
    const ThingClass &thingClass = m_thing->thingClass();
    if (thingClass.hasStateType(QStringLiteral("currentPower")))
        return m_thing->stateValue(QStringLiteral("currentPower")).toDouble();

    // Without a meter, assume a charging charger draws its maximum current.
    const QString runningState = thingClass.hasStateType(QStringLiteral("charging"))
        ? QStringLiteral("charging")
        : QStringLiteral("power");
    if (!m_thing->stateValue(runningState).toBool())
        return 0;
    return maxChargingCurrent() * nominalPhaseVoltage * phaseCount();
}

bool EvChargerAc::chargeRefusalLatched() const
{
    return m_chargeRefusal.latched();
}

void EvChargerAc::updateChargeRefusal(const QDateTime &now)
{
    m_chargeRefusal.update(isSmartMeterConsumer(), pluggedIn(), power(),
                           m_chargingEnabledLockDuration, now, currentPower());
}

ThingActionInfo *EvChargerAc::setPower(bool power, const QDateTime &now, bool forced,
                                       bool lockApplies)
{
    const bool changed = power != this->power();
    updateChargingEnabledLock(now);

    if (!forced && m_chargingEnabledLocked && changed) {
        qCDebug(dcTevraEnergy()) << "Charging enabled is locked since"
                                 << m_chargingEnabledLockStart.secsTo(now)
                                 << "seconds. Lock duration is" << m_chargingEnabledLockDuration
                                 << "seconds."
                                 << "Last action:" << lockTimeText(m_chargingEnabledLockStart)
                                 << "now:" << lockTimeText(now);
        return nullptr;
    }

    ThingActionInfo *info
        = executeStateAction(m_thingManager, m_thing, QStringLiteral("power"), power);
    connect(info, &ThingActionInfo::finished, this, [this, info, changed, now, lockApplies]() {
        if (info->status() != Thing::ThingErrorNoError || !changed)
            return;
        if (lockApplies) {
            m_chargingEnabledLockStart = now;
            updateChargingEnabledLock(now);
        } else {
            resetChargingEnabledLock();
        }
    });
    return info;
}

ThingActionInfo *EvChargerAc::setMaxChargingCurrent(const QDateTime &now, bool forced,
                                                    double ampere)
{
    if (!forced && chargingCurrentLocked(now)) {
        qCDebug(dcTevraEnergy()) << "Adjust the charging current is locked since"
                                 << m_lastChargingCurrentChange.secsTo(now)
                                 << "seconds. Lock duration is" << m_chargingCurrentLockDuration
                                 << "seconds."
                                 << "Last action:" << lockTimeText(m_lastChargingCurrentChange)
                                 << "now:" << lockTimeText(now);
        return nullptr;
    }

    // Keep the current within the state type's bounds; where they cross, the maximum
    // wins. A bound the type does not declare does not limit.
    const StateType stateType
        = m_thing->thingClass().stateTypes().findByName(QStringLiteral("maxChargingCurrent"));
    double value = ampere;
    if (stateType.minValue().isValid())
        value = qMax(value, stateType.minValue().toDouble());
    if (stateType.maxValue().isValid())
        value = qMin(value, stateType.maxValue().toDouble());

    const bool changed = value != maxChargingCurrent();
    ThingActionInfo *info
        = executeStateAction(m_thingManager, m_thing, QStringLiteral("maxChargingCurrent"), value);
    connect(info, &ThingActionInfo::finished, this, [this, info, changed, now]() {
        if (info->status() == Thing::ThingErrorNoError && changed)
            m_lastChargingCurrentChange = now;
    });
    return info;
}

ThingActionInfo *EvChargerAc::setDesiredPhaseCount(int phaseCount)
{
    return executeStateAction(m_thingManager, m_thing, QStringLiteral("desiredPhaseCount"),
                              phaseCount);
}

void EvChargerAc::onLockTimerTimeout()
{
    updateChargingEnabledLock(QDateTime::currentDateTime());
    if (m_chargingEnabledLocked)
        m_lockTimer.start();
}

void EvChargerAc::setRemainingChargingEnabledLockDuration(int seconds)
{
    if (m_remainingChargingEnabledLockDuration == seconds)
        return;
    m_remainingChargingEnabledLockDuration = seconds;
    emit remainingChargingEnabledLockDurationChanged(seconds);
}

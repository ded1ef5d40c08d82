/*
 * Adapts an AC charger thing for the charging manager. State ids are resolved once from the thing
 * class, reads fall back to defaults when a state is absent, and actions go through the thing
 * manager. Two locks throttle commands. A successful power toggle starts the charging-enabled
 * lock, which is tracked from a LockStart and can be counted down by a one-second single-shot
 * timer. A successful current change starts the current lock. Callers pass the time explicitly, so
 * one cycle judges everything against one clock value.
 */
#include "evchargerac.h"
#include "declaredrange.h"
#include "stateaction.h"
#include "nominalphasevoltage.h"
#include "tevraenergylogging.h"

// Day-first wall-clock text, used only in the debug output when a command is refused.
static QString lockTimeText(const QDateTime &dateTime)
{
    return dateTime.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

EvChargerAc::EvChargerAc(ThingManager *thingManager, Thing *thing)
    : QObject(thing)
    , m_thingManager(thingManager)
    , m_thing(thing)
    , m_states(thing->thingClass())
    , m_connectable(thing->thingClass().interfaces().contains(QStringLiteral("connectable")))
    , m_smartMeterConsumer(
          thing->thingClass().interfaces().contains(QStringLiteral("smartmeterconsumer")))
{
    // The single-shot timer is restarted from its own timeout while the lock holds, so the
    // countdown stops by itself when the lock opens.
    m_lockTimer.setInterval(1000);
    m_lockTimer.setSingleShot(true);
    connect(&m_lockTimer, &QTimer::timeout, this, &EvChargerAc::onLockTimerTimeout);
}

// Names the class lacks yield null ids, which the readers below test to choose their fallbacks.
EvChargerAc::StateIds::StateIds(const ThingClass &thingClass)
{
    const auto id
        = [&thingClass](const char *name) { return thingClass.stateTypeId(QLatin1String(name)); };
    power = id("power");
    pluggedIn = id("pluggedIn");
    charging = id("charging");
    connected = id("connected");
    currentPower = id("currentPower");
    maxChargingCurrent = id("maxChargingCurrent");
    phaseCount = id("phaseCount");
    desiredPhaseCount = id("desiredPhaseCount");
    // Indexes 0, 1 and 2 are phases A, B and C, and match bits 0, 1 and 2 in activePhases().
    phaseCurrents = {id("currentPhaseA"), id("currentPhaseB"), id("currentPhaseC")};
    phasePowers = {id("currentPowerPhaseA"), id("currentPowerPhaseB"), id("currentPowerPhaseC")};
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
    // Takes effect at the next lock update. An engaged lock and its remaining-time figure are not
    // re-evaluated here.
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
    // Enabling while locked resumes the countdown at once. Disabling only stops the ticking and
    // leaves the lock as it is.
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
    // Locked while fewer seconds than the duration have passed. With 10 s, a change at 12:00:00
    // keeps the lock until 12:00:10.
    return m_lastChargingCurrentChange.secondsUntil(now, msecsSinceEpoch(now))
        < m_chargingCurrentLockDuration;
}

void EvChargerAc::resetChargingEnabledLock()
{
    // Clearing the start makes later updates report unlocked. The signals fire only for values
    // that actually changed.
    m_lockTimer.stop();
    m_chargingEnabledLockStart = LockStart();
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
    // The current lock and the refusal latch are also forgotten, so the next current command and
    // refusal check start fresh.
    m_lastChargingCurrentChange = LockStart();
    m_chargeRefusal.reset();
}

void EvChargerAc::updateChargingEnabledLock(const QDateTime &now)
{
    // No start means unlocked, set without any signal. This is the case before the first power
    // change and after a reset.
    if (!m_chargingEnabledLockStart.isValid()) {
        m_chargingEnabledLocked = false;
        return;
    }

    const qint64 elapsed = m_chargingEnabledLockStart.secondsUntil(now, msecsSinceEpoch(now));
    const int duration = m_chargingEnabledLockDuration;

    // The lock holds while elapsed <= duration. With 300 s, it is still locked with 0 remaining at
    // 300 s and opens at 301 s.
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

    // Updated on every call inside the window, so the remaining figure and its signal follow the
    // time passed in.
    setRemainingChargingEnabledLockDuration(duration - static_cast<int>(elapsed));
    // A slot connected to the remaining-time signal may have changed the lock.
    if (m_chargingEnabledLocked)
        return;
    qCWarning(dcTevraEnergy()) << "EV charger" << name() << "power is now locked for" << duration
                               << "seconds";
    // Reached only on the first update inside a fresh window. It engages the lock and starts the
    // countdown if that is enabled.
    m_chargingEnabledLocked = true;
    emit chargingEnabledLockedChanged(true);
    if (m_lockCountdownEnabled)
        m_lockTimer.start();
}

double EvChargerAc::maxChargingCurrent() const
{
    return m_thing->stateValue(m_states.maxChargingCurrent).toDouble();
}

uint EvChargerAc::maxChargingCurrentMinValue() const
{
    // The bounds come from the state as the thing reports it. An absent bound converts to 0.
    return m_thing->state(m_states.maxChargingCurrent).minValue().toUInt();
}

uint EvChargerAc::maxChargingCurrentMaxValue() const
{
    return m_thing->state(m_states.maxChargingCurrent).maxValue().toUInt();
}

double EvChargerAc::maxChargingCurrentStepSize() const
{
    // The step size is looked up by name in the class's state types, not through the cached id.
    return m_thing->thingClass()
        .stateTypes()
        .findByName(QStringLiteral("maxChargingCurrent"))
        .stepSize();
}

uint EvChargerAc::phaseCount() const
{
    // A charger without a phase count state is treated as single-phase.
    if (m_states.phaseCount.isNull())
        return 1;
    const uint phaseCount = m_thing->stateValue(m_states.phaseCount).toUInt();
    if (phaseCount == 0) {
        qCWarning(dcTevraEnergy()) << "EV charger reports 0 phases... That can't be right... "
                                      "Adjusting to 1.";
        return 1;
    }
    return phaseCount;
}

bool EvChargerAc::phaseSwitchingAvailable() const
{
    return !m_states.desiredPhaseCount.isNull();
}

uint EvChargerAc::activePhases() const
{
    // No meter, or a meter reading 0, means no phase is active whatever the per-phase values say.
    if (m_states.currentPower.isNull()
        || m_thing->stateValue(m_states.currentPower).toDouble() == 0)
        return 0;

    // A phase carries load when its current, or without a current its power, is not 0.
    const auto phaseActive = [this](const StateTypeId &current, const StateTypeId &power) {
        if (!current.isNull())
            return m_thing->stateValue(current).toDouble() != 0;
        return !power.isNull() && m_thing->stateValue(power).toDouble() != 0;
    };
    // Bit n is set for phase n. For example, currents of 6, 0 and 6 A on A, B and C give 0b101 =
    // 5.
    uint phases = 0;
    for (int phase = 0; phase < 3; ++phase) {
        if (phaseActive(m_states.phaseCurrents[phase], m_states.phasePowers[phase]))
            phases |= 1u << phase;
    }
    return phases;
}

bool EvChargerAc::power() const
{
    return m_thing->stateValue(m_states.power).toBool();
}

bool EvChargerAc::pluggedIn() const
{
    // Without the state, the charger counts as plugged in.
    if (m_states.pluggedIn.isNull())
        return true;
    return m_thing->stateValue(m_states.pluggedIn).toBool();
}

bool EvChargerAc::charging() const
{
    if (!m_states.charging.isNull())
        return m_thing->stateValue(m_states.charging).toBool();
    // Without a charging state, charging means powered and plugged in.
    return power() && pluggedIn();
}

bool EvChargerAc::connected() const
{
    // A thing whose class lacks the connectable interface counts as always connected.
    if (!m_connectable)
        return true;
    return m_thing->stateValue(m_states.connected).toBool();
}

bool EvChargerAc::isSmartMeterConsumer() const
{
    return m_smartMeterConsumer;
}

double EvChargerAc::currentPower() const
{
    if (!m_states.currentPower.isNull())
        return m_thing->stateValue(m_states.currentPower).toDouble();

    // Without a meter, assume a charging charger draws its maximum current.
    const StateTypeId &runningState
        = m_states.charging.isNull() ? m_states.power : m_states.charging;
    if (!m_thing->stateValue(runningState).toBool())
        return 0;
    // For example, 16 A on 3 phases gives 48 times the nominal phase voltage.
    return maxChargingCurrent() * nominalPhaseVoltage * phaseCount();
}

bool EvChargerAc::chargeRefusalLatched() const
{
    return m_chargeRefusal.latched();
}

void EvChargerAc::updateChargeRefusal(const QDateTime &now)
{
    // Passes the present readings and the charging-enabled lock duration to the tracker, whose
    // latched() result chargeRefusalLatched() returns.
    m_chargeRefusal.update(isSmartMeterConsumer(), pluggedIn(), power(),
                           m_chargingEnabledLockDuration, now, currentPower());
}

ThingActionInfo *EvChargerAc::setPower(bool power, const QDateTime &now, bool forced,
                                       bool lockApplies)
{
    // Compared against the reported state before sending, so only a real toggle can start the
    // lock.
    const bool changed = power != this->power();
    // The lock is brought up to now first, so an expired lock does not refuse the command.
    updateChargingEnabledLock(now);

    // Forced commands, and commands that repeat the present power, pass even while locked.
    if (!forced && m_chargingEnabledLocked && changed) {
        qCDebug(dcTevraEnergy()) << "Charging enabled is locked since"
                                 << m_chargingEnabledLockStart.dateTime().secsTo(now)
                                 << "seconds. Lock duration is" << m_chargingEnabledLockDuration
                                 << "seconds."
                                 << "Last action:"
                                 << lockTimeText(m_chargingEnabledLockStart.dateTime())
                                 << "now:" << lockTimeText(now);
        return nullptr;
    }

    ThingActionInfo *info
        = executeStateAction(m_thingManager, m_thing, QStringLiteral("power"), power);
    // The lock starts only after the action succeeds, at the time passed in rather than the finish
    // time. A failed action or unchanged power leaves the lock alone.
    connect(info, &ThingActionInfo::finished, this, [this, info, changed, now, lockApplies]() {
        if (info->status() != Thing::ThingErrorNoError || !changed)
            return;
        if (lockApplies) {
            m_chargingEnabledLockStart = LockStart(now, msecsSinceEpoch(now));
            updateChargingEnabledLock(now);
        } else {
            // When the lock does not apply, a successful toggle clears any running lock instead.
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
                                 << m_lastChargingCurrentChange.dateTime().secsTo(now)
                                 << "seconds. Lock duration is" << m_chargingCurrentLockDuration
                                 << "seconds."
                                 << "Last action:"
                                 << lockTimeText(m_lastChargingCurrentChange.dateTime())
                                 << "now:" << lockTimeText(now);
        return nullptr;
    }

    // The request is clamped to the declared range before sending. For example, 40 A on a type
    // declaring 6 to 32 A sends 32 A.
    const double value = DeclaredRange(m_thing->thingClass().stateTypes().findByName(
                                           QStringLiteral("maxChargingCurrent")))
                             .clamped(ampere);

    // Compared after clamping, so a request clamped to the present value is still sent but does
    // not restart the lock.
    const bool changed = value != maxChargingCurrent();
    ThingActionInfo *info
        = executeStateAction(m_thingManager, m_thing, QStringLiteral("maxChargingCurrent"), value);
    connect(info, &ThingActionInfo::finished, this, [this, info, changed, now]() {
        if (info->status() == Thing::ThingErrorNoError && changed)
            m_lastChargingCurrentChange = LockStart(now, msecsSinceEpoch(now));
    });
    return info;
}

ThingActionInfo *EvChargerAc::setDesiredPhaseCount(int phaseCount)
{
    // Sent as given, with no lock and no range check.
    return executeStateAction(m_thingManager, m_thing, QStringLiteral("desiredPhaseCount"),
                              phaseCount);
}

void EvChargerAc::onLockTimerTimeout()
{
    // Uses the wall clock, not a caller's time. The restart happens only while still locked, so
    // the countdown ends with the lock.
    updateChargingEnabledLock(QDateTime::currentDateTime());
    if (m_chargingEnabledLocked)
        m_lockTimer.start();
}

qint64 EvChargerAc::msecsSinceEpoch(const QDateTime &now) const
{
    // Comparing two local times of one kind needs no time-zone look-up.
    if (now != m_lastNow) {
        m_lastNow = now;
        m_lastNowMsecs = now.toMSecsSinceEpoch();
    }
    return m_lastNowMsecs;
}

void EvChargerAc::setRemainingChargingEnabledLockDuration(int seconds)
{
    // Signals only on a real change.
    if (m_remainingChargingEnabledLockDuration == seconds)
        return;
    m_remainingChargingEnabledLockDuration = seconds;
    emit remainingChargingEnabledLockDurationChanged(seconds);
}

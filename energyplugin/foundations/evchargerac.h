#ifndef EVCHARGERAC_H
#define EVCHARGERAC_H

#include "chargerefusaltracker.h"
#include "lockstart.h"

#include <tevra/thing.h>
#include <tevra/thingactioninfo.h>
#include <tevra/thingmanager.h>

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <array>

// Wraps an AC charger thing (interface "evchargerac") for the smart charging
// manager: reads its states with the fallbacks the manager relies on, sends
// its actions, and keeps two locks that stop the manager from toggling the
// charger or changing its current too often. The wrapper is a child of the
// thing and goes with it.
class EvChargerAc : public QObject
{
    Q_OBJECT

public:
    EvChargerAc(ThingManager *thingManager, Thing *thing);

    ThingId thingId() const;
    Thing *thing() const;
    QString name() const;

    int chargingEnabledLockDuration() const;
    void setChargingEnabledLockDuration(int seconds);

    int chargingCurrentLockDuration() const;
    void setChargingCurrentLockDuration(int seconds);

    // Live builds count the charging-enabled lock down once a second with the
    // wall clock once it engages. Off by default: the lock then follows only the
    // times given to updateChargingEnabledLock() and the power actions.
    bool lockCountdownEnabled() const;
    void setLockCountdownEnabled(bool enabled);

    int remainingChargingEnabledLockDuration() const;
    bool chargingEnabledLocked() const;
    // A last current change after now (time ran backwards) is moved to now.
    bool chargingCurrentLocked(const QDateTime &now) const;

    void resetChargingEnabledLock();
    void resetLocks();
    void updateChargingEnabledLock(const QDateTime &now);

    double maxChargingCurrent() const;
    uint maxChargingCurrentMinValue() const;
    uint maxChargingCurrentMaxValue() const;
    double maxChargingCurrentStepSize() const;

    uint phaseCount() const;
    bool phaseSwitchingAvailable() const;
    uint activePhases() const;

    bool power() const;
    bool pluggedIn() const;
    bool charging() const;
    bool connected() const;
    bool isSmartMeterConsumer() const;
    double currentPower() const;

    bool chargeRefusalLatched() const;
    void updateChargeRefusal(const QDateTime &now);

    // Null when the action is refused (see the locks); the caller may connect to
    // the info's finished() otherwise.
    ThingActionInfo *setPower(bool power, const QDateTime &now, bool forced, bool lockApplies);
    ThingActionInfo *setMaxChargingCurrent(const QDateTime &now, bool forced, double ampere);
    ThingActionInfo *setDesiredPhaseCount(int phaseCount);

signals:
    void chargingEnabledLockedChanged(bool chargingEnabledLocked);
    void remainingChargingEnabledLockDurationChanged(int seconds);

private:
    // The states read in every cycle, looked up once: a thing's class never
    // changes. A state the class lacks has a null id.
    struct StateIds
    {
        explicit StateIds(const ThingClass &thingClass);

        StateTypeId power;
        StateTypeId pluggedIn;
        StateTypeId charging;
        StateTypeId connected;
        StateTypeId currentPower;
        StateTypeId maxChargingCurrent;
        StateTypeId phaseCount;
        StateTypeId desiredPhaseCount;
        // Phases A, B and C.
        std::array<StateTypeId, 3> phaseCurrents;
        std::array<StateTypeId, 3> phasePowers;
    };

    void onLockTimerTimeout();
    void setRemainingChargingEnabledLockDuration(int seconds);
    // The cycle asks about one time several times: converted once.
    qint64 msecsSinceEpoch(const QDateTime &now) const;

    ThingManager *m_thingManager = nullptr;
    Thing *m_thing = nullptr;
    const StateIds m_states;
    const bool m_connectable;
    const bool m_smartMeterConsumer;
    QTimer m_lockTimer;
    bool m_lockCountdownEnabled = false;

    bool m_chargingEnabledLocked = false;
    int m_chargingEnabledLockDuration = 300; // s
    int m_remainingChargingEnabledLockDuration = -1; // s; -1 when not locked
    int m_chargingCurrentLockDuration = 10; // s
    LockStart m_chargingEnabledLockStart;
    // Mutable: asking about a time before it restarts the current lock then.
    mutable LockStart m_lastChargingCurrentChange;
    mutable QDateTime m_lastNow;
    mutable qint64 m_lastNowMsecs = 0;
    ChargeRefusalTracker m_chargeRefusal;
};

#endif // EVCHARGERAC_H

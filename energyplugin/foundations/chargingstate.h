/*
 * Declares the value type behind the published charging state: a charger id, the current mode,
 * overload-protection and power-lock figures, a waiting reason and the surplus coverage. The
 * setters are plain stores, equality tolerates rounding noise in the two doubles, and
 * Q_DECLARE_METATYPE lets the value travel in a QVariant. A default-constructed state describes an
 * idle charger that is not throttled, not locked and not waiting, and whose coverage is unknown.
 */
#ifndef CHARGINGSTATE_H
#define CHARGINGSTATE_H

#include <tevra/typeduuid.h>

#include <QDebug>
#include <QObject>
#include <QUuid>

// What the smart charging manager publishes about one EV charger. Properties
// marked USER are optional members of the objects the control interfaces derive from it.
class ChargingState
{
    // Q_GADGET gives the class property and enum metadata without QObject, so it stays a copyable
    // value.
    Q_GADGET
    Q_PROPERTY(QUuid evChargerId READ evChargerId WRITE setEvChargerId)
    Q_PROPERTY(Mode mode READ mode WRITE setMode USER true)
    Q_PROPERTY(bool overloadProtectionActive READ overloadProtectionActive WRITE
                   setOverloadProtectionActive USER true)
    Q_PROPERTY(double overloadProtectionThrottle READ overloadProtectionThrottle WRITE
                   setOverloadProtectionThrottle USER true)
    Q_PROPERTY(int targetTimeOvershot READ targetTimeOvershot WRITE setTargetTimeOvershot)
    Q_PROPERTY(bool targetPercentageReached READ targetPercentageReached WRITE
                   setTargetPercentageReached USER true)
    Q_PROPERTY(int powerLockSeconds READ powerLockSeconds WRITE setPowerLockSeconds USER true)
    Q_PROPERTY(int powerLockDuration READ powerLockDuration WRITE setPowerLockDuration)
    Q_PROPERTY(bool batteryLevelConsiderationActive READ batteryLevelConsiderationActive WRITE
                   setBatteryLevelConsiderationActive)
    Q_PROPERTY(WaitingReason waitingReason READ waitingReason WRITE setWaitingReason USER true)
    Q_PROPERTY(double surplusCoverage READ surplusCoverage WRITE setSurplusCoverage USER true)

public:
    enum Mode {
        // The explicit numbers fix each mode's value independently of declaration order.
        ModeIdle = 0,
        ModeSurplusCharging = 1,
        ModeSpotMarketCharging = 2,
        ModeTimeRequirement = 3,
        ModeDischarging = 4
    };
    Q_ENUM(Mode)

    enum WaitingReason {
        WaitingReasonNone = 0,
        WaitingReasonSurplusPower = 1,
        WaitingReasonHomeBattery = 2,
        WaitingReasonSpotMarketWindow = 3,
        WaitingReasonTargetTimeWindow = 4,
        WaitingReasonChargerUnavailable = 5,
        WaitingReasonVehicleNotPluggedIn = 6,
        WaitingReasonVehicleUnavailable = 7,
        WaitingReasonPhasePowerLimit = 8
    };
    // Q_ENUM registers the names, so the property system and QDebug can show them.
    Q_ENUM(WaitingReason)

    explicit ChargingState(const ThingId &evChargerId = ThingId());

    ThingId evChargerId() const;
    void setEvChargerId(const ThingId &evChargerId);

    Mode mode() const;
    void setMode(Mode mode);

    bool overloadProtectionActive() const;
    void setOverloadProtectionActive(bool overloadProtectionActive);

    // 0.0 (not throttled) to 1.0.
    double overloadProtectionThrottle() const;
    void setOverloadProtectionThrottle(double overloadProtectionThrottle);

    // Seconds by which charging is projected to end after the target time.
    int targetTimeOvershot() const;
    void setTargetTimeOvershot(int targetTimeOvershot);

    bool targetPercentageReached() const;
    void setTargetPercentageReached(bool targetPercentageReached);

    // Seconds left of the charging-enabled lock; -1 when not locked.
    int powerLockSeconds() const;
    void setPowerLockSeconds(int powerLockSeconds);

    // In seconds; the debug output prints it after powerLockSeconds as the total.
    int powerLockDuration() const;
    void setPowerLockDuration(int powerLockDuration);

    bool batteryLevelConsiderationActive() const;
    void setBatteryLevelConsiderationActive(bool batteryLevelConsiderationActive);

    WaitingReason waitingReason() const;
    void setWaitingReason(WaitingReason waitingReason);

    // Share of the charger's power covered by surplus, 0.0 to 1.0; -1.0 while unknown.
    double surplusCoverage() const;
    void setSurplusCoverage(double surplusCoverage);

    // The doubles compare within 1e-6, so that rounding noise is no change.
    bool operator==(const ChargingState &other) const;
    // Defined as the negation of ==, so it shares its tolerance.
    bool operator!=(const ChargingState &other) const;

private:
    ThingId m_evChargerId;
    // A new state starts idle.
    Mode m_mode = ModeIdle;
    bool m_overloadProtectionActive = false;
    // 0.0 means not throttled, which matches the false default of overloadProtectionActive.
    double m_overloadProtectionThrottle = 0.0;
    int m_targetTimeOvershot = 0;
    bool m_targetPercentageReached = false;
    // Starts unlocked, per the -1 marker.
    int m_powerLockSeconds = -1;
    // 300 s unless set otherwise.
    int m_powerLockDuration = 300;
    bool m_batteryLevelConsiderationActive = false;
    WaitingReason m_waitingReason = WaitingReasonNone;
    // Starts as unknown.
    double m_surplusCoverage = -1.0;
};

Q_DECLARE_METATYPE(ChargingState)

QDebug operator<<(QDebug debug, const ChargingState &state);

#endif // CHARGINGSTATE_H

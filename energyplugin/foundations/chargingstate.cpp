/*
 * Implements the published per-charger state as a value. The setters store what they are given
 * without clamping or checks, equality compares every field with a tolerance on the two doubles,
 * and the debug printer writes all fields on one line. Since equality includes the charger id,
 * states of different chargers never compare equal.
 */
#include "chargingstate.h"

ChargingState::ChargingState(const ThingId &evChargerId)
    : m_evChargerId(evChargerId)
{ }

ThingId ChargingState::evChargerId() const
{
    return m_evChargerId;
}

void ChargingState::setEvChargerId(const ThingId &evChargerId)
{
    m_evChargerId = evChargerId;
}

ChargingState::Mode ChargingState::mode() const
{
    return m_mode;
}

void ChargingState::setMode(Mode mode)
{
    m_mode = mode;
}

bool ChargingState::overloadProtectionActive() const
{
    return m_overloadProtectionActive;
}

void ChargingState::setOverloadProtectionActive(bool overloadProtectionActive)
{
    m_overloadProtectionActive = overloadProtectionActive;
}

double ChargingState::overloadProtectionThrottle() const
{
    return m_overloadProtectionThrottle;
}

void ChargingState::setOverloadProtectionThrottle(double overloadProtectionThrottle)
{
    // Stored as given; nothing keeps it within the 0.0 to 1.0 range the header names.
    m_overloadProtectionThrottle = overloadProtectionThrottle;
}

int ChargingState::targetTimeOvershot() const
{
    return m_targetTimeOvershot;
}

void ChargingState::setTargetTimeOvershot(int targetTimeOvershot)
{
    m_targetTimeOvershot = targetTimeOvershot;
}

bool ChargingState::targetPercentageReached() const
{
    return m_targetPercentageReached;
}

void ChargingState::setTargetPercentageReached(bool targetPercentageReached)
{
    m_targetPercentageReached = targetPercentageReached;
}

int ChargingState::powerLockSeconds() const
{
    return m_powerLockSeconds;
}

void ChargingState::setPowerLockSeconds(int powerLockSeconds)
{
    // Stored as given; a caller releasing the lock has to set -1, the not-locked marker.
    m_powerLockSeconds = powerLockSeconds;
}

int ChargingState::powerLockDuration() const
{
    return m_powerLockDuration;
}

void ChargingState::setPowerLockDuration(int powerLockDuration)
{
    m_powerLockDuration = powerLockDuration;
}

bool ChargingState::batteryLevelConsiderationActive() const
{
    return m_batteryLevelConsiderationActive;
}

void ChargingState::setBatteryLevelConsiderationActive(bool batteryLevelConsiderationActive)
{
    m_batteryLevelConsiderationActive = batteryLevelConsiderationActive;
}

ChargingState::WaitingReason ChargingState::waitingReason() const
{
    return m_waitingReason;
}

void ChargingState::setWaitingReason(WaitingReason waitingReason)
{
    m_waitingReason = waitingReason;
}

double ChargingState::surplusCoverage() const
{
    return m_surplusCoverage;
}

void ChargingState::setSurplusCoverage(double surplusCoverage)
{
    // Stored as given; -1.0 marks an unknown coverage and is compared like any other value.
    m_surplusCoverage = surplusCoverage;
}

// The tolerance is absolute, not relative: 0.5 and 0.5000005 are equal, while 0.5 and 0.500002 are
// not.
static bool nearlyEqual(double a, double b)
{
    // False for NaN on either side.
    return qAbs(a - b) < 1e-6;
}

bool ChargingState::operator==(const ChargingState &other) const
{
    // Because the tolerance is not transitive, a equal to b and b equal to c do not imply a equal
    // to c. A state holding NaN in either double is unequal even to itself.
    return m_evChargerId == other.evChargerId() && m_mode == other.mode()
        && m_overloadProtectionActive == other.overloadProtectionActive()
        && nearlyEqual(m_overloadProtectionThrottle, other.overloadProtectionThrottle())
        && m_targetTimeOvershot == other.targetTimeOvershot()
        && m_targetPercentageReached == other.targetPercentageReached()
        && m_powerLockSeconds == other.powerLockSeconds()
        && m_powerLockDuration == other.powerLockDuration()
        && m_batteryLevelConsiderationActive == other.batteryLevelConsiderationActive()
        && m_waitingReason == other.waitingReason()
        && nearlyEqual(m_surplusCoverage, other.surplusCoverage());
}

bool ChargingState::operator!=(const ChargingState &other) const
{
    return !(*this == other);
}

QDebug operator<<(QDebug debug, const ChargingState &state)
{
    QDebugStateSaver saver(debug);
    // noquote keeps the charger id and the text free of quote marks; the saver restores both
    // settings on return.
    debug.nospace().noquote();
    debug << "ChargingState: Charger: " << state.evChargerId().toString() << ", ";
    // Mode and waiting reason are Q_ENUMs, so QDebug prints their names rather than their numbers.
    debug << "Mode: " << state.mode() << ", ";
    debug << "Overload protection active: " << (state.overloadProtectionActive() ? "true" : "false")
          << ", ";
    debug << "Overload protection throttle: " << state.overloadProtectionThrottle() << ", ";
    debug << "Target time overshot: " << state.targetTimeOvershot() << " [s], ";
    debug << "Target percentage reached: " << (state.targetPercentageReached() ? "true" : "false")
          << ", ";
    // With the defaults this reads "-1 / 300 [s]": no lock running, with a 300 s lock length.
    debug << "Power lock: " << state.powerLockSeconds() << " / " << state.powerLockDuration()
          << " [s], ";
    debug << "Battery level consideration active: "
          << (state.batteryLevelConsiderationActive() ? "true" : "false") << ", ";
    debug << "Waiting reason: " << state.waitingReason() << ", ";
    debug << "Surplus coverage: " << state.surplusCoverage();
    return debug;
}

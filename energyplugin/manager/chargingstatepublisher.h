#ifndef CHARGINGSTATEPUBLISHER_H
#define CHARGINGSTATEPUBLISHER_H

#include "chargingstate.h"

#include <tevra/typeduuid.h>

#include <functional>

class ChargingHousehold;
class EvChargerAc;
class SmartChargingManager;

// The one way a charger's published charging state changes: every change is
// applied to the charger's record and "chargingStateChanged" is emitted only
// when the state really differs afterwards.
class ChargingStatePublisher
{
public:
    ChargingStatePublisher(ChargingHousehold &household, SmartChargingManager &manager);

    void setIdle(const ThingId &evChargerId, ChargingState::WaitingReason waitingReason);
    void setMode(const ThingId &evChargerId, ChargingState::Mode mode);
    void setTargetTimeOvershot(const ThingId &evChargerId, int seconds);
    void setBatteryLevelConsiderationActive(const ThingId &evChargerId, bool active);
    void setWaitingReason(const ThingId &evChargerId, ChargingState::WaitingReason waitingReason);
    void setTargetPercentageReached(const ThingId &evChargerId, bool reached);
    void setOverloadProtection(const ThingId &evChargerId, bool active, double throttle);
    void refreshSurplusCoverage(const ThingId &evChargerId);
    void refreshSurplusCoverages();
    double surplusCoverage(const ThingId &evChargerId) const;

    void onLockSecondsChanged(EvChargerAc *evCharger, int seconds);
    void onChargingEnabledLockedChanged(EvChargerAc *evCharger);

    // Applies a change to the charger's state; returns whether it was published.
    bool change(const ThingId &evChargerId, const std::function<void(ChargingState &)> &apply);

private:
    void storeSurplusCoverage(ChargingState &state) const;

    ChargingHousehold &m_household;
    SmartChargingManager &m_manager;
};

#endif // CHARGINGSTATEPUBLISHER_H

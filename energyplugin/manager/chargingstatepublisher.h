#ifndef CHARGINGSTATEPUBLISHER_H
#define CHARGINGSTATEPUBLISHER_H

#include "chargingconfiguration.h"
#include "chargingschedules.h"
#include "chargingstate.h"
#include "timeframes.h"

#include <tevra/typeduuid.h>

#include <QSet>
#include <QVector>

#include <functional>

class ChargingHousehold;
struct ChargerRecord;
class EvChargerAc;
class SmartChargingManager;

// The one way a charger's published charging state changes, and the way the
// stages tell clients of changed schedules and configurations. Outside an update
// cycle a change is announced at once, and only when it is one. Within a cycle
// the stages may pass through values that they take back later in the same
// cycle: clients hear only of the outcome, once, when the cycle ends.
class ChargingStatePublisher
{
public:
    ChargingStatePublisher(ChargingHousehold &household, SmartChargingManager &manager);

    // Collects the announcements of one update cycle while it lives.
    class Cycle
    {
    public:
        explicit Cycle(ChargingStatePublisher &publisher);
        ~Cycle();
        Cycle(const Cycle &) = delete;
        Cycle &operator=(const Cycle &) = delete;

    private:
        ChargingStatePublisher &m_publisher;
    };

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

    // Applies a change to the charger's state; returns whether the state changed.
    bool change(const ThingId &evChargerId, const std::function<void(ChargingState &)> &apply);

    // Called after a stage changed the planned schedules or DC frames.
    void schedulesChanged();
    // A configuration that the cycle changed by itself is announced at once.
    void configurationChanged(const ChargingConfiguration &configuration);

private:
    // What clients knew of one charger when the cycle started.
    struct AnnouncedCharger
    {
        ThingId id;
        ChargingState state;
        ChargingSchedules schedules;
        TimeFrames dcChargingFrames;
    };

    bool inCycle() const { return m_cycleDepth > 0; }
    void beginCycle();
    void endCycle();
    // The charger's entry of the cycle's start, looked for at the index first;
    // nullptr for a charger added during the cycle.
    const AnnouncedCharger *announcedCharger(const ThingId &evChargerId, int index) const;
    bool schedulesDiffer() const;
    static const ChargingSchedules &plannedSchedules(const ChargerRecord &charger);
    void storeLockSeconds(ChargerRecord &charger, int seconds, bool announced);
    void storeSurplusCoverage(ChargingState &state) const;

    ChargingHousehold &m_household;
    SmartChargingManager &m_manager;
    int m_cycleDepth = 0;
    // In the household's order; empty outside a cycle.
    QVector<AnnouncedCharger> m_cycleStart;
    // Chargers whose lock engaged, was released or was armed again in the cycle.
    QSet<ThingId> m_lockChanged;
    bool m_schedulesChangedInCycle = false;
};

#endif // CHARGINGSTATEPUBLISHER_H

/*
 * Routes every change of a charger's published charging state through change(), which copies the
 * state, applies the edit and emits chargingStateChanged on the manager only when the state
 * compares unequal. A Cycle object brackets one update cycle. Its construction snapshots each
 * charger's state, planned schedules and DC frames. Its destruction compares the household against
 * that snapshot and emits once per changed charger and at most once for schedules. Nested cycles
 * only raise a depth count, so only the outermost one publishes. Lock seconds bypass change() and
 * decide for themselves whether they are news. Surplus coverage is computed from root-meter import
 * and storage charging power against the charger's own power.
 */
#include "chargingstatepublisher.h"
#include "charginghousehold.h"
#include "evchargerac.h"
#include "evchargerdc.h"
#include "rootmeter.h"
#include "smartchargingmanager.h"
#include "tevraenergylogging.h"

namespace {

// Differences in surplus coverage or overload throttle smaller than this do not count as a change,
// so floating-point jitter in measured values causes no emission.
const double coverageTolerance = 1e-6;

} // namespace

ChargingStatePublisher::ChargingStatePublisher(ChargingHousehold &household,
                                               SmartChargingManager &manager)
    : m_household(household)
    , m_manager(manager)
{ }

// The Cycle's lifetime is the cycle: its destructor ends it, so a scope left early by return or
// exception still publishes.
ChargingStatePublisher::Cycle::Cycle(ChargingStatePublisher &publisher)
    : m_publisher(publisher)
{
    m_publisher.beginCycle();
}

ChargingStatePublisher::Cycle::~Cycle()
{
    m_publisher.endCycle();
}

void ChargingStatePublisher::beginCycle()
{
    // A cycle started from within a cycle is part of the outer one.
    if (m_cycleDepth++ > 0)
        return;
    // The snapshot follows the household's order, which lets announcedCharger find an entry by
    // index. It holds copies, so later edits to the records do not reach it.
    for (const ChargerRecord *charger : m_household.records())
        m_cycleStart.append(
            {charger->id, charger->state, plannedSchedules(*charger), charger->dcChargingFrames});
}

void ChargingStatePublisher::endCycle()
{
    // Inner cycles end here without publishing; only the outermost end compares and emits.
    if (--m_cycleDepth > 0)
        return;
    // Everything is decided before the first emission: a receiver may change the household.
    QList<ChargingState> changedStates;
    const QList<ChargerRecord *> &chargers = m_household.records();
    for (int i = 0; i < chargers.count(); ++i) {
        const ChargerRecord *charger = chargers.at(i);
        // No entry means the charger was added during the cycle. A charger removed during the
        // cycle is not visited, so its snapshot is never compared.
        const AnnouncedCharger *announced = announcedCharger(charger->id, i);
        // A charger added during the cycle was announced when it came.
        if (!announced)
            continue;
        // A lock change recorded during the cycle is announced even when the final state equals
        // the snapshot. This covers a lock that engaged and was released within the cycle.
        if (!(charger->state == announced->state) || m_lockChanged.contains(charger->id))
            changedStates.append(charger->state);
    }
    // The comparison runs only when a stage reported a schedule change. A cycle without such a
    // report never emits chargingSchedulesChanged, whatever the plans now hold.
    const bool schedulesChanged = m_schedulesChangedInCycle && schedulesDiffer();
    // Cleared with its capacity kept, so that no list of the old plans stays shared.
    m_cycleStart.clear();
    m_lockChanged.clear();
    m_schedulesChangedInCycle = false;

    // Emission comes after the cycle bookkeeping is reset. A receiver that calls back into the
    // publisher therefore finds no cycle open, and its changes are emitted at once.
    for (const ChargingState &state : qAsConst(changedStates))
        emit m_manager.chargingStateChanged(state);
    if (schedulesChanged)
        emit m_manager.chargingSchedulesChanged();
}

const ChargingStatePublisher::AnnouncedCharger *ChargingStatePublisher::announcedCharger(
    const ThingId &evChargerId, int index) const
{
    // The fast path hits whenever no charger was added or removed before this index during the
    // cycle. Otherwise a linear search by id follows.
    if (index < m_cycleStart.count() && m_cycleStart.at(index).id == evChargerId)
        return &m_cycleStart.at(index);
    for (const AnnouncedCharger &announced : m_cycleStart) {
        if (announced.id == evChargerId)
            return &announced;
    }
    return nullptr;
}

// Schedules that a stage changed without telling stay unannounced until the next
// change that it tells of; then the whole list goes out.
bool ChargingStatePublisher::schedulesDiffer() const
{
    // A charger with no snapshot entry is compared against empty schedules and frames. Any plan it
    // already has therefore counts as a difference.
    static const AnnouncedCharger none;
    const QList<ChargerRecord *> &chargers = m_household.records();
    for (int i = 0; i < chargers.count(); ++i) {
        const ChargerRecord *charger = chargers.at(i);
        const AnnouncedCharger *announced = announcedCharger(charger->id, i);
        const AnnouncedCharger &start = announced ? *announced : none;
        // The check returns at the first charger whose schedules or DC frames differ from the
        // snapshot.
        if (plannedSchedules(*charger) != start.schedules
            || charger->dcChargingFrames != start.dcChargingFrames)
            return true;
    }
    return false;
}

const ChargingSchedules &ChargingStatePublisher::plannedSchedules(const ChargerRecord &charger)
{
    // A record without a schedules object reads as an empty list, so it compares equal to having
    // no plan at all.
    static const ChargingSchedules none;
    return charger.schedules ? *charger.schedules : none;
}

bool ChargingStatePublisher::change(const ThingId &evChargerId,
                                    const std::function<void(ChargingState &)> &apply)
{
    // For an unknown id, apply is never called and nothing is emitted.
    ChargerRecord *charger = m_household.record(evChargerId);
    if (!charger)
        return false;
    // The copy taken before apply is what decides whether anything changed. An edit that sets a
    // field to its current value is no change.
    const ChargingState before = charger->state;
    apply(charger->state);
    if (charger->state == before)
        return false;
    // Inside a cycle the return is still true, but the emission is left to endCycle's comparison
    // with the snapshot.
    if (!inCycle())
        emit m_manager.chargingStateChanged(charger->state);
    return true;
}

// Within a cycle only a flag is set; endCycle then checks whether the plans really differ before
// emitting.
void ChargingStatePublisher::schedulesChanged()
{
    if (inCycle())
        m_schedulesChangedInCycle = true;
    else
        emit m_manager.chargingSchedulesChanged();
}

// Configuration changes are emitted at once, even within a cycle.
void ChargingStatePublisher::configurationChanged(const ChargingConfiguration &configuration)
{
    emit m_manager.chargingConfigurationChanged(configuration);
}

void ChargingStatePublisher::setIdle(const ThingId &evChargerId,
                                     ChargingState::WaitingReason waitingReason)
{
    // All these fields change in one apply call, so setIdle yields at most one emission. Surplus
    // coverage is recomputed with the other fields.
    change(evChargerId, [this, waitingReason](ChargingState &state) {
        state.setMode(ChargingState::ModeIdle);
        state.setTargetTimeOvershot(0);
        state.setBatteryLevelConsiderationActive(false);
        state.setWaitingReason(waitingReason);
        storeSurplusCoverage(state);
    });
}

void ChargingStatePublisher::setMode(const ThingId &evChargerId, ChargingState::Mode mode)
{
    change(evChargerId, [this, mode](ChargingState &state) {
        state.setMode(mode);
        // Any active mode clears the waiting reason. Switching to idle through this method keeps
        // whatever reason is set.
        if (mode != ChargingState::ModeIdle)
            state.setWaitingReason(ChargingState::WaitingReasonNone);
        storeSurplusCoverage(state);
    });
}

void ChargingStatePublisher::setTargetTimeOvershot(const ThingId &evChargerId, int seconds)
{
    change(evChargerId, [seconds](ChargingState &state) { state.setTargetTimeOvershot(seconds); });
}

void ChargingStatePublisher::setBatteryLevelConsiderationActive(const ThingId &evChargerId,
                                                                bool active)
{
    // Activating sets the home-battery waiting reason. Deactivating clears the reason only when it
    // is still the home-battery one, so a reason set by something else survives.
    change(evChargerId, [active](ChargingState &state) {
        state.setBatteryLevelConsiderationActive(active);
        if (active)
            state.setWaitingReason(ChargingState::WaitingReasonHomeBattery);
        else if (state.waitingReason() == ChargingState::WaitingReasonHomeBattery)
            state.setWaitingReason(ChargingState::WaitingReasonNone);
    });
}

void ChargingStatePublisher::setWaitingReason(const ThingId &evChargerId,
                                              ChargingState::WaitingReason waitingReason)
{
    change(evChargerId,
           [waitingReason](ChargingState &state) { state.setWaitingReason(waitingReason); });
}

void ChargingStatePublisher::setTargetPercentageReached(const ThingId &evChargerId, bool reached)
{
    change(evChargerId,
           [reached](ChargingState &state) { state.setTargetPercentageReached(reached); });
}

void ChargingStatePublisher::setOverloadProtection(const ThingId &evChargerId, bool active,
                                                   double throttle)
{
    // The record is read directly because powerBeforeOverload lives outside the ChargingState.
    // Clearing it is therefore never announced by itself.
    ChargerRecord *charger = m_household.record(evChargerId);
    if (!charger)
        return;
    // When inactive, the throttle is forced to 0. When active, it is clamped to [0, 1]: 1.5
    // becomes 1, 0.4 stays 0.4, and -0.2 becomes 0. NaN also becomes 0, since both comparisons
    // with NaN are false.
    if (!active) {
        charger->powerBeforeOverload.reset();
        throttle = 0;
    } else {
        // Values that are not above 0 (negative, zero, NaN) count as no throttle.
        throttle = throttle > 1 ? 1 : (throttle > 0 ? throttle : 0);
    }
    change(evChargerId, [active, throttle](ChargingState &state) {
        state.setOverloadProtectionActive(active);
        // Active and throttle change in the same apply, so an overload change is announced once. A
        // throttle within the tolerance of the stored one is not written.
        if (qAbs(state.overloadProtectionThrottle() - throttle) >= coverageTolerance)
            state.setOverloadProtectionThrottle(throttle);
    });
}

void ChargingStatePublisher::refreshSurplusCoverage(const ThingId &evChargerId)
{
    change(evChargerId, [this](ChargingState &state) { storeSurplusCoverage(state); });
}

void ChargingStatePublisher::refreshSurplusCoverages()
{
    // The loop runs over a copy of the list, so a receiver of an emission that changes the
    // household's chargers does not disturb the iteration.
    const QList<ChargerRecord *> chargers = m_household.records();
    for (ChargerRecord *charger : chargers)
        refreshSurplusCoverage(charger->id);
}

// The result is -1 for an unknown charger, a charger not drawing power, or a household without
// root meter. Otherwise it is the share of the charger's power that neither grid import nor
// storage charging accounts for. Example: charger 4000 W, import 1000 W, storage charging 0 W
// gives a ratio of 0.25 and a coverage of 0.75. A ratio above 1 gives 0, and a ratio of 0 or less
// gives 1.
double ChargingStatePublisher::surplusCoverage(const ThingId &evChargerId) const
{
    const ChargerRecord *charger = m_household.record(evChargerId);
    if (!charger)
        return -1.0;
    // The record is taken to have either an AC or a DC charger; the DC one is used when the AC
    // pointer is null.
    const double power = charger->acCharger ? charger->acCharger->currentPower()
                                            : charger->dcCharger->currentPower();
    RootMeter *rootMeter = m_household.rootMeter();
    if (power <= 0 || !rootMeter)
        return -1.0;

    // Export (negative root power) counts as zero import; it does not raise the coverage above
    // what storage power alone gives.
    const double gridImport = qMax(0.0, rootMeter->currentPower());
    const double ratio = (gridImport + m_household.chargingStoragePower()) / power;
    if (ratio > 1)
        return 0.0;
    if (ratio <= 0)
        return 1.0;
    return 1 - ratio;
}

void ChargingStatePublisher::storeSurplusCoverage(ChargingState &state) const
{
    // The -1 sentinel is stored like any other coverage, so a charger that stops drawing power
    // changes from its last coverage to -1.
    const double coverage = surplusCoverage(state.evChargerId());
    // NaN on either side counts as a change.
    if (!(qAbs(coverage - state.surplusCoverage()) < coverageTolerance))
        state.setSurplusCoverage(coverage);
}

void ChargingStatePublisher::onLockSecondsChanged(EvChargerAc *evCharger, int seconds)
{
    qCDebug(dcTevraEnergy()) << "Lock seconds changed" << seconds;
    ChargerRecord *charger = m_household.record(evCharger->thingId());
    if (!charger)
        return;
    // Only a rise of an already running lock is passed as news. For example, 30 to 120 seconds is
    // announced. A count-down from 120 to 119 is not, and neither is 0 to 120, which engaging
    // reports through onChargingEnabledLockedChanged.
    const int previousSeconds = charger->state.powerLockSeconds();
    // A running lock that was armed again is news; its count-down is not, and
    // engaging and releasing are told by the lock flag.
    storeLockSeconds(*charger, seconds, previousSeconds > 0 && previousSeconds < seconds);
}

void ChargingStatePublisher::onChargingEnabledLockedChanged(EvChargerAc *evCharger)
{
    ChargerRecord *charger = m_household.record(evCharger->thingId());
    if (!charger)
        return;
    // Engaging or releasing is always announced, with the seconds taken from the charger's
    // remaining lock duration.
    storeLockSeconds(*charger, evCharger->remainingChargingEnabledLockDuration(), true);
}

void ChargingStatePublisher::storeLockSeconds(ChargerRecord &charger, int seconds, bool announced)
{
    // The seconds are written straight into the state, bypassing change(), so equality with the
    // old state plays no part here.
    charger.state.setPowerLockSeconds(seconds);
    if (!inCycle()) {
        if (announced)
            emit m_manager.chargingStateChanged(charger.state);
        return;
    }
    // Inside a cycle an announced change is only remembered; endCycle emits it even if the rest of
    // the state is unchanged.
    if (announced) {
        m_lockChanged.insert(charger.id);
        return;
    }
    // Seconds that are no news now are no news at the cycle's end either.
    for (AnnouncedCharger &start : m_cycleStart) {
        // The snapshot takes the new seconds, so endCycle sees no difference caused by a
        // count-down. A charger added during the cycle has no snapshot entry, and the loop finds
        // nothing.
        if (start.id == charger.id) {
            start.state.setPowerLockSeconds(seconds);
            break;
        }
    }
}

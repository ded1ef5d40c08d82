/*
 * Checks a charger's battery level against its configured target percentage and acts on the
 * result. If the stop-on-target rule does not apply, it only clears the reached flag. Below the
 * target it marks the target as not reached. At or above the target it stops the AC or DC charger,
 * drops its plans and publishes one idle, target-reached state, followed by a single
 * schedulesChanged if any shown schedules went.
 */
#include "targetpercentagecheck.h"
#include "chargeradjustment.h"
#include "chargingcyclehelpers_p.h"
#include "charginghousehold.h"
#include "chargingstatepublisher.h"
#include "evchargerac.h"
#include "evchargerdc.h"
#include "tevraenergylogging.h"

using namespace ChargingCycleHelpers;

TargetPercentageCheck::TargetPercentageCheck(ChargingHousehold &household,
                                             ChargingStatePublisher &publisher,
                                             ChargerAdjustment &adjustment)
    : m_household(household)
    , m_publisher(publisher)
    , m_adjustment(adjustment)
{ }

void TargetPercentageCheck::evaluate(const ThingId &evChargerId, double batteryLevel,
                                     const QDateTime &currentDateTime)
{
    const ChargingConfiguration configuration = m_household.configuration(evChargerId);
    if (!stopsOnTarget(configuration)) {
        releaseTarget(evChargerId);
        return;
    }

    EvChargerAc *evCharger = m_household.acCharger(evChargerId);
    EvChargerDc *dcEvCharger = m_household.dcCharger(evChargerId);
    // The name is only for logging and stays empty if neither charger type is found.
    const QString name
        = evCharger ? evCharger->name() : (dcEvCharger ? dcEvCharger->name() : QString());
    const uint target = configuration.targetPercentage();
    // Reaching the target exactly counts: a target of 80 with a level of 80.0 stops charging.
    if (batteryLevel < target) {
        qCDebug(dcTevraEnergy()) << "Target percentage" << target << "%"
                                 << "not reached yet for" << name;
        m_publisher.setTargetPercentageReached(evChargerId, false);
        return;
    }

    qCDebug(dcTevraEnergy()) << "Target percentage" << target << "%"
                             << "reached for" << name;
    stopCharging(evCharger, dcEvCharger, currentDateTime);
    // Short-circuiting drops only the charger type that was found. Both results are kept so that
    // one schedulesChanged covers either or both.
    const bool acSchedulesDropped = evCharger && dropAcPlans(evCharger);
    const bool dcSchedulesDropped = dcEvCharger && dropDcPlans(dcEvCharger);
    publishTargetReached(evChargerId);
    if (acSchedulesDropped || dcSchedulesDropped)
        m_publisher.schedulesChanged();
}

bool TargetPercentageCheck::stopsOnTarget(const ChargingConfiguration &configuration)
{
    const bool ecoMode = configuration.chargingMode() == ChargingConfiguration::ChargingModeEco
        || configuration.chargingMode() == ChargingConfiguration::ChargingModeEcoWithTargetTime;
    return configuration.stopOnTargetPercentage() && configuration.targetPercentage() < 100
        && ecoMode;
}

void TargetPercentageCheck::releaseTarget(const ThingId &evChargerId)
{
    m_publisher.setBatteryLevelConsiderationActive(evChargerId, false);
    // change reports whether the state actually changed, so the log appears only on a real
    // release.
    if (m_publisher.change(evChargerId,
                           [](ChargingState &state) { state.setTargetPercentageReached(false); }))
        qCDebug(dcTevraEnergy()) << "Disabled target percentage reached:"
                                 << m_household.state(evChargerId);
}

void TargetPercentageCheck::stopCharging(EvChargerAc *evCharger, EvChargerDc *dcEvCharger,
                                         const QDateTime &currentDateTime)
{
    // An AC charger is stopped only while it is charging, by sending a disabled action through
    // ChargerAdjustment. Because of the else-if, the DC path runs when no AC charger is found or
    // it is not charging.
    if (evCharger && evCharger->charging()) {
        m_adjustment.execute(
            evCharger,
            ChargingAction(false, evCharger->maxChargingCurrent(), evCharger->phaseCount(),
                           ChargingAction::ChargingActionIssuerTimeRequirement, true),
            currentDateTime);
    } else if (dcEvCharger) {
        // The setpoint is written only when its magnitude reaches setpointTolerance, and power is
        // switched off only if it is on, so a stopped DC charger gets no repeated commands.
        if (qAbs(dcEvCharger->chargingPower()) >= setpointTolerance)
            dcEvCharger->setChargingPower(0.0);
        if (dcEvCharger->power())
            dcEvCharger->setPower(false);
    }
}

bool TargetPercentageCheck::dropAcPlans(EvChargerAc *evCharger)
{
    ChargerRecord &record = m_household.recordOf(evCharger);
    // Whether schedules existed is read before they are reset, because that value is what the
    // caller uses to publish schedulesChanged.
    const bool schedulesDropped = record.hasSchedules();
    if (schedulesDropped)
        record.schedules = ChargingSchedules();
    if (record.processInfo.has_value())
        record.processInfo->forgetSpotMarketPlan();
    PlannedActions &actions = record.ensurePlannedActions();
    // The actions of all three issuers are disabled, not removed.
    for (auto issuer : {ChargingAction::ChargingActionIssuerSurplusCharging,
                        ChargingAction::ChargingActionIssuerSpotMarketCharging,
                        ChargingAction::ChargingActionIssuerTimeRequirement})
        actions[issuer].setChargingEnabled(false);
    return schedulesDropped;
}

bool TargetPercentageCheck::dropDcPlans(EvChargerDc *dcEvCharger)
{
    ChargerRecord &record = m_household.recordOf(dcEvCharger);
    // The DC result reports only whether charging frames were dropped.
    record.ensureProcessInfo().forgetSpotMarketPlan();
    return record.dropDcChargingFrames();
}

void TargetPercentageCheck::publishTargetReached(const ThingId &evChargerId)
{
    // All five fields change in one call, so the state is published once; it is logged only when
    // something changed.
    if (m_publisher.change(evChargerId, [](ChargingState &state) {
            state.setBatteryLevelConsiderationActive(false);
            state.setTargetPercentageReached(true);
            state.setTargetTimeOvershot(0);
            state.setMode(ChargingState::ModeIdle);
            state.setWaitingReason(ChargingState::WaitingReasonNone);
        }))
        qCDebug(dcTevraEnergy()) << m_household.state(evChargerId);
}

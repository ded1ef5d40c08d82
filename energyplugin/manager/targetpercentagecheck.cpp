#include "targetpercentagecheck.h"
#include "chargeradjustment.h"
#include "chargingcyclehelpers_p.h"
#include "charginghousehold.h"
#include "chargingstatepublisher.h"
#include "evchargerac.h"
#include "evchargerdc.h"
#include "smartchargingmanager.h"
#include "tevraenergylogging.h"

using namespace ChargingCycleHelpers;

TargetPercentageCheck::TargetPercentageCheck(ChargingHousehold &household,
                                             ChargingStatePublisher &publisher,
                                             ChargerAdjustment &adjustment,
                                             SmartChargingManager &manager)
    : m_household(household)
    , m_publisher(publisher)
    , m_adjustment(adjustment)
    , m_manager(manager)
{ }

void TargetPercentageCheck::evaluate(const ThingId &evChargerId, double batteryLevel,
                                     const QDateTime &currentDateTime)
{
    const ChargingConfiguration configuration = m_household.configuration(evChargerId);
    const bool ecoMode = configuration.chargingMode() == ChargingConfiguration::ChargingModeEco
        || configuration.chargingMode() == ChargingConfiguration::ChargingModeEcoWithTargetTime;
    const bool active = configuration.stopOnTargetPercentage()
        && configuration.targetPercentage() < 100 && ecoMode;

    if (!active) {
        m_publisher.setBatteryLevelConsiderationActive(evChargerId, false);
        if (m_publisher.change(
                evChargerId, [](ChargingState &state) { state.setTargetPercentageReached(false); }))
            qCDebug(dcTevraEnergy())
                << "Disabled target percentage reached:" << m_household.state(evChargerId);
        return;
    }

    EvChargerAc *evCharger = m_household.acCharger(evChargerId);
    EvChargerDc *dcEvCharger = m_household.dcCharger(evChargerId);
    const QString name
        = evCharger ? evCharger->name() : (dcEvCharger ? dcEvCharger->name() : QString());
    const uint target = configuration.targetPercentage();

    if (batteryLevel < target) {
        qCDebug(dcTevraEnergy()) << "Target percentage" << target << "%"
                                 << "not reached yet for" << name;
        m_publisher.setTargetPercentageReached(evChargerId, false);
        return;
    }

    qCDebug(dcTevraEnergy()) << "Target percentage" << target << "%"
                             << "reached for" << name;
    if (evCharger && evCharger->charging()) {
        m_adjustment.execute(
            evCharger,
            ChargingAction(false, evCharger->maxChargingCurrent(), evCharger->phaseCount(),
                           ChargingAction::ChargingActionIssuerTimeRequirement, true),
            currentDateTime);
    } else if (dcEvCharger) {
        if (qAbs(dcEvCharger->chargingPower()) >= setpointTolerance)
            dcEvCharger->setChargingPower(0.0);
        if (dcEvCharger->power())
            dcEvCharger->setPower(false);
    }

    bool schedulesChanged = false;
    if (evCharger) {
        if (m_household.recordOf(evCharger).hasSchedules()) {
            m_household.recordOf(evCharger).schedules = ChargingSchedules();
            schedulesChanged = true;
        }
        if (m_household.recordOf(evCharger).processInfo.has_value()) {
            ChargingProcessInfo &info = m_household.recordOf(evCharger).ensureProcessInfo();
            info.spotMarketUntilTargetTime = false;
            info.spotMarketSchedule.clear();
        }
        PlannedActions &actions = m_household.recordOf(evCharger).ensurePlannedActions();
        for (auto issuer : {ChargingAction::ChargingActionIssuerSurplusCharging,
                            ChargingAction::ChargingActionIssuerSpotMarketCharging,
                            ChargingAction::ChargingActionIssuerTimeRequirement})
            actions[issuer].setChargingEnabled(false);
    }
    if (dcEvCharger) {
        if (!m_household.recordOf(dcEvCharger).dcChargingFrames.isEmpty())
            schedulesChanged = true;
        m_household.recordOf(dcEvCharger).dcChargingFrames = (TimeFrames());
        ChargingProcessInfo &info = m_household.recordOf(dcEvCharger).ensureProcessInfo();
        info.spotMarketUntilTargetTime = false;
        info.spotMarketSchedule.clear();
    }

    if (m_publisher.change(evChargerId, [](ChargingState &state) {
            state.setBatteryLevelConsiderationActive(false);
            state.setTargetPercentageReached(true);
            state.setTargetTimeOvershot(0);
            state.setMode(ChargingState::ModeIdle);
            state.setWaitingReason(ChargingState::WaitingReasonNone);
        }))
        qCDebug(dcTevraEnergy()) << m_household.state(evChargerId);
    if (schedulesChanged)
        emit m_manager.chargingSchedulesChanged();
}

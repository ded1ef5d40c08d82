#include "chargeradjustment.h"
#include "chargingcyclecontext.h"
#include "chargingcyclehelpers_p.h"
#include "charginghousehold.h"
#include "chargingstatepublisher.h"
#include "evchargerac.h"
#include "nominalphasevoltage.h"
#include "rootmeter.h"
#include "tevraenergylogging.h"

using namespace ChargingCycleHelpers;

ChargerAdjustment::ChargerAdjustment(ChargingHousehold &household,
                                     ChargingStatePublisher &publisher)
    : m_household(household)
    , m_publisher(publisher)
{ }

void ChargerAdjustment::run(const ChargingCycleContext &context)
{
    const QDateTime &currentDateTime = context.now;
    const QList<EvChargerAc *> planned = m_household.plannedChargers();
    for (EvChargerAc *evCharger : planned) {
        const ThingId evChargerId = evCharger->thingId();
        qCDebug(dcTevraEnergy()) << evCharger->name() << m_household.state(evChargerId);
        if (m_household.state(evChargerId).targetPercentageReached()) {
            qCDebug(dcTevraEnergy()) << evCharger->name()
                                     << "has reached the target percentage and is done. "
                                        "Ignoring...";
            m_publisher.setIdle(evChargerId, ChargingState::WaitingReasonNone);
            continue;
        }
        if (m_household.configuration(evChargerId).chargingMode()
            == ChargingConfiguration::ChargingModeNormal) {
            qCDebug(dcTevraEnergy()) << evCharger->name() << "is set to manual mode. Ignoring...";
            m_publisher.setIdle(evChargerId, ChargingState::WaitingReasonNone);
            continue;
        }
        if (!evCharger->connected()) {
            qCDebug(dcTevraEnergy()) << evCharger->name() << "is not available. Ignoring...";
            m_publisher.setIdle(evChargerId, ChargingState::WaitingReasonChargerUnavailable);
            continue;
        }
        if (!evCharger->pluggedIn()) {
            qCDebug(dcTevraEnergy())
                << evCharger->name() << "is unplugged. Switching off charging.";
            evCharger->setPower(false, currentDateTime, false, true);
            m_publisher.setIdle(evChargerId, ChargingState::WaitingReasonVehicleNotPluggedIn);
            continue;
        }

        const ChargingProcessInfo info = m_household.recordOf(evCharger).processInfoOrDefault();
        qCDebug(dcTevraEnergy()) << "Final charging schedules" << evCharger->thing();
        qCDebug(dcTevraEnergy()) << m_household.recordOf(evCharger).schedules.value_or(
            ChargingSchedules());

        PlannedActions &actions = m_household.recordOf(evCharger).ensurePlannedActions();
        const ChargingAction timeRequirement
            = actions.value(ChargingAction::ChargingActionIssuerTimeRequirement);
        const ChargingAction surplus
            = actions.value(ChargingAction::ChargingActionIssuerSurplusCharging);
        const ChargingAction spotMarket
            = actions.value(ChargingAction::ChargingActionIssuerSpotMarketCharging);

        if (timeRequirement.chargingEnabled()) {
            m_publisher.setBatteryLevelConsiderationActive(evChargerId, false);
            // A record without phases is taken as charging on one phase.
            const int phases = qMax(1, info.effectivePhaseCount);
            const double perPhasePower = evCharger->currentPower() / phases;
            qCDebug(dcTevraEnergy()).noquote().nospace()
                << "Charger " << evCharger->name()
                << " is connected on phase(s): " << info.effectivePhaseCount << " and uses "
                << perPhasePower << " W (" << perPhasePower / nominalPhaseVoltage << "A) per phase";
            double allowance = info.maxChargingCurrent;
            if (m_household.rootMeter()) {
                if (m_household.settings.phasePowerLimit != 0)
                    allowance = m_household.rootMeter()->calculateAllowance(
                        info.phasesInUse, m_household.settings.phasePowerLimit);
                qCDebug(dcTevraEnergy()).nospace()
                    << "Current load on root meter: " << m_household.rootMeter()->currentPower()
                    << "[W] ( " << m_household.rootMeter()->currentPower() / nominalPhaseVoltage
                    << "[A] ) Phases: A: " << m_household.rootMeter()->currentPhaseA()
                    << "[A], B: " << m_household.rootMeter()->currentPhaseB()
                    << "[A], C: " << m_household.rootMeter()->currentPhaseC() << "[A]";
            }
            const double upper
                = allowance - timeRequirementMargin + perPhasePower / nominalPhaseVoltage;
            double appliedCurrent = qMin(static_cast<double>(info.maxChargingCurrent), upper);
            qCDebug(dcTevraEnergy())
                << evCharger->name() << "current upper limit:" << info.maxChargingCurrent
                << "A - Per phase upper limit:" << upper << "A"
                << "Using:" << appliedCurrent << "A";
            appliedCurrent = qMax(appliedCurrent,
                                  static_cast<double>(evCharger->maxChargingCurrentMinValue()));
            const double current
                = clampCurrent(appliedCurrent, info.minChargingCurrent, info.maxChargingCurrent,
                               evCharger->maxChargingCurrentStepSize());
            actions[ChargingAction::ChargingActionIssuerTimeRequirement].setMaxChargingCurrent(
                current);
            execute(evCharger, actions.value(ChargingAction::ChargingActionIssuerTimeRequirement),
                    currentDateTime);
            m_publisher.setMode(evChargerId, ChargingState::ModeTimeRequirement);
        } else if (surplus.chargingEnabled()) {
            m_publisher.setBatteryLevelConsiderationActive(evChargerId, false);
            execute(evCharger, surplus, currentDateTime);
            m_publisher.setMode(evChargerId, ChargingState::ModeSurplusCharging);
        } else if (spotMarket.chargingEnabled()) {
            m_publisher.setBatteryLevelConsiderationActive(evChargerId, false);
            execute(evCharger, spotMarket, currentDateTime);
            m_publisher.setMode(evChargerId, ChargingState::ModeSpotMarketCharging);
        } else {
            qCDebug(dcTevraEnergy()).noquote().nospace()
                << "Setting " << evCharger->name() << " to power OFF. Idle state.";
            if (info.carSinglePhaseOnly) {
                evCharger->setDesiredPhaseCount(1);
                if (m_household.recordOf(evCharger).processInfo.has_value()) {
                    m_household.recordOf(evCharger).ensureProcessInfo().effectivePhaseCount = 1;
                    m_household.recordOf(evCharger).ensureProcessInfo().phasesInUse = 1;
                }
            }
            for (const ChargingAction &action : {surplus, spotMarket, timeRequirement}) {
                if (action.maxChargingCurrent() > 0) {
                    evCharger->setMaxChargingCurrent(currentDateTime, false,
                                                     action.maxChargingCurrent());
                    break;
                }
            }
            evCharger->setPower(false, currentDateTime, false, true);
            m_publisher.setMode(evChargerId, ChargingState::ModeIdle);
        }
    }
}

void ChargerAdjustment::execute(EvChargerAc *evCharger, const ChargingAction &action,
                                const QDateTime &currentDateTime)
{
    uint phases = action.desiredPhaseCount();
    const ChargingProcessInfo info = m_household.recordOf(evCharger).processInfoOrDefault();
    if (info.carSinglePhaseOnly) {
        qCDebug(dcTevraEnergy())
            << "Limitations: the charger supports phase switching and 3 phase charging, but the "
               "car is configured to support only one phase. Switching to single phase charging.";
        phases = 1;
    }
    const bool turningOn = !evCharger->power() && action.chargingEnabled();
    if (!action.forced() && turningOn && evCharger->chargingEnabledLocked()) {
        qCDebug(dcTevraEnergy()).noquote().nospace()
            << "Not restarting " << evCharger->name()
            << ": charging enabled is still locked. Keeping current power state and setpoint "
               "unchanged. Issuer: "
            << action.issuerString();
        return;
    }

    const bool switchesPhases = info.phaseSwitchingPossible || info.carSinglePhaseOnly;
    qCDebug(dcTevraEnergy()).noquote().nospace()
        << "Executing action " << evCharger->name()
        << " to power: " << (action.chargingEnabled() ? "ON," : "OFF,")
        << " Carging current: " << action.maxChargingCurrent() << "A, "
        << (switchesPhases ? QStringLiteral("Switch phases to: %1, ").arg(phases) : QString())
        << "Issuer: " << action.issuerString() << ", forced: " << boolText(action.forced());

    if (switchesPhases) {
        evCharger->setDesiredPhaseCount(static_cast<int>(phases));
        ChargingProcessInfo &stored = m_household.recordOf(evCharger).ensureProcessInfo();
        stored.effectivePhaseCount = static_cast<qint32>(phases);
        stored.phasesInUse = phases == 1 ? 1 : 7;
    }
    const bool lockApplies
        = action.issuer() == ChargingAction::ChargingActionIssuerOverloadProtection
        || m_household.configuration(evCharger->thingId()).chargingMode()
            != ChargingConfiguration::ChargingModeNormal;
    evCharger->setMaxChargingCurrent(currentDateTime, action.forced(), action.maxChargingCurrent());
    evCharger->setPower(action.chargingEnabled(), currentDateTime, action.forced(), lockApplies);
}

void ChargerAdjustment::restoreManualValues(EvChargerAc *evCharger,
                                            const ChargingConfiguration &chargingConfiguration)
{
    const bool enabled = chargingConfiguration.manualChargingEnabled();
    const double current = chargingConfiguration.manualMaxChargingCurrent();
    const ChargingProcessInfo info = m_household.recordOf(evCharger).processInfoOrDefault();
    if (info.phaseSwitchingPossible || info.carSinglePhaseOnly)
        evCharger->setDesiredPhaseCount(
            static_cast<int>(chargingConfiguration.manualDesiredPhaseCount()));
    const QDateTime now = QDateTime::currentDateTime();
    if (enabled != evCharger->power())
        evCharger->setPower(enabled, now, true, false);
    if (current != evCharger->maxChargingCurrent())
        evCharger->setMaxChargingCurrent(now, true, current);
    evCharger->resetChargingEnabledLock();
    m_publisher.setIdle(evCharger->thingId(), ChargingState::WaitingReasonNone);
}

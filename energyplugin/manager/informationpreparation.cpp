/*
 * Runs once per cycle over the household's AC chargers. It first sorts out those with an assigned
 * car: the others lose their planned charging and are published as idle. For each remaining
 * charger it builds a fresh ChargingProcessInfo through a fixed chain of steps (car readout,
 * phases, charging rate, target projection, spot-market share). It stores that info in the
 * charger's household record and gives the battery level to the target percentage check. At the
 * end every record's planned actions are cleared, and each considered charger gets one disabled
 * action per issuer, built from the info just stored.
 */
#include "informationpreparation.h"
#include "chargingcyclecontext.h"
#include "chargingcyclehelpers_p.h"
#include "charginghousehold.h"
#include "chargingsettingsstore.h"
#include "chargingstatepublisher.h"
#include "energymanagerconfiguration.h"
#include "evchargerac.h"
#include "nominalphasevoltage.h"
#include "rootmeter.h"
#include "targetpercentagecheck.h"
#include "tevraenergylogging.h"

#include <tevra/thingmanager.h>

#include <cmath>

using namespace ChargingCycleHelpers;

// Only references are held, so the household, publisher, settings store and check must outlive
// this object.
InformationPreparation::InformationPreparation(ChargingHousehold &household,
                                               ChargingStatePublisher &publisher,
                                               ChargingSettingsStore &settingsStore,
                                               TargetPercentageCheck &targetPercentageCheck)
    : m_household(household)
    , m_publisher(publisher)
    , m_settingsStore(settingsStore)
    , m_targetPercentageCheck(targetPercentageCheck)
{ }

void InformationPreparation::run(const ChargingCycleContext &context)
{
    const QDateTime &currentDateTime = context.now;
    qCDebug(dcTevraEnergy()) << "------ Prepare information ------";
    // Chargers are chosen before any info is built, so car-less chargers are idled and
    // ECO-with-target-time modes without a target are reset first.
    const QList<EvChargerAc *> considered = chargersWithAssignedCar(currentDateTime);
    for (EvChargerAc *evCharger : considered) {
        qCDebug(dcTevraEnergy()) << "-->" << evCharger->name();
        // Read after chargersWithAssignedCar has run, which may already have switched the record's
        // charging mode to ECO.
        const ChargingConfiguration configuration = m_household.configuration(evCharger->thingId());
        Thing *car = m_household.assignedCar(configuration);
        const ChargingProcessInfo info
            = buildChargingProcessInfo(evCharger, car, configuration, context);
        // Replaces the record's info from the last cycle; the daily energy counters were carried
        // over from it in buildChargingProcessInfo.
        m_household.recordOf(evCharger).processInfo = info;
        m_targetPercentageCheck.evaluate(evCharger->thingId(), info.batteryLevel, currentDateTime);
    }
    // Must come after the loop: the disabled actions take their minimum current and phase count
    // from the info each record now holds.
    resetPlannedActions(considered);
}

QList<EvChargerAc *> InformationPreparation::chargersWithAssignedCar(
    const QDateTime &currentDateTime)
{
    QList<EvChargerAc *> considered;
    // Collects across all car-less chargers, so the publisher is told about schedule changes at
    // most once per run.
    bool schedulesDropped = false;
    const QList<EvChargerAc *> evChargers = m_household.acChargers();
    for (EvChargerAc *evCharger : evChargers) {
        const ThingId evChargerId = evCharger->thingId();
        if (m_household.assignedCar(m_household.configuration(evChargerId))) {
            // The record's configuration is passed by reference, so a mode reset is written into
            // the record itself.
            resetEcoWithTargetTimeIfNoTarget(
                evCharger, m_household.recordOf(evCharger).configuration, currentDateTime);
            considered.append(evCharger);
            continue;
        }
        qCDebug(dcTevraEnergy()) << evCharger->name() << "has no car assigned. Ignoring...";
        // The OR keeps an earlier true; dropPlannedCharging still runs for every car-less charger.
        schedulesDropped |= m_household.recordOf(evCharger).dropPlannedCharging();
        // A charger without a car is set idle with the vehicle-unavailable reason in every cycle
        // that it stays without one.
        m_publisher.setIdle(evChargerId, ChargingState::WaitingReasonVehicleUnavailable);
    }
    if (schedulesDropped)
        m_publisher.schedulesChanged();
    return considered;
}

ChargingProcessInfo InformationPreparation::buildChargingProcessInfo(
    EvChargerAc *evCharger, Thing *car, const ChargingConfiguration &configuration,
    const ChargingCycleContext &context)
{
    // Starts from a default info, so only the two energy counters survive from the previous
    // cycle's record.
    ChargingProcessInfo info;
    const ChargingProcessInfo previous = m_household.recordOf(evCharger).processInfoOrDefault();
    info.energyChargedToday = previous.energyChargedToday;
    info.lastTotalEnergyCharged = previous.lastTotalEnergyCharged;
    // The order matters: decidePhases needs the car's phase count, calculateChargingRate needs the
    // currents, phase counts and loss factor, projectTarget needs the full-charge hours, and the
    // spot share needs the capacity.
    readCar(info, evCharger, car);
    decidePhases(info, evCharger);
    calculateChargingRate(info, evCharger);
    projectTarget(info, configuration, context);
    planDailySpotMarketShare(info, configuration);
    return info;
}

void InformationPreparation::readCar(ChargingProcessInfo &info, EvChargerAc *evCharger, Thing *car)
{
    info.carPhaseCount = car->stateValue(QStringLiteral("acPhaseCount")).toUInt();
    info.batteryLevel = car->stateValue(QStringLiteral("batteryLevel")).toInt();
    info.capacityKwh = car->stateValue(QStringLiteral("capacity")).toDouble();
    // Kept in both units: Wh for the full-charge time, kWh for the spot-market energy.
    info.capacityWh = info.capacityKwh * 1000;
    info.chargingEnergyLoss = car->setting(QStringLiteral("chargingEnergyLoss")).toUInt();
    // E.g. a loss setting of 10 gives 1 - 10 / 100.0 = 0.9; dividing by 100.0 keeps the unsigned
    // loss from integer division.
    info.lossFactor = 1 - info.chargingEnergyLoss / 100.0;

    // Without an acMaxChargingCurrent state the car is taken to allow 80 A, so the charger's own
    // maximum bounds the result unless it exceeds 80 A.
    const uint carMax = car->hasState(QStringLiteral("acMaxChargingCurrent"))
        ? car->stateValue(QStringLiteral("acMaxChargingCurrent")).toUInt()
        : 80;
    const uint carMin = car->stateValue(QStringLiteral("acMinChargingCurrent")).toUInt();
    // The usable range is the overlap of car and charger: the larger minimum and the smaller
    // maximum, e.g. car 6–16 A and charger 8–32 A give 8–16 A.
    info.minChargingCurrent = qMax(carMin, evCharger->maxChargingCurrentMinValue());
    info.maxChargingCurrent = qMin(carMax, evCharger->maxChargingCurrentMaxValue());

    qCDebug(dcTevraEnergy()).nospace()
        << "  The car is currently " << (evCharger->pluggedIn() ? "plugged in" : "unplugged");
    qCDebug(dcTevraEnergy()).nospace() << "  Car: state of charge: " << info.batteryLevel << "%"
                                       << ", capacity: " << info.capacityWh << "Wh"
                                       << ", charging energy loss factor " << info.lossFactor
                                       << ", phases: " << info.carPhaseCount;
}

void InformationPreparation::decidePhases(ChargingProcessInfo &info, EvChargerAc *evCharger)
{
    // The phase counts the charger's class accepts for desiredPhaseCount; an empty list offers
    // neither 1 nor 3, which rules out switching.
    const QVariantList possiblePhaseCounts = evCharger->thing()
                                                 ->thingClass()
                                                 .stateTypes()
                                                 .findByName(QStringLiteral("desiredPhaseCount"))
                                                 .possibleValues();
    auto offersPhaseCount = [&possiblePhaseCounts](uint phaseCount) {
        for (const QVariant &value : possiblePhaseCounts) {
            if (value.toUInt() == phaseCount)
                return true;
        }
        return false;
    };
    // Switching needs a charger that supports it, a car with more than one phase, and both 1 and 3
    // among the offered counts; the planning range then spans 1 to 3 phases.
    if (evCharger->phaseSwitchingAvailable() && info.carPhaseCount > 1 && offersPhaseCount(1)
        && offersPhaseCount(3)) {
        qCDebug(dcTevraEnergy())
            << "  Phase count switching is possible with this car/charger combination.";
        info.phaseSwitchingPossible = true;
        info.chargingPhases = 7;
        // The starting effective count is the smaller of car and charger phases, e.g. a 2-phase
        // car on a 3-phase charger gives 2.
        info.effectivePhaseCount
            = static_cast<qint32>(qMin(info.carPhaseCount, evCharger->phaseCount()));
        info.maxPhaseCount = 3;
        info.minPhaseCount = 1;
    } else {
        // Without switching, minimum, maximum and effective count are all the smaller of charger
        // and car phases, e.g. 3 and 1 give 1.
        const uint phases = qMin(evCharger->phaseCount(), info.carPhaseCount);
        info.maxPhaseCount = phases;
        info.minPhaseCount = phases;
        info.effectivePhaseCount = static_cast<qint32>(phases);
        info.chargingPhases = phaseMask(phases);
        qCDebug(dcTevraEnergy()).nospace()
            << "  Phase count switching is not possible with this car/charger combination. Using "
            << phases << " phases.";
    }
    // Set independently of the branch above: only a one-phase car on a switching charger that
    // offers 1 phase.
    info.carSinglePhaseOnly
        = evCharger->phaseSwitchingAvailable() && offersPhaseCount(1) && info.carPhaseCount == 1;

    // A nonzero metered reading overrides the computed effective count with the length of its
    // phasesText.
    const uint activePhases = evCharger->activePhases();
    if (activePhases != 0) {
        info.phasesInUse = activePhases;
        info.effectivePhaseCount = static_cast<qint32>(phasesText(activePhases).length());
        qCDebug(dcTevraEnergy())
            << "  Effective phase count for charging including car phase limit (metered)"
            << info.effectivePhaseCount << "phases in use:" << phasesText(activePhases);
    } else {
        // With no metered phases, the phases in use are derived from the effective count instead.
        info.phasesInUse = phaseMask(static_cast<uint>(info.effectivePhaseCount));
        qCDebug(dcTevraEnergy())
            << "  Effective phase count for charging including car phase limit:"
            << info.effectivePhaseCount << phasesText(info.phasesInUse);
    }
}

void InformationPreparation::calculateChargingRate(ChargingProcessInfo &info,
                                                   EvChargerAc *evCharger) const
{
    // Power per phase is current times voltage, e.g. 16 A at 230 V gives 3680 W.
    info.chargerPhaseLimitPower = info.maxChargingCurrent * info.voltage;
    // A household limit of 0 means none, so the charger's own limit stands; otherwise the lower of
    // the two wins, e.g. 25 A at 230 V (5750 W) against 3680 W keeps 3680 W.
    const double household = m_household.settings.phasePowerLimit != 0
        ? m_household.settings.phasePowerLimit * info.voltage
        : info.chargerPhaseLimitPower;
    info.phaseLimitPower = qMin(household, info.chargerPhaseLimitPower);
    qCDebug(dcTevraEnergy()) << "  Household phase limit:" << household << "[W] |"
                             << m_household.settings.phasePowerLimit
                             << "A - EV charger phase limit:" << info.chargerPhaseLimitPower
                             << "[W] |" << info.maxChargingCurrent << "A";

    // Uses the maximum phase count, so a switching charger is assumed to charge on three phases,
    // e.g. 0.9 × 3680 W × 3 = 9936 W.
    const double chargingRate = info.lossFactor * info.phaseLimitPower * info.maxPhaseCount;
    // A zero capacity or a rate that is not positive (no current, a loss of 100 % or more, no
    // phases) gives 0 hours and a warning instead of a division; e.g. 50000 Wh / 9936 W ≈ 5.03 h.
    if (info.capacityWh > 0 && chargingRate > 0) {
        info.fullChargeHours = info.capacityWh / chargingRate;
    } else {
        qCWarning(dcTevraEnergy())
            << "Invalid charging calculation input for" << evCharger->name()
            << "capacity:" << info.capacityWh << "phaseLimitPower:" << info.phaseLimitPower
            << "lossFactor:" << info.lossFactor << "phaseCount:" << info.maxPhaseCount;
        info.fullChargeHours = 0;
    }
    qCDebug(dcTevraEnergy()).nospace()
        << "  This car needs " << durationText(info.fullChargeHours)
        << " to charge from 0 to 100% at a charging rate of " << info.phaseLimitPower
        << "W / phase (including " << info.chargingEnergyLoss << "% loss) on phase(s) "
        << phasesText(info.chargingPhases);
}

void InformationPreparation::projectTarget(ChargingProcessInfo &info,
                                           const ChargingConfiguration &configuration,
                                           const ChargingCycleContext &context)
{
    // Clamped at 0, so a car already above its target needs no time; e.g. target 80 and level 45
    // give 35 %.
    info.percentageToCharge
        = qMax(0, static_cast<int>(configuration.targetPercentage()) - info.batteryLevel);
    // E.g. 35 % of 5.03 h gives about 1.76 h; a zero full-charge time makes it 0.
    info.hoursToTargetPercentage = info.percentageToCharge * info.fullChargeHours / 100;
    // Kept in UTC, from the epoch time taken once per cycle: a local time would
    // look the time zone up for every charger in every cycle. It is compared as
    // an instant and printed in local time.
    const qint64 secondsToTarget = static_cast<qint64>(info.hoursToTargetPercentage * 3600);
    info.projectedEndTime = QDateTime::fromMSecsSinceEpoch(
        context.nowMsecsSinceEpoch + secondsToTarget * 1000, Qt::UTC);
    qCDebug(dcTevraEnergy()) << "  This car still need to charge"
                             << durationText(info.hoursToTargetPercentage) << "to charge"
                             << info.percentageToCharge << "% using a power rate of"
                             << info.phaseLimitPower << "W on phase(s)"
                             << phasesText(info.chargingPhases);
    qCDebug(dcTevraEnergy()) << "  Projected endtime" << dateTimeText(info.projectedEndTime);
}

void InformationPreparation::planDailySpotMarketShare(ChargingProcessInfo &info,
                                                      const ChargingConfiguration &configuration)
{
    // E.g. 20 % of a 50 kWh battery gives 10 kWh to take from the spot market today; 0 % turns
    // spot-market charging off for the day.
    info.spotMarketPercentageToday = configuration.dailySpotMarketPercentage();
    info.spotMarketChargingToday = configuration.dailySpotMarketPercentage() != 0;
    info.spotMarketEnergyToday = info.spotMarketPercentageToday * info.capacityKwh / 100;
    qCDebug(dcTevraEnergy()).nospace()
        << "  A total of " << info.spotMarketEnergyToday << " kWh ("
        << info.spotMarketPercentageToday << "%) shall be charged from spotmarket today";
}

void InformationPreparation::resetPlannedActions(const QList<EvChargerAc *> &considered)
{
    // Every record is cleared first, so chargers without a car end the step with no planned
    // actions at all.
    for (ChargerRecord *charger : m_household.records())
        charger->plannedActions.reset();
    for (EvChargerAc *evCharger : considered) {
        // The info stored by run in this cycle; the default is used only if the record holds none.
        const ChargingProcessInfo info = m_household.recordOf(evCharger).processInfoOrDefault();
        PlannedActions &actions = m_household.recordOf(evCharger).ensurePlannedActions();
        // Each of the three issuers gets an entry that starts disabled, at the minimum current and
        // minimum phase count.
        for (auto issuer : {ChargingAction::ChargingActionIssuerSurplusCharging,
                            ChargingAction::ChargingActionIssuerSpotMarketCharging,
                            ChargingAction::ChargingActionIssuerTimeRequirement})
            actions.insert(issuer,
                           disabledAction(issuer, info.minChargingCurrent, info.minPhaseCount));
    }
}

bool InformationPreparation::resetEcoWithTargetTimeIfNoTarget(EvChargerAc *evCharger,
                                                              ChargingConfiguration &configuration,
                                                              const QDateTime &currentDateTime)
{
    // Only an ECO-with-target-time configuration with no valid next end time after currentDateTime
    // is reset; the result tells whether a reset happened.
    if (configuration.chargingMode() != ChargingConfiguration::ChargingModeEcoWithTargetTime)
        return false;
    if (configuration.nextEndDateTime(currentDateTime).isValid())
        return false;
    qCDebug(dcTevraEnergy()).nospace() << "No valid target time set for " << evCharger->name();
    qCDebug(dcTevraEnergy()) << "Resetting to ECO mode without time.";
    // The overshoot is cleared, the mode switched to plain ECO, saved, and only then announced as
    // changed.
    m_publisher.setTargetTimeOvershot(evCharger->thingId(), 0);
    configuration.setChargingMode(ChargingConfiguration::ChargingModeEco);
    m_settingsStore.saveChargingConfiguration(configuration);
    m_publisher.configurationChanged(configuration);
    return true;
}

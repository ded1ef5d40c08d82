/*
 * Drives all DC chargers once per charging cycle. It first derives shared cycle values: root-meter
 * power without the managed DC and AC loads, the storage surplus, the phase-limit budget and
 * whether the spot market can be used. Each charger in a managed mode with a vehicle reporting its
 * state of charge then gets a DcChargerDecision, built in a fixed order: vehicle data,
 * target-percentage check, grid target, target time, spot-market plan and final intent. Chargers
 * with a non-zero intent are queued as charging or discharging intents; all others are commanded
 * off at once. The discharging intents are then shared out of the grid import, and after them the
 * charging intents out of surplus and fixed-priority demand, through ChargingShareCalculator with
 * per-key fairness. Each charger's dcChargingFrames and process info on its household record
 * persist between cycles.
 */
#include "dccontrol.h"
#include "chargingcyclecontext.h"
#include "chargingcyclehelpers_p.h"
#include "charginghousehold.h"
#include "chargingsharecalculator.h"
#include "chargingstatepublisher.h"
#include "energymanagerconfiguration.h"
#include "evchargerdc.h"
#include "nominalphasevoltage.h"
#include "rootmeter.h"
#include "sharefairness.h"
#include "spotmarketmanager.h"
#include "targetpercentagecheck.h"
#include "targettimespotmarketplan.h"
#include "tevraenergylogging.h"

#include <tevra/thingmanager.h>

#include <cmath>

using namespace ChargingCycleHelpers;

DcControl::DcControl(ChargingHousehold &household, ChargingStatePublisher &publisher,
                     ShareFairness &fairness, TargetPercentageCheck &targetPercentageCheck)
    : m_household(household)
    , m_publisher(publisher)
    , m_fairness(fairness)
    , m_targetPercentageCheck(targetPercentageCheck)
{ }

// A vehicle in an active HLC session is preferred when it reports a battery level. Otherwise the
// car assigned in the configuration is used, and only if it reports one too; the result is null
// when neither does.
Thing *DcControl::resolveDcVehicle(const ThingId &evChargerId) const
{
    EvChargerDc *evCharger = m_household.dcCharger(evChargerId);
    if (!evCharger)
        return nullptr;
    if (evCharger->hlcSessionActive()) {
        Thing *vehicle
            = m_household.thingManager()->thingById(evCharger->connectedVehicleThingId());
        if (ChargingHousehold::carHasBatteryLevel(vehicle))
            return vehicle;
    }
    Thing *car = m_household.assignedCar(m_household.configuration(evChargerId));
    return ChargingHousehold::carHasBatteryLevel(car) ? car : nullptr;
}

// The charger's maximum is lowered to the vehicle's positive dcMaxChargingPower when that is
// smaller, or used alone when the charger reports no maximum. A non-negative request caps it
// further; a negative request leaves it uncapped. Example: charger 50000 W, vehicle 40000 W and
// request 30000 W give 30000 W, but a charger minimum of 35000 W turns that into 0.
double DcControl::dcPowerLimit(EvChargerDc *evCharger, Thing *vehicle, double requestedPower) const
{
    if (!evCharger || !evCharger->supportsCharging())
        return 0;
    double limit = evCharger->maxChargingPower();
    if (vehicle && vehicle->thingClass().hasStateType(QStringLiteral("dcMaxChargingPower"))) {
        const double vehicleMaximum
            = vehicle->stateValue(QStringLiteral("dcMaxChargingPower")).toDouble();
        if (vehicleMaximum > 0 && (limit <= 0 || limit > vehicleMaximum))
            limit = vehicleMaximum;
    }
    if (requestedPower >= 0)
        limit = limit <= 0 ? requestedPower : qMin(limit, requestedPower);
    // A limit below the charger's minimum charging power is unusable, so 0 is returned rather than
    // a power the charger cannot run at.
    if (limit <= 0 || evCharger->minChargingPower() > limit)
        return 0;
    return limit;
}

// Everything smart control left behind is undone: the DC frames, the spot-market plan, a non-zero
// setpoint and the power state. The charger is then published as idle with the given reason. Each
// command goes out only when the charger differs from the wanted value.
void DcControl::disableDcSmartControl(EvChargerDc *evCharger,
                                      ChargingState::WaitingReason waitingReason)
{
    if (!evCharger)
        return;
    // Clients must not keep showing a schedule that no longer exists.
    if (m_household.recordOf(evCharger).dropDcChargingFrames())
        m_publisher.schedulesChanged();
    m_household.recordOf(evCharger).ensureProcessInfo().forgetSpotMarketPlan();
    // Setpoints within setpointTolerance of the wanted value are not rewritten, so repeated cycles
    // send no redundant commands.
    if (qAbs(evCharger->chargingPower()) >= setpointTolerance) {
        qCDebug(dcTevraEnergy()) << "Resetting DC charger power setpoint for" << evCharger->name();
        evCharger->setChargingPower(0.0);
    }
    if (evCharger->power()) {
        qCDebug(dcTevraEnergy()) << "Disabling DC charger smart control for" << evCharger->name();
        evCharger->setPower(false);
    }
    m_publisher.setIdle(evCharger->thingId(), waitingReason);
}

// The manual power is passed through the charger's reported limits before it is compared and
// written. The manual enabled flag then sets the power state, and the charger is published as idle
// without a waiting reason.
void DcControl::restoreDcManualChargingValues(EvChargerDc *evCharger,
                                              const ChargingConfiguration &chargingConfiguration)
{
    if (!evCharger)
        return;
    const bool enabled = chargingConfiguration.manualChargingEnabled();
    const double power
        = evCharger->withinReportedLimits(chargingConfiguration.manualChargingPower());
    if (qAbs(evCharger->chargingPower() - power) >= setpointTolerance) {
        qCDebug(dcTevraEnergy()) << "Restoring DC charger power setpoint for" << evCharger->name()
                                 << "to" << power << "[W]";
        evCharger->setChargingPower(power);
    }
    if (evCharger->power() != enabled) {
        qCDebug(dcTevraEnergy()) << "Restoring DC charger power state for" << evCharger->name()
                                 << boolText(enabled);
        evCharger->setPower(enabled);
    }
    m_publisher.setIdle(evCharger->thingId(), ChargingState::WaitingReasonNone);
}

// True when any frame contains the given time; an empty list never does.
bool DcControl::timeFramesContain(const TimeFrames &timeFrames, const QDateTime &dateTime) const
{
    for (const TimeFrame &frame : timeFrames) {
        if (frame.contains(dateTime))
            return true;
    }
    return false;
}

// Gives log text only; every mode not listed reads as idle.
QString DcControl::dcModeText(ChargingState::Mode mode)
{
    switch (mode) {
    case ChargingState::ModeSurplusCharging:
        return QStringLiteral("surplus charging");
    case ChargingState::ModeSpotMarketCharging:
        return QStringLiteral("spot market charging");
    case ChargingState::ModeTimeRequirement:
        return QStringLiteral("time requirement");
    case ChargingState::ModeDischarging:
        return QStringLiteral("discharging");
    default:
        return QStringLiteral("idle");
    }
}

// The cycle values are computed once, before the per-charger loop, so every charger is judged
// against the same baseline.
void DcControl::run(const ChargingCycleContext &context)
{
    if (m_household.dcChargers().isEmpty())
        return;
    if (!m_household.rootMeter())
        qCDebug(dcTevraEnergy()) << "Updating DC chargers without root meter";
    else
        qCDebug(dcTevraEnergy()) << "Updating DC chargers, current root meter load is"
                                 << m_household.rootMeter()->currentPower() << "[W]";

    const DcCycleValues values = dcCycleValues(context.homeBatteries);
    logDcBaseline(values, context.homeBatteries);
    // The daily reset runs before the chargers are updated, so the first cycle of a new day counts
    // its energy from zero.
    resetDcEnergyOnNewDay(context.now);

    QList<DcChargingIntent> chargingIntents;
    QList<DcChargingIntent> dischargingIntents;
    const QList<EvChargerDc *> dcEvChargers = m_household.dcChargers();
    for (EvChargerDc *evCharger : dcEvChargers)
        updateDcCharger(evCharger, values, chargingIntents, dischargingIntents, context.now);

    // Discharging is shared before charging. Both draw their budgets from values computed before
    // any of this cycle's commands.
    shareDcDischarging(dischargingIntents, values.rootWithoutManagedEv, context.now);
    shareDcCharging(chargingIntents, values.surplusBudget, values.phaseLimitBudget, context.now);
}

// Only AC chargers outside normal mode that are charging count; their measured power is removed
// from the root reading so DC decisions see the house without them.
double DcControl::managedAcLoad() const
{
    double load = 0;
    for (EvChargerAc *evCharger : m_household.acChargers()) {
        if (m_household.configuration(evCharger->thingId()).chargingMode()
                != ChargingConfiguration::ChargingModeNormal
            && evCharger->charging())
            load += evCharger->currentPower();
    }
    return load;
}

// Every DC charger outside normal mode counts, whatever it does. A discharging charger reports
// negative power, so it lowers the sum.
double DcControl::managedDcPower() const
{
    double power = 0;
    for (EvChargerDc *evCharger : m_household.dcChargers()) {
        if (m_household.configuration(evCharger->thingId()).chargingMode()
            != ChargingConfiguration::ChargingModeNormal)
            power += evCharger->currentPower();
    }
    return power;
}

// Without a root meter the root-derived values and the surplus budget keep their defaults. With
// one, rootWithoutManagedDc is the reading minus the managed DC power. Example: root 2000 W while
// DC chargers draw 5000 W gives -3000 W, i.e. 3000 W export without them. A storage surplus of 500
// W then gives a surplus budget of 3500 W.
DcControl::DcCycleValues DcControl::dcCycleValues(const HomeBatterySummary &homeBatteries) const
{
    DcCycleValues values;
    values.managedAcLoad = managedAcLoad();
    values.managedDcPower = managedDcPower();
    values.phaseLimitBudget = m_household.availablePhaseLimitPower();
    if (m_household.rootMeter()) {
        values.rootWithoutManagedDc
            = m_household.rootMeter()->currentPower() - values.managedDcPower;
        values.rootWithoutManagedEv = values.rootWithoutManagedDc - values.managedAcLoad;
    }
    values.storagePower = homeBatteries.power;
    values.surplusBlocked = homeBatteries.surplusBlocked;
    // The setting is a fraction; 0.8 becomes a limit of 80 %. Home batteries whose average level
    // is above it make discharge usable.
    values.batteryUpperLimit = roundPercent(m_household.settings.batteryLevelUpperLimit * 100);
    values.dischargeUsable
        = homeBatteries.count > 0 && homeBatteries.averageLevel > values.batteryUpperLimit;
    values.storageSurplus = storageSurplusPower(homeBatteries.count, values.surplusBlocked,
                                                values.storagePower, values.dischargeUsable);
    // A surplus blocked by the home batteries leaves the surplus budget at its default, so no DC
    // charger gets surplus power this cycle.
    if (m_household.rootMeter() && !values.surplusBlocked)
        values.surplusBudget = qMax(0.0, values.storageSurplus - values.rootWithoutManagedDc);
    values.spotMarketUsable = m_household.spotMarketManager()
        && m_household.spotMarketManager()->enabled()
        && m_household.spotMarketManager()->available()
        && m_household.spotMarketManager()->currentProvider();
    return values;
}

void DcControl::logDcBaseline(const DcCycleValues &values,
                              const HomeBatterySummary &homeBatteries) const
{
    qCDebug(dcTevraEnergy()) << "DC charging baseline:"
                             << "managed AC load:" << values.managedAcLoad << "[W],"
                             << "managed DC power:" << values.managedDcPower << "[W],"
                             << "root without managed DC:" << values.rootWithoutManagedDc << "[W],"
                             << "root without managed EV:" << values.rootWithoutManagedEv << "[W],"
                             << "surplus budget:" << values.surplusBudget << "[W],"
                             << "energy storage count:" << homeBatteries.count
                             << "energy storage SoC:" << homeBatteries.averageLevel << "%"
                             << "energy storage power:" << values.storagePower << "[W],"
                             << "energy storage surplus power:" << values.storageSurplus << "[W],"
                             << "surplus blocked by energy storage:"
                             << boolText(values.surplusBlocked) << "battery lower limit:"
                             << roundPercent(m_household.settings.batteryLevelConsideration * 100)
                             << "%"
                             << "battery upper limit:" << values.batteryUpperLimit << "%"
                             << "battery discharge usable:" << boolText(values.dischargeUsable)
                             << "phase limit budget:" << values.phaseLimitBudget << "[W]";
}

// The first call only records the date, since no valid date is stored yet. Each later change of
// date zeroes energyChargedToday for every DC charger, so the daily spot-market share starts
// again.
void DcControl::resetDcEnergyOnNewDay(const QDateTime &currentDateTime)
{
    if (m_lastDcUpdateDate.isValid() && m_lastDcUpdateDate != currentDateTime.date()) {
        for (EvChargerDc *evCharger : m_household.dcChargers())
            m_household.recordOf(evCharger).ensureProcessInfo().energyChargedToday = 0;
    }
    m_lastDcUpdateDate = currentDateTime.date();
}

// The steps run in a fixed order, because each one reads fields of the decision that an earlier
// step wrote. A charger without a controllable vehicle returns early; its state was already
// published by controllableDcVehicle.
void DcControl::updateDcCharger(EvChargerDc *evCharger, const DcCycleValues &values,
                                QList<DcChargingIntent> &chargingIntents,
                                QList<DcChargingIntent> &dischargingIntents,
                                const QDateTime &currentDateTime)
{
    DcChargerDecision decision;
    decision.evCharger = evCharger;
    decision.evChargerId = evCharger->thingId();
    decision.configuration = m_household.configuration(decision.evChargerId);
    decision.vehicle = controllableDcVehicle(evCharger, decision.configuration);
    if (!decision.vehicle)
        return;

    readDcVehicle(decision, values, currentDateTime);
    logDcChargerStatus(decision, values);

    // The check may set targetPercentageReached on the record, which is read back at once. A
    // reached target idles the charger without touching its setpoint or power state.
    m_targetPercentageCheck.evaluate(decision.evChargerId, decision.stateOfCharge, currentDateTime);
    if (m_household.recordOf(evCharger).state.targetPercentageReached()) {
        qCDebug(dcTevraEnergy()) << "Skipping DC charger" << evCharger->name()
                                 << "because the target percentage is reached.";
        m_publisher.setIdle(decision.evChargerId, ChargingState::WaitingReasonNone);
        return;
    }

    decideDcGridTarget(decision, values);
    // The previous cycle's plan is forgotten before the target time is judged, so nothing planned
    // earlier carries into this decision.
    decision.info->forgetSpotMarketPlan();
    decideDcTargetTime(decision, currentDateTime);

    // The frames are copied before planning, because planning drops and rebuilds them. The copy
    // serves both for the lock test and for announcing schedules only when the frames really
    // changed.
    const TimeFrames previousFrames = m_household.recordOf(evCharger).dcChargingFrames;
    planDcSpotMarket(decision, values, previousFrames, currentDateTime);
    const TimeFrames frames = m_household.recordOf(evCharger).dcChargingFrames;
    logDcScheduleDecision(decision, values, frames);
    if (frames != previousFrames)
        m_publisher.schedulesChanged();

    decideDcIntent(decision);
    // An active charger is not commanded here; the sharing step that follows sets its setpoint and
    // power. Its battery-level consideration is cleared as soon as it is queued.
    if (decision.on) {
        m_publisher.setBatteryLevelConsiderationActive(decision.evChargerId, false);
        const DcChargingIntent intent {evCharger, decision.intentPower, decision.forced,
                                       decision.spotMarketActive};
        // Positive intents go to charging. Non-zero negative ones go to discharging, whose share
        // is computed from the grid import.
        if (decision.intentPower > 0)
            chargingIntents.append(intent);
        else
            dischargingIntents.append(intent);
        return;
    }

    // An inactive charger is switched off straight away with its (zero) intent as setpoint. It is
    // then published idle and given the reason it waits for.
    commandDcCharger(evCharger, decision.intentPower, false, decision.reason, decision.mode);
    m_publisher.setMode(decision.evChargerId, ChargingState::ModeIdle);
    publishDcIdleReason(decision, values, frames);
}

// A charger in normal mode is published idle but left as it is, without commands. An unplugged or
// unavailable charger is disabled: plugged in but not connected reads as charger unavailable,
// otherwise as vehicle not plugged in.
Thing *DcControl::controllableDcVehicle(EvChargerDc *evCharger,
                                        const ChargingConfiguration &configuration)
{
    const ThingId evChargerId = evCharger->thingId();
    if (configuration.chargingMode() == ChargingConfiguration::ChargingModeNormal) {
        qCDebug(dcTevraEnergy()) << "Skipping DC charger" << evCharger->name()
                                 << "because it is in normal mode.";
        m_publisher.setIdle(evChargerId, ChargingState::WaitingReasonNone);
        return nullptr;
    }
    if (!evCharger->pluggedIn() || !evCharger->connected()) {
        qCDebug(dcTevraEnergy()) << "Skipping DC charger" << evCharger->name()
                                 << "plugged in:" << boolText(evCharger->pluggedIn())
                                 << "available:" << boolText(evCharger->connected());
        disableDcSmartControl(evCharger,
                              evCharger->pluggedIn()
                                  ? ChargingState::WaitingReasonChargerUnavailable
                                  : ChargingState::WaitingReasonVehicleNotPluggedIn);
        return nullptr;
    }
    Thing *vehicle = resolveDcVehicle(evChargerId);
    if (!vehicle) {
        qCDebug(dcTevraEnergy()) << "Skipping DC charger" << evCharger->name()
                                 << "because no vehicle with SoC is available.";
        disableDcSmartControl(evCharger, ChargingState::WaitingReasonVehicleUnavailable);
        return nullptr;
    }
    return vehicle;
}

// The vehicle's values and the charging-time estimate are filled in. Example: target 80 %, level
// 55 %, 60 kWh and a 11000 W limit give 25 % to charge, 60000/11000 ≈ 5.45 full-charge hours,
// about 1.36 hours to target, and a projected end about 4909 seconds from now. A daily share of 20
// % means 12 kWh from the spot market.
void DcControl::readDcVehicle(DcChargerDecision &decision, const DcCycleValues &values,
                              const QDateTime &currentDateTime)
{
    EvChargerDc *evCharger = decision.evCharger;
    Thing *vehicle = decision.vehicle;
    const ChargingConfiguration &configuration = decision.configuration;
    decision.stateOfCharge = vehicle->stateValue(QStringLiteral("batteryLevel")).toDouble();
    decision.dischargeFloor = configuration.dischargeFloorPercentage();
    decision.target = configuration.targetPercentage();
    decision.vehicleMaximum
        = vehicle->thingClass().hasStateType(QStringLiteral("dcMaxChargingPower"))
        ? vehicle->stateValue(QStringLiteral("dcMaxChargingPower")).toDouble()
        : 0.0;
    // The upper limit is capped by the phase-limit budget, so estimates and forced charging never
    // plan with more than the phases allow.
    decision.upperLimit = dcPowerLimit(evCharger, vehicle, values.phaseLimitBudget);
    const double upperLimit = decision.upperLimit;

    ChargingProcessInfo &info = m_household.recordOf(evCharger).ensureProcessInfo();
    decision.info = &info;
    info.batteryLevel = qRound(decision.stateOfCharge);
    info.capacityKwh = vehicle->stateValue(QStringLiteral("capacity")).toDouble();
    info.capacityWh = info.capacityKwh * 1000;
    info.percentageToCharge
        = qMax(0, static_cast<int>(configuration.targetPercentage()) - info.batteryLevel);
    info.spotMarketPercentageToday = configuration.dailySpotMarketPercentage();
    info.spotMarketChargingToday = configuration.dailySpotMarketPercentage() != 0;
    info.spotMarketEnergyToday = configuration.dailySpotMarketPercentage() * info.capacityKwh / 100;
    // Without a usable limit or a known capacity the estimate is zero and the projected end is
    // now. The target-time step then never finds an overshoot.
    if (upperLimit > 0 && info.capacityWh > 0) {
        info.fullChargeHours = info.capacityWh / upperLimit;
        info.hoursToTargetPercentage = info.percentageToCharge * info.fullChargeHours / 100;
        info.projectedEndTime
            = currentDateTime.addSecs(qRound64(info.hoursToTargetPercentage * 3600));
    } else {
        info.fullChargeHours = 0;
        info.hoursToTargetPercentage = 0;
        info.projectedEndTime = currentDateTime;
    }
    // The vehicle's lifetime total is turned into energy charged today by adding each change to
    // today's sum. That sum is compared with the spot-market energy in kWh. Adding 1 to both sides
    // keeps qFuzzyCompare meaningful for totals of zero.
    const double totalEnergy = vehicle->property("totalEnergyCharged").toDouble();
    if (!qFuzzyCompare(totalEnergy + 1, info.lastTotalEnergyCharged + 1)) {
        info.energyChargedToday += totalEnergy - info.lastTotalEnergyCharged;
        info.lastTotalEnergyCharged = totalEnergy;
    }
}

void DcControl::logDcChargerStatus(const DcChargerDecision &decision,
                                   const DcCycleValues &values) const
{
    EvChargerDc *evCharger = decision.evCharger;
    const ChargingProcessInfo &info = *decision.info;
    qCDebug(dcTevraEnergy()).nospace().noquote()
        << "DC charger " << evCharger->name() << ": plugged in: " << evCharger->pluggedIn()
        << ", available: " << evCharger->connected() << ", charging enabled: " << evCharger->power()
        << ", current set power: " << evCharger->chargingPower() << "W"
        << ", measured power: " << evCharger->currentPower() << "W"
        << ", mode: " << decision.configuration.chargingMode();
    qCDebug(dcTevraEnergy()).nospace().noquote()
        << "DC car for " << evCharger->name() << ": state of charge: " << decision.stateOfCharge
        << "%"
        << ", target: " << decision.target << "%"
        << ", discharge floor: " << decision.dischargeFloor << "%"
        << ", capacity: " << info.capacityWh << "Wh";
    qCDebug(dcTevraEnergy()).nospace().noquote()
        << "DC charger " << evCharger->name()
        << ": charger limits: " << evCharger->minChargingPower() << "W - "
        << evCharger->maxChargingPower() << "W"
        << ", vehicle max: " << decision.vehicleMaximum << "W"
        << ", phase limit: " << values.phaseLimitBudget << "W"
        << ", positive upper limit: " << decision.upperLimit << "W"
        << ", discharging limits: " << evCharger->minDischargingPower() << "W - "
        << evCharger->maxDischargingPower() << "W";
    qCDebug(dcTevraEnergy()) << "This DC car still needs to charge"
                             << durationText(info.hoursToTargetPercentage) << "to charge"
                             << info.percentageToCharge << "% using a power rate of"
                             << decision.upperLimit << "[W]";
    qCDebug(dcTevraEnergy()) << "Projected DC endtime for" << evCharger->name()
                             << dateTimeText(info.projectedEndTime);
    qCDebug(dcTevraEnergy()).nospace().noquote()
        << "A total of " << info.spotMarketEnergyToday << " kWh (" << info.spotMarketPercentageToday
        << "%) shall be charged from spotmarket today for " << evCharger->name()
        << ". Charged today so far: " << info.energyChargedToday << " kWh";
}

// Constrained means the target-time mode or a daily spot-market share, either of which bars grid
// discharging. Stopping at the target applies only to targets up to 99 %, so a 100 % target never
// caps charging here.
void DcControl::decideDcGridTarget(DcChargerDecision &decision, const DcCycleValues &values) const
{
    EvChargerDc *evCharger = decision.evCharger;
    const ChargingConfiguration &configuration = decision.configuration;
    decision.targetTimeMode
        = configuration.chargingMode() == ChargingConfiguration::ChargingModeEcoWithTargetTime;
    decision.constrained
        = decision.targetTimeMode || configuration.dailySpotMarketPercentage() != 0;
    decision.stopOnTarget
        = configuration.stopOnTargetPercentage() && configuration.targetPercentage() <= 99;
    decision.belowTargetCeiling
        = decision.stopOnTarget ? decision.stateOfCharge < decision.target : true;

    double gridTargetPower = 0;
    // Surplus charging takes the surplus budget, capped by the upper limit when there is one, and
    // drops to 0 below the charger's minimum. Discharging is considered only when charging is not
    // possible here.
    if (m_household.rootMeter() && values.surplusBudget > 0 && decision.belowTargetCeiling
        && evCharger->supportsCharging()) {
        gridTargetPower = decision.upperLimit > 0 ? qMin(values.surplusBudget, decision.upperLimit)
                                                  : values.surplusBudget;
        if (evCharger->minChargingPower() > gridTargetPower)
            gridTargetPower = 0;
    } else if (m_household.rootMeter() && !decision.constrained && values.rootWithoutManagedEv > 0
               && evCharger->supportsDischarging()
               && decision.stateOfCharge > decision.dischargeFloor) {
        gridTargetPower = -values.rootWithoutManagedEv;
        if (evCharger->maxDischargingPower() > 0)
            gridTargetPower = qMax(gridTargetPower, -evCharger->maxDischargingPower());
        if (evCharger->minDischargingPower() > qAbs(gridTargetPower))
            gridTargetPower = 0;
    }
    decision.gridTargetPower = gridTargetPower;
    qCDebug(dcTevraEnergy()) << "DC charger" << evCharger->name() << "grid decision:"
                             << "surplus budget:" << values.surplusBudget << "[W],"
                             << "root without managed EV:" << values.rootWithoutManagedEv << "[W],"
                             << "constrained charge-only:" << boolText(decision.constrained)
                             << "below target ceiling:" << boolText(decision.belowTargetCeiling)
                             << "raw target:" << gridTargetPower << "[W]";
}

// Outside target-time mode the overshoot is published as zero and nothing is forced. The internal
// target lies internalTargetMargin seconds before the configured one.
void DcControl::decideDcTargetTime(DcChargerDecision &decision, const QDateTime &currentDateTime)
{
    if (!decision.targetTimeMode) {
        m_publisher.setTargetTimeOvershot(decision.evChargerId, 0);
        return;
    }
    const ChargingProcessInfo &info = *decision.info;
    decision.targetTime = decision.configuration.nextEndDateTime(currentDateTime);
    int overshot = 0;
    if (decision.targetTime.isValid()) {
        decision.internalTargetTime = decision.targetTime.addSecs(-internalTargetMargin);
        // Charging is forced when the projected end falls after the internal target, but only with
        // a positive upper limit to force with. The overshoot is the difference: internal target
        // 18:00 and projected end 18:20 give 1200 seconds. An invalid target time forces nothing
        // and publishes zero.
        if (info.percentageToCharge > 0 && decision.internalTargetTime < info.projectedEndTime) {
            decision.forced = decision.upperLimit > 0;
            overshot = static_cast<int>(decision.internalTargetTime.secsTo(info.projectedEndTime));
        }
    }
    m_publisher.setTargetTimeOvershot(decision.evChargerId, overshot);
}

void DcControl::planDcSpotMarket(DcChargerDecision &decision, const DcCycleValues &values,
                                 const TimeFrames &previousFrames, const QDateTime &currentDateTime)
{
    EvChargerDc *evCharger = decision.evCharger;
    ChargingProcessInfo &info = *decision.info;
    // Not news yet: the caller compares the replanned frames with the previous ones.
    m_household.recordOf(evCharger).dropDcChargingFrames();
    // Without a usable spot market, the overshoot set by the target-time step is kept in that mode
    // and reset to zero otherwise.
    if (!values.spotMarketUsable) {
        info.spotMarketUntilTargetTime = false;
        if (!decision.targetTimeMode)
            m_publisher.setTargetTimeOvershot(decision.evChargerId, 0);
        return;
    }
    // Locked means the current time lies in a frame of the last plan and the charger is on. The
    // scheduler is told this so that the running frame can be kept.
    const bool lockedNow = timeFramesContain(previousFrames, currentDateTime) && evCharger->power();
    const bool ecoWithoutShare
        = decision.configuration.chargingMode() == ChargingConfiguration::ChargingModeEco
        && !decision.constrained;
    // Eco mode without a daily share plans no frames at all. spotMarketActive then keeps its
    // default and the frames stay dropped.
    if (ecoWithoutShare)
        return;
    if (decision.targetTimeMode && decision.targetTime.isValid())
        scheduleDcUntilTargetTime(decision, lockedNow, currentDateTime);
    // With a daily share, its result replaces any frames the target-time planning produced. Once
    // today's energy reaches the share, all frames are dropped.
    if (info.spotMarketChargingToday) {
        if (info.energyChargedToday >= info.spotMarketEnergyToday) {
            m_household.recordOf(evCharger).dropDcChargingFrames();
        } else if (info.capacityKwh > 0) {
            // Example: share 12 kWh, 4 kWh charged, 5.45 full-charge hours and 60 kWh capacity
            // give 8 × 5.45 / 60 ≈ 0.727 hours. That is 43.6 minutes, rounded up to 44 so that a
            // partial minute still gets scheduled. Without an upper limit the full-charge hours
            // are zero and no minutes are asked for.
            const double hours = (info.spotMarketEnergyToday - info.energyChargedToday)
                * info.fullChargeHours / info.capacityKwh;
            const int minutes = static_cast<int>(std::ceil(hours * 60));
            m_household.recordOf(evCharger).dcChargingFrames
                = (m_household.spotMarketManager()->scheduleCharging(
                    currentDateTime, minutes, m_household.tuning()->minimumScheduleDuration(),
                    lockedNow));
        }
    }
    // The charger counts as in a spot-market frame when the frames now stored contain the current
    // time. Those frames may come from either planning path.
    decision.spotMarketActive
        = timeFramesContain(m_household.recordOf(evCharger).dcChargingFrames, currentDateTime);
}

// The plan is built from the current provider's score entries, the target time and the tuning.
// When the forecast does not reach the target, only the process info is updated and no frames are
// stored.
void DcControl::scheduleDcUntilTargetTime(DcChargerDecision &decision, bool lockedNow,
                                          const QDateTime &currentDateTime)
{
    ChargingProcessInfo &info = *decision.info;
    const TargetTimeSpotMarketPlan plan(
        m_household.spotMarketManager()->currentProvider()->scoreEntries(), decision.targetTime,
        *m_household.tuning());
    // Unlike AC, DC plans the predictable share however far off the target is.
    if (!plan.forecastReachesTarget()) {
        plan.planPredictableShare(decision.configuration, info);
        return;
    }
    // The minutes come from the process info filled in this cycle. The frames replace the record's
    // frames from the drop at the start of planning.
    const TimeFrames frames = plan.framesUntilTarget(
        TargetTimeSpotMarketPlan::minutesToTarget(info), currentDateTime, lockedNow);
    m_household.recordOf(decision.evCharger).dcChargingFrames = frames;
    // DC's forced charging ignores this flag, so unlike AC it only tells that frames came out.
    info.spotMarketUntilTargetTime = !frames.isEmpty();
}

void DcControl::logDcScheduleDecision(const DcChargerDecision &decision,
                                      const DcCycleValues &values, const TimeFrames &frames) const
{
    qCDebug(dcTevraEnergy()) << "DC charger" << decision.evCharger->name() << "schedule decision:"
                             << "spot market usable:" << boolText(values.spotMarketUsable)
                             << "target time:"
                             << (decision.targetTime.isValid() ? dateTimeText(decision.targetTime)
                                                               : QStringLiteral("invalid"))
                             << "internal target time:"
                             << (decision.internalTargetTime.isValid()
                                     ? dateTimeText(decision.internalTargetTime)
                                     : QStringLiteral("invalid"))
                             << "force target-time charging:" << boolText(decision.forced)
                             << "spot market active now:" << boolText(decision.spotMarketActive)
                             << "schedule frames:" << frames.count()
                             << "charging until target using spotmarket:"
                             << boolText(decision.info->spotMarketUntilTargetTime);
}

// Forced or spot-market charging asks for the full upper limit. An unconstrained charger follows
// the grid target. A constrained charger outside both asks for nothing. Example: a target-time
// charger that is not forced and has no frame now ends idle, waiting for its target-time window.
void DcControl::decideDcIntent(DcChargerDecision &decision) const
{
    EvChargerDc *evCharger = decision.evCharger;
    double intentPower = 0;
    if (decision.forced || decision.spotMarketActive)
        intentPower = decision.upperLimit;
    else if (!decision.constrained)
        intentPower = decision.gridTargetPower;
    // Stopping at the target overrides even forced and spot-market charging once the state of
    // charge reaches the target.
    if (intentPower > 0 && decision.stopOnTarget && decision.stateOfCharge >= decision.target)
        intentPower = 0;
    if (!evCharger->supportsCharging() && intentPower > 0)
        intentPower = 0;
    // Discharging needs both discharging support and an unconstrained charger; the grid target
    // already required this, and this repeats it for the final intent.
    if (intentPower < 0 && !(evCharger->supportsDischarging() && !decision.constrained))
        intentPower = 0;
    decision.intentPower = intentPower;
    // Near-zero intents count as off, so rounding leftovers do not switch a charger on.
    decision.on = qAbs(intentPower) > 1e-12;
    decision.mode = decision.on
        ? activeDcMode(intentPower, decision.forced, decision.spotMarketActive)
        : ChargingState::ModeIdle;
    decision.reason = dcReason(intentPower, decision.forced, decision.spotMarketActive);
    qCDebug(dcTevraEnergy()) << "DC charger" << evCharger->name()
                             << "final intent:" << decision.reason << "target:" << intentPower
                             << "[W],"
                             << "mode:" << dcModeText(decision.mode)
                             << "supports charging:" << boolText(evCharger->supportsCharging())
                             << "supports discharging:"
                             << boolText(evCharger->supportsDischarging())
                             << "stop on target:" << boolText(decision.stopOnTarget);
}

// Negative power is discharging whatever else holds. Among charging modes, forced beats spot
// market, which beats surplus.
ChargingState::Mode DcControl::activeDcMode(double power, bool forced, bool spotMarketActive)
{
    if (power < 0)
        return ChargingState::ModeDischarging;
    if (forced)
        return ChargingState::ModeTimeRequirement;
    return spotMarketActive ? ChargingState::ModeSpotMarketCharging
                            : ChargingState::ModeSurplusCharging;
}

// The checks run in order: forced first, then spot market, then the sign of the power.
QString DcControl::dcReason(double power, bool forced, bool spotMarketActive)
{
    if (forced)
        return QStringLiteral("target time");
    if (spotMarketActive)
        return QStringLiteral("spot market");
    if (power > 0)
        return QStringLiteral("surplus");
    if (power < 0)
        return QStringLiteral("discharging");
    return QStringLiteral("idle");
}

// Battery-level consideration is reported when a home battery blocks the surplus for an eco
// charger without a share that could otherwise charge. That requires a root meter and either
// export without the managed DC power or a charging home battery. When active,
// setBatteryLevelConsiderationActive has already set the waiting reason, so no other reason is
// chosen.
void DcControl::publishDcIdleReason(const DcChargerDecision &decision, const DcCycleValues &values,
                                    const TimeFrames &frames)
{
    EvChargerDc *evCharger = decision.evCharger;
    const ChargingConfiguration &configuration = decision.configuration;
    const bool ecoWithoutShare
        = configuration.chargingMode() == ChargingConfiguration::ChargingModeEco
        && configuration.dailySpotMarketPercentage() == 0;
    const bool batteryLevelConsideration = values.surplusBlocked && ecoWithoutShare
        && evCharger->supportsCharging() && decision.belowTargetCeiling && m_household.rootMeter()
        && (values.rootWithoutManagedDc < 0 || values.storagePower > 0);
    m_publisher.setBatteryLevelConsiderationActive(decision.evChargerId, batteryLevelConsideration);
    if (batteryLevelConsideration)
        return;

    // The first matching reason wins. Frames that exist but do not cover now mean waiting for the
    // spot-market window. An unforced target-time charger with charging left waits for its window.
    // An eco charger without a share waits for surplus when a root meter exists and it is below
    // the target ceiling.
    ChargingState::WaitingReason waitingReason = ChargingState::WaitingReasonNone;
    if (!frames.isEmpty() && !decision.spotMarketActive)
        waitingReason = ChargingState::WaitingReasonSpotMarketWindow;
    else if (decision.targetTimeMode && decision.info->percentageToCharge > 0 && !decision.forced)
        waitingReason = ChargingState::WaitingReasonTargetTimeWindow;
    else if (ecoWithoutShare && evCharger->supportsCharging())
        waitingReason = decision.belowTargetCeiling && m_household.rootMeter()
            ? ChargingState::WaitingReasonSurplusPower
            : ChargingState::WaitingReasonNone;
    m_publisher.setWaitingReason(decision.evChargerId, waitingReason);
}

// Only differences are sent: a setpoint within tolerance, or an equal power state, produces no
// command.
void DcControl::commandDcCharger(EvChargerDc *evCharger, double setpoint, bool on,
                                 const QString &reason, ChargingState::Mode mode)
{
    // The setpoint goes out before the power state.
    if (qAbs(evCharger->chargingPower() - setpoint) >= setpointTolerance) {
        qCDebug(dcTevraEnergy()) << "Setting DC charger" << evCharger->name() << "to" << setpoint
                                 << "[W]"
                                 << "reason:" << reason << "mode:" << dcModeText(mode);
        evCharger->setChargingPower(setpoint);
    }
    if (evCharger->power() != on) {
        qCDebug(dcTevraEnergy()) << "Setting DC charger power state" << evCharger->name()
                                 << boolText(on) << "reason:" << reason
                                 << "mode:" << dcModeText(mode);
        evCharger->setPower(on);
    }
}

// Requests are magnitudes in watts. The budget is the grid import, capped by what was requested:
// requests of 2000 and 1500 W with 2500 W import share 2500 W. Without import the budget is zero.
void DcControl::shareDcDischarging(const QList<DcChargingIntent> &intents,
                                   double rootWithoutManagedEv, const QDateTime &currentDateTime)
{
    if (intents.isEmpty())
        return;
    QVector<ChargingShareRequest> requests;
    double totalRequested = 0;
    for (const DcChargingIntent &intent : intents) {
        totalRequested += qAbs(intent.power);
        requests.append(dcDischargingRequest(intent));
    }
    const double budget = rootWithoutManagedEv > 0 ? qMin(totalRequested, rootWithoutManagedEv) : 0;
    qCDebug(dcTevraEnergy()) << "DC discharging share budget:"
                             << "root without managed EV:" << rootWithoutManagedEv << "[W],"
                             << "total requested:" << totalRequested << "[W],"
                             << "available for sharing:" << budget << "[W]";
    shareDcPower(intents, requests, budget, dcDischargingShareKey,
                 &DcControl::dcDischargingShareCommand, currentDateTime);
}

// The measured power counts only discharging, turned positive; a charging charger reports 0.
// Discharging is ranked with the priority of the surplus-charging issuer.
ChargingShareRequest DcControl::dcDischargingRequest(const DcChargingIntent &intent) const
{
    EvChargerDc *evCharger = intent.evCharger;
    const double requested = qAbs(intent.power);
    const ChargingShareRequest request
        = shareRequest(m_household.recordOf(evCharger), evCharger->minDischargingPower(), requested,
                       1, evCharger->currentPower() < 0 ? -evCharger->currentPower() : 0,
                       issuerPriority(ChargingAction::ChargingActionIssuerSurplusCharging));
    qCDebug(dcTevraEnergy()) << "DC discharging share request for" << evCharger->name()
                             << "requested:" << requested << "[W],"
                             << "minimum:" << request.minimumPower << "[W],"
                             << "measured:" << request.measuredPower << "[W],"
                             << "priority:" << request.priority
                             << "fairness counter:" << request.fairnessCounter;
    return request;
}

DcControl::DcShareCommand DcControl::dcDischargingShareCommand(const DcChargingIntent &intent,
                                                               const ChargingShareResult &result)
{
    DcShareCommand command;
    // The allocation is turned back into a negative setpoint; a disabled charger gets 0.
    command.setpoint = result.enabled ? -result.allocatedPower : 0.0;
    // Unlike the charging share, an enabled charger stays on even at 0 W: it
    // then only follows the house load with its setpoint, and 0 W takes
    // nothing from the grid. The charging share switches such a charger off.
    command.on = result.enabled;
    command.mode = command.on ? ChargingState::ModeDischarging : ChargingState::ModeIdle;
    // A charger kept on at 0 W is idle, not discharging.
    command.reason = command.setpoint < 0 ? QStringLiteral("discharging") : QStringLiteral("idle");
    qCDebug(dcTevraEnergy()) << "DC discharging share result for" << intent.evCharger->name()
                             << "requested:" << qAbs(intent.power) << "[W],"
                             << "allocated:" << result.allocatedPower << "[W],"
                             << "enabled:" << boolText(command.on)
                             << "measured:" << intent.evCharger->currentPower() << "[W],"
                             << "mode:" << dcModeText(command.mode);
    return command;
}

// The surplus budget counts only when at least one intent is surplus-driven. Fixed-priority
// requests always count in full. Example: 11000 W surplus plus 22000 W forced requests with a 4000
// W surplus budget give min(33000, 26000) = 26000 W.
void DcControl::shareDcCharging(const QList<DcChargingIntent> &intents, double surplusBudget,
                                double phaseLimitBudget, const QDateTime &currentDateTime)
{
    if (intents.isEmpty()) {
        qCDebug(dcTevraEnergy()) << "No positive DC charging intents to share.";
        return;
    }
    const DcChargingDemand demand = dcChargingDemand(intents);
    double budget
        = qMin(demand.totalRequested,
               (demand.surplusIntentPresent ? surplusBudget : 0.0) + demand.fixedPriorityRequested);
    // A negative phase-limit budget leaves the share uncapped. Otherwise the cap is the budget
    // plus the DC power drawn now: 10000 W headroom and 8000 W measured cap the share at 18000 W.
    if (phaseLimitBudget >= 0)
        budget = qMin(budget, phaseLimitBudget + demand.measuredDcPower);
    qCDebug(dcTevraEnergy()) << "DC charging share budget:"
                             << "current measured DC power:" << demand.measuredDcPower << "[W],"
                             << "fixed-priority requested:" << demand.fixedPriorityRequested
                             << "[W],"
                             << "total requested:" << demand.totalRequested << "[W],"
                             << "surplus intent present:" << boolText(demand.surplusIntentPresent)
                             << "surplus budget:" << surplusBudget << "[W],"
                             << "phase limit:" << phaseLimitBudget << "[W],"
                             << "available for sharing:" << budget << "[W]";
    shareDcPower(intents, demand.requests, budget, dcChargingShareKey,
                 &DcControl::dcChargingShareCommand, currentDateTime);
}

// Only positive measured power adds to the DC draw. An intent is fixed-priority when it comes from
// a time requirement or an active spot-market frame; every other intent is surplus-driven.
DcControl::DcChargingDemand DcControl::dcChargingDemand(
    const QList<DcChargingIntent> &intents) const
{
    DcChargingDemand demand;
    for (const DcChargingIntent &intent : intents) {
        if (intent.evCharger->currentPower() > 0)
            demand.measuredDcPower += intent.evCharger->currentPower();
        demand.totalRequested += intent.power;
        if (!intent.timeRequirement && !intent.spotMarketActive)
            demand.surplusIntentPresent = true;
        else
            demand.fixedPriorityRequested += intent.power;
        demand.requests.append(dcChargingRequest(intent));
    }
    return demand;
}

// The issuer is the time requirement first, then the spot market, else surplus, and it sets the
// request's priority.
ChargingShareRequest DcControl::dcChargingRequest(const DcChargingIntent &intent) const
{
    EvChargerDc *evCharger = intent.evCharger;
    const ChargingAction::ChargingActionIssuer issuer = intent.timeRequirement
        ? ChargingAction::ChargingActionIssuerTimeRequirement
        : (intent.spotMarketActive ? ChargingAction::ChargingActionIssuerSpotMarketCharging
                                   : ChargingAction::ChargingActionIssuerSurplusCharging);
    const ChargingShareRequest request
        = shareRequest(m_household.recordOf(evCharger), evCharger->minChargingPower(), intent.power,
                       1, evCharger->currentPower(), issuerPriority(issuer));
    qCDebug(dcTevraEnergy()) << "DC charging share request for" << evCharger->name()
                             << "reason:" << dcChargingReason(intent)
                             << "requested:" << intent.power << "[W],"
                             << "minimum:" << request.minimumPower << "[W],"
                             << "measured:" << request.measuredPower << "[W],"
                             << "priority:" << request.priority
                             << "fairness counter:" << request.fairnessCounter;
    return request;
}

DcControl::DcShareCommand DcControl::dcChargingShareCommand(const DcChargingIntent &intent,
                                                            const ChargingShareResult &result)
{
    DcShareCommand command;
    // A disabled charger gets a 0 W setpoint.
    command.setpoint = result.enabled ? result.allocatedPower : 0.0;
    // Deliberately stricter than the discharging share: a charger left on
    // with 0 W would still draw its minimum charging power from the grid.
    command.on = result.enabled && result.allocatedPower > 0;
    command.mode = command.on
        ? activeDcMode(intent.power, intent.timeRequirement, intent.spotMarketActive)
        : ChargingState::ModeIdle;
    // A charger left without a share keeps the reason it asked for, so its log says why.
    command.reason = dcChargingReason(intent);
    qCDebug(dcTevraEnergy()) << "DC charging share result for" << intent.evCharger->name()
                             << "reason:" << command.reason << "requested:" << intent.power
                             << "[W],"
                             << "allocated:" << result.allocatedPower << "[W],"
                             << "enabled:" << boolText(result.enabled)
                             << "measured:" << intent.evCharger->currentPower() << "[W],"
                             << "mode:" << dcModeText(command.mode);
    return command;
}

QString DcControl::dcChargingReason(const DcChargingIntent &intent)
{
    return dcReason(intent.power, intent.timeRequirement, intent.spotMarketActive);
}

// Fairness under the given key advances before the calculation. The chargers enabled by this share
// are recorded afterwards, so charging and discharging keep separate fairness records. Each result
// is commanded, its battery-level consideration cleared and its mode published.
void DcControl::shareDcPower(const QList<DcChargingIntent> &intents,
                             const QVector<ChargingShareRequest> &requests, double budget,
                             int fairnessKey, DcShareCommandRule commandFor,
                             const QDateTime &currentDateTime)
{
    m_fairness.advance(fairnessKey, currentDateTime);
    const QVector<ChargingShareResult> results = ChargingShareCalculator().calculate(
        requests, budget, m_household.tuning()->chargingShareStrategy());

    const QHash<QString, const DcChargingIntent *> intentByIdText = intentsByIdText(intents);
    QList<ThingId> enabled;
    for (const ChargingShareResult &result : results) {
        // Results are matched to intents by the text of the charger id; a result with no matching
        // intent is skipped.
        const DcChargingIntent *intent = intentByIdText.value(result.id);
        if (!intent)
            continue;
        const DcShareCommand command = commandFor(*intent, result);
        const ThingId evChargerId = intent->evCharger->thingId();
        commandDcCharger(intent->evCharger, command.setpoint, command.on, command.reason,
                         command.mode);
        m_publisher.setBatteryLevelConsiderationActive(evChargerId, false);
        if (command.on)
            enabled.append(evChargerId);
        m_publisher.setMode(evChargerId, command.mode);
    }
    m_fairness.recordEnabled(fairnessKey, enabled);
}

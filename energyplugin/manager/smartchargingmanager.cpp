/*
 * Runs smart charging for AC and DC chargers around one shared household that holds each charger's
 * record of configuration and state. The constructor loads migrated and stored settings, tracks
 * the chargers, cars and energy storages already present, and connects the signals for things,
 * actions and the root meter. update runs one cycle in a fixed order, with every stage reading the
 * same context built from the time and the settings. Setters of global values save them and run a
 * cycle at once. Client configurations are validated, merged with the stored manual values and
 * acted on before they replace the stored ones.
 */
#include "smartchargingmanager.h"
#include "charginghousehold.h"
#include "chargingcyclehelpers_p.h"
#include "acsharing.h"
#include "informationpreparation.h"
#include "socestimation.h"
#include "spotmarketplanning.h"
#include "surplusplanning.h"
#include "targetpercentagecheck.h"
#include "useractions.h"
#include "chargeradjustment.h"
#include "chargingconfigurationcheck.h"
#include "dccontrol.h"
#include "overloadprotection.h"
#include "chargingsettingskeys.h"
#include "chargingsettingsstore.h"
#include "chargingsharecalculator.h"
#include "chargingsharerequest.h"
#include "energymanagerconfiguration.h"
#include "evchargerac.h"
#include "evchargerdc.h"
#include "nominalphasevoltage.h"
#include "overloadthrottle.h"
#include "rootmeter.h"
#include "spotmarketmanager.h"
#include "tevraenergylogging.h"

#include <tevra/loggingcategories.h>
#include <tevra/thingmanager.h>
#include <tevra/things.h>
#include <tevra/thingutils.h>
#include <tevra/tevrasettings.h>

#include <QTime>
#include <QTranslator>
#include <QUrlQuery>

#include <cmath>

namespace {

// Adds the category name only if it is absent, so running this more than once still leaves a
// single entry.
void registerLoggingCategory()
{
    QStringList &categories = tevraLoggingCategories();
    if (!categories.contains(QStringLiteral("TevraEnergy")))
        categories.append(QStringLiteral("TevraEnergy"));
}
// Registers the function to run when the library is loaded, before any manager is constructed.
Q_CONSTRUCTOR_FUNCTION(registerLoggingCategory)

bool hasInterface(Thing *thing, const QString &interface)
{
    // Uses the household's interface test, so this file and the household decide interfaces the
    // same way.
    return ChargingHousehold::hasInterface(thing, interface);
}

// A client sets everything but the manual values: those are the user's own,
// set on the charger by hand.
ChargingConfiguration withStoredManualValues(const ChargingConfiguration &configuration,
                                             const ChargingConfiguration &stored)
{
    // Starts from the client's values and then overwrites the four manual fields with the stored
    // ones, so nothing a client sends through setChargingConfiguration changes them.
    ChargingConfiguration merged = configuration;
    merged.setManualChargingEnabled(stored.manualChargingEnabled());
    merged.setManualMaxChargingCurrent(stored.manualMaxChargingCurrent());
    merged.setManualDesiredPhaseCount(stored.manualDesiredPhaseCount());
    merged.setManualChargingPower(stored.manualChargingPower());
    return merged;
}

// Whether the car charges with that kind of current ("ac" or "dc"), alone or with the other.
bool carChargesWith(Thing *car, QLatin1String kind)
{
    const QString interfaces = ChargingHousehold::carChargingInterfaces(car);
    // A car reported as "acdc" matches both kinds. Any other text must equal the requested kind
    // exactly.
    return interfaces == kind || interfaces == QLatin1String("acdc");
}

// The ids of those of the named states that the thing's class declares. A state
// change carries only the id, so the handlers compare ids rather than look up names.
QVector<StateTypeId> stateTypeIdsOf(const Thing *thing, const QStringList &stateNames)
{
    QVector<StateTypeId> ids;
    for (const QString &stateName : stateNames) {
        const StateTypeId id = thing->thingClass().stateTypeId(stateName);
        // The class gives a null id for a name it does not declare, and that name is left out, so
        // the list can be shorter than the names.
        if (!id.isNull())
            ids.append(id);
    }
    return ids;
}

} // namespace

using namespace ChargingCycleHelpers;

// ---------------------------------------------------------------------------
// Construction, global settings and the update cycle
// ---------------------------------------------------------------------------

SmartChargingManager::SmartChargingManager(EnergyManager *energyManager, ThingManager *thingManager,
                                           SpotMarketManager *spotMarketManager,
                                           EnergyManagerConfiguration *configuration,
                                           QObject *parent)
    : QObject(parent)
    , m_household(energyManager, thingManager, spotMarketManager, configuration)
    , m_energyManager(energyManager)
    , m_thingManager(thingManager)
    , m_spotMarketManager(spotMarketManager)
    , m_configuration(configuration)
    , m_settingsStore(thingManager)
    , m_publisher(m_household, *this)
    , m_fairness(m_household)
    , m_socEstimation(m_household, m_settingsStore, m_targetPercentageCheck)
    , m_informationPreparation(m_household, m_publisher, m_settingsStore, m_targetPercentageCheck)
    , m_spotMarketPlanning(m_household, m_publisher)
    , m_surplusPlanning(m_household, m_publisher)
    , m_acSharing(m_household, m_fairness)
    , m_chargerAdjustment(m_household, m_publisher)
    , m_targetPercentageCheck(m_household, m_publisher, m_chargerAdjustment)
    , m_dcControl(m_household, m_publisher, m_fairness, m_targetPercentageCheck)
    , m_userActions(m_household, m_publisher, m_settingsStore,
                    [this]() { update(QDateTime::currentDateTime()); })
    , m_overloadProtection(m_household, m_publisher, m_chargerAdjustment, m_dcControl)
{
    // The migration runs before the loads, so they read migrated values. The configurations it
    // returns are merged in below.
    const QList<ChargingConfiguration> migrated = m_settingsStore.migrate();
    m_household.settings = m_settingsStore.loadGlobalSettings();
    // Configurations start out unclaimed. Each one moves into its charger's record when that
    // charger is tracked.
    m_household.unclaimedConfigurations = m_settingsStore.loadChargingConfigurations();
    // Where another process held the settings, the migration is kept to be
    // stored later, and the file does not list them yet.
    for (const ChargingConfiguration &configuration : migrated) {
        // A loaded configuration wins over a migrated one that has the same charger id.
        if (!m_household.unclaimedConfigurations.contains(configuration.evChargerId()))
            m_household.unclaimedConfigurations.insert(configuration.evChargerId(), configuration);
    }

    const Things acChargers
        = m_thingManager->thingList().filterByInterface(QStringLiteral("evchargerac"));
    qCDebug(dcTevraEnergy()) << "SmartChargingManager loading. EV chargers in tevra:"
                             << acChargers.count();
    // AC chargers are tracked first and DC chargers second. Then every thing gets the car and
    // storage check.
    for (Thing *thing : acChargers)
        trackEvChargerAc(thing);

    const Things dcChargers
        = m_thingManager->thingList().filterByInterface(QStringLiteral("evchargerdc"));
    qCDebug(dcTevraEnergy()) << "SmartChargingManager loading. DC EV chargers in tevra:"
                             << dcChargers.count();
    for (Thing *thing : dcChargers)
        trackEvChargerDc(thing);

    const Things things = m_thingManager->thingList();
    // Chargers are included here too, since a charger thing may also carry the energystorage
    // interface.
    for (Thing *thing : things)
        trackCarOrEnergyStorage(thing);

    // The thing signals are connected after the initial scan, so the things present at start are
    // tracked only by the loops above.
    connect(m_thingManager, &ThingManager::thingAdded, this, &SmartChargingManager::onThingAdded);
    connect(m_thingManager, &ThingManager::thingRemoved, this,
            &SmartChargingManager::onThingRemoved);
    connect(m_thingManager, &ThingManager::actionExecuted, this,
            &SmartChargingManager::onActionExecuted);

    // Picks up a root meter that already exists. Later changes go through the same setter via the
    // signal below.
    if (m_energyManager->rootMeter())
        setRootMeter(m_energyManager->rootMeter());
    connect(m_energyManager, &EnergyManager::rootMeterChanged, this,
            [this]() { setRootMeter(m_energyManager->rootMeter()); });

    connectLiveTriggers();
}

SmartChargingManager::~SmartChargingManager() = default;

uint SmartChargingManager::phasePowerLimit() const
{
    return m_household.settings.phasePowerLimit;
}

// The value is in amperes per phase. An unchanged value returns without a signal, a save or a
// cycle.
void SmartChargingManager::setPhasePowerLimit(uint ampere)
{
    if (ampere == m_household.settings.phasePowerLimit)
        return;
    m_household.settings.phasePowerLimit = ampere;
    emit phasePowerLimitChanged(static_cast<int>(ampere));
    // Only this key is saved before the cycle runs.
    saveGlobalSettingsAndUpdate({{ChargingSettingsKeys::phasePowerConsumptionLimit, ampere}});
}

double SmartChargingManager::acquisitionTolerance() const
{
    return m_household.settings.acquisitionTolerance;
}

void SmartChargingManager::setAcquisitionTolerance(double acquisitionTolerance)
{
    // The value as passed is compared, so a clamped value counts as a change again.
    if (acquisitionTolerance == m_household.settings.acquisitionTolerance)
        return;
    // The stored value, the signal and the saved value all carry the clamped number.
    m_household.settings.acquisitionTolerance = clampFraction(acquisitionTolerance);
    emit acquisitionToleranceChanged(m_household.settings.acquisitionTolerance);
    saveGlobalSettingsAndUpdate(
        {{ChargingSettingsKeys::acquisitionTolerance, m_household.settings.acquisitionTolerance}});
}

double SmartChargingManager::batteryLevelConsideration() const
{
    return m_household.settings.batteryLevelConsideration;
}

void SmartChargingManager::setBatteryLevelConsideration(double batteryLevelConsideration)
{
    // Compares the unclamped value, like setAcquisitionTolerance does.
    if (batteryLevelConsideration == m_household.settings.batteryLevelConsideration)
        return;
    m_household.settings.batteryLevelConsideration = clampFraction(batteryLevelConsideration);
    emit batteryLevelConsiderationChanged(m_household.settings.batteryLevelConsideration);
    // The pair signal goes out as well, because the consideration value is also the lower
    // battery-level limit.
    emit batteryLevelLimitsChanged(m_household.settings.batteryLevelConsideration,
                                   m_household.settings.batteryLevelUpperLimit);
    saveGlobalSettingsAndUpdate({{ChargingSettingsKeys::batteryLevelConsideration,
                                  m_household.settings.batteryLevelConsideration}});
}

double SmartChargingManager::batteryLevelLowerLimit() const
{
    // Reads the same field as batteryLevelConsideration. The two names share one value.
    return m_household.settings.batteryLevelConsideration;
}

double SmartChargingManager::batteryLevelUpperLimit() const
{
    return m_household.settings.batteryLevelUpperLimit;
}

void SmartChargingManager::setBatteryLevelLimits(double lower, double upper)
{
    // Both values are clamped before the comparison, so input that clamps to the stored values
    // changes nothing.
    lower = clampFraction(lower);
    upper = clampFraction(upper);
    const bool lowerChanged = lower != m_household.settings.batteryLevelConsideration;
    if (!lowerChanged && upper == m_household.settings.batteryLevelUpperLimit)
        return;
    m_household.settings.batteryLevelConsideration = lower;
    m_household.settings.batteryLevelUpperLimit = upper;
    // The single-value signal goes out only when the lower limit moved. The pair signal goes out
    // when either limit moved.
    if (lowerChanged)
        emit batteryLevelConsiderationChanged(lower);
    emit batteryLevelLimitsChanged(lower, upper);
    saveGlobalSettingsAndUpdate({{ChargingSettingsKeys::batteryLevelConsideration, lower},
                                 {ChargingSettingsKeys::batteryLevelUpperLimit, upper}});
}

void SmartChargingManager::saveGlobalSettingsAndUpdate(
    const QList<QPair<QString, QVariant>> &values)
{
    // Saves only the keys that were passed in, then runs a full cycle at the current time so the
    // new value takes effect at once.
    m_settingsStore.saveGlobalValues(values);
    update(QDateTime::currentDateTime());
}


void SmartChargingManager::update(const QDateTime &currentDateTime)
{
    // Stages pass through values that later stages take back: clients hear of
    // the cycle's outcome only, once it is done.
    const ChargingStatePublisher::Cycle announcements(m_publisher);
    qCDebug(dcTevraEnergy()) << "==================== Updating smart charging ====================";
    qCDebug(dcTevraEnergy()) << "Current time" << dateTimeText(currentDateTime);

    // The lock timers advance first, so every later stage sees the locks as of this cycle.
    const QList<EvChargerAc *> evChargers = m_household.acChargers();
    for (EvChargerAc *evCharger : evChargers)
        evCharger->updateChargingEnabledLock(currentDateTime);

    // Manual SoC estimates are updated before the context is built and before information is
    // prepared.
    updateManualSoCsWithoutMeter(currentDateTime);
    // One context serves every stage, so all of them see the same time, phase limit, root meter
    // and battery summary.
    const ChargingCycleContext context = cycleContext(currentDateTime);
    m_informationPreparation.run(context);
    // Recovery runs only in a cycle where no phase is over the limit. Chargers are therefore not
    // given power back in the cycle that cut them.
    if (!m_overloadProtection.verify(context))
        m_overloadProtection.recover(context);
    // Planning runs before sharing and adjustment so that those act on the new plans. DC control
    // runs last.
    m_spotMarketPlanning.run(context);
    m_surplusPlanning.run(context);
    adjustChargers(context);
    m_dcControl.run(context);
}

// These single-stage entry points each build a fresh context and run one stage without the Cycle
// object that update holds.
void SmartChargingManager::prepareInformation(const QDateTime &currentDateTime)
{
    m_informationPreparation.run(cycleContext(currentDateTime));
}

void SmartChargingManager::planSpotMarketCharging(const QDateTime &currentDateTime)
{
    m_spotMarketPlanning.run(cycleContext(currentDateTime));
}

void SmartChargingManager::planSurplusCharging(const QDateTime &currentDateTime)
{
    m_surplusPlanning.run(cycleContext(currentDateTime));
}

bool SmartChargingManager::verifyOverloadProtection(const QDateTime &currentDateTime)
{
    // Returns the verification result only. Recovery is not attempted here.
    return m_overloadProtection.verify(cycleContext(currentDateTime));
}

void SmartChargingManager::verifyOverloadProtectionRecovery(const QDateTime &currentDateTime)
{
    m_overloadProtection.recover(cycleContext(currentDateTime));
}

void SmartChargingManager::adjustEvChargers(const QDateTime &currentDateTime)
{
    adjustChargers(cycleContext(currentDateTime));
}

void SmartChargingManager::adjustChargers(const ChargingCycleContext &context)
{
    qCDebug(dcTevraEnergy()) << "------ Adjusting chargers  ------";
    // Sharing decides each AC charger's share before the adjustment applies it.
    m_acSharing.run(context);
    m_chargerAdjustment.run(context);
}

void SmartChargingManager::updateDcChargers(const QDateTime &currentDateTime)
{
    m_dcControl.run(cycleContext(currentDateTime));
}

ChargingCycleContext SmartChargingManager::cycleContext(const QDateTime &currentDateTime) const
{
    ChargingCycleContext context;
    context.now = currentDateTime;
    context.nowMsecsSinceEpoch = currentDateTime.toMSecsSinceEpoch();
    context.phasePowerLimit = m_household.settings.phasePowerLimit;
    // The limit in amperes times the nominal phase voltage gives the per-phase limit in W. For
    // instance, 16 A at 230 V is 3680 W.
    context.phaseLimitPower = context.phasePowerLimit * nominalPhaseVoltage;
    // This is null while no root meter is set, and the stages receive it as it is.
    context.rootMeter = m_household.rootMeter();
    context.homeBatteries = m_household.homeBatterySummary();
    return context;
}

// ---------------------------------------------------------------------------
// Charging configurations
// ---------------------------------------------------------------------------

ChargingConfigurations SmartChargingManager::chargingConfigurations() const
{
    QList<ChargingConfiguration> configurations;
    // One entry per charger record, in the order records() returns them.
    for (const ChargerRecord *charger : m_household.records())
        configurations.append(charger->configuration);
    return ChargingConfigurations(configurations);
}

ChargingStates SmartChargingManager::chargingStates() const
{
    QList<ChargingState> states;
    for (const ChargerRecord *charger : m_household.records())
        states.append(charger->state);
    return ChargingStates(states);
}

ChargingSchedules SmartChargingManager::chargingSchedules() const
{
    ChargingSchedules schedules;
    for (const ChargerRecord *charger : m_household.records()) {
        // Records without schedules are skipped. The listed schedules come before the DC frames.
        if (charger->schedules)
            schedules.append(*charger->schedules);
    }
    for (const ChargerRecord *charger : m_household.records()) {
        for (const TimeFrame &frame : charger->dcChargingFrames) {
            // Each DC charging frame becomes its own schedule, built with charging on and the
            // spot-market issuer.
            ChargingSchedule schedule(charger->id, frame);
            schedule.setAction(ChargingAction(
                true, 0, 0, ChargingAction::ChargingActionIssuerSpotMarketCharging, false));
            schedules.append(schedule);
        }
    }
    return schedules;
}

ChargingConfiguration SmartChargingManager::chargingConfiguration(const ThingId &evChargerId) const
{
    return m_household.configuration(evChargerId);
}

EnergyManager::EnergyError SmartChargingManager::setChargingConfiguration(
    const ChargingConfiguration &configuration)
{
    qCDebug(dcTevraEnergy()) << "Setting charging configuration:" << configuration;
    // The steps run in a fixed order. First the charger and the values are checked. Then the
    // stored manual values are merged in and an unchanged result returns early. After that the car
    // is checked, and the changes are acted on before storing.
    Thing *charger = m_thingManager->thingById(configuration.evChargerId());
    if (!acceptsChargingConfiguration(charger, configuration))
        return EnergyManager::EnergyErrorInvalidParameter;

    const ChargingConfiguration stored = chargingConfiguration(configuration.evChargerId());
    const ChargingConfiguration newConfiguration = withStoredManualValues(configuration, stored);
    // An unchanged configuration returns success with no signal, save or cycle. It also skips the
    // car check below.
    if (newConfiguration == stored)
        return EnergyManager::EnergyErrorNoError;
    if (!acceptsAssignedCar(charger, newConfiguration))
        return EnergyManager::EnergyErrorInvalidParameter;

    // The handlers receive both the old and the new configuration while the record still holds the
    // old one.
    actOnChargerChanges(charger, stored, newConfiguration);
    storeChargingConfiguration(charger, newConfiguration);
    return EnergyManager::EnergyErrorNoError;
}

bool SmartChargingManager::acceptsChargingConfiguration(
    Thing *charger, const ChargingConfiguration &configuration) const
{
    const bool dcCharger = hasInterface(charger, QStringLiteral("evchargerdc"));
    if (!hasInterface(charger, QStringLiteral("evchargerac")) && !dcCharger) {
        qCWarning(dcTevraEnergy())
            << "No such EV charger:" << configuration.evChargerId().toString();
        return false;
    }
    // The value check applies to both kinds. The DC-only checks follow it.
    if (!ChargingConfigurationCheck::acceptsValues(configuration))
        return false;
    if (!dcCharger)
        return true;
    // A DC charger also needs a valid SoC range and, when a car is assigned, a car that reports a
    // battery level.
    return ChargingConfigurationCheck::acceptsSocRange(configuration)
        && verifyAssignedCarBatteryLevel(configuration);
}

bool SmartChargingManager::acceptsAssignedCar(Thing *charger,
                                              const ChargingConfiguration &configuration) const
{
    const bool acCharger = hasInterface(charger, QStringLiteral("evchargerac"));
    const ThingId carId = configuration.assignedCarId();
    Thing *car = carId.isNull() ? nullptr : m_thingManager->thingById(carId);
    // Only an AC charger rejects an assigned car id that matches no thing. For a DC charger this
    // case falls through to the return below.
    if (acCharger && !carId.isNull() && !car) {
        qCWarning(dcTevraEnergy()) << "The given assigned car id cannot be found in the system.";
        return false;
    }
    // A null id, or a DC charger's unknown id, passes here.
    if (!car)
        return true;
    // A DC charger's car must charge with "dc" or "acdc".
    if (hasInterface(charger, QStringLiteral("evchargerdc"))
        && !carChargesWith(car, QLatin1String("dc"))) {
        qCWarning(dcTevraEnergy())
            << "The assigned DC vehicle must provide DC charging capability states.";
        return false;
    }
    // A DC charger's car has passed the battery-level check, which asks for an
    // electric vehicle already.
    if (acCharger
        && (!ChargingHousehold::isElectricVehicle(car)
            || !carChargesWith(car, QLatin1String("ac")))) {
        qCWarning(dcTevraEnergy())
            << "The assigned AC vehicle must provide AC charging capability states.";
        return false;
    }
    // A charger with both interfaces has to pass the DC and the AC car tests.
    return true;
}

void SmartChargingManager::actOnChargerChanges(Thing *charger, const ChargingConfiguration &stored,
                                               const ChargingConfiguration &newConfiguration)
{
    const ThingId evChargerId = charger->id();
    const bool carChanged = newConfiguration.assignedCarId() != stored.assignedCarId();
    // A different car clears the car that the manual SoC session was tied to.
    if (carChanged)
        m_household.record(evChargerId)->manualSoCCarId = ThingId();
    // A mode change takes precedence. A car change alone starts a manual SoC session only in a
    // smart mode and only while the charger reports a car plugged in.
    if (newConfiguration.chargingMode() != stored.chargingMode()) {
        onChargingModeChanged(evChargerId, newConfiguration);
    } else if (carChanged
               && newConfiguration.chargingMode() != ChargingConfiguration::ChargingModeNormal
               && charger->stateValue(QStringLiteral("pluggedIn")).toBool()) {
        m_socEstimation.startManualSession(evChargerId, newConfiguration,
                                           SoCEstimation::ManualSoCStart::CarAssigned);
    }
}

void SmartChargingManager::storeChargingConfiguration(Thing *charger,
                                                      const ChargingConfiguration &configuration)
{
    // The record changes first. Then come the signal, the save to the store and the follow-up
    // handling, in that order.
    m_household.record(charger->id())->configuration = configuration;
    qCInfo(dcTevraEnergy()) << "Charging configuration for" << charger->name() << "set to"
                            << configuration;
    emit chargingConfigurationChanged(configuration);
    m_settingsStore.saveChargingConfiguration(configuration);
    actOnChangedConfiguration();
}

void SmartChargingManager::onChargingModeChanged(const ThingId &evChargerId,
                                                 const ChargingConfiguration &chargingConfiguration)
{
    // AC is tried before DC, so a charger found as AC never reaches the DC branch.
    if (EvChargerAc *evCharger = m_household.acCharger(evChargerId)) {
        qCDebug(dcTevraEnergy()) << "Charging mode changed for" << evCharger->name()
                                 << chargingConfiguration.chargingMode();
        if (chargingConfiguration.chargingMode() == ChargingConfiguration::ChargingModeNormal) {
            qCDebug(dcTevraEnergy()) << "EV charger" << evCharger->name()
                                     << "changed to normal mode. Restoring manual values of"
                                     << boolText(chargingConfiguration.manualChargingEnabled())
                                     << chargingConfiguration.manualMaxChargingCurrent() << "A"
                                     << chargingConfiguration.manualDesiredPhaseCount() << "phases";
            // Back in normal mode, the user's manual values are applied to the charger again.
            m_chargerAdjustment.restoreManualValues(evCharger, chargingConfiguration);
        } else if (evCharger->pluggedIn()) {
            // Entering a smart mode starts a manual SoC session only while a car is plugged in.
            m_socEstimation.startManualSession(evChargerId, chargingConfiguration,
                                               SoCEstimation::ManualSoCStart::SmartModeEntered);
        }
        return;
    }

    if (EvChargerDc *evCharger = m_household.dcCharger(evChargerId)) {
        if (chargingConfiguration.chargingMode() == ChargingConfiguration::ChargingModeNormal) {
            m_dcControl.restoreDcManualChargingValues(evCharger, chargingConfiguration);
        } else {
            if (evCharger->pluggedIn())
                m_socEstimation.startManualSession(evChargerId, chargingConfiguration,
                                                   SoCEstimation::ManualSoCStart::SmartModeEntered);
            // Entering a smart mode always disables DC smart control with no waiting reason,
            // whether a car is plugged in or not.
            m_dcControl.disableDcSmartControl(evCharger, ChargingState::WaitingReasonNone);
        }
        return;
    }

    qCWarning(dcTevraEnergy())
        << "Charging mode changed but the associated thing does not exist. Ignoring the event.";
}

// ---------------------------------------------------------------------------
// Thing tracking
// ---------------------------------------------------------------------------

void SmartChargingManager::onThingAdded(Thing *thing)
{
    // A thing with both charger interfaces is tracked only as AC here.
    if (hasInterface(thing, QStringLiteral("evchargerac")))
        trackEvChargerAc(thing);
    else if (hasInterface(thing, QStringLiteral("evchargerdc")))
        trackEvChargerDc(thing);
    // Every added thing, charger or not, also gets the car and storage check.
    trackCarOrEnergyStorage(thing);
}

void SmartChargingManager::trackEvChargerAc(Thing *thing)
{
    addEvChargerAc(thing);
    addChargingConfigurationAndState(thing);
    // setupEvCharger reads the charger from the record, so it runs after both the charger and its
    // record are added.
    setupEvCharger(thing);
    setupPushNotification(thing);
}

void SmartChargingManager::trackEvChargerDc(Thing *thing)
{
    // DC chargers get the record and the plug-in watch, but no lock signals.
    addEvChargerDc(thing);
    addChargingConfigurationAndState(thing);
    setupPushNotification(thing);
}

void SmartChargingManager::trackCarOrEnergyStorage(Thing *thing)
{
    // Storage is registered before the car test. A car with the energystorage interface therefore
    // counts as a home battery but gets only the battery-level watch.
    trackEnergyStorage(thing);
    if (ChargingHousehold::isElectricVehicle(thing))
        watchCarBatteryLevel(thing);
    else if (hasInterface(thing, QStringLiteral("energystorage")))
        watchEnergyStorage(thing);
}

void SmartChargingManager::trackEnergyStorage(Thing *thing)
{
    // Every thing with the interface counts as a home battery, a car among them.
    if (hasInterface(thing, QStringLiteral("energystorage")))
        m_household.addEnergyStorage(thing);
}

void SmartChargingManager::addEvChargerDc(Thing *thing)
{
    m_household.addDcCharger(new EvChargerDc(m_thingManager, thing));
}

void SmartChargingManager::addEvChargerAc(Thing *thing)
{
    EvChargerAc *evCharger = new EvChargerAc(m_thingManager, thing);
    // The lock durations are set before prepareLockCountdown runs and before the household
    // receives the charger.
    evCharger->setChargingEnabledLockDuration(
        static_cast<int>(m_configuration->chargingEnabledLockDuration()));
    evCharger->setChargingCurrentLockDuration(
        static_cast<int>(m_configuration->chargingCurrentLockDuration()));
    prepareLockCountdown(evCharger);
    m_household.addAcCharger(evCharger);
}

void SmartChargingManager::addChargingConfigurationAndState(Thing *charger)
{
    const ThingId evChargerId = charger->id();
    ChargerRecord &record = m_household.addRecord(evChargerId);
    // The record is filled only while its state carries no id yet. A filled record keeps its
    // configuration and state, and only the state connection below is made.
    if (record.state.evChargerId().isNull()) {
        if (m_household.unclaimedConfigurations.contains(evChargerId)) {
            // A stored configuration is claimed and leaves the unclaimed set. Only a new default
            // configuration is announced as added.
            record.configuration = m_household.unclaimedConfigurations.take(evChargerId);
        } else {
            record.configuration = ChargingConfiguration(evChargerId);
            emit chargingConfigurationAdded(record.configuration);
        }
        ChargingState state(evChargerId);
        // The state's power lock duration is the charging-enabled lock duration.
        state.setPowerLockDuration(
            static_cast<int>(m_configuration->chargingEnabledLockDuration()));
        // The state starts with the publisher's current surplus coverage for this charger.
        state.setSurplusCoverage(m_publisher.surplusCoverage(evChargerId));
        record.state = state;
        emit chargingStateAdded(state);
    }
    // The names are built once and shared by all chargers. Each charger maps them to its own ids
    // below.
    static const QStringList powerStates = {QStringLiteral("currentPower"),
                                            QStringLiteral("chargingPower"),
                                            QStringLiteral("maxChargingCurrent"),
                                            QStringLiteral("usedPhases"),
                                            QStringLiteral("phaseCount"),
                                            QStringLiteral("power"),
                                            QStringLiteral("charging")};
    const QVector<StateTypeId> powerStateIds = stateTypeIdsOf(charger, powerStates);
    // Filters by id, so only power-related changes refresh this charger's surplus coverage.
    connect(charger, &Thing::stateValueChanged, this,
            [this, charger, powerStateIds](const StateTypeId &stateTypeId, const QVariant &value) {
                if (powerStateIds.contains(stateTypeId))
                    onChargerStateValueChanged(charger, stateTypeId, value);
            });
}

void SmartChargingManager::setupEvCharger(Thing *charger)
{
    qCDebug(dcTevraEnergy()) << "Setting up EV charger:" << charger->name();
    // Relies on the record and its AC charger being present, as trackEvChargerAc ensures.
    EvChargerAc *evCharger = m_household.record(charger->id())->acCharger;
    // Both lock signals reach the publisher together with the charger that sent them.
    connect(
        evCharger, &EvChargerAc::remainingChargingEnabledLockDurationChanged, this,
        [this, evCharger](int seconds) { m_publisher.onLockSecondsChanged(evCharger, seconds); });
    connect(evCharger, &EvChargerAc::chargingEnabledLockedChanged, this,
            [this, evCharger](bool) { m_publisher.onChargingEnabledLockedChanged(evCharger); });
}

void SmartChargingManager::setupPushNotification(Thing *charger)
{
    qCDebug(dcTevraEnergy()) << "Setting up push notification";
    // The id is looked up once here. The handler then compares only ids.
    const StateTypeId pluggedInId = charger->thingClass().stateTypeId(QStringLiteral("pluggedIn"));
    connect(charger, &Thing::stateValueChanged, this,
            [this, charger, pluggedInId](const StateTypeId &stateTypeId, const QVariant &value) {
                if (stateTypeId == pluggedInId)
                    onPluggedInChanged(charger, stateTypeId, value);
            });
}

void SmartChargingManager::watchCarBatteryLevel(Thing *car)
{
    const StateType batteryLevel
        = car->thingClass().stateTypes().findByName(QStringLiteral("batteryLevel"));
    // A car whose class has no batteryLevel state is not watched at all.
    if (!batteryLevel.isValid())
        return;
    const StateTypeId batteryLevelId = batteryLevel.id();
    connect(car, &Thing::stateValueChanged, this,
            [this, car, batteryLevelId](const StateTypeId &stateTypeId, const QVariant &value) {
                // Every state change is forwarded. The id check happens in
                // onCarBatteryLevelChanged.
                onCarBatteryLevelChanged(car, batteryLevelId, stateTypeId, value);
            });
}

void SmartChargingManager::watchEnergyStorage(Thing *storage)
{
    const StateTypeId currentPowerId
        = storage->thingClass().stateTypeId(QStringLiteral("currentPower"));
    connect(storage, &Thing::stateValueChanged, this,
            [this, currentPowerId](const StateTypeId &stateTypeId, const QVariant &) {
                // Any change of the storage's currentPower refreshes every charger's surplus
                // coverage.
                if (stateTypeId == currentPowerId)
                    m_publisher.refreshSurplusCoverages();
            });
    // Also refreshes at once, so the storage's present value counts before its first change.
    m_publisher.refreshSurplusCoverages();
}

void SmartChargingManager::setRootMeter(Thing *rootMeterThing)
{
    if (m_household.rootMeter()) {
        // deleteLater destroys the old meter only after control returns to the event loop. The
        // pointer is cleared right away.
        m_household.rootMeter()->deleteLater();
        m_household.setRootMeter(nullptr);
    }
    if (rootMeterThing) {
        qCInfo(dcTevraEnergy()) << "Setting root meter to" << rootMeterThing->name();
        m_household.setRootMeter(new RootMeter(rootMeterThing));
        // Every power change of the meter refreshes all surplus coverages.
        connect(m_household.rootMeter(), &RootMeter::currentPowerChanged, this,
                [this]() { m_publisher.refreshSurplusCoverages(); });
    } else {
        qCInfo(dcTevraEnergy()) << "Root meter unset. Smart charging will cease to work until a "
                                   "new root meter is configured.";
    }
    // Refreshes whether a meter was set or unset.
    m_publisher.refreshSurplusCoverages();
}

void SmartChargingManager::onThingRemoved(const ThingId &thingId)
{
    // Storage is removed first for any removed thing, charger or not.
    m_household.removeEnergyStorage(thingId);
    ChargerRecord *charger = m_household.record(thingId);
    if (!charger) {
        // A stored configuration of a thing that never became a charger goes too.
        if (m_household.unclaimedConfigurations.remove(thingId) > 0) {
            emit chargingConfigurationRemoved(thingId);
            emit chargingStateRemoved(thingId);
        }
        // Coverages are refreshed even here, since the removed thing may have been a storage.
        m_publisher.refreshSurplusCoverages();
        return;
    }

    // Read before removal, because the record is gone afterwards.
    const bool hadSchedules = charger->hasListedSchedules();
    m_household.removeRecord(thingId);
    emit chargingConfigurationRemoved(thingId);
    emit chargingStateRemoved(thingId);
    if (hadSchedules)
        emit chargingSchedulesChanged();
    m_publisher.refreshSurplusCoverages();
}

bool SmartChargingManager::verifyAssignedCarBatteryLevel(
    const ChargingConfiguration &chargingConfiguration) const
{
    // A configuration with no assigned car passes.
    if (chargingConfiguration.assignedCarId().isNull())
        return true;
    // The car is looked up by id each time, and a car without a battery level fails the check.
    if (ChargingHousehold::carHasBatteryLevel(
            m_thingManager->thingById(chargingConfiguration.assignedCarId())))
        return true;
    qCWarning(dcTevraEnergy()) << "Assigned DC vehicle does not provide battery level information.";
    return false;
}

// ---------------------------------------------------------------------------
// Charging state upkeep
// ---------------------------------------------------------------------------

ChargingState SmartChargingManager::chargingState(const ThingId &evChargerId) const
{
    return m_household.state(evChargerId);
}

void SmartChargingManager::onChargerStateValueChanged(Thing *charger,
                                                      const StateTypeId &stateTypeId,
                                                      const QVariant &value)
{
    // Bound to the charger's power-related states only.
    Q_UNUSED(stateTypeId)
    Q_UNUSED(value)
    m_publisher.refreshSurplusCoverage(charger->id());
}

// ---------------------------------------------------------------------------
// Target percentage check
// ---------------------------------------------------------------------------

void SmartChargingManager::evaluateTargetPercentageReached(const ThingId &evChargerId,
                                                           double batteryLevel,
                                                           const QDateTime &currentDateTime)
{
    m_targetPercentageCheck.evaluate(evChargerId, batteryLevel, currentDateTime);
}

void SmartChargingManager::onCarBatteryLevelChanged(Thing *car,
                                                    const StateTypeId &batteryLevelStateTypeId,
                                                    const StateTypeId &stateTypeId,
                                                    const QVariant &value)
{
    // The connection receives every state change of the car, so changes of other states stop here.
    if (stateTypeId != batteryLevelStateTypeId)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const double level = value.toDouble();
    // Every charger assigned to this car is evaluated with the same time stamp, so one car can
    // serve several chargers.
    const QList<ChargerRecord *> chargers = m_household.records();
    for (ChargerRecord *charger : chargers) {
        if (charger->configuration.assignedCarId() == car->id())
            evaluateTargetPercentageReached(charger->id, level, now);
    }
}

// ---------------------------------------------------------------------------
// User actions
// ---------------------------------------------------------------------------

void SmartChargingManager::onActionExecuted(const Action &action, Thing::ThingError status)
{
    m_userActions.handle(action, status);
}

void SmartChargingManager::updateManualSoCsWithoutMeter(const QDateTime &currentDateTime)
{
    m_socEstimation.updateWithoutMeter(currentDateTime);
}

void SmartChargingManager::updateManualSoCsWithMeter(EnergyLogs::SampleRate sampleRate,
                                                     const ThingPowerLogEntry &entry)
{
    m_socEstimation.updateWithMeter(sampleRate, entry);
}

void SmartChargingManager::onPluggedInChanged(Thing *charger, const StateTypeId &stateTypeId,
                                              const QVariant &value)
{
    // Bound to the charger's "pluggedIn" state only.
    Q_UNUSED(stateTypeId)
    const ThingId evChargerId = charger->id();
    // The locks of an AC charger are reset on both plug-in and unplug.
    EvChargerAc *evCharger = m_household.acCharger(evChargerId);
    if (evCharger)
        evCharger->resetLocks();

    if (value.toBool()) {
        qCDebug(dcTevraEnergy()) << "The car has been plugged in!";
        // manualSoCCarId is cleared on plug-in, just as on unplug below.
        m_household.record(evChargerId)->manualSoCCarId = ThingId();
        const ChargingConfiguration configuration = chargingConfiguration(evChargerId);
        // Only a smart mode starts the session now. Normal mode waits until a smart mode is
        // chosen.
        if (configuration.chargingMode() != ChargingConfiguration::ChargingModeNormal) {
            m_socEstimation.startManualSession(evChargerId, configuration,
                                               SoCEstimation::ManualSoCStart::PlugIn);
        } else {
            qCDebug(dcTevraEnergy())
                << "Charger is set to normal charging mode. Deferring manual SoC session "
                   "initialization until smart charging mode is enabled.";
        }
        return;
    }

    qCDebug(dcTevraEnergy()) << "The car has been unplugged!";
    m_household.record(evChargerId)->manualSoCCarId = ThingId();
    // Without lockOnUnplug, unplugging only clears the car id and resets the locks.
    if (!chargingConfiguration(evChargerId).lockOnUnplug())
        return;
    qCDebug(dcTevraEnergy()) << "Lock on unplug is set. Reverting to manual mode and disabling "
                                "charging";
    if (evCharger) {
        // The AC charger is switched off and its charging-enabled lock is cleared.
        evCharger->setPower(false, QDateTime::currentDateTime(), true, false);
        evCharger->resetChargingEnabledLock();
    } else if (EvChargerDc *dcEvCharger = m_household.dcCharger(evChargerId)) {
        m_dcControl.disableDcSmartControl(dcEvCharger, ChargingState::WaitingReasonNone);
    } else {
        // A charger that is neither AC nor DC stops here without any mode change.
        return;
    }
    ChargingConfiguration &configuration = m_household.record(evChargerId)->configuration;
    // Already in normal mode, there is nothing to save or signal.
    if (configuration.chargingMode() == ChargingConfiguration::ChargingModeNormal)
        return;
    // The mode changes in place in the record, then it is saved and signalled. Unlike
    // storeChargingConfiguration, no actOnChangedConfiguration follows.
    configuration.setChargingMode(ChargingConfiguration::ChargingModeNormal);
    m_settingsStore.saveChargingConfiguration(configuration);
    emit chargingConfigurationChanged(configuration);
}

/*
 * Keeps an estimated battery level for cars charged on AC chargers and writes it back to the car
 * whenever the car's batteryLevel state is writable. The running estimate lives in dynamic
 * properties on the car Thing: preciseSoC, lastSoCCalculation and totalEnergyCharged.
 * updateWithoutMeter adds the charger's current power multiplied by the time elapsed since the
 * last calculation, while updateWithMeter adds one metered minute per log entry. Both scale the
 * energy by the loss factor, cap the level at 100 and publish it. startManualSession seeds the
 * estimate from the level stored for the car, writes it, and asks the user through every
 * notifications thing to correct it.
 */
#include "socestimation.h"
#include "chargingcyclehelpers_p.h"
#include "charginghousehold.h"
#include "chargingsettingsstore.h"
#include "evchargerac.h"
#include "nominalphasevoltage.h"
#include "targetpercentagecheck.h"
#include "tevraenergylogging.h"

#include <tevra/thingmanager.h>
#include <tevra/things.h>
#include <tevra/tevrasettings.h>

#include <QTranslator>
#include <QUrlQuery>

#include <cmath>

using namespace ChargingCycleHelpers;

SoCEstimation::SoCEstimation(ChargingHousehold &household, ChargingSettingsStore &settingsStore,
                             TargetPercentageCheck &targetPercentageCheck)
    : m_household(household)
    , m_settingsStore(settingsStore)
    , m_targetPercentageCheck(targetPercentageCheck)
{ }

double SoCEstimation::lossFactor(EvChargerAc *evCharger) const
{
    const ChargerRecord &charger = m_household.recordOf(evCharger);
    // The factor turns delivered energy into stored energy; 0.9 is used until the charger has
    // process info.
    return charger.processInfo ? charger.processInfo->lossFactor : 0.9;
}

// The assigned car whose battery level the manager may estimate and write.
Thing *SoCEstimation::estimatedCar(const ThingId &evChargerId) const
{
    // The car counts only if its class has a batteryLevel state that exists and is writable;
    // otherwise every caller skips it.
    Thing *car = m_household.assignedCar(m_household.configuration(evChargerId));
    if (!car)
        return nullptr;
    const StateType batteryLevel
        = car->thingClass().stateTypes().findByName(QStringLiteral("batteryLevel"));
    if (!batteryLevel.isValid() || !batteryLevel.writable())
        return nullptr;
    return car;
}

void SoCEstimation::publishEstimatedSoC(const ThingId &evChargerId, Thing *car, double estimate,
                                        const QDateTime &dateTime)
{
    // Only whole percents are written, so small changes do not execute an action each cycle: with
    // a state of 54, an estimate of 54.4 writes nothing and 54.6 writes 55. The target check still
    // receives the unrounded estimate.
    const int rounded = static_cast<int>(std::round(estimate));
    if (rounded != car->stateValue(QStringLiteral("batteryLevel")).toInt())
        writeBatteryLevel(car, rounded);
    m_targetPercentageCheck.evaluate(evChargerId, estimate, dateTime);
}

void SoCEstimation::updateWithoutMeter(const QDateTime &currentDateTime)
{
    const QList<EvChargerAc *> evChargers = m_household.acChargers();
    for (EvChargerAc *evCharger : evChargers) {
        // Smart meter consumers are counted per log entry in updateWithMeter, so skipping them
        // here keeps their energy from being counted twice.
        if (evCharger->isSmartMeterConsumer() || !evCharger->connected())
            continue;
        Thing *car = estimatedCar(evCharger->thingId());
        if (!car)
            continue;

        double preciseSoC = car->property("preciseSoC").toDouble();
        const QDateTime lastCalculation = car->property("lastSoCCalculation").toDateTime();
        // A missing time marks the first pass, or one right after restartEstimate. The estimate is
        // seeded from the reported level, the clock starts, and no energy is added in this pass.
        if (lastCalculation.isNull()) {
            car->setProperty("preciseSoC", car->stateValue(QStringLiteral("batteryLevel")));
            car->setProperty("lastSoCCalculation", currentDateTime);
            continue;
        }

        // The time still advances while the car is not charging, so a pause is never counted as
        // charging time later. The target check runs with the reported level.
        if (!evCharger->charging()) {
            car->setProperty("lastSoCCalculation", currentDateTime);
            m_targetPercentageCheck.evaluate(
                evCharger->thingId(), car->stateValue(QStringLiteral("batteryLevel")).toDouble(),
                currentDateTime);
            continue;
        }

        const double capacity = car->stateValue(QStringLiteral("capacity")).toDouble();
        const qint64 milliseconds = lastCalculation.msecsTo(currentDateTime);
        // Time that ran backwards or a car without capacity adds nothing; the time moves on.
        if (milliseconds < 0 || capacity <= 0) {
            car->setProperty("lastSoCCalculation", currentDateTime);
            continue;
        }
        const double power = evCharger->currentPower();
        // Example: 30 minutes (1,800,000 ms) at 7400 W gives 1,800,000 × 7400 / 1000 / 3600 / 1000
        // = 3.7 kWh. With a 0.9 loss factor that stores 3.33 kWh, which is 5.55 % of a 60 kWh
        // battery.
        const double chargedEnergy = milliseconds * power / 1000 / 60 / 60 / 1000; // kWh
        const double storedEnergy = chargedEnergy * lossFactor(evCharger);
        const double socIncrease = 100 * storedEnergy / capacity;
        preciseSoC = qMin(preciseSoC + socIncrease, 100.0);
        const double totalEnergy = car->property("totalEnergyCharged").toDouble() + storedEnergy;
        qCDebug(dcTevraEnergy()) << "Updating manual SoC for" << car->name() << power << "W"
                                 << QTime(0, 0).addMSecs(static_cast<int>(milliseconds)).toString()
                                 << socIncrease << "% -> new soc" << preciseSoC << "%"
                                 << "Total:" << totalEnergy << "kWh";
        car->setProperty("totalEnergyCharged", totalEnergy);
        car->setProperty("preciseSoC", preciseSoC);
        car->setProperty("lastSoCCalculation", currentDateTime);
        publishEstimatedSoC(evCharger->thingId(), car, preciseSoC, currentDateTime);
    }
}

void SoCEstimation::updateWithMeter(EnergyLogs::SampleRate sampleRate,
                                    const ThingPowerLogEntry &entry)
{
    Q_UNUSED(sampleRate)
    EvChargerAc *evCharger = m_household.acCharger(entry.thingId());
    // Entries from things that are not AC chargers, and from chargers that are unplugged, end
    // here.
    if (!evCharger || !evCharger->connected())
        return;
    Thing *car = estimatedCar(evCharger->thingId());
    if (!car)
        return;
    const double capacity = car->stateValue(QStringLiteral("capacity")).toDouble();
    if (capacity <= 0)
        return;

    // A one-minute entry: the power over a minute is power / 60000 kWh.
    const double power = entry.currentPower();
    // Example: 11000 W gives 11000 / 60000 = 0.183 kWh, and 0.9 of that is 0.165 kWh, or 0.33 % of
    // a 50 kWh battery.
    const double storedEnergy = power / 60000 * lossFactor(evCharger);
    const double socIncrease = 100 * storedEnergy / capacity;
    double preciseSoC = car->property("preciseSoC").toDouble();
    // A zero estimate is treated as no estimate yet and is reseeded from the reported level.
    if (preciseSoC == 0.0)
        preciseSoC = car->stateValue(QStringLiteral("batteryLevel")).toDouble();
    preciseSoC = qMin(preciseSoC + socIncrease, 100.0);
    const double totalEnergy = car->property("totalEnergyCharged").toDouble() + storedEnergy;
    qCDebug(dcTevraEnergy()) << "Updating manual SoC (metered) for" << car->name() << power << "W"
                             << QTime(0, 1).toString() << socIncrease << "% -> new soc"
                             << preciseSoC << "% total energy:" << totalEnergy << "kWh";
    car->setProperty("totalEnergyCharged", totalEnergy);
    car->setProperty("preciseSoC", preciseSoC);
    // The level is published with the entry's own timestamp, not the wall clock.
    // lastSoCCalculation is left as it is.
    publishEstimatedSoC(evCharger->thingId(), car, preciseSoC, entry.timestamp());
}

bool SoCEstimation::startManualSession(const ThingId &evChargerId,
                                       const ChargingConfiguration &configuration,
                                       ManualSoCStart start)
{
    // Only AC chargers have the estimators that keep a manual level plausible; a DC
    // vehicle's own report stands, so it is never replaced by a stored level.
    if (m_household.dcCharger(evChargerId)) {
        qCDebug(dcTevraEnergy()) << "Not initializing manual SoC session on DC charger"
                                 << evChargerId.toString();
        return false;
    }
    // The car is taken from the given configuration rather than the stored one, so a car that was
    // just assigned can start its session.
    Thing *car = m_household.assignedCar(configuration);
    if (!car) {
        qCDebug(dcTevraEnergy())
            << "Not initializing manual SoC session. No car assigned to EV charger"
            << evChargerId.toString();
        return false;
    }

    const ThingClass &carClass = car->thingClass();
    const StateType batteryLevel = carClass.stateTypes().findByName(QStringLiteral("batteryLevel"));
    // Writing needs both a writable state and an action named batteryLevel, because
    // writeBatteryLevel executes that action.
    if (!batteryLevel.isValid() || !batteryLevel.writable()
        || carClass.actionTypes().findByName(QStringLiteral("batteryLevel")).id().isNull())
        return false;
    ChargerRecord *charger = m_household.record(evChargerId);
    // A second start for the car that already owns the session on this charger does nothing and
    // returns false.
    if (!charger || charger->manualSoCCarId == car->id())
        return false;
    // The car is recorded before anything is written, so repeated triggers in the same plug-in
    // session stop at the check above.
    charger->manualSoCCarId = car->id();

    logManualSessionStart(start, car);
    const int level = m_settingsStore.manualSoC(car->id());
    // The properties are reset first, so the next estimation pass starts from the stored level
    // rather than an estimate left over from an older session.
    restartEstimate(car, level);
    writeBatteryLevel(car, level);
    sendPlugInNotifications(evChargerId, configuration);
    return true;
}

void SoCEstimation::restartEstimate(Thing *car, int level)
{
    car->setProperty("preciseSoC", level);
    car->setProperty("preciseBatteryLevel", static_cast<double>(level));
    car->setProperty("lastSoCCalculation", QVariant());
}

void SoCEstimation::logManualSessionStart(ManualSoCStart start, Thing *car)
{
    switch (start) {
    case ManualSoCStart::PlugIn:
        qCDebug(dcTevraEnergy()) << "Initializing manual SoC immediately on plug-in for"
                                 << car->name();
        break;
    case ManualSoCStart::SmartModeEntered:
        qCDebug(dcTevraEnergy())
            << "Initializing deferred manual SoC when entering smart charging mode for"
            << car->name();
        break;
    case ManualSoCStart::CarAssigned:
        qCDebug(dcTevraEnergy())
            << "Initializing manual SoC for newly assigned car during the active plug-in session:"
            << car->name();
        break;
    }
}

void SoCEstimation::writeBatteryLevel(Thing *car, int level)
{
    // The action type comes from the car's batteryLevel state, and its only parameter reuses the
    // action type id as its parameter type id.
    Action action(stateActionTypeId(car, QStringLiteral("batteryLevel")), car->id(),
                  Action::TriggeredByRule);
    action.setParams(ParamList({Param(ParamTypeId(action.actionTypeId()), level)}));
    m_household.thingManager()->executeAction(action);
}

void SoCEstimation::sendPlugInNotifications(const ThingId &evChargerId,
                                            const ChargingConfiguration &configuration)
{
    const QString translationsPath = TevraSettings::translationsPath();
    const Things notifiers = m_household.thingManager()->thingList().filterByInterface(
        QStringLiteral("notifications"));
    for (Thing *notifier : notifiers) {
        const ActionType notify
            = notifier->thingClass().actionTypes().findByName(QStringLiteral("notify"));
        Action action(notify.id(), notifier->id(), Action::TriggeredByRule);

        QString title = QStringLiteral("Car plugged in");
        QString body = QStringLiteral("Tap here to update the state of charge.");
        // The translator is loaded again for each notifier. If loading fails or a text has no
        // translation, translate returns empty and the English text is kept.
        QTranslator translator;
        if (!translator.load(configuration.locale(), QStringLiteral("tevra-energy-plugin-tevra"),
                             QStringLiteral("-"), translationsPath, QStringLiteral(".qm"))) {
            qCWarning(dcTevraEnergy())
                << "Error loading translations for notification from:"
                << translationsPath + QStringLiteral("/tevra-energy-plugin-tevra") + "-["
                    + configuration.locale().name() + "].qm";
        }
        const QString translatedTitle
            = translator.translate("SmartChargingManager", "Car plugged in");
        if (!translatedTitle.isEmpty())
            title = translatedTitle;
        const QString translatedBody = translator.translate(
            "SmartChargingManager", "Tap here to update the state of charge.");
        if (!translatedBody.isEmpty())
            body = translatedBody;

        // The query data points the app at this charger. It is sent only if the notifier's notify
        // action declares a data parameter.
        QUrlQuery data;
        data.addQueryItem(QStringLiteral("open"), QStringLiteral("tevra.energy"));
        data.addQueryItem(QStringLiteral("thingId"), evChargerId.toString());

        const ParamTypes paramTypes = notify.paramTypes();
        ParamList params;
        params.append(Param(paramTypes.findByName(QStringLiteral("title")).id(), title));
        params.append(Param(paramTypes.findByName(QStringLiteral("body")).id(), body));
        const ParamType dataType = paramTypes.findByName(QStringLiteral("data"));
        if (dataType.isValid())
            params.append(Param(dataType.id(), data.query()));
        action.setParams(params);
        m_household.thingManager()->executeAction(action);
    }
}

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
    return charger.processInfo ? charger.processInfo->lossFactor : 0.9;
}

// The assigned car whose battery level the manager may estimate and write.
Thing *SoCEstimation::estimatedCar(const ThingId &evChargerId) const
{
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
    const int rounded = static_cast<int>(std::round(estimate));
    if (rounded != car->stateValue(QStringLiteral("batteryLevel")).toInt()) {
        Action action(stateActionTypeId(car, QStringLiteral("batteryLevel")), car->id(),
                      Action::TriggeredByRule);
        action.setParams(ParamList({Param(ParamTypeId(action.actionTypeId()), rounded)}));
        m_household.thingManager()->executeAction(action);
    }
    m_targetPercentageCheck.evaluate(evChargerId, estimate, dateTime);
}

void SoCEstimation::updateWithoutMeter(const QDateTime &currentDateTime)
{
    const QList<EvChargerAc *> evChargers = m_household.acChargers();
    for (EvChargerAc *evCharger : evChargers) {
        if (evCharger->isSmartMeterConsumer() || !evCharger->connected())
            continue;
        Thing *car = estimatedCar(evCharger->thingId());
        if (!car)
            continue;

        double precise = car->property("preciseSoC").toDouble();
        const QDateTime last = car->property("lastSoCCalculation").toDateTime();
        if (last.isNull()) {
            car->setProperty("preciseSoC", car->stateValue(QStringLiteral("batteryLevel")));
            car->setProperty("lastSoCCalculation", currentDateTime);
            continue;
        }

        if (!evCharger->charging()) {
            car->setProperty("lastSoCCalculation", currentDateTime);
            m_targetPercentageCheck.evaluate(
                evCharger->thingId(), car->stateValue(QStringLiteral("batteryLevel")).toDouble(),
                currentDateTime);
            continue;
        }

        const double capacity = car->stateValue(QStringLiteral("capacity")).toDouble();
        const qint64 milliseconds = last.msecsTo(currentDateTime);
        // Time that ran backwards or a car without capacity adds nothing; the time moves on.
        if (milliseconds < 0 || capacity <= 0) {
            car->setProperty("lastSoCCalculation", currentDateTime);
            continue;
        }
        const double power = evCharger->currentPower();
        const double energy = milliseconds * power / 1000 / 60 / 60 / 1000;
        const double stored = energy * lossFactor(evCharger);
        const double delta = 100 * stored / capacity;
        precise = qMin(precise + delta, 100.0);
        const double total = car->property("totalEnergyCharged").toDouble() + stored;
        qCDebug(dcTevraEnergy()) << "Updating manual SoC for" << car->name() << power << "W"
                                 << QTime(0, 0).addMSecs(static_cast<int>(milliseconds)).toString()
                                 << delta << "% -> new soc" << precise << "%"
                                 << "Total:" << total << "kWh";
        car->setProperty("totalEnergyCharged", total);
        car->setProperty("preciseSoC", precise);
        car->setProperty("lastSoCCalculation", currentDateTime);
        publishEstimatedSoC(evCharger->thingId(), car, precise, currentDateTime);
    }
}

void SoCEstimation::updateWithMeter(EnergyLogs::SampleRate sampleRate,
                                    const ThingPowerLogEntry &entry)
{
    Q_UNUSED(sampleRate)
    EvChargerAc *evCharger = m_household.acCharger(entry.thingId());
    if (!evCharger || !evCharger->connected())
        return;
    Thing *car = estimatedCar(evCharger->thingId());
    if (!car)
        return;
    const double capacity = car->stateValue(QStringLiteral("capacity")).toDouble();
    if (capacity <= 0)
        return;

    const double power = entry.currentPower();
    const double stored = power / 60000 * lossFactor(evCharger);
    const double delta = 100 * stored / capacity;
    double precise = car->property("preciseSoC").toDouble();
    if (precise == 0.0)
        precise = car->stateValue(QStringLiteral("batteryLevel")).toDouble();
    precise = qMin(precise + delta, 100.0);
    const double total = car->property("totalEnergyCharged").toDouble() + stored;
    qCDebug(dcTevraEnergy()) << "Updating manual SoC (metered) for" << car->name() << power << "W"
                             << QTime(0, 1).toString() << delta << "% -> new soc" << precise
                             << "% total energy:" << total << "kWh";
    car->setProperty("totalEnergyCharged", total);
    car->setProperty("preciseSoC", precise);
    publishEstimatedSoC(evCharger->thingId(), car, precise, entry.timestamp());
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
    Thing *car = m_household.assignedCar(configuration);
    if (!car) {
        qCDebug(dcTevraEnergy())
            << "Not initializing manual SoC session. No car assigned to EV charger"
            << evChargerId.toString();
        return false;
    }

    const ThingClass &carClass = car->thingClass();
    const StateType batteryLevel = carClass.stateTypes().findByName(QStringLiteral("batteryLevel"));
    if (!batteryLevel.isValid() || !batteryLevel.writable()
        || carClass.actionTypes().findByName(QStringLiteral("batteryLevel")).id().isNull())
        return false;
    ChargerRecord *charger = m_household.record(evChargerId);
    if (!charger || charger->manualSoCCarId == car->id())
        return false;
    charger->manualSoCCarId = car->id();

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

    const int level = m_settingsStore.manualSoC(car->id());
    car->setProperty("preciseSoC", level);
    car->setProperty("preciseBatteryLevel", static_cast<double>(level));
    car->setProperty("lastSoCCalculation", QVariant());

    Action action(stateActionTypeId(car, QStringLiteral("batteryLevel")), car->id(),
                  Action::TriggeredByRule);
    action.setParams(ParamList({Param(ParamTypeId(action.actionTypeId()), level)}));
    m_household.thingManager()->executeAction(action);

    sendPlugInNotifications(evChargerId, configuration);
    return true;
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

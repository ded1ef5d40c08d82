/*
 * Keeps the manager's shared view of the household: the charger records, the home batteries and
 * the root meter, plus static helpers that inspect a thing. Records are owned by m_records and
 * reached through three indexes that addRecord, addAcCharger, addDcCharger and removeRecord keep
 * in step: m_order for the order of adding, m_recordsById by thing id and m_recordsByWrapper by AC
 * or DC wrapper. A record may hold an AC wrapper, a DC wrapper or both, and the list getters
 * filter m_order by which one is set. Battery figures are summed on demand from the states of the
 * stored things, skipping any thing that was destroyed.
 */
#include "charginghousehold.h"
#include "evchargerac.h"
#include "evchargerdc.h"
#include "nominalphasevoltage.h"
#include "rootmeter.h"

#include <tevra/thingmanager.h>

#include <cmath>

ChargingHousehold::ChargingHousehold(EnergyManager *energyManager, ThingManager *thingManager,
                                     SpotMarketManager *spotMarketManager,
                                     EnergyManagerConfiguration *configuration)
    : m_energyManager(energyManager)
    , m_thingManager(thingManager)
    , m_spotMarketManager(spotMarketManager)
    , m_tuning(configuration)
{ }

ChargingHousehold::~ChargingHousehold() = default;

RootMeter *ChargingHousehold::rootMeter() const
{
    return m_rootMeter;
}

void ChargingHousehold::setRootMeter(RootMeter *rootMeter)
{
    m_rootMeter = rootMeter;
}

ChargerRecord *ChargingHousehold::record(const ThingId &evChargerId) const
{
    return m_recordsById.value(evChargerId);
}

// A known id returns its existing record, so adding the same charger twice yields one record. New
// records live in unique_ptrs, so the raw pointers kept in m_order and both hashes stay valid when
// m_records reallocates.
ChargerRecord &ChargingHousehold::addRecord(const ThingId &evChargerId)
{
    if (ChargerRecord *existing = record(evChargerId))
        return *existing;
    m_records.push_back(std::make_unique<ChargerRecord>());
    ChargerRecord *added = m_records.back().get();
    added->id = evChargerId;
    m_order.append(added);
    m_recordsById.insert(evChargerId, added);
    return *added;
}

void ChargingHousehold::addAcCharger(EvChargerAc *evCharger)
{
    // A charger added again keeps its record; the wrapper it held before is unmapped first, so
    // only the new wrapper leads to this record.
    ChargerRecord &record = addRecord(evCharger->thingId());
    m_recordsByWrapper.remove(record.acCharger);
    record.acCharger = evCharger;
    m_recordsByWrapper.insert(evCharger, &record);
}

void ChargingHousehold::addDcCharger(EvChargerDc *evCharger)
{
    ChargerRecord &record = addRecord(evCharger->thingId());
    m_recordsByWrapper.remove(record.dcCharger);
    record.dcCharger = evCharger;
    m_recordsByWrapper.insert(evCharger, &record);
}

void ChargingHousehold::removeRecord(const ThingId &evChargerId)
{
    // Unknown ids return early. Every record in m_recordsById came from addRecord, so find_if
    // below finds it in m_records; the erase comes last because it destroys the record that
    // removed points to.
    ChargerRecord *removed = m_recordsById.take(evChargerId);
    if (!removed)
        return;
    m_recordsByWrapper.remove(removed->acCharger);
    m_recordsByWrapper.remove(removed->dcCharger);
    m_order.removeOne(removed);
    m_records.erase(std::find_if(m_records.begin(), m_records.end(), [removed](const auto &record) {
        return record.get() == removed;
    }));
}

QList<ChargerRecord *> ChargingHousehold::acRecords() const
{
    QList<ChargerRecord *> acChargers;
    for (ChargerRecord *record : m_order) {
        if (record->acCharger)
            acChargers.append(record);
    }
    return acChargers;
}

QList<ChargerRecord *> ChargingHousehold::dcRecords() const
{
    QList<ChargerRecord *> dcChargers;
    for (ChargerRecord *record : m_order) {
        if (record->dcCharger)
            dcChargers.append(record);
    }
    return dcChargers;
}

ChargingConfiguration ChargingHousehold::configuration(const ThingId &evChargerId) const
{
    // A charger's record takes precedence over an unclaimed configuration with the same id; when
    // neither exists, a default configuration is returned.
    if (ChargerRecord *charger = record(evChargerId))
        return charger->configuration;
    return unclaimedConfigurations.value(evChargerId, ChargingConfiguration());
}

bool ChargingHousehold::hasConfiguration(const ThingId &evChargerId) const
{
    return record(evChargerId) || unclaimedConfigurations.contains(evChargerId);
}

void ChargingHousehold::addEnergyStorage(Thing *storage)
{
    m_energyStorages.append(qMakePair(storage->id(), QPointer<Thing>(storage)));
}

void ChargingHousehold::removeEnergyStorage(const ThingId &thingId)
{
    // Walks backwards so that removeAt never shifts an unvisited entry; every entry with the id
    // goes, since addEnergyStorage does not check for duplicates.
    for (int index = m_energyStorages.count() - 1; index >= 0; --index) {
        if (m_energyStorages.at(index).first == thingId)
            m_energyStorages.removeAt(index);
    }
}

// Averages only batteries whose thing still exists, because the QPointer turns null once the thing
// is destroyed. Example: levels 40 and 61 give 101 / 2 = 50.5, rounded to 51; with
// batteryLevelConsideration 0.6 the limit is 60, and 60 > 51 sets surplusBlocked.
HomeBatterySummary ChargingHousehold::homeBatterySummary() const
{
    HomeBatterySummary summary;
    double levels = 0;
    double power = 0;
    for (const auto &storage : m_energyStorages) {
        if (!storage.second)
            continue;
        levels += storage.second->stateValue(QStringLiteral("batteryLevel")).toDouble();
        power += storage.second->stateValue(QStringLiteral("currentPower")).toDouble();
        ++summary.count;
    }
    // Without a live battery the defaults stay, so surplusBlocked is false and no division by zero
    // happens.
    if (summary.count == 0)
        return summary;
    summary.averageLevel = std::round(levels / summary.count);
    summary.power = power;
    summary.surplusBlocked = static_cast<int>(std::round(settings.batteryLevelConsideration * 100))
        > summary.averageLevel;
    return summary;
}

// A discharging battery reports negative power and counts as 0 here: 1500 W and -800 W give 1500
// W.
double ChargingHousehold::chargingStoragePower() const
{
    double power = 0;
    for (const auto &storage : m_energyStorages) {
        if (storage.second)
            power
                += qMax(0.0, storage.second->stateValue(QStringLiteral("currentPower")).toDouble());
    }
    return power;
}

Thing *ChargingHousehold::assignedCar(const ChargingConfiguration &configuration) const
{
    if (configuration.assignedCarId().isNull())
        return nullptr;
    return m_thingManager->thingById(configuration.assignedCarId());
}

bool ChargingHousehold::hasInterface(Thing *thing, const QString &interface)
{
    return thing && thing->thingClass().interfaces().contains(interface);
}

bool ChargingHousehold::isElectricVehicle(Thing *thing)
{
    return hasInterface(thing, QStringLiteral("electricvehicle"))
        || hasInterface(thing, QStringLiteral("electricvehiclehlc"));
}

bool ChargingHousehold::carHasBatteryLevel(Thing *thing)
{
    // isElectricVehicle is false for a null thing, so the && never dereferences null.
    return isElectricVehicle(thing)
        && thing->thingClass().hasStateType(QStringLiteral("batteryLevel"));
}

// A non-empty chargingInterfaces state wins; otherwise the answer comes from the state types the
// class declares. For example, acPhaseCount without dcMaxChargingPower gives "ac". A null thing,
// or a class with neither state type, gives an empty string.
QString ChargingHousehold::carChargingInterfaces(Thing *thing)
{
    if (!thing)
        return QString();
    const ThingClass &thingClass = thing->thingClass();
    if (thingClass.hasStateType(QStringLiteral("chargingInterfaces"))) {
        const QString interfaces
            = thing->stateValue(QStringLiteral("chargingInterfaces")).toString();
        if (!interfaces.isEmpty())
            return interfaces;
    }
    const bool ac = thingClass.hasStateType(QStringLiteral("acPhaseCount"));
    const bool dc = thingClass.hasStateType(QStringLiteral("dcMaxChargingPower"));
    if (ac && dc)
        return QStringLiteral("acdc");
    if (ac)
        return QStringLiteral("ac");
    if (dc)
        return QStringLiteral("dc");
    return QString();
}

QList<EvChargerAc *> ChargingHousehold::acChargers() const
{
    QList<EvChargerAc *> chargers;
    for (const ChargerRecord *charger : m_order) {
        if (charger->acCharger)
            chargers.append(charger->acCharger);
    }
    return chargers;
}

QList<EvChargerDc *> ChargingHousehold::dcChargers() const
{
    QList<EvChargerDc *> chargers;
    for (const ChargerRecord *charger : m_order) {
        if (charger->dcCharger)
            chargers.append(charger->dcCharger);
    }
    return chargers;
}

// Lists only records that have both an AC wrapper and plannedActions set, so DC-only records never
// appear.
QList<EvChargerAc *> ChargingHousehold::plannedChargers() const
{
    QList<EvChargerAc *> chargers;
    for (const ChargerRecord *charger : m_order) {
        if (charger->acCharger && charger->plannedActions)
            chargers.append(charger->acCharger);
    }
    return chargers;
}

EvChargerAc *ChargingHousehold::acCharger(const ThingId &evChargerId) const
{
    const ChargerRecord *charger = record(evChargerId);
    return charger ? charger->acCharger : nullptr;
}

EvChargerDc *ChargingHousehold::dcCharger(const ThingId &evChargerId) const
{
    const ChargerRecord *charger = record(evChargerId);
    return charger ? charger->dcCharger : nullptr;
}

double ChargingHousehold::availablePhaseLimitPower() const
{
    // Returns -1 for no limit, which stays apart from 0, meaning a limit that is already used up.
    if (!m_rootMeter || settings.phasePowerLimit == 0)
        return -1.0;
    const double allowance = m_rootMeter->calculateAllowance(0, settings.phasePowerLimit);
    // The allowance is scaled by the nominal phase voltage and three phases: an allowance of 10
    // with a voltage of 230 gives 10 × 230 × 3 = 6900 W, while a zero or negative allowance gives
    // 0.
    return allowance > 0 ? allowance * nominalPhaseVoltage * 3 : 0.0;
}

ChargerRecord &ChargingHousehold::recordOf(const EvChargerAc *evCharger) const
{
    // The hash value is dereferenced directly, so the wrapper must have been added through
    // addAcCharger or addDcCharger before this is called.
    return *m_recordsByWrapper.value(evCharger);
}

ChargerRecord &ChargingHousehold::recordOf(const EvChargerDc *evCharger) const
{
    return *m_recordsByWrapper.value(evCharger);
}

ChargingState ChargingHousehold::state(const ThingId &evChargerId) const
{
    const ChargerRecord *charger = record(evChargerId);
    return charger ? charger->state : ChargingState();
}

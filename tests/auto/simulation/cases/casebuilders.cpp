/*
 * Implements the catalogue's shorthands: resource paths for the recorded logs and the price
 * dataset, a UTC time maker, and two builders. The case code calls identity() first and then
 * passes its result to singleAcCase(), which adds the shared single-AC set-up on top.
 */
#include "casebuilders.h"

namespace CaseBuilders {

const QString householdDatabase = QStringLiteral(":/databases/2022-06-28-energylogs-pirov.sqlite");
const QString velmarDatabase = QStringLiteral(":/databases/2022-08-12-velmar-energylogs.sqlite");
const QString priceDataset = QStringLiteral(":/resources/dataset-1.json");

QDateTime utc(int year, int month, int day, int hour, int minute)
{
    // Qt::UTC keeps a case's start and target times the same whatever the local time zone of the
    // machine running the tests.
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC);
}

SimulationCaseData identity(const QString &id, const QString &rowName, const QString &title,
                            const QString &database, const QDateTime &simulationStart, int hours,
                            double productionFactor)
{
    SimulationCaseData data;
    data.id = id;
    data.rowName = rowName;
    // The simulation name is set equal to the id here; a caller can still change it on the
    // returned copy.
    data.simulationName = id;
    data.title = title;
    data.database = database;
    data.simulationStart = simulationStart;
    data.hours = hours;
    data.productionFactor = productionFactor;
    return data;
}

AcSimulationCaseData singleAcCase(const SimulationCaseData &identity)
{
    AcSimulationCaseData data;
    // Assigning through the base reference copies only the SimulationCaseData part, so every AC
    // field keeps its default until the set-up lines below.
    static_cast<SimulationCaseData &>(data) = identity;
    data.spotMarketResourceData = priceDataset;
    data.carCapacity = 50;
    data.carMinChargingCurrent = 6;
    data.energyStorageBatteryLevel = 50.0;
    data.chargerConnected = true;
    data.chargerPhases = QStringLiteral("ABC");
    return data;
}

} // namespace CaseBuilders

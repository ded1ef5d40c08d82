#ifndef CASEBUILDERS_H
#define CASEBUILDERS_H

#include "acsimulationcasedata.h"
#include "simulationcasedata.h"
#include "simulationtestpoint.h"

// Shorthands for writing the catalogue's cases as data.
namespace CaseBuilders {

extern const QString householdDatabase;
extern const QString velmarDatabase;
extern const QString priceDataset;

QDateTime utc(int year, int month, int day, int hour, int minute);

// The identity and replay of a case; its simulation name is its id.
SimulationCaseData identity(const QString &id, const QString &rowName, const QString &title,
                            const QString &database, const QDateTime &simulationStart, int hours,
                            double productionFactor);

// A single-AC case with the set-up that all cases of one recorded day share:
// a 50 kWh car of 6 A minimum on a connected charger wired to all three
// phases, no home battery, and the first price dataset for the mock provider.
AcSimulationCaseData singleAcCase(const SimulationCaseData &identity);

inline SimulationTestPoint charging(bool charging)
{
    return {SimulationTestPoint::TestTypeCharging, charging};
}

inline SimulationTestPoint maxChargingCurrent(int ampere)
{
    return {SimulationTestPoint::TestTypeMaxChargingCurrent, ampere};
}

inline SimulationTestPoint stateOfCharge(int percent)
{
    return {SimulationTestPoint::TestTypeStateOfCharge, percent};
}

inline SimulationTestPoint chargingPower(double watt)
{
    return {SimulationTestPoint::TestTypeChargingPower, watt};
}

} // namespace CaseBuilders

#endif // CASEBUILDERS_H

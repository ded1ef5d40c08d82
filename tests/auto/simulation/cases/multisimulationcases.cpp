/*
 * Builds the six multi-charger cases, four AC and two DC. Each is a function-local static
 * MultiSimulationCase built on the first call, so every later call gets the same object. All start
 * from sharingCase's household replay. The family passed to the constructor, not the record,
 * decides which family accessor returns the record.
 */
#include "casebuilders.h"
#include "multisimulationcase.h"
#include "simulationcases.h"

using namespace CaseBuilders;

namespace {

// Chargers sharing the household connection from 06:00 for 18 hours.
MultiSimulationCaseData sharingCase(const QString &id, const QString &rowName, const QString &title,
                                    double productionFactor, double acquisitionTolerance,
                                    int chargerCount)
{
    MultiSimulationCaseData data;
    // Only the production factor, acquisition tolerance and charger count vary per case; every
    // other field keeps MultiSimulationCaseData's defaults, such as eco mode and a 6 A current out
    // of 16.
    static_cast<SimulationCaseData &>(data) = identity(
        id, rowName, title, householdDatabase, utc(2022, 6, 27, 6, 0), 18, productionFactor);
    data.phasePowerLimit = 32;
    data.acquisitionTolerance = acquisitionTolerance;
    data.chargerCount = chargerCount;
    return data;
}

} // namespace

SimulationCaseBase *simulationAc2ChargersSharing()
{
    // Plain sharing cases pass sharingCase's result straight to the constructor; only the blackout
    // case needs a lambda, because it overrides further fields.
    static MultiSimulationCase simulationCase(
        SimulationCaseBase::FamilyMultiAc,
        sharingCase(QStringLiteral("simulation-ac-2-chargers-sharing"),
                    QStringLiteral("AC 2 chargers sharing"),
                    QStringLiteral("Simulation (2 AC chargers, equal power sharing)"), 60.0, 0.5,
                    2));
    return &simulationCase;
}

SimulationCaseBase *simulationAc2ChargersBlackoutProtection()
{
    static MultiSimulationCase simulationCase(SimulationCaseBase::FamilyMultiAc, [] {
        MultiSimulationCaseData data = sharingCase(
            QStringLiteral("simulation-ac-2-chargers-blackout-protection"),
            QStringLiteral("AC 2 chargers blackout protection"),
            QStringLiteral("Simulation (2 AC chargers, blackout protection)"), 0.0, 0.5, 2);
        // No production (factor 0.0), a phase limit cut from 32 to 25, and household consumption
        // scaled by 2.0, offset by 7000 W and capped at 8970 W; both chargers are plugged in from
        // 07:00 and powered, at 16 A in normal mode.
        data.phasePowerLimit = 25;
        data.consumptionOffset = 7000.0;
        data.consumptionLimit = 8970.0;
        data.consumptionFactor = 2.0;
        data.pluggedInDateTime = utc(2022, 6, 27, 7, 0);
        data.chargingMode = QStringLiteral("ChargingModeNormal");
        data.chargerPower = true;
        data.chargerMaxChargingCurrent = 16;
        data.chargerMaxChargingCurrentMaxValue = 16;
        return data;
    }());
    return &simulationCase;
}

SimulationCaseBase *simulationAc3ChargersSharing()
{
    static MultiSimulationCase simulationCase(
        SimulationCaseBase::FamilyMultiAc,
        sharingCase(QStringLiteral("simulation-ac-3-chargers-sharing"),
                    QStringLiteral("AC 3 chargers sharing"),
                    QStringLiteral("Simulation (3 AC chargers, equal power sharing)"), 60.0, 0.5,
                    3));
    return &simulationCase;
}

SimulationCaseBase *simulationAc3ChargersSharingSurplusOnly()
{
    // Differs from the plain three-charger case only in an acquisition tolerance of 1.0 instead of
    // 0.5.
    static MultiSimulationCase simulationCase(
        SimulationCaseBase::FamilyMultiAc,
        sharingCase(QStringLiteral("simulation-ac-3-chargers-sharing-surplus-only"),
                    QStringLiteral("AC 3 chargers sharing, surplus only"),
                    QStringLiteral("Simulation (3 AC chargers, surplus-only sharing)"), 60.0, 1.0,
                    3));
    return &simulationCase;
}

SimulationCaseBase *simulationDc2ChargersSharing()
{
    // DC sharing scales production by 20.0, the same factor householdDcCase uses, where AC sharing
    // uses 60.0.
    static MultiSimulationCase simulationCase(
        SimulationCaseBase::FamilyMultiDc,
        sharingCase(QStringLiteral("simulation-dc-2-chargers-sharing"),
                    QStringLiteral("DC 2 chargers sharing"),
                    QStringLiteral("Simulation (2 DC chargers, equal power sharing)"), 20.0, 0.5,
                    2));
    return &simulationCase;
}

SimulationCaseBase *simulationDc3ChargersSharing()
{
    static MultiSimulationCase simulationCase(
        SimulationCaseBase::FamilyMultiDc,
        sharingCase(QStringLiteral("simulation-dc-3-chargers-sharing"),
                    QStringLiteral("DC 3 chargers sharing"),
                    QStringLiteral("Simulation (3 DC chargers, equal power sharing)"), 20.0, 0.5,
                    3));
    return &simulationCase;
}

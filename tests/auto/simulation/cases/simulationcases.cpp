/*
 * Assembles the catalogue. simulationCases maps a family to a fixed, ordered list of case
 * singletons. enabledSimulationCases drops cases whose record has enabled false unless told to
 * keep them. findSimulationCase searches every family with disabled cases kept. Each lookup calls
 * the case functions again, and they return the same static objects each time.
 */
#include "simulationcases.h"
#include "singleacdefaultsimulationcase.h"

QList<SimulationCaseBase *> simulationCases(SimulationCaseBase::Family family, bool includeDisabled)
{
    QList<SimulationCaseBase *> cases;
    switch (family) {
    case SimulationCaseBase::FamilySingleAc:
        // Fifteen single-AC cases, with the default case first.
        cases = {SingleAcDefaultSimulationCase::defaultCase(),
                 simulationSpotMarketOnly1Phase16A(),
                 simulationSpotMarketAndPv1Phase16A(),
                 simulationSpotMarketOnlyWithTargetTime1Phase16A(),
                 simulationSpotMarketOnlyWithTargetTime1Day1Phase16A(),
                 simulation1Phase16A(),
                 simulationVelmar2Phase16A(),
                 simulationVelmar2Phase16AAway2Hours(),
                 simulation2Phase16A(),
                 simulation2Phase32A(),
                 simulation3Phase16A(),
                 simulation3Phase32A(),
                 simulationPhaseSwitching16A(),
                 simulationEnergyStoragePhaseSwitching(),
                 simulationFullVehicleNoDraw()};
        break;
    case SimulationCaseBase::FamilyDc:
        cases = {simulationDcSurplusChargeOnly(), simulationDcV2hRootMeterBalancing(),
                 simulationDcTargetTime(), simulationDcDailySpotMarket(),
                 simulationDcFullVehicleNoDraw()};
        break;
    case SimulationCaseBase::FamilyMultiAc:
        cases = {simulationAc2ChargersSharing(), simulationAc2ChargersBlackoutProtection(),
                 simulationAc3ChargersSharing(), simulationAc3ChargersSharingSurplusOnly()};
        break;
    case SimulationCaseBase::FamilyMultiDc:
        cases = {simulationDc2ChargersSharing(), simulationDc3ChargersSharing()};
        break;
    }
    // For a family value that no case label matches, cases stays empty, and so does the result.
    return enabledSimulationCases(cases, includeDisabled);
}

QList<SimulationCaseBase *> enabledSimulationCases(const QList<SimulationCaseBase *> &cases,
                                                   bool includeDisabled)
{
    // Keeping disabled cases returns the input list unchanged, in its order.
    if (includeDisabled)
        return cases;

    QList<SimulationCaseBase *> enabled;
    for (SimulationCaseBase *simulationCase : cases) {
        if (simulationCase->caseData()->enabled)
            enabled.append(simulationCase);
    }
    return enabled;
}

SimulationCaseBase *findSimulationCase(const QString &caseId)
{
    const QList<SimulationCaseBase::Family> families
        = {SimulationCaseBase::FamilySingleAc, SimulationCaseBase::FamilyDc,
           SimulationCaseBase::FamilyMultiAc, SimulationCaseBase::FamilyMultiDc};
    for (SimulationCaseBase::Family family : families) {
        for (SimulationCaseBase *simulationCase : simulationCases(family, true)) {
            // Ids must match exactly; the first match in family order wins, so a duplicate id in a
            // later family would never be returned.
            if (simulationCase->caseData()->id == caseId)
                return simulationCase;
        }
    }
    return nullptr;
}

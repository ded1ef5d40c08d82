#ifndef SIMULATIONCASES_H
#define SIMULATIONCASES_H

#include "simulationcasebase.h"

#include <QList>
#include <QString>

// The catalogue. Case objects live for the whole program; callers never
// delete them.

// The cases of a family in the catalogue's order; empty for an unknown family.
QList<SimulationCaseBase *> simulationCases(SimulationCaseBase::Family family,
                                            bool includeDisabled);
QList<SimulationCaseBase *> enabledSimulationCases(const QList<SimulationCaseBase *> &cases,
                                                   bool includeDisabled);
// Searches every family, disabled cases included; nullptr for an unknown id.
SimulationCaseBase *findSimulationCase(const QString &caseId);

// Single AC on the household day (the default case is
// SingleAcDefaultSimulationCase::defaultCase()).
SimulationCaseBase *simulation1Phase16A();
SimulationCaseBase *simulation2Phase16A();
SimulationCaseBase *simulation2Phase32A();
SimulationCaseBase *simulation3Phase16A();
SimulationCaseBase *simulation3Phase32A();
SimulationCaseBase *simulationPhaseSwitching16A();
SimulationCaseBase *simulationEnergyStoragePhaseSwitching();
SimulationCaseBase *simulationFullVehicleNoDraw();

// Single AC on the velmar days.
SimulationCaseBase *simulationSpotMarketOnly1Phase16A();
SimulationCaseBase *simulationSpotMarketAndPv1Phase16A();
SimulationCaseBase *simulationSpotMarketOnlyWithTargetTime1Phase16A();
SimulationCaseBase *simulationSpotMarketOnlyWithTargetTime1Day1Phase16A();
SimulationCaseBase *simulationVelmar2Phase16A();
SimulationCaseBase *simulationVelmar2Phase16AAway2Hours();

// DC.
SimulationCaseBase *simulationDcSurplusChargeOnly();
SimulationCaseBase *simulationDcV2hRootMeterBalancing();
SimulationCaseBase *simulationDcTargetTime();
SimulationCaseBase *simulationDcDailySpotMarket();
SimulationCaseBase *simulationDcFullVehicleNoDraw();

// Several chargers.
SimulationCaseBase *simulationAc2ChargersSharing();
SimulationCaseBase *simulationAc2ChargersBlackoutProtection();
SimulationCaseBase *simulationAc3ChargersSharing();
SimulationCaseBase *simulationAc3ChargersSharingSurplusOnly();
SimulationCaseBase *simulationDc2ChargersSharing();
SimulationCaseBase *simulationDc3ChargersSharing();

#endif // SIMULATIONCASES_H

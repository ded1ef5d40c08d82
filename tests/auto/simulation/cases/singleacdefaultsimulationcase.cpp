/*
 * Provides the single-AC default case as a singleton built on first use. The constructor layers
 * the household identity, then singleAcCase's shared set-up, then this case's target time, car
 * state, charger limits and expected values. family() reports FamilySingleAc, and caseData() and
 * acCaseData() return the same stored record.
 */
#include "singleacdefaultsimulationcase.h"
#include "casebuilders.h"

using namespace CaseBuilders;

SimulationCaseBase *SingleAcDefaultSimulationCase::defaultCase()
{
    static SingleAcDefaultSimulationCase simulationCase;
    return &simulationCase;
}

SingleAcDefaultSimulationCase::SingleAcDefaultSimulationCase()
    : m_data(singleAcCase(
        identity(QStringLiteral("simulation-1-phase-32A"), QStringLiteral("Default"),
                 QStringLiteral("Simulation (1 phase, charger 32A max, target 22:00 100%"),
                 householdDatabase, utc(2022, 6, 27, 6, 0), 18, 20.0)))
{
    // Target-time charging to 22:00, sixteen hours after the replay starts at 06:00.
    m_data.endDateTime = utc(2022, 6, 27, 22, 0);
    m_data.chargingMode = QStringLiteral("ChargingModeEcoWithTargetTime");
    m_data.carBatteryLevel = 40;
    m_data.carPhaseCount = 1;
    m_data.chargerPower = false;
    m_data.chargerPhaseSwitching = false;
    m_data.chargerMaxChargingCurrent = 6;
    m_data.chargerMaxChargingCurrentMaxValue = 32;
    // From 40 % at step 0 the car is expected to reach 80 % by step 520 and 100 % by step 960, 30
    // kWh of the 50 kWh battery in all; the 31 A expected at step 900 stays under the 32 A maximum
    // set above.
    m_data.testPoints = {
        {0, {maxChargingCurrent(6), charging(false), stateOfCharge(40)}},
        {163, {maxChargingCurrent(6), charging(true)}},
        {170, {maxChargingCurrent(9), charging(true)}},
        {444, {maxChargingCurrent(6), charging(false)}},
        {520, {maxChargingCurrent(6), charging(false), stateOfCharge(80)}},
        {700, {maxChargingCurrent(6), charging(false), stateOfCharge(85)}},
        {900, {maxChargingCurrent(31), charging(true), stateOfCharge(88)}},
        {960, {maxChargingCurrent(6), charging(false), stateOfCharge(100)}},
    };
}

SingleAcDefaultSimulationCase::~SingleAcDefaultSimulationCase() = default;

SimulationCaseBase::Family SingleAcDefaultSimulationCase::family() const
{
    return FamilySingleAc;
}

const SimulationCaseData *SingleAcDefaultSimulationCase::caseData() const
{
    return &m_data;
}

const AcSimulationCaseData *SingleAcDefaultSimulationCase::acCaseData() const
{
    return &m_data;
}

/*
 * Builds the catalogue's five DC cases. Each one is a function-local static DcSimulationCase that
 * a lambda fills on the first call, starting from householdDcCase and then changing only what that
 * case tests. Each call returns the same static's address, so the object lives for the whole
 * program. Only the surplus-only and full-vehicle cases set test points.
 */
#include "casebuilders.h"
#include "dcsimulationcase.h"
#include "simulationcases.h"

using namespace CaseBuilders;

namespace {

// A DC case of the household day from 06:00: a 50 kWh vehicle on a connected
// 7 kW charger that charges only.
DcSimulationCaseData householdDcCase(const QString &id, const QString &rowName,
                                     const QString &title, int hours)
{
    DcSimulationCaseData data;
    // Replays the household log from 06:00 with production scaled by 20.0; the 23:59 end time
    // below stays unless a case replaces it, as the target-time case does with 10:00.
    static_cast<SimulationCaseData &>(data)
        = identity(id, rowName, title, householdDatabase, utc(2022, 6, 27, 6, 0), hours, 20.0);
    data.phasePowerLimit = 32;
    data.spotMarketEnabled = false;
    data.chargingMode = QStringLiteral("ChargingModeEco");
    data.endDateTime = utc(2022, 6, 27, 23, 59);
    data.vehicleCapacity = 50;
    data.vehicleMaxChargingPower = 7000.0;
    data.dischargeFloorPercentage = 30;
    data.vehicleIdentified = false;
    data.chargerConnected = true;
    data.chargerPower = false;
    // The capability string is "charging" here; only the V2H case changes it, to "bidirectional".
    data.chargingCapabilities = QStringLiteral("charging");
    data.minChargingPower = 100.0;
    data.maxChargingPower = 7000.0;
    data.minDischargingPower = 100.0;
    data.maxDischargingPower = 7000.0;
    return data;
}

} // namespace

SimulationCaseBase *simulationDcSurplusChargeOnly()
{
    // The lambda runs once, while the static is initialised, so the record is built on first use
    // and C++ guarantees that initialisation happens only once.
    static DcSimulationCase simulationCase([] {
        DcSimulationCaseData data = householdDcCase(
            QStringLiteral("simulation-dc-surplus-charge-only"), QStringLiteral("DC surplus only"),
            QStringLiteral("Simulation (DC charger, surplus only)"), 18);
        // The three verbose steps are the test-point steps after step 0.
        data.verboseSteps = {92, 371, 442};
        data.targetPercentage = 80.0;
        data.stopOnTargetPercentage = true;
        data.vehicleBatteryLevel = 40;
        // From 40 % of a 50 kWh vehicle, the expected 72 % at step 371 means 16 kWh have gone in;
        // at step 442 charging is expected to have stopped at the 80 % target because
        // stopOnTargetPercentage is set.
        data.testPoints = {
            {0, {charging(false), chargingPower(0.0), stateOfCharge(40)}},
            {92, {charging(true), chargingPower(1083.0), stateOfCharge(40)}},
            {371, {charging(true), chargingPower(5169.0), stateOfCharge(72)}},
            {442, {charging(false), chargingPower(0.0), stateOfCharge(80)}},
        };
        return data;
    }());
    return &simulationCase;
}

SimulationCaseBase *simulationDcV2hRootMeterBalancing()
{
    static DcSimulationCase simulationCase([] {
        DcSimulationCaseData data = householdDcCase(
            QStringLiteral("simulation-dc-v2h-root-meter-balancing"),
            QStringLiteral("DC V2H root meter balancing"),
            QStringLiteral("Simulation (DC charger, V2H root meter balancing)"), 18);
        data.verboseSteps = {39, 94, 780};
        // Raises the phase limit from 32 to 50 and widens both power bounds to 20000 W, for an 80
        // kWh identified vehicle with a 40 % discharge floor and a bidirectional charger.
        data.phasePowerLimit = 50;
        data.targetPercentage = 100.0;
        data.stopOnTargetPercentage = false;
        data.vehicleBatteryLevel = 50;
        data.vehicleCapacity = 80;
        data.dischargeFloorPercentage = 40;
        data.vehicleIdentified = true;
        data.chargingCapabilities = QStringLiteral("bidirectional");
        data.maxChargingPower = 20000.0;
        data.minDischargingPower = 50.0;
        data.maxDischargingPower = 20000.0;
        return data;
    }());
    return &simulationCase;
}

SimulationCaseBase *simulationDcTargetTime()
{
    static DcSimulationCase simulationCase([] {
        DcSimulationCaseData data = householdDcCase(
            QStringLiteral("simulation-dc-target-time"), QStringLiteral("DC target time charging"),
            QStringLiteral("Simulation (DC charger, target time charging)"), 18);
        data.spotMarketResourceData = priceDataset;
        // Target-time mode with an end at 10:00, four hours into the replay: going from 45 % to
        // the 90 % target on 50 kWh means 22.5 kWh before then.
        data.chargingMode = QStringLiteral("ChargingModeEcoWithTargetTime");
        data.targetPercentage = 90.0;
        data.stopOnTargetPercentage = true;
        data.endDateTime = utc(2022, 6, 27, 10, 0);
        data.vehicleBatteryLevel = 45;
        return data;
    }());
    return &simulationCase;
}

SimulationCaseBase *simulationDcDailySpotMarket()
{
    static DcSimulationCase simulationCase([] {
        DcSimulationCaseData data = householdDcCase(
            QStringLiteral("simulation-dc-daily-spot-market"),
            QStringLiteral("DC daily spot market charging"),
            QStringLiteral("Simulation (DC charger, daily spot market charging)"), 18);
        // Spot-market charging with a 20 % daily share, from 45 % toward a 90 % target that ends
        // the charge.
        data.spotMarketEnabled = true;
        data.spotMarketResourceData = priceDataset;
        data.dailySpotMarketPercentage = 20;
        data.targetPercentage = 90.0;
        data.stopOnTargetPercentage = true;
        data.vehicleBatteryLevel = 45;
        return data;
    }());
    return &simulationCase;
}

SimulationCaseBase *simulationDcFullVehicleNoDraw()
{
    static DcSimulationCase simulationCase([] {
        DcSimulationCaseData data = householdDcCase(
            QStringLiteral("simulation-dc-full-vehicle-no-draw"),
            QStringLiteral("DC full vehicle draws no power"),
            QStringLiteral("Simulation (DC charger, full vehicle does not consume)"), 1);
        data.spotMarketResourceData = priceDataset;
        data.targetPercentage = 100.0;
        data.stopOnTargetPercentage = false;
        data.vehicleBatteryLevel = 100;
        // A powered charger with a 100 % vehicle: the single hour's step 0 expects 0 W and SoC
        // 100, so a full vehicle must not draw power.
        data.chargerPower = true;
        data.testPoints = {
            {0, {chargingPower(0.0), stateOfCharge(100)}},
        };
        return data;
    }());
    return &simulationCase;
}

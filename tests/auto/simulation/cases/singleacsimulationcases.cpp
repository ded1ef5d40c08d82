/*
 * Builds the single-AC simulation cases. Each public function fills an AcSimulationCaseData once,
 * keeps it in a function-local static AcSimulationCase and returns a pointer to that object. The
 * data starts from one of the builders householdCase, householdTargetTimeCase or velmarCase, and
 * the case's lambda then overrides fields. Later assignments win, so a builder's value stands only
 * where the case leaves that field alone. Each testPoints entry pairs a step with the values
 * expected there, and a point may check only some of them.
 */
#include "casebuilders.h"
#include "simulationcases.h"

using namespace CaseBuilders;

namespace {

// Holds one case's data by value, so the object owns its copy, and reports the fixed family
// FamilySingleAc.
class AcSimulationCase : public SimulationCaseBase
{
public:
    explicit AcSimulationCase(const AcSimulationCaseData &data)
        : m_data(data)
    { }

    Family family() const override { return FamilySingleAc; }
    // Both accessors point into the same m_data, this one through the SimulationCaseData pointer
    // type. For the function-local statics below, those pointers stay valid until the program
    // exits.
    const SimulationCaseData *caseData() const override { return &m_data; }
    const AcSimulationCaseData *acCaseData() const override { return &m_data; }

private:
    AcSimulationCaseData m_data;
};

// Sets the shared household identity: householdDatabase, starting at startHour:00 UTC of the
// household day and running for the given number of hours. For example, startHour 6 with 18 hours
// ends at midnight. All other fields come from singleAcCase.
AcSimulationCaseData householdCase(const QString &id, const QString &rowName, const QString &title,
                                   int startHour, int hours, double productionFactor)
{
    return singleAcCase(identity(id, rowName, title, householdDatabase,
                                 utc(2022, 6, 27, startHour, 0), hours, productionFactor));
}

// A target-time case of the household day: full by 22:00 on a plain charger.
AcSimulationCaseData householdTargetTimeCase(const QString &id, const QString &rowName,
                                             const QString &title, int startHour, int hours,
                                             double productionFactor)
{
    // Starts from householdCase and overrides four fields. A caller that wants other values must
    // assign them after this returns, as simulation1Phase16A does by raising carBatteryLevel from
    // 40 to 50.
    AcSimulationCaseData data
        = householdCase(id, rowName, title, startHour, hours, productionFactor);
    // The target is fixed at 22:00 whatever startHour is, so a case starting at 6 has 16 hours to
    // reach it.
    data.endDateTime = utc(2022, 6, 27, 22, 0);
    data.chargingMode = QStringLiteral("ChargingModeEcoWithTargetTime");
    data.carBatteryLevel = 40;
    // Only the starting current is set here. Every caller of this builder sets
    // chargerMaxChargingCurrentMaxValue itself (16 or 32), and each of their first test points
    // checks this 6.
    data.chargerMaxChargingCurrent = 6;
    return data;
}

// A case of the velmar days: from 2022-08-14 00:00 on a plain charger of up to 16 A.
AcSimulationCaseData velmarCase(const QString &id, const QString &rowName, const QString &title,
                                int hours, double productionFactor)
{
    // Starts at 00:00 UTC of the velmar day on velmarDatabase, so hours alone fixes the span: 24
    // is one day, 48 two days, and 32 runs to 08:00 of the second day.
    AcSimulationCaseData data = singleAcCase(identity(
        id, rowName, title, velmarDatabase, utc(2022, 8, 14, 0, 0), hours, productionFactor));
    data.chargerPower = false;
    data.chargerPhaseSwitching = false;
    data.chargerMaxChargingCurrent = 6;
    // No velmar case below changes this ceiling, which is why their maxChargingCurrent checks stay
    // between 6 and 16.
    data.chargerMaxChargingCurrentMaxValue = 16;
    return data;
}

} // namespace

// Covers the whole household day, from 00:00 for 24 hours, with a single plug event at 06:00
// carrying true.
SimulationCaseBase *simulation1Phase16A()
{
    // The immediately invoked lambda builds the data. C++ initialises the function-local static
    // once, on the first call, and later calls return the same object.
    static AcSimulationCase simulationCase([] {
        AcSimulationCaseData data = householdTargetTimeCase(
            QStringLiteral("simulation-1-phase-16A"), QStringLiteral("Default 1 phase 16A"),
            QStringLiteral("Simulation (1 phase, charger 16A max, target 22:00 100%)"), 0, 24,
            20.0);
        data.carPlugEvents = {{utc(2022, 6, 27, 6, 0), true, 0}};
        // Overrides the builder's 40, so the step-0 point checks 50.
        data.carBatteryLevel = 50;
        data.carPhaseCount = 1;
        data.chargerMaxChargingCurrentMaxValue = 16;
        // The points check a charge that pauses around 830 and 1000 and resumes, reaching 100 by
        // step 1440 at the end of the 24 hours.
        data.testPoints = {
            {0, {maxChargingCurrent(6), charging(false), stateOfCharge(50)}},
            {452, {maxChargingCurrent(6), charging(true), stateOfCharge(50)}},
            {467, {maxChargingCurrent(9), charging(true), stateOfCharge(51)}},
            {750, {maxChargingCurrent(16), charging(true)}},
            {830, {charging(false)}},
            {841, {maxChargingCurrent(6), charging(true)}},
            {1000, {charging(false)}},
            {1300, {maxChargingCurrent(16), charging(true)}},
            {1440, {charging(false), stateOfCharge(100)}},
        };
        return data;
    }());
    return &simulationCase;
}

// Runs from 06:00 for 18 hours with a 16 A ceiling. Its points expect no charging at 850, 900 and
// 960, and full charge by 960.
SimulationCaseBase *simulation2Phase16A()
{
    static AcSimulationCase simulationCase([] {
        AcSimulationCaseData data = householdTargetTimeCase(
            QStringLiteral("simulation-2-phase-16A"), QStringLiteral("Default 2 phase 16A"),
            QStringLiteral("Simulation (2 phase, charger 16A max, target 22:00 100%)"), 6, 18,
            20.0);
        // Two car phases with the same 16 A ceiling as simulation1Phase16A, so the case differs
        // from the 32 A one below only in the ceiling and the test points.
        data.carPhaseCount = 2;
        data.chargerMaxChargingCurrentMaxValue = 16;
        data.testPoints = {
            {0, {maxChargingCurrent(6), charging(false), stateOfCharge(40)}},
            {850, {charging(false)}},
            {900, {maxChargingCurrent(6), charging(false)}},
            {960, {charging(false), stateOfCharge(100)}},
        };
        return data;
    }());
    return &simulationCase;
}

// Same span and production factor as simulation2Phase16A, but with a 32 A ceiling.
SimulationCaseBase *simulation2Phase32A()
{
    static AcSimulationCase simulationCase([] {
        AcSimulationCaseData data = householdTargetTimeCase(
            QStringLiteral("simulation-2-phase-32A"), QStringLiteral("Default 2 phase 32A"),
            QStringLiteral("Simulation (2 phase, charger 32A max, target 22:00 100%)"), 6, 18,
            20.0);
        data.carPhaseCount = 2;
        data.chargerMaxChargingCurrentMaxValue = 32;
        // Near the end the current is expected at 31, just under the 32 ceiling, with 99 percent
        // at step 950 and 100 at 960.
        data.testPoints = {
            {0, {maxChargingCurrent(6), charging(false), stateOfCharge(40)}},
            {100, {maxChargingCurrent(6), charging(true)}},
            {300, {maxChargingCurrent(10), charging(true), stateOfCharge(61)}},
            {470, {charging(false)}},
            {586, {charging(false)}},
            {800, {charging(false)}},
            {950, {maxChargingCurrent(31), charging(true), stateOfCharge(99)}},
            {960, {charging(false), stateOfCharge(100)}},
        };
        return data;
    }());
    return &simulationCase;
}

// Uses a production factor of 40.0, twice the 20.0 of the other target-time cases.
SimulationCaseBase *simulation3Phase16A()
{
    static AcSimulationCase simulationCase([] {
        AcSimulationCaseData data = householdTargetTimeCase(
            QStringLiteral("simulation-3-phase-16A"), QStringLiteral("Default 3 phase 16A"),
            QStringLiteral("Simulation (3 phase, charger 16A max, target 22:00 100%)"), 6, 18,
            40.0);
        // Of these verbose steps, only 500 has no matching test point.
        data.verboseSteps = {200, 300, 400, 500};
        data.carPhaseCount = 3;
        data.chargerMaxChargingCurrentMaxValue = 16;
        // The charge is expected to rise 40, 57, 82 and reach 100 by step 400. At that step the
        // current is 11 with charging false, and the point at 700 checks that it stays full.
        data.testPoints = {
            {0, {maxChargingCurrent(6), charging(false), stateOfCharge(40)}},
            {200, {maxChargingCurrent(11), charging(true), stateOfCharge(57)}},
            {300, {maxChargingCurrent(13), charging(true), stateOfCharge(82)}},
            {400, {maxChargingCurrent(11), charging(false), stateOfCharge(100)}},
            {700, {charging(false), stateOfCharge(100)}},
        };
        return data;
    }());
    return &simulationCase;
}

// Its test points begin at step 100 instead of 0, so nothing is checked before then.
SimulationCaseBase *simulation3Phase32A()
{
    static AcSimulationCase simulationCase([] {
        AcSimulationCaseData data = householdTargetTimeCase(
            QStringLiteral("simulation-3-phase-32A"), QStringLiteral("Default 3 phase 32A"),
            QStringLiteral("Simulation (3 phase, charger 32A max, target 22:00 100%)"), 6, 18,
            20.0);
        // Each of these verbose steps also carries a test point.
        data.verboseSteps = {480, 500, 600, 950, 960};
        data.carPhaseCount = 3;
        data.chargerMaxChargingCurrentMaxValue = 32;
        data.testPoints = {
            {100, {maxChargingCurrent(6), charging(false), stateOfCharge(40)}},
            {200, {maxChargingCurrent(6), charging(true)}},
            {300, {maxChargingCurrent(6), charging(true)}},
            {400, {maxChargingCurrent(6), charging(true)}},
            {480, {charging(false)}},
            {500, {maxChargingCurrent(6), charging(true), stateOfCharge(82)}},
            {600, {charging(false)}},
            {950, {charging(true), stateOfCharge(99)}},
            {960, {charging(false), stateOfCharge(100)}},
        };
        return data;
    }());
    return &simulationCase;
}

// Built on householdCase rather than the target-time builder, so it sets the end time, level and
// charger fields itself. It uses ChargingModeEco instead of the target-time mode, and sets
// chargerPhaseSwitching to true.
SimulationCaseBase *simulationPhaseSwitching16A()
{
    static AcSimulationCase simulationCase([] {
        AcSimulationCaseData data = householdCase(
            QStringLiteral("simulation-phase-switching-16A"), QStringLiteral("Phase switching 16A"),
            QStringLiteral("Simulation (phase switching, charger 16A max, surplus only)"), 6, 18,
            45.0);
        // Each verbose step matches a test point.
        data.verboseSteps = {80, 150, 310, 400, 470};
        data.endDateTime = utc(2022, 6, 27, 22, 0);
        data.chargingMode = QStringLiteral("ChargingModeEco");
        data.carBatteryLevel = 40;
        data.carPhaseCount = 3;
        data.chargerPower = false;
        data.chargerPhaseSwitching = true;
        data.chargerMaxChargingCurrent = 6;
        data.chargerMaxChargingCurrentMaxValue = 16;
        // The current is expected to climb 6, 10, 16 while charging, then read 13 and 9 once the
        // car is full and no longer charging.
        data.testPoints = {
            {0, {maxChargingCurrent(6), charging(false), stateOfCharge(40)}},
            {80, {maxChargingCurrent(6), charging(true), stateOfCharge(40)}},
            {150, {maxChargingCurrent(10), charging(true), stateOfCharge(50)}},
            {310, {maxChargingCurrent(16), charging(true), stateOfCharge(91)}},
            {400, {maxChargingCurrent(13), charging(false), stateOfCharge(100)}},
            {470, {maxChargingCurrent(9), charging(false), stateOfCharge(100)}},
        };
        return data;
    }());
    return &simulationCase;
}

// Runs 36 hours from 00:00, past the 22:00 end time, with the energy storage enabled and phase
// switching on. Only step 0 is checked.
SimulationCaseBase *simulationEnergyStoragePhaseSwitching()
{
    static AcSimulationCase simulationCase([] {
        AcSimulationCaseData data = householdCase(
            QStringLiteral("simulation-energy-storage-phase-switching"),
            QStringLiteral("Energy storage phase switching"),
            QStringLiteral("Simulation energy storage, phase switching"), 0, 36, 45.0);
        data.verboseTo = 10;
        data.endDateTime = utc(2022, 6, 27, 22, 0);
        data.chargingMode = QStringLiteral("ChargingModeEco");
        data.carBatteryLevel = 40;
        data.carPhaseCount = 3;
        data.energyStorageEnabled = true;
        data.energyStorageCapacity = 12;
        data.energyStorageMaxChargingPower = 5000.0;
        data.energyStorageMaxDischargingPower = 5000.0;
        data.energyStorageBatteryLevel = 10.0;
        data.chargerPower = false;
        data.chargerPhaseSwitching = true;
        data.chargerMaxChargingCurrent = 6;
        data.chargerMaxChargingCurrentMaxValue = 16;
        data.testPoints = {
            {0, {maxChargingCurrent(6), charging(false), stateOfCharge(40)}},
        };
        return data;
    }());
    return &simulationCase;
}

// Runs a single hour from 06:00 with the car already at 100 and chargerPower true. The only check
// is a charging power of 0.0 at step 0.
SimulationCaseBase *simulationFullVehicleNoDraw()
{
    static AcSimulationCase simulationCase([] {
        AcSimulationCaseData data = householdCase(
            QStringLiteral("simulation-full-vehicle-no-draw"),
            QStringLiteral("Full vehicle consumes nothing"),
            QStringLiteral("Simulation (AC charger, full vehicle does not consume)"), 6, 1, 20.0);
        // Uses 23:59 as the end time instead of the 22:00 of the other household cases.
        data.endDateTime = utc(2022, 6, 27, 23, 59);
        data.chargingMode = QStringLiteral("ChargingModeEco");
        data.carBatteryLevel = 100;
        data.carPhaseCount = 3;
        data.chargerPower = true;
        data.chargerPhaseSwitching = false;
        data.chargerMaxChargingCurrent = 16;
        data.chargerMaxChargingCurrentMaxValue = 16;
        data.testPoints = {
            {0, {chargingPower(0.0), stateOfCharge(100)}},
        };
        return data;
    }());
    return &simulationCase;
}

// Runs 48 hours with a production factor of 0.0. Four plug events alternate false and true: 07:00
// and 17:30 on the first day, 07:00 and 17:00 on the second.
SimulationCaseBase *simulationSpotMarketOnly1Phase16A()
{
    static AcSimulationCase simulationCase([] {
        AcSimulationCaseData data = velmarCase(
            QStringLiteral("simulation-spotmarket-only-1-phase-16A"),
            QStringLiteral("Spotmarket only"),
            QStringLiteral("Simulation (1 phase, charger 16A max, only spot market)"), 48, 0.0);
        data.carPlugEvents = {{utc(2022, 8, 14, 7, 0), false, 0},
                              {utc(2022, 8, 14, 17, 30), true, 0},
                              {utc(2022, 8, 15, 7, 0), false, 0},
                              {utc(2022, 8, 15, 17, 0), true, 0}};
        data.spotMarketEnabled = true;
        data.endDateTime = utc(2022, 8, 15, 22, 0);
        data.chargingMode = QStringLiteral("ChargingModeEco");
        data.carBatteryLevel = 20;
        data.dailySpotMarketPercentage = 20;
        data.carPhaseCount = 1;
        // The charge is checked at 20, then 27 at step 1440, then 40 at the final step 2880.
        data.testPoints = {
            {0, {maxChargingCurrent(6), charging(false), stateOfCharge(20)}},
            {250, {maxChargingCurrent(16), charging(true)}},
            {500, {charging(false)}},
            {1440, {charging(false), stateOfCharge(27)}},
            {2800, {maxChargingCurrent(16), charging(true)}},
            {2880, {charging(false), stateOfCharge(40)}},
        };
        return data;
    }());
    return &simulationCase;
}

// Same days, mode and spot-market settings as the spot-market-only case, but with a production
// factor of 0.35. It sets no carPlugEvents of its own, so the builders' value stands.
SimulationCaseBase *simulationSpotMarketAndPv1Phase16A()
{
    static AcSimulationCase simulationCase([] {
        AcSimulationCaseData data = velmarCase(
            QStringLiteral("simulation-spotmarket-and-pv-1-phase-16A"),
            QStringLiteral("Spotmarket and PV"),
            QStringLiteral("Simulation (1 phase, charger 16A max, spot market and PV)"), 48, 0.35);
        data.spotMarketEnabled = true;
        data.endDateTime = utc(2022, 8, 15, 22, 0);
        data.chargingMode = QStringLiteral("ChargingModeEco");
        data.carBatteryLevel = 20;
        data.dailySpotMarketPercentage = 20;
        data.carPhaseCount = 1;
        // Beyond the spot-market windows at 250 and 2250, these points expect 6 A charging between
        // 580 and 810, and 46 percent by step 2000.
        data.testPoints = {
            {0, {maxChargingCurrent(6), charging(false), stateOfCharge(20)}},
            {250, {maxChargingCurrent(16), charging(true)}},
            {500, {charging(false)}},
            {580, {maxChargingCurrent(6), charging(true)}},
            {750, {maxChargingCurrent(6), charging(true)}},
            {780, {charging(true)}},
            {810, {maxChargingCurrent(6), charging(true)}},
            {1400, {charging(false)}},
            {2000, {charging(false), stateOfCharge(46)}},
            {2250, {maxChargingCurrent(16), charging(true)}},
            {2750, {maxChargingCurrent(6), charging(false)}},
        };
        return data;
    }());
    return &simulationCase;
}

// Switches to the target-time mode with dailySpotMarketPercentage 0 and a target of 22:00 on the
// second velmar day. The points expect full charge by step 2760.
SimulationCaseBase *simulationSpotMarketOnlyWithTargetTime1Phase16A()
{
    static AcSimulationCase simulationCase([] {
        AcSimulationCaseData data = velmarCase(
            QStringLiteral("simulation-spotmarket-only-with-targettime-1-phase-16A"),
            QStringLiteral("Spotmarket with target time"),
            QStringLiteral("Simulation (1 phase, charger 16A max, only spot market with "
                           "target time)"),
            48, 0.0);
        data.spotMarketEnabled = true;
        data.endDateTime = utc(2022, 8, 15, 22, 0);
        data.chargingMode = QStringLiteral("ChargingModeEcoWithTargetTime");
        data.carBatteryLevel = 20;
        data.dailySpotMarketPercentage = 0;
        data.carPhaseCount = 1;
        data.testPoints = {
            {0, {maxChargingCurrent(6), charging(false), stateOfCharge(20)}},
            {700, {maxChargingCurrent(16), charging(true)}},
            {1200, {charging(false)}},
            {1400, {maxChargingCurrent(16), charging(true)}},
            {1550, {charging(false)}},
            {1700, {maxChargingCurrent(16), charging(true)}},
            {2760, {charging(false), stateOfCharge(100)}},
        };
        return data;
    }());
    return &simulationCase;
}

// Runs 32 hours, to 08:00 of the second day, with a target of 07:00 that day, one hour before the
// run ends. It starts at 50 percent.
SimulationCaseBase *simulationSpotMarketOnlyWithTargetTime1Day1Phase16A()
{
    static AcSimulationCase simulationCase([] {
        AcSimulationCaseData data = velmarCase(
            QStringLiteral("simulation-spotmarket-only-with-targettime-1-day-1-phase-16A"),
            QStringLiteral("Spotmarket only with target time"),
            QStringLiteral("Simulation (1 phase, charger 16A max, only spot market with "
                           "target time single day)"),
            32, 0.0);
        data.spotMarketEnabled = true;
        data.endDateTime = utc(2022, 8, 15, 7, 0);
        data.chargingMode = QStringLiteral("ChargingModeEcoWithTargetTime");
        data.carBatteryLevel = 50;
        data.dailySpotMarketPercentage = 0;
        data.carPhaseCount = 1;
        data.testPoints = {
            {0, {maxChargingCurrent(6), charging(false), stateOfCharge(50)}},
            {250, {maxChargingCurrent(16), charging(true), stateOfCharge(61)}},
            {500, {charging(false)}},
            {1400, {maxChargingCurrent(16), charging(true)}},
        };
        return data;
    }());
    return &simulationCase;
}

// Runs one velmar day with spot market off, one plug event at 08:00 and a target of 22:00. The
// charge is expected at 40, 48, 79 and then 100 by step 1050.
SimulationCaseBase *simulationVelmar2Phase16A()
{
    static AcSimulationCase simulationCase([] {
        AcSimulationCaseData data = velmarCase(
            QStringLiteral("simulation-velmar-2-phase-16A"), QStringLiteral("Velmar 2 phase 16A"),
            QStringLiteral("Simulation (2 phase, charger 16A max, target 22:00 100%)"), 24, 1.0);
        data.carPlugEvents = {{utc(2022, 8, 14, 8, 0), true, 0}};
        data.spotMarketEnabled = false;
        data.endDateTime = utc(2022, 8, 14, 22, 0);
        data.chargingMode = QStringLiteral("ChargingModeEcoWithTargetTime");
        data.carBatteryLevel = 40;
        data.dailySpotMarketPercentage = 0;
        data.carPhaseCount = 2;
        data.testPoints = {
            {0, {maxChargingCurrent(6), charging(false), stateOfCharge(40)}},
            {550, {maxChargingCurrent(6), charging(true)}},
            {600, {maxChargingCurrent(9), charging(true), stateOfCharge(48)}},
            {820, {charging(false)}},
            {823, {charging(false)}},
            {847, {maxChargingCurrent(16), charging(true), stateOfCharge(79)}},
            {1050, {charging(false), stateOfCharge(100)}},
        };
        return data;
    }());
    return &simulationCase;
}

// The two plug events lie two hours apart, at 12:00 and 14:00, and only the second carries a
// non-zero third value. The points expect full charge only by step 1440.
SimulationCaseBase *simulationVelmar2Phase16AAway2Hours()
{
    static AcSimulationCase simulationCase([] {
        AcSimulationCaseData data = velmarCase(
            QStringLiteral("simulation-velmar-2-phase-16A-away-2-hours"),
            QStringLiteral("Velmar 2 phase 16A away 2 hours"),
            QStringLiteral("Simulation (2 phase, charger 16A max, target 22:00 100%)"), 24, 1.0);
        data.carPlugEvents
            = {{utc(2022, 8, 14, 12, 0), false, 0}, {utc(2022, 8, 14, 14, 0), true, 10}};
        data.spotMarketEnabled = false;
        data.endDateTime = utc(2022, 8, 14, 22, 0);
        data.chargingMode = QStringLiteral("ChargingModeEcoWithTargetTime");
        data.carBatteryLevel = 40;
        data.dailySpotMarketPercentage = 0;
        data.carPhaseCount = 2;
        data.testPoints = {
            {0, {maxChargingCurrent(6), charging(false), stateOfCharge(40)}},
            {550, {maxChargingCurrent(6), charging(true)}},
            {600, {maxChargingCurrent(9), charging(true), stateOfCharge(48)}},
            {1300, {maxChargingCurrent(16), charging(true)}},
            {1440, {charging(false), stateOfCharge(100)}},
        };
        return data;
    }());
    return &simulationCase;
}

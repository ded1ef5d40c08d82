/*
 * Looks up, once per thing class, the ids of the phases param and of the charger states that the
 * fake meter reads or writes, and decides which of them count as inputs to its derivation. The
 * constructor fills every field, and isInput() only compares ids against them.
 */
#include "chargermeterstates.h"

ChargerMeterStates::ChargerMeterStates(const ThingClass &thingClass)
{
    // A name that the class does not define yields a null id, which isInput() relies on for the
    // desired phase count.
    const auto state
        = [&thingClass](const char *name) { return thingClass.stateTypeId(QLatin1String(name)); };
    phasesParam = thingClass.paramTypes().findByName(QStringLiteral("phases")).id();
    power = state("power");
    connected = state("connected");
    pluggedIn = state("pluggedIn");
    maxChargingCurrent = state("maxChargingCurrent");
    desiredPhaseCount = state("desiredPhaseCount");
    usedPhases = state("usedPhases");
    phaseCount = state("phaseCount");
    // The phases array is ordered A, B, C, and each entry pairs that phase's voltage, current and
    // power state ids.
    phases[0] = {Electricity::PhaseA, state("voltagePhaseA"), state("currentPhaseA"),
                 state("currentPowerPhaseA")};
    phases[1] = {Electricity::PhaseB, state("voltagePhaseB"), state("currentPhaseB"),
                 state("currentPowerPhaseB")};
    phases[2] = {Electricity::PhaseC, state("voltagePhaseC"), state("currentPhaseC"),
                 state("currentPowerPhaseC")};
    currentPower = state("currentPower");
    charging = state("charging");
}

// Every other field, such as currentPower, charging, phaseCount and the per-phase states, compares
// false here.
bool ChargerMeterStates::isInput(const StateTypeId &stateTypeId) const
{
    // The used phases are an input only where no desired phase count overrides them.
    return stateTypeId == power || stateTypeId == connected || stateTypeId == pluggedIn
        || stateTypeId == maxChargingCurrent
        || (desiredPhaseCount.isNull() ? stateTypeId == usedPhases
                                       : stateTypeId == desiredPhaseCount);
}

#ifndef CHARGERMETERSTATES_H
#define CHARGERMETERSTATES_H

#include <tevra/electricity.h>
#include <tevra/thingclass.h>

// The states that a metered AC charger's meter is derived from and that it
// writes, looked up by name once per thing class instead of on every action.
// A state that the class lacks has a null id.
struct ChargerMeterStates
{
    struct PhaseStates
    {
        Electricity::Phase phase;
        StateTypeId voltage;
        StateTypeId current;
        StateTypeId power;
    };

    explicit ChargerMeterStates(const ThingClass &thingClass);

    // Whether the meter's derivation reads the state.
    bool isInput(const StateTypeId &stateTypeId) const;

    ParamTypeId phasesParam;
    StateTypeId power;
    StateTypeId connected;
    StateTypeId pluggedIn;
    StateTypeId maxChargingCurrent;
    StateTypeId desiredPhaseCount;
    StateTypeId usedPhases;
    StateTypeId phaseCount;
    PhaseStates phases[3];
    StateTypeId currentPower;
    StateTypeId charging;
};

#endif // CHARGERMETERSTATES_H

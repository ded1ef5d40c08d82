#ifndef ROOTMETER_H
#define ROOTMETER_H

#include <tevra/thing.h>

#include <QObject>

#include <array>

// Wraps the household's root meter (the grid connection point). Power is
// positive while the household draws from the grid. Phase sets use A = 1,
// B = 2, C = 4; the empty set stands for all three phases. The wrapper is a
// child of the meter thing.
class RootMeter : public QObject
{
    Q_OBJECT

public:
    explicit RootMeter(Thing *thing);

    double currentPower() const;
    double currentPowerPhaseA() const;
    double currentPowerPhaseB() const;
    double currentPowerPhaseC() const;
    double currentPhaseA() const;
    double currentPhaseB() const;
    double currentPhaseC() const;

    // The amperes the selected phases can still take before the tightest of them
    // reaches phaseLimit; never more than the limit, negative when a phase is over it.
    double calculateAllowance(uint phases, uint phaseLimit) const;

signals:
    void currentPowerChanged(double currentPower);

private:
    // The meter's states, looked up once: a thing's class never changes. A state
    // the class lacks has a null id. Phases A, B and C in that order.
    struct StateIds
    {
        explicit StateIds(const ThingClass &thingClass);

        StateTypeId currentPower;
        std::array<StateTypeId, 3> phaseCurrents;
        std::array<StateTypeId, 3> phasePowers;
        std::array<StateTypeId, 3> phaseVoltages;
    };

    void onStateValueChanged(const StateTypeId &stateTypeId, const QVariant &value);
    double phaseVoltage(const StateTypeId &voltageState, double fallback) const;
    double stateNumber(const StateTypeId &stateTypeId) const;

    Thing *m_thing = nullptr;
    const StateIds m_states;
};

#endif // ROOTMETER_H

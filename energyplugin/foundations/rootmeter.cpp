#include "rootmeter.h"
#include "nominalphasevoltage.h"
#include "tevraenergylogging.h"

RootMeter::StateIds::StateIds(const ThingClass &thingClass)
{
    const auto id = [&thingClass](const QString &name) { return thingClass.stateTypeId(name); };
    currentPower = id(QStringLiteral("currentPower"));
    const QString phaseNames[] = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    for (int phase = 0; phase < 3; ++phase) {
        // Builds names such as currentPhaseA, currentPowerPhaseB and voltagePhaseC.
        phaseCurrents[phase] = id(QStringLiteral("currentPhase") + phaseNames[phase]);
        phasePowers[phase] = id(QStringLiteral("currentPowerPhase") + phaseNames[phase]);
        phaseVoltages[phase] = id(QStringLiteral("voltagePhase") + phaseNames[phase]);
    }
}

RootMeter::RootMeter(Thing *thing)
    : QObject(thing)
    , m_thing(thing)
    , m_states(thing->thingClass())
{
    // The wrapper is parented to the thing, so it and this connection go away with it.
    connect(thing, &Thing::stateValueChanged, this, &RootMeter::onStateValueChanged);
}

double RootMeter::currentPower() const
{
    return stateNumber(m_states.currentPower);
}

double RootMeter::currentPowerPhaseA() const
{
    return stateNumber(m_states.phasePowers[0]);
}

double RootMeter::currentPowerPhaseB() const
{
    return stateNumber(m_states.phasePowers[1]);
}

double RootMeter::currentPowerPhaseC() const
{
    return stateNumber(m_states.phasePowers[2]);
}

double RootMeter::currentPhaseA() const
{
    return stateNumber(m_states.phaseCurrents[0]);
}

double RootMeter::currentPhaseB() const
{
    return stateNumber(m_states.phaseCurrents[1]);
}

double RootMeter::currentPhaseC() const
{
    return stateNumber(m_states.phaseCurrents[2]);
}

double RootMeter::calculateAllowance(uint phases, uint phaseLimit) const
{
    const double limit = phaseLimit;
    const bool allPhases = phases == 0;
    // Meters without per-phase voltages are taken at 230 V; a phase without a
    // voltage of its own keeps the voltage of the phase before it.
    double voltage = nominalPhaseVoltage;
    double allowance = limit;

    // Phase A is handled on its own because, when it has neither a current nor a power state, the
    // meter's total power stands in for it. Example: with a limit of 25 A and phase A at 10 A, the
    // allowance is 15 A.
    if (allPhases || (phases & 1)) {
        if (!m_states.phaseCurrents[0].isNull()) {
            // qMin keeps a negative reading from raising the allowance above the limit.
            allowance = qMin(limit, limit - currentPhaseA());
        } else if (!m_states.phasePowers[0].isNull()) {
            voltage = phaseVoltage(m_states.phaseVoltages[0], voltage);
            allowance = qMin(limit, limit - currentPowerPhaseA() / voltage);
        } else {
            // A single-phase meter: its total power is phase A.
            allowance = qMin(limit, limit - currentPower() / nominalPhaseVoltage);
        }
    }

    // Example continued: phase B reporting 4600 W at 230 V is 20 A, so the allowance drops to 5 A.
    // A phase with no voltage state reuses the voltage last used, e.g. 235 V from phase A.
    for (int phase = 1; phase < 3; ++phase) {
        if (!allPhases && !(phases & (1u << phase)))
            continue;
        if (!m_states.phaseCurrents[phase].isNull()) {
            allowance = qMin(allowance, limit - stateNumber(m_states.phaseCurrents[phase]));
        } else if (!m_states.phasePowers[phase].isNull()) {
            voltage = phaseVoltage(m_states.phaseVoltages[phase], voltage);
            allowance = qMin(allowance, limit - stateNumber(m_states.phasePowers[phase]) / voltage);
        } else {
            // A phase with neither state only logs here and leaves the allowance untouched.
            qCDebug(dcTevraEnergy()).noquote()
                << "Asked to calculate allowence for Phase" << QChar('A' + phase)
                << "on a single phase root meter.";
        }
    }
    return allowance;
}

void RootMeter::onStateValueChanged(const StateTypeId &stateTypeId, const QVariant &value)
{
    // Only the total power is forwarded; phase values are read on demand.
    if (stateTypeId == m_states.currentPower)
        emit currentPowerChanged(value.toDouble());
}

double RootMeter::phaseVoltage(const StateTypeId &voltageState, double fallback) const
{
    // A meter that reports no voltage (or 0 V, before its first reading) keeps the
    // fallback rather than dividing by zero.
    if (voltageState.isNull())
        return fallback;
    const double voltage = stateNumber(voltageState);
    return voltage > 0 ? voltage : fallback;
}

double RootMeter::stateNumber(const StateTypeId &stateTypeId) const
{
    return m_thing->stateValue(stateTypeId).toDouble();
}

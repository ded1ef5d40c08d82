#include "rootmeter.h"
#include "nominalphasevoltage.h"
#include "tevraenergylogging.h"

RootMeter::RootMeter(Thing *thing)
    : QObject(thing)
    , m_thing(thing)
{
    connect(thing, &Thing::stateValueChanged, this, &RootMeter::onStateValueChanged);
}

double RootMeter::currentPower() const
{
    return stateNumber(QStringLiteral("currentPower"));
}

double RootMeter::currentPowerPhaseA() const
{
    return stateNumber(QStringLiteral("currentPowerPhaseA"));
}

double RootMeter::currentPowerPhaseB() const
{
    return stateNumber(QStringLiteral("currentPowerPhaseB"));
}

double RootMeter::currentPowerPhaseC() const
{
    return stateNumber(QStringLiteral("currentPowerPhaseC"));
}

double RootMeter::currentPhaseA() const
{
    return stateNumber(QStringLiteral("currentPhaseA"));
}

double RootMeter::currentPhaseB() const
{
    return stateNumber(QStringLiteral("currentPhaseB"));
}

double RootMeter::currentPhaseC() const
{
    return stateNumber(QStringLiteral("currentPhaseC"));
}

double RootMeter::calculateAllowance(uint phases, uint phaseLimit) const
{
    const double limit = phaseLimit;
    const bool allPhases = phases == 0;
    // Meters without per-phase voltages are taken at 230 V; a phase without a
    // voltage of its own keeps the voltage of the phase before it.
    double voltage = nominalPhaseVoltage;
    double allowance = limit;

    if (allPhases || (phases & 1)) {
        if (m_thing->hasState(QStringLiteral("currentPhaseA"))) {
            allowance = qMin(limit, limit - currentPhaseA());
        } else if (m_thing->hasState(QStringLiteral("currentPowerPhaseA"))) {
            voltage = phaseVoltage(QStringLiteral("voltagePhaseA"), voltage);
            allowance = qMin(limit, limit - currentPowerPhaseA() / voltage);
        } else {
            // A single-phase meter: its total power is phase A.
            allowance = qMin(limit, limit - currentPower() / nominalPhaseVoltage);
        }
    }

    const QList<QPair<uint, QString>> furtherPhases
        = {{2, QStringLiteral("B")}, {4, QStringLiteral("C")}};
    for (const auto &phase : furtherPhases) {
        if (!allPhases && !(phases & phase.first))
            continue;
        const QString current = QStringLiteral("currentPhase") + phase.second;
        const QString power = QStringLiteral("currentPowerPhase") + phase.second;
        if (m_thing->hasState(current)) {
            allowance = qMin(allowance, limit - stateNumber(current));
        } else if (m_thing->hasState(power)) {
            voltage = phaseVoltage(QStringLiteral("voltagePhase") + phase.second, voltage);
            allowance = qMin(allowance, limit - stateNumber(power) / voltage);
        } else {
            qCDebug(dcTevraEnergy()).noquote() << "Asked to calculate allowence for Phase"
                                               << phase.second << "on a single phase root meter.";
        }
    }
    return allowance;
}

void RootMeter::onStateValueChanged(const StateTypeId &stateTypeId, const QVariant &value)
{
    const StateType stateType = m_thing->thingClass().stateTypes().findById(stateTypeId);
    if (stateType.name() == QLatin1String("currentPower"))
        emit currentPowerChanged(value.toDouble());
}

double RootMeter::phaseVoltage(const QString &stateName, double fallback) const
{
    // A meter that reports no voltage (or 0 V, before its first reading) keeps the
    // fallback rather than dividing by zero.
    if (!m_thing->hasState(stateName))
        return fallback;
    const double voltage = stateNumber(stateName);
    return voltage > 0 ? voltage : fallback;
}

double RootMeter::stateNumber(const QString &stateName) const
{
    return m_thing->stateValue(stateName).toDouble();
}

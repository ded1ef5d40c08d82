#ifndef TEVRA_ELECTRICITY_H
#define TEVRA_ELECTRICITY_H

#include <QFlags>
#include <QObject>
#include <QString>

// Phases of a three-phase supply as a bit set.
class Electricity
{
    Q_GADGET
public:
    enum Phase {
        PhaseNone = 0x0,
        PhaseA = 0x1,
        PhaseB = 0x2,
        PhaseC = 0x4,
        PhaseAll = PhaseA | PhaseB | PhaseC,
    };
    Q_ENUM(Phase)
    Q_DECLARE_FLAGS(Phases, Phase)
    Q_FLAG(Phases)

    // The phases whose capital letter ("A", "B", "C") the text contains; any
    // other character is ignored ("BC" -> PhaseB | PhaseC, "" -> PhaseNone).
    static Phases convertPhasesFromString(const QString &phases);
    // The letters of the phases in the order A, B, C ("ABC", "A", "").
    static QString convertPhasesToString(Phases phases);
    static int phaseCount(Phases phases);
};
Q_DECLARE_OPERATORS_FOR_FLAGS(Electricity::Phases)

#endif // TEVRA_ELECTRICITY_H

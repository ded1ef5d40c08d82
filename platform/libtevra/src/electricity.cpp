/*
 * Converts a set of electrical phases to and from the letters A, B and C, and counts the phases in
 * a set.
 */
#include "tevra/electricity.h"

// Each letter is found anywhere and case-sensitively; other characters and repeats are ignored, so
// "CA" and "A C A" both give PhaseA|PhaseC, while "abc" gives PhaseNone.
Electricity::Phases Electricity::convertPhasesFromString(const QString &phases)
{
    Phases result = PhaseNone;
    if (phases.contains(QLatin1Char('A')))
        result |= PhaseA;
    if (phases.contains(QLatin1Char('B')))
        result |= PhaseB;
    if (phases.contains(QLatin1Char('C')))
        result |= PhaseC;
    return result;
}

QString Electricity::convertPhasesToString(Phases phases)
{
    QString text;
    if (phases.testFlag(PhaseA))
        text += QLatin1Char('A');
    if (phases.testFlag(PhaseB))
        text += QLatin1Char('B');
    if (phases.testFlag(PhaseC))
        text += QLatin1Char('C');
    return text;
}

// Counts the letters written back, so PhaseA|PhaseC becomes "AC" and gives 2.
int Electricity::phaseCount(Phases phases)
{
    return convertPhasesToString(phases).length();
}

#ifndef STANDINLOGDEVIATIONS_H
#define STANDINLOGDEVIATIONS_H

#include "simulationtestpoint.h"

#include <QString>

// The test points of the catalogue that do not hold on the shipped energy
// logs. The points were measured on the recorded days, which are not shipped;
// the shipped logs are generated stand-ins (their metadata names the
// generator), on which the manager meets other surpluses at other minutes.
// On a stand-in log these points are expected failures; a recorded log put
// in a stand-in's place gets every point checked strictly.
//
// To settle the list anew, run scripts/list-failing-test-points.sh, read what
// it says the new list changes, and put the list in place of the table in the
// source (its option --write does that).
class StandInLogDeviations
{
public:
    // Why the point does not hold on the stand-in log; empty when it must hold.
    static QString reason(const QString &caseId, int step, SimulationTestPoint::TestType testType);
};

#endif // STANDINLOGDEVIATIONS_H

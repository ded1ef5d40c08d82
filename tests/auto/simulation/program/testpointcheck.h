#ifndef TESTPOINTCHECK_H
#define TESTPOINTCHECK_H

#include "simulationcasebase.h"
#include "simulationtestpoint.h"

#include <QList>

struct SimulationCaseData;

// What a run reads after the update of one step, compared with its points.
struct TestPointReadings
{
    bool charging = false;
    double maxChargingCurrent = 0.0;
    double stateOfCharge = 0.0;
    double chargingPower = 0.0;
    double rootMeterPower = 0.0;
};

// The verdicts on a case's test points. A point that does not hold fails the
// row but lets the replay go on, so that every point of the day is judged and
// its charts are still drawn; each such point is logged in one line starting
// "Test point does not hold:", which scripts/list-failing-test-points.sh
// collects. On a stand-in log a point listed in StandInLogDeviations is an
// expected failure, and fails the row when it holds after all.
class TestPointCheck
{
public:
    TestPointCheck(const SimulationCaseData &data, SimulationCaseBase::Family family,
                   bool standInLog);

    // Judges the points of one step in list order. False, with the failure
    // recorded, when a point is of a type this family's run cannot check;
    // the run stops then.
    bool check(int step, const QList<SimulationTestPoint> &points,
               const TestPointReadings &readings) const;

private:
    bool supports(SimulationTestPoint::TestType testType) const;
    void judge(int step, const SimulationTestPoint &point, const TestPointReadings &readings) const;

    const SimulationCaseData &m_data;
    bool m_dc;
    bool m_standInLog;
};

#endif // TESTPOINTCHECK_H

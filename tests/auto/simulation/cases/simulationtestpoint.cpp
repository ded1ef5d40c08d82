/*
 * Implements the test point's accessors and its debug output, which names the check in words and
 * then prints the expected QVariant, as in TestPoint(SoC, ...) for a state-of-charge point.
 */
#include "simulationtestpoint.h"

SimulationTestPoint::SimulationTestPoint(TestType testType, const QVariant &expectedValue)
    : m_testType(testType)
    , m_expectedValue(expectedValue)
{ }

SimulationTestPoint::TestType SimulationTestPoint::testType() const
{
    return m_testType;
}

QVariant SimulationTestPoint::expectedValue() const
{
    return m_expectedValue;
}

static const char *testTypeLabel(SimulationTestPoint::TestType testType)
{
    switch (testType) {
    case SimulationTestPoint::TestTypeCharging:
        return "Charging";
    case SimulationTestPoint::TestTypeMaxChargingCurrent:
        return "Charging current";
    case SimulationTestPoint::TestTypeStateOfCharge:
        return "SoC";
    case SimulationTestPoint::TestTypeChargingPower:
        return "Charging power";
    case SimulationTestPoint::TestTypeRootMeterPower:
        return "Root meter power";
    }
    // Reached only for a value outside the enum, which then prints with an empty label.
    return "";
}

QDebug operator<<(QDebug debug, const SimulationTestPoint &testPoint)
{
    // The saver restores the stream's spacing when it goes out of scope, so nospace() does not
    // leak into the caller's later output.
    QDebugStateSaver saver(debug);
    debug.nospace() << "TestPoint(" << testTypeLabel(testPoint.testType()) << ", "
                    << testPoint.expectedValue() << ")";
    return debug;
}

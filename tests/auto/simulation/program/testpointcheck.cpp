#include "testpointcheck.h"

#include "simulationcasedata.h"
#include "simulationlogging.h"
#include "standinlogdeviations.h"

#include <QMetaEnum>
#include <QTest>

namespace {

// Templates filled in judge(): %1 is the simulation name, %2 the title, %3 the step, %4 the
// expected value and %5 the actual value.
const QString messageExpected = QStringLiteral(
    "Simulation: %1 - %2 Step: %3 expected \"%4\" from the testpoint but is actually \"%5\"");
const QString messageExpectedChargerPower
    = QStringLiteral("Simulation: %1 - %2 Step: %3 expected charger power \"%4\" from the "
                     "testpoint but is actually \"%5\"");
const QString messageExpectedRootMeterPower
    = QStringLiteral("Simulation: %1 - %2 Step: %3 expected root meter power \"%4\" from the "
                     "testpoint but is actually \"%5\"");

// One point held against the reading of its quantity.
struct Comparison
{
    bool holds;
    const char *statement;
    // Refers to one of the namespace-level templates above. They live for the whole program, so
    // the reference stays valid after compare() returns.
    const QString &format;
    QVariant expected;
    QVariant actual;
};

// Uses a different tolerance for each point type. Charging must match as a bool exactly. Maximum
// current holds within 0.001 A, so an expected 16 holds against 16.0005. State of charge uses
// qFuzzyCompare's relative test.
Comparison compare(const SimulationTestPoint &point, const TestPointReadings &readings, bool dc)
{
    const QVariant expected = point.expectedValue();
    switch (point.testType()) {
    case SimulationTestPoint::TestTypeCharging:
        return {readings.charging == expected.toBool(),
                dc ? "chargerEnabled == testPoint.expectedValue().toBool()"
                   : "chargerPower == testPoint.expectedValue().toBool()",
                messageExpected, expected.toBool(), readings.charging};
    case SimulationTestPoint::TestTypeMaxChargingCurrent:
        return {qAbs(readings.maxChargingCurrent - expected.toDouble()) < 0.001,
                "qAbs(maxChargingCurrent - testPoint.expectedValue().toDouble()) < 0.001",
                messageExpected, expected, readings.maxChargingCurrent};
    case SimulationTestPoint::TestTypeStateOfCharge:
        return {qFuzzyCompare(readings.stateOfCharge, expected.toDouble()),
                "qFuzzyCompare(carBatteryPercentage, testPoint.expectedValue().toDouble())",
                messageExpected, expected, readings.stateOfCharge};
    case SimulationTestPoint::TestTypeChargingPower:
        // Both sides are shifted by 1.0 because qFuzzyCompare cannot match a value against zero.
        // An expected 0 W against an actual 0 W compares 1.0 with 1.0 and holds.
        return {qFuzzyCompare(readings.chargingPower + 1.0, expected.toDouble() + 1.0),
                "qFuzzyCompare(chargerCurrentPower + 1.0, testPoint.expectedValue().toDouble() + "
                "1.0)",
                dc ? messageExpected : messageExpectedChargerPower, expected,
                readings.chargingPower};
    case SimulationTestPoint::TestTypeRootMeterPower:
        break;
    }
    // Reached for root meter power, which breaks out of the switch, and for any type the cases
    // above do not list. The point holds within 25 W: an expected 1000 W holds at 1020 W and fails
    // at 1030 W.
    return {qAbs(readings.rootMeterPower - expected.toDouble()) <= 25.0,
            "qAbs(totalCurrentPower - testPoint.expectedValue().toDouble()) <= 25.0",
            messageExpectedRootMeterPower, expected, readings.rootMeterPower};
}

QString valueText(const QVariant &value)
{
    if (value.type() == QVariant::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QStringLiteral("%1").arg(value.toDouble());
}

QString testTypeName(SimulationTestPoint::TestType testType)
{
    return QString::fromLatin1(
        QMetaEnum::fromType<SimulationTestPoint::TestType>().valueToKey(testType));
}

} // namespace

// Keeps a reference to data, so the case data must outlive this check. m_dc is true only for
// FamilyDc.
TestPointCheck::TestPointCheck(const SimulationCaseData &data, SimulationCaseBase::Family family,
                               bool standInLog)
    : m_data(data)
    , m_dc(family == SimulationCaseBase::FamilyDc)
    , m_standInLog(standInLog)
{ }

bool TestPointCheck::check(int step, const QList<SimulationTestPoint> &points,
                           const TestPointReadings &readings) const
{
    for (const SimulationTestPoint &point : points) {
        // An unsupported point returns false at once. Points earlier in the list have already been
        // judged and recorded.
        if (!supports(point.testType()))
            return false;
        judge(step, point, readings);
    }
    return true;
}

bool TestPointCheck::supports(SimulationTestPoint::TestType testType) const
{
    if (m_dc && testType == SimulationTestPoint::TestTypeMaxChargingCurrent) {
        QTest::qFail("Max charging current assertions are not supported for DC simulations.",
                     __FILE__, __LINE__);
        return false;
    }
    if (!m_dc && testType == SimulationTestPoint::TestTypeRootMeterPower) {
        QTest::qFail("Root meter power assertions are only supported in DC simulations.", __FILE__,
                     __LINE__);
        return false;
    }
    return true;
}

void TestPointCheck::judge(int step, const SimulationTestPoint &point,
                           const TestPointReadings &readings) const
{
    const Comparison comparison = compare(point, readings, m_dc);
    // Logged as a single line starting "Test point does not hold:", the form the list script
    // collects. The line carries the case id, the step, the type name and both values.
    if (!comparison.holds)
        qCInfo(dcSimulation).noquote()
            << "Test point does not hold:" << m_data.id << step << testTypeName(point.testType())
            << "expected" << valueText(comparison.expected) << "actual"
            << valueText(comparison.actual);

    QString message
        = comparison.format.arg(m_data.simulationName, m_data.title, QString::number(step),
                                valueText(comparison.expected), valueText(comparison.actual));
    const QString deviation = m_standInLog
        ? StandInLogDeviations::reason(m_data.id, step, point.testType())
        : QString();
    // qExpectFail covers only the next verification, so it is issued immediately before qVerify.
    // An empty data index applies it to whichever row is running, and Continue lets the slot go on
    // after the expected failure.
    if (!deviation.isEmpty()) {
        const QString comment = QStringLiteral("%1 (measured on the recorded day, which is not "
                                               "shipped; on the stand-in log: %2)")
                                    .arg(message, deviation);
        QTest::qExpectFail("", comment.toLocal8Bit().constData(), QTest::Continue, __FILE__,
                           __LINE__);
        // This note is seen only when a listed point holds after all: qVerify then reports an
        // unexpected pass, which fails the row and shows this message.
        message += QStringLiteral(" (listed in StandInLogDeviations as not holding on the "
                                  "stand-in log, but it holds: take it off the list)");
    }
    // The verdict is recorded; the replay goes on either way.
    QTest::qVerify(comparison.holds, comparison.statement, message.toLocal8Bit().constData(),
                   __FILE__, __LINE__);
}

/*
 * Declares the value checked at one step: a check type and an expected QVariant whose type follows
 * the builder used (bool, int or double). Q_GADGET with Q_ENUM exposes the type names to Qt's
 * meta-object system, and Q_DECLARE_METATYPE lets points be stored in a QVariant.
 */
#ifndef SIMULATIONTESTPOINT_H
#define SIMULATIONTESTPOINT_H

#include <QDebug>
#include <QMetaType>
#include <QObject>
#include <QVariant>

// One value that must hold at a given step of a replayed day.
class SimulationTestPoint
{
    Q_GADGET

public:
    enum TestType {
        TestTypeCharging,
        TestTypeMaxChargingCurrent,
        TestTypeStateOfCharge,
        TestTypeChargingPower,
        TestTypeRootMeterPower
    };
    Q_ENUM(TestType)

    SimulationTestPoint() = default;
    SimulationTestPoint(TestType testType, const QVariant &expectedValue);

    TestType testType() const;
    QVariant expectedValue() const;

private:
    // A default-constructed point is a charging check with an invalid expected value.
    TestType m_testType = TestTypeCharging;
    QVariant m_expectedValue;
};

Q_DECLARE_METATYPE(SimulationTestPoint)

QDebug operator<<(QDebug debug, const SimulationTestPoint &testPoint);

#endif // SIMULATIONTESTPOINT_H

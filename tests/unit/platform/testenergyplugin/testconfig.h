#ifndef TESTCONFIG_H
#define TESTCONFIG_H

#include <QObject>

// A registered object with an enum member, for the param validation checks.
class TestConfig
{
    Q_GADGET
    Q_PROPERTY(TestMode mode READ mode WRITE setMode)
    Q_PROPERTY(uint limit READ limit WRITE setLimit USER true)
public:
    enum TestMode {
        TestModeNormal,
        TestModeEco,
    };
    Q_ENUM(TestMode)

    TestMode mode() const { return m_mode; }
    void setMode(TestMode mode) { m_mode = mode; }
    uint limit() const { return m_limit; }
    void setLimit(uint limit) { m_limit = limit; }

private:
    TestMode m_mode = TestModeNormal;
    uint m_limit = 0;
};
Q_DECLARE_METATYPE(TestConfig)

#endif // TESTCONFIG_H

#ifndef TEVRACORE_VALUETYPECHECK_H
#define TEVRACORE_VALUETYPECHECK_H

#include <QMetaType>
#include <QVariant>

namespace tevraserver {

// Whether a value that a client sent is of a declared type as it stands.
// QVariant's conversions would turn "true" or 0.5 into a bool, 3.7 into 4
// and 4294967296 into a uint 0, so that a value other than the one sent
// would be stored and acknowledged.
class ValueTypeCheck
{
public:
    // Bools only from bools, text only from text, integer types only from
    // whole numbers within the type's range, doubles from any number. Other
    // types: whether QVariant converts the value.
    static bool fits(const QVariant &value, QMetaType::Type type);

private:
    // maximum is 2^n - 1, minimum 0 or -2^n.
    static bool isWholeNumberWithin(const QVariant &value, qint64 minimum, quint64 maximum);
    static bool isWholeDoubleWithin(double value, qint64 minimum, quint64 maximum);
};

} // namespace tevraserver

#endif // TEVRACORE_VALUETYPECHECK_H

/*
 * Decides whether a client's QVariant already is a value of a declared type without any lossy
 * conversion. fits() dispatches on the type. Integer types go through isWholeNumberWithin(), which
 * checks integers directly and passes doubles on to isWholeDoubleWithin().
 */
#include "valuetypecheck.h"

#include <tevra/jsonnumbers.h>

#include <cmath>
#include <limits>

namespace tevraserver {

bool ValueTypeCheck::fits(const QVariant &value, QMetaType::Type type)
{
    switch (type) {
    case QMetaType::Bool:
    case QMetaType::QString:
        return value.userType() == static_cast<int>(type);
    case QMetaType::Int:
        return isWholeNumberWithin(value, std::numeric_limits<int>::min(),
                                   std::numeric_limits<int>::max());
    case QMetaType::UInt:
        return isWholeNumberWithin(value, 0, std::numeric_limits<uint>::max());
    case QMetaType::LongLong:
        return isWholeNumberWithin(value, std::numeric_limits<qint64>::min(),
                                   std::numeric_limits<qint64>::max());
    case QMetaType::ULongLong:
        return isWholeNumberWithin(value, 0, std::numeric_limits<quint64>::max());
    case QMetaType::Double:
    case QMetaType::Float:
        return JsonNumbers::isNumber(value);
    default:
        // Converts a copy, so the caller's value is left unchanged.
        return QVariant(value).convert(type);
    }
}

bool ValueTypeCheck::isWholeNumberWithin(const QVariant &value, qint64 minimum, quint64 maximum)
{
    switch (static_cast<QMetaType::Type>(value.userType())) {
    case QMetaType::Int:
    case QMetaType::LongLong: {
        const qint64 number = value.toLongLong();
        // A negative number passes the upper test at once; any other number is compared unsigned.
        // So -1 fails UInt on the minimum, and 2147483648 fails Int on the maximum.
        return number >= minimum && (number < 0 || quint64(number) <= maximum);
    }
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Unsigned values cannot be below any minimum used here, since each minimum is zero or
        // negative.
        return value.toULongLong() <= maximum;
    case QMetaType::Double:
    case QMetaType::Float:
        return isWholeDoubleWithin(value.toDouble(), minimum, maximum);
    default:
        return false;
    }
}

bool ValueTypeCheck::isWholeDoubleWithin(double value, qint64 minimum, quint64 maximum)
{
    // 2^n itself, exact as a double where 2^n - 1 may round up to it.
    const double end = double(maximum / 2 + 1) * 2.0;
    // For uint, end is (2147483647 + 1) * 2 = 4294967296, so 4294967295.0 passes and 4294967296.0
    // fails. NaN and the infinities fail on isfinite.
    return std::isfinite(value) && std::trunc(value) == value && value >= double(minimum)
        && value < end;
}

} // namespace tevraserver

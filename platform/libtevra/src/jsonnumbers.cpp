#include "tevra/jsonnumbers.h"

#include <cmath>

namespace JsonNumbers {

bool isNumber(const QVariant &value)
{
    switch (static_cast<QMetaType::Type>(value.userType())) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isWholeNumberIn(const QVariant &value, qint64 minimum, qint64 maximum)
{
    if (!isNumber(value))
        return false;
    // Whole numbers beyond 2^53 become doubles beyond the bounds, so the
    // comparison in double stays exact where it matters.
    const double number = value.toDouble();
    return std::isfinite(number) && std::trunc(number) == number
        && number >= static_cast<double>(minimum) && number <= static_cast<double>(maximum);
}

} // namespace JsonNumbers

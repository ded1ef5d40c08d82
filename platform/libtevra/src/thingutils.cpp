/*
 * These are numeric helpers for thing values. convertValue turns a QVariant into a declared meta
 * type, reports success through an optional flag, and returns the input unchanged when conversion
 * fails. ensureValueClamping snaps a number to a step grid, clamps it to optional bounds, and
 * returns it as the requested numeric type.
 */
#include "tevra/thingutils.h"

#include <QtMath>

namespace {

// Doubles computed on a step grid carry noise (17.400000000000002); a
// correctly rounded division brings them back to the nearest double of the
// decimal value.
double withoutNoise(double value)
{
    constexpr double resolution = 1e9;
    // Values are rounded to nine decimals, so finer detail is lost. For example,
    // 17.400000000000002 × 1e9 rounds to 17400000000, which divides back to 17.4.
    return std::round(value * resolution) / resolution;
}

} // namespace

QVariant ThingUtils::ensureValueClamping(const QVariant &value, QMetaType::Type type,
                                         const QVariant &minValue, const QVariant &maxValue,
                                         double stepSize)
{
    bool ok = false;
    double result = value.toDouble(&ok);
    // Non-numeric, NaN and infinite values are returned exactly as given.
    if (!ok || !qIsFinite(result))
        return value;

    if (stepSize > 0)
        result = std::round(result / stepSize) * stepSize;

    bool boundOk = false;
    const double minimum = minValue.toDouble(&boundOk);
    // Invalid or non-numeric bounds are ignored. The minimum is applied before the maximum, so if
    // min > max the result ends at max.
    if (minValue.isValid() && boundOk && result < minimum)
        result = minimum;
    const double maximum = maxValue.toDouble(&boundOk);
    if (maxValue.isValid() && boundOk && result > maximum)
        result = maximum;

    result = withoutNoise(result);
    switch (type) {
    case QMetaType::Int:
        return QVariant(static_cast<int>(std::lround(result)));
    case QMetaType::UInt:
        // For the unsigned types, negative results become 0 before rounding.
        return QVariant(static_cast<uint>(std::lround(qMax(0.0, result))));
    case QMetaType::LongLong:
        return QVariant(static_cast<qlonglong>(std::llround(result)));
    case QMetaType::ULongLong:
        return QVariant(static_cast<qulonglong>(std::llround(qMax(0.0, result))));
    case QMetaType::Float:
        return QVariant(static_cast<float>(result));
    default:
        return QVariant(result);
    }
}

QVariant ThingUtils::convertValue(const QVariant &value, QMetaType::Type type, bool *ok)
{
    if (ok)
        *ok = true;
    // UnknownType and QVariant mean no declared type, so the value is accepted as is. A value
    // already of the target type is returned without conversion.
    if (type == QMetaType::UnknownType || type == QMetaType::QVariant
        || value.userType() == static_cast<int>(type))
        return value;

    QVariant converted = value;
    if (converted.convert(static_cast<int>(type)))
        return converted;
    if (ok)
        *ok = false;
    return value;
}

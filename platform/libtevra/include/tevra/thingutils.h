#ifndef TEVRA_THINGUTILS_H
#define TEVRA_THINGUTILS_H

#include <QMetaType>
#include <QVariant>

class ThingUtils
{
public:
    // Puts a value on the step grid and into its bounds, in this order:
    // 1. stepSize > 0: round to the nearest multiple of stepSize (17.39 -> 17.4 on 0.1);
    // 2. clamp to [minValue, maxValue]; an invalid QVariant is no bound; where
    //    minValue > maxValue the maximum wins;
    // 3. drop floating-point noise (round to 1e-9) and convert to type
    //    (QMetaType::Double, Int, UInt, LongLong, ULongLong; integers round).
    // A value that cannot be read as a number is returned unchanged.
    static QVariant ensureValueClamping(const QVariant &value, QMetaType::Type type,
                                        const QVariant &minValue, const QVariant &maxValue,
                                        double stepSize);

    // The value converted to type, as QVariant::convert does it. When it
    // cannot be converted, *ok is false and the value comes back unchanged.
    // QMetaType::UnknownType and QMetaType::QVariant accept any value.
    static QVariant convertValue(const QVariant &value, QMetaType::Type type, bool *ok = nullptr);
};

#endif // TEVRA_THINGUTILS_H

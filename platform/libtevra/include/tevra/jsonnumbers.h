#ifndef TEVRA_JSONNUMBERS_H
#define TEVRA_JSONNUMBERS_H

#include <QVariant>

// Numbers as a JSON client sent them, checked before any conversion: a plain
// conversion to an integer type would wrap a large value round or round a
// fraction, and the result would be stored as if it had been sent.
namespace JsonNumbers {

// True for the types a parsed JSON number arrives as.
bool isNumber(const QVariant &value);

// True when the value is a number without a fraction within [minimum, maximum].
// Both bounds must lie within ±2^53, where every whole double is exact.
bool isWholeNumberIn(const QVariant &value, qint64 minimum, qint64 maximum);

} // namespace JsonNumbers

#endif // TEVRA_JSONNUMBERS_H

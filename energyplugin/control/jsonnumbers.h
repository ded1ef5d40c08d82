#ifndef JSONNUMBERS_H
#define JSONNUMBERS_H

#include <QVariant>

// Numbers as a JSON-RPC client sent them, checked before any conversion: a
// plain conversion to an integer type would wrap a large value round or round
// a fraction, and the result would be stored as if it had been sent.
namespace JsonNumbers {

// True when the value is a JSON number without a fraction within [minimum, maximum].
// Both bounds must lie within ±2^53, where every whole double is exact.
bool isWholeNumberIn(const QVariant &value, qint64 minimum, qint64 maximum);

} // namespace JsonNumbers

#endif // JSONNUMBERS_H

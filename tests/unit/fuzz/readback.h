#ifndef READBACK_H
#define READBACK_H

#include <QString>
#include <QVariant>

// Compares what a request sent with what the core gives back afterwards.
// Only what was sent counts: keys the read-back adds are ignored, a null sent
// value means "not given". Numbers compare by value (3 equals 3.0, 4294967297
// does not equal 1), ids by the id they spell, whatever their braces.
namespace ReadBack {

// Where and how the read-back differs; empty when it holds what was sent.
QString difference(const QVariant &sent, const QVariant &readBack, const QString &path = QString());

// The compact JSON text of a value, for failure messages.
QString json(const QVariant &value);

} // namespace ReadBack

#endif // READBACK_H

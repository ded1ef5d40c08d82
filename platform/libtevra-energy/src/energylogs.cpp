/*
 * Turns a seconds-since-epoch QVariant into a UTC QDateTime, clamped to the span the two bounds
 * give.
 */
#include "tevraenergy/energylogs.h"

#include <QtGlobal>

// Seconds from 0001-01-01 to 9999-12-31 23:59:59 UTC, both relative to the epoch.
static constexpr qint64 minBoundSeconds = -62135596800LL;
static constexpr qint64 maxBoundSeconds = 253402300799LL;

EnergyLogs::EnergyLogs(QObject *parent)
    : QObject(parent)
{ }

QDateTime EnergyLogs::boundFromSeconds(const QVariant &seconds)
{
    if (!seconds.isValid() || seconds.isNull())
        return QDateTime();
    qint64 clamped;
    switch (seconds.userType()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // The value is clamped as a double before the cast, since casting an out-of-range double
        // such as 1e20 to qint64 is undefined; 1e20 becomes 253402300799.
        clamped
            = qint64(qBound(double(minBoundSeconds), seconds.toDouble(), double(maxBoundSeconds)));
        break;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Unsigned input cannot fall below the range, but toLongLong would wrap a value above 2^63
        // to a negative number, so only the top is clamped.
        clamped = qint64(qMin(seconds.toULongLong(), quint64(maxBoundSeconds)));
        break;
    default:
        clamped = qBound(minBoundSeconds, seconds.toLongLong(), maxBoundSeconds);
    }
    return QDateTime::fromMSecsSinceEpoch(clamped * 1000, Qt::UTC);
}

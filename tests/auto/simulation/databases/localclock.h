#ifndef LOCALCLOCK_H
#define LOCALCLOCK_H

#include <QTimeZone>
#include <QVector>

// Wall-clock time of one time zone as milliseconds counted like UTC, so that
// dates, hours and minutes come out of plain integer arithmetic. The zone's
// transitions are looked up once; QDateTime conversions through a QTimeZone
// are far too slow for millions of samples.
class LocalClock
{
public:
    explicit LocalClock(const QTimeZone &timeZone);

    qint64 toLocal(qint64 msecsSinceEpoch) const;
    // Offset from UTC in ms at the instant.
    qint64 offsetFromUtc(qint64 msecsSinceEpoch) const;
    // For a wall-clock time that exists once; in a repeated hour the earlier
    // instant.
    qint64 fromLocal(qint64 localMsecs) const;

private:
    int m_initialOffset = 0;
    QVector<qint64> m_transitions; // ms since the epoch
    QVector<int> m_offsets; // offset from UTC in seconds from each transition on
};

#endif // LOCALCLOCK_H

#ifndef LOCKSTART_H
#define LOCKSTART_H

#include <QDateTime>

// When a charger lock started. Besides the time itself it keeps the time in
// milliseconds since the epoch, and the checks take now in both forms too: a
// local time's conversion costs a time-zone look-up, and the locks are checked
// for every charger in every cycle.
class LockStart
{
public:
    LockStart() = default;
    // nowMsecs: now in milliseconds since the epoch.
    LockStart(const QDateTime &now, qint64 nowMsecs);

    bool isValid() const;
    const QDateTime &dateTime() const;

    // Whole seconds from the start to now (0 when either is invalid). A start
    // after now (time ran backwards: the simulation mixes replayed times with
    // the wall clock) moves to now, restarting the lock rather than holding it
    // until the clock catches up.
    qint64 secondsUntil(const QDateTime &now, qint64 nowMsecs);

private:
    QDateTime m_start;
    qint64 m_startMsecs = 0;
};

#endif // LOCKSTART_H

/*
 * Implements the lock start. Elapsed time uses only the stored milliseconds, so no check ever
 * converts the local time.
 */
#include "lockstart.h"

LockStart::LockStart(const QDateTime &now, qint64 nowMsecs)
    : m_start(now)
    , m_startMsecs(nowMsecs)
{ }

bool LockStart::isValid() const
{
    return m_start.isValid();
}

const QDateTime &LockStart::dateTime() const
{
    return m_start;
}

qint64 LockStart::secondsUntil(const QDateTime &now, qint64 nowMsecs)
{
    if (!m_start.isValid() || !now.isValid())
        return 0;
    if (m_startMsecs > nowMsecs) {
        m_start = now;
        m_startMsecs = nowMsecs;
    }
    // Truncates to whole seconds: 1999 ms elapsed gives 1.
    return (nowMsecs - m_startMsecs) / 1000;
}

#include "lockstart.h"

LockStart::LockStart(const QDateTime &start)
    : m_start(start)
    , m_startMsecs(start.toMSecsSinceEpoch())
{ }

bool LockStart::isValid() const
{
    return m_start.isValid();
}

const QDateTime &LockStart::dateTime() const
{
    return m_start;
}

qint64 LockStart::secondsUntil(const QDateTime &now)
{
    if (!m_start.isValid() || !now.isValid())
        return 0;
    const qint64 nowMsecs = now.toMSecsSinceEpoch();
    if (m_startMsecs > nowMsecs) {
        m_start = now;
        m_startMsecs = nowMsecs;
    }
    return (nowMsecs - m_startMsecs) / 1000;
}

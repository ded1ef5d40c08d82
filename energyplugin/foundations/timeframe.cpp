/*
 * Implements a half-open time span with plain accessors. All checks compare QDateTime values,
 * which order by instant whatever their time zone.
 */
#include "timeframe.h"

TimeFrame::TimeFrame(const QDateTime &startDateTime, const QDateTime &endDateTime)
    : m_startDateTime(startDateTime)
    , m_endDateTime(endDateTime)
{ }

QDateTime TimeFrame::startDateTime() const
{
    return m_startDateTime;
}

void TimeFrame::setStartDateTime(const QDateTime &startDateTime)
{
    m_startDateTime = startDateTime;
}

QDateTime TimeFrame::endDateTime() const
{
    return m_endDateTime;
}

void TimeFrame::setEndDateTime(const QDateTime &endDateTime)
{
    m_endDateTime = endDateTime;
}

int TimeFrame::durationMinutes() const
{
    // Truncates toward zero: a 90-second frame is 1 minute, and an end before the start gives a
    // negative count.
    return static_cast<int>(
        (m_endDateTime.toMSecsSinceEpoch() - m_startDateTime.toMSecsSinceEpoch()) / 60000);
}

bool TimeFrame::isValid() const
{
    // A zero-length frame, with start equal to end, is valid, yet contains() is false for every
    // time.
    return m_startDateTime.isValid() && m_endDateTime.isValid() && m_endDateTime >= m_startDateTime;
}

bool TimeFrame::contains(const QDateTime &dateTime) const
{
    // The end is excluded: for 10:00–10:15, 10:15 belongs to the next frame.
    return m_startDateTime <= dateTime && dateTime < m_endDateTime;
}

bool TimeFrame::operator==(const TimeFrame &other) const
{
    return m_startDateTime == other.startDateTime() && m_endDateTime == other.endDateTime();
}

bool TimeFrame::operator!=(const TimeFrame &other) const
{
    return !(*this == other);
}

QDebug operator<<(QDebug debug, const TimeFrame &timeFrame)
{
    const QString format = QStringLiteral("dd.MM.yyyy hh:mm:ss");
    QDebugStateSaver saver(debug);
    debug.nospace() << "TimeFrame(" << timeFrame.startDateTime().toString(format) << " - "
                    << timeFrame.endDateTime().toString(format) << ")";
    return debug;
}

/*
 * Declares a start-to-end time span, registered as a metatype so it can travel in a QVariant,
 * together with a debug stream operator.
 */
#ifndef TIMEFRAME_H
#define TIMEFRAME_H

#include <QDateTime>
#include <QDebug>
#include <QMetaType>

// A span of time from a start (inclusive) to an end (exclusive).
class TimeFrame
{
public:
    // Both times are null, so isValid() is false.
    TimeFrame() = default;
    TimeFrame(const QDateTime &startDateTime, const QDateTime &endDateTime);

    QDateTime startDateTime() const;
    void setStartDateTime(const QDateTime &startDateTime);

    QDateTime endDateTime() const;
    void setEndDateTime(const QDateTime &endDateTime);

    // Gives whole minutes and does not check validity.
    int durationMinutes() const;
    bool isValid() const;
    bool contains(const QDateTime &dateTime) const;

    bool operator==(const TimeFrame &other) const;
    bool operator!=(const TimeFrame &other) const;

private:
    QDateTime m_startDateTime;
    QDateTime m_endDateTime;
};

Q_DECLARE_METATYPE(TimeFrame)

QDebug operator<<(QDebug debug, const TimeFrame &timeFrame);

#endif // TIMEFRAME_H

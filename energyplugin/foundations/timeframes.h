/*
 * Declares a list of time frames registered as a metatype; the inherited QList constructors allow
 * initializer lists.
 */
#ifndef TIMEFRAMES_H
#define TIMEFRAMES_H

#include "timeframe.h"

#include <QList>

class TimeFrames : public QList<TimeFrame>
{
public:
    using QList<TimeFrame>::QList;
    TimeFrames() = default;
    TimeFrames(const QList<TimeFrame> &other);
};

Q_DECLARE_METATYPE(TimeFrames)

QDebug operator<<(QDebug debug, const TimeFrames &timeFrames);

#endif // TIMEFRAMES_H

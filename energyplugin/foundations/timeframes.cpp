/*
 * Adds a conversion from a plain QList and indexed debug output for the frame list.
 */
#include "timeframes.h"
#include "listdebug.h"

TimeFrames::TimeFrames(const QList<TimeFrame> &other)
    : QList<TimeFrame>(other)
{ }

QDebug operator<<(QDebug debug, const TimeFrames &timeFrames)
{
    return writeIndexedList(debug, "TimeFrames", timeFrames);
}

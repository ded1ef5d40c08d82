/*
 * Gives QML index-checked access: get returns an invalid QVariant outside 0..count()-1, and put
 * appends only what converts to ThingPowerLogEntry and ignores anything else.
 */
#include "tevraenergy/thingpowerlogentries.h"

ThingPowerLogEntries::ThingPowerLogEntries(const QList<ThingPowerLogEntry> &other)
    : QList<ThingPowerLogEntry>(other)
{ }

QVariant ThingPowerLogEntries::get(int index) const
{
    if (index < 0 || index >= count())
        return QVariant();
    return QVariant::fromValue(at(index));
}

void ThingPowerLogEntries::put(const QVariant &variant)
{
    if (variant.canConvert<ThingPowerLogEntry>())
        append(variant.value<ThingPowerLogEntry>());
}

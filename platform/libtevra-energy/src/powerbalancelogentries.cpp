/*
 * Gives QML index-checked access: get returns an invalid QVariant outside 0..count()-1, and put
 * appends only what converts to PowerBalanceLogEntry and ignores anything else.
 */
#include "tevraenergy/powerbalancelogentries.h"

PowerBalanceLogEntries::PowerBalanceLogEntries(const QList<PowerBalanceLogEntry> &other)
    : QList<PowerBalanceLogEntry>(other)
{ }

QVariant PowerBalanceLogEntries::get(int index) const
{
    if (index < 0 || index >= count())
        return QVariant();
    return QVariant::fromValue(at(index));
}

void PowerBalanceLogEntries::put(const QVariant &variant)
{
    if (variant.canConvert<PowerBalanceLogEntry>())
        append(variant.value<PowerBalanceLogEntry>());
}

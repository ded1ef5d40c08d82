#ifndef TEVRAENERGY_THINGPOWERLOGENTRIES_H
#define TEVRAENERGY_THINGPOWERLOGENTRIES_H

#include "thingpowerlogentry.h"

#include <QList>
#include <QObject>
#include <QVariant>

class ThingPowerLogEntries : public QList<ThingPowerLogEntry>
{
    Q_GADGET
    Q_PROPERTY(int count READ count)

public:
    ThingPowerLogEntries() = default;
    ThingPowerLogEntries(const QList<ThingPowerLogEntry> &other);

    // An invalid QVariant outside the list.
    Q_INVOKABLE QVariant get(int index) const;
    // Appends the entry a QVariant holds; anything else is ignored.
    Q_INVOKABLE void put(const QVariant &variant);
};
Q_DECLARE_METATYPE(ThingPowerLogEntries)

#endif // TEVRAENERGY_THINGPOWERLOGENTRIES_H

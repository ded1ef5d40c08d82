#ifndef TEVRAENERGY_POWERBALANCELOGENTRIES_H
#define TEVRAENERGY_POWERBALANCELOGENTRIES_H

#include "powerbalancelogentry.h"

#include <QList>
#include <QObject>
#include <QVariant>

class PowerBalanceLogEntries : public QList<PowerBalanceLogEntry>
{
    Q_GADGET
    Q_PROPERTY(int count READ count)

public:
    PowerBalanceLogEntries() = default;
    PowerBalanceLogEntries(const QList<PowerBalanceLogEntry> &other);

    // An invalid QVariant outside the list.
    Q_INVOKABLE QVariant get(int index) const;
    // Appends the entry a QVariant holds; anything else is ignored.
    Q_INVOKABLE void put(const QVariant &variant);
};
Q_DECLARE_METATYPE(PowerBalanceLogEntries)

#endif // TEVRAENERGY_POWERBALANCELOGENTRIES_H

/*
 * Declares the charging state list as a gadget, so meta-object users can read its count and call
 * get() and put(). The metatype declaration lets the list travel inside a QVariant.
 */
#ifndef CHARGINGSTATES_H
#define CHARGINGSTATES_H

#include "chargingstate.h"

#include <QList>
#include <QVariant>

class ChargingStates : public QList<ChargingState>
{
    Q_GADGET
    Q_PROPERTY(int count READ count)

public:
    ChargingStates() = default;
    ChargingStates(const QList<ChargingState> &other);

    Q_INVOKABLE QVariant get(int index) const;
    Q_INVOKABLE void put(const QVariant &variant);
};

Q_DECLARE_METATYPE(ChargingStates)

#endif // CHARGINGSTATES_H

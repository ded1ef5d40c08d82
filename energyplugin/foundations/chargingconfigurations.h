/*
 * Makes a list of charging configurations a Q_GADGET value with a read-only count and an invokable
 * get and put, so that entries can pass through QVariant.
 */
#ifndef CHARGINGCONFIGURATIONS_H
#define CHARGINGCONFIGURATIONS_H

#include "chargingconfiguration.h"

#include <QList>
#include <QVariant>

class ChargingConfigurations : public QList<ChargingConfiguration>
{
    Q_GADGET
    Q_PROPERTY(int count READ count)

public:
    ChargingConfigurations() = default;
    // Not explicit, so a plain QList converts implicitly wherever this wrapper is expected.
    ChargingConfigurations(const QList<ChargingConfiguration> &other);

    Q_INVOKABLE QVariant get(int index) const;
    Q_INVOKABLE void put(const QVariant &variant);
};

Q_DECLARE_METATYPE(ChargingConfigurations)

#endif // CHARGINGCONFIGURATIONS_H

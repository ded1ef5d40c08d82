/*
 * Declares the provider info list as a Q_GADGET, so that its count and the invokable get() and
 * put() reach the meta-object system; the metatype lets it travel in a QVariant.
 */
#ifndef SPOTMARKETPROVIDERINFOS_H
#define SPOTMARKETPROVIDERINFOS_H

#include "spotmarketproviderinfo.h"

#include <QList>
#include <QVariant>

class SpotMarketProviderInfos : public QList<SpotMarketProviderInfo>
{
    Q_GADGET
    Q_PROPERTY(int count READ count)

public:
    SpotMarketProviderInfos() = default;
    SpotMarketProviderInfos(const QList<SpotMarketProviderInfo> &other);

    Q_INVOKABLE QVariant get(int index) const;
    Q_INVOKABLE void put(const QVariant &variant);
};

Q_DECLARE_METATYPE(SpotMarketProviderInfos)

QDebug operator<<(QDebug debug, const SpotMarketProviderInfos &infos);

#endif // SPOTMARKETPROVIDERINFOS_H

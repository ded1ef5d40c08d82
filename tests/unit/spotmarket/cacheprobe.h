#ifndef CACHEPROBE_H
#define CACHEPROBE_H

#include "spotmarketdataprovider.h"

#include <QUrl>

// Reaches the score cache under any provider name.
class CacheProbe : public SpotMarketDataProvider
{
public:
    explicit CacheProbe(const QString &name)
        : SpotMarketDataProvider(nullptr)
    {
        m_info = SpotMarketProviderInfo(QUuid::createUuid(), name, QLocale::Austria, QUrl());
    }
    QUuid providerId() const override { return m_info.providerId(); }
    void enable() override { }
    void disable() override { }
    void refreshData() override { }

    // Offers the cached list, as a provider does that starts without an
    // answer from its price service.
    void restore()
    {
        m_scoreEntries = loadCache();
        emit scoreEntriesChanged(m_scoreEntries);
    }

    using SpotMarketDataProvider::cacheFilePath;
    using SpotMarketDataProvider::clearCache;
    using SpotMarketDataProvider::loadCache;
    using SpotMarketDataProvider::saveCache;
};

#endif // CACHEPROBE_H

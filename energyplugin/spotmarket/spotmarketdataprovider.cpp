/*
 * Holds the state shared by all price providers and their access to the common score cache. Each
 * cache operation opens its own ScoreCacheFile for the call and lets it close on return. Every
 * provider's array is keyed by the name in its info. The subclass fills m_info, m_enabled,
 * m_available and m_scoreEntries and emits the signals.
 */
#include "spotmarketdataprovider.h"
#include "scorecachefile.h"
#include "scorecachereader.h"
#include "scorecachewriter.h"
#include "settingschange.h"
#include "tevraenergylogging.h"

SpotMarketDataProvider::SpotMarketDataProvider(QNetworkAccessManager *networkManager,
                                               QObject *parent)
    : QObject(parent)
    , m_networkManager(networkManager)
{ }

SpotMarketProviderInfo SpotMarketDataProvider::info() const
{
    return m_info;
}

bool SpotMarketDataProvider::enabled() const
{
    return m_enabled;
}

bool SpotMarketDataProvider::available() const
{
    return m_available;
}

ScoreEntries SpotMarketDataProvider::scoreEntries() const
{
    return m_scoreEntries;
}

QString SpotMarketDataProvider::cacheFilePath()
{
    return ScoreCacheFile::path();
}

void SpotMarketDataProvider::saveCache(const ScoreEntries &entries)
{
    ScoreCacheFile cache;
    qCDebug(dcTevraEnergy()) << this << "update cache" << cache.fileName();
    // The writer's change also removes every key that is not a provider array, so a save can drop
    // other content of the file.
    cache.store(ScoreCacheWriter::change(m_info.name(), entries));
}

ScoreEntries SpotMarketDataProvider::loadCache() const
{
    ScoreCacheFile cache;
    const QString path = cache.fileName();
    qCDebug(dcTevraEnergy()) << this << "loading data from cache" << path;
    const ScoreCacheReader reader(&cache, m_info.name());
    // Warns both about rejected elements and about elements missing below the claimed size; the
    // usable entries are returned either way.
    if (reader.skippedCount() > 0 || reader.heldCount() < reader.claimedCount())
        qCWarning(dcTevraEnergy()) << this << "Skipped" << reader.skippedCount()
                                   << "price slots without a valid start, end or price in the "
                                      "score cache"
                                   << path << "whose size claims" << reader.claimedCount()
                                   << "slots and which holds" << reader.heldCount();
    return reader.entries();
}

void SpotMarketDataProvider::clearCache()
{
    ScoreCacheFile cache;
    qCDebug(dcTevraEnergy()) << this << "clear cache" << cache.fileName();
    SettingsChange change;
    // Unlike a save, this does not remove other keys, so everything but this provider's array
    // stays.
    change.remove(m_info.name());
    cache.store(change);
}

QDebug operator<<(QDebug debug, const SpotMarketDataProvider *provider)
{
    QDebugStateSaver saver(debug);
    // Prints a marker for a null provider instead of reading its info.
    if (!provider)
        return debug.nospace() << "SpotMarktDataProvider(null)";
    const SpotMarketProviderInfo info = provider->info();
    debug.nospace() << "SpotMarktDataProvider(" << info.name() << ", "
                    << static_cast<QLocale::Country>(info.country()) << ")";
    return debug;
}

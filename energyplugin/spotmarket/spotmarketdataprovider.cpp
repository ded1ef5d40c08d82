#include "spotmarketdataprovider.h"
#include "scorecachekeys.h"
#include "scorecachereader.h"
#include "settingsfileguard.h"
#include "settingslock.h"
#include "tevraenergylogging.h"

#include <tevra/tevrasettings.h>

#include <QSettings>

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
    return TevraSettings::cachePath() + QStringLiteral("/tevra-energy-spotmarket-data.cache");
}

void SpotMarketDataProvider::saveCache(const ScoreEntries &entries)
{
    const QString path = cacheFilePath();
    QSettings cache(SettingsLock::releaseAbandoned(path), QSettings::IniFormat);
    qCDebug(dcTevraEnergy()) << this << "update cache" << path;
    SettingsFileGuard::write(cache, [this, &entries](QSettings &file) {
        // Elements beyond a shorter new list may stay in the file; readers only
        // read as many as the array's size says.
        file.beginWriteArray(m_info.name(), entries.count());
        for (int i = 0; i < entries.count(); ++i) {
            file.setArrayIndex(i);
            file.setValue(ScoreCacheKeys::startDateTime, entries.at(i).startDateTime());
            file.setValue(ScoreCacheKeys::endDateTime, entries.at(i).endDateTime());
            file.setValue(ScoreCacheKeys::value, entries.at(i).value());
        }
        file.endArray();
    });
}

ScoreEntries SpotMarketDataProvider::loadCache() const
{
    const QString path = cacheFilePath();
    QSettings cache(SettingsLock::releaseAbandoned(path), QSettings::IniFormat);
    qCDebug(dcTevraEnergy()) << this << "loading data from cache" << path;
    const ScoreCacheReader reader(&cache, m_info.name());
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
    const QString path = cacheFilePath();
    QSettings cache(SettingsLock::releaseAbandoned(path), QSettings::IniFormat);
    qCDebug(dcTevraEnergy()) << this << "clear cache" << path;
    cache.remove(m_info.name());
}

QDebug operator<<(QDebug debug, const SpotMarketDataProvider *provider)
{
    QDebugStateSaver saver(debug);
    if (!provider)
        return debug.nospace() << "SpotMarktDataProvider(null)";
    const SpotMarketProviderInfo info = provider->info();
    debug.nospace() << "SpotMarktDataProvider(" << info.name() << ", "
                    << static_cast<QLocale::Country>(info.country()) << ")";
    return debug;
}

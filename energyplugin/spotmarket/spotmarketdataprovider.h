#ifndef SPOTMARKETDATAPROVIDER_H
#define SPOTMARKETDATAPROVIDER_H

#include "scoreentries.h"
#include "spotmarketproviderinfo.h"

#include <QObject>
#include <QUuid>

class QNetworkAccessManager;

// The source of day-ahead electricity prices that the spot-market manager plans
// with. A provider keeps its last price list in the score cache, an INI file
// shared by all providers with one array per provider name.
class SpotMarketDataProvider : public QObject
{
    Q_OBJECT

public:
    explicit SpotMarketDataProvider(QNetworkAccessManager *networkManager,
                                    QObject *parent = nullptr);

    SpotMarketProviderInfo info() const;
    bool enabled() const;
    // Whether the prices are good enough to plan with.
    bool available() const;
    ScoreEntries scoreEntries() const;

    virtual QUuid providerId() const = 0;

public slots:
    virtual void enable() = 0;
    virtual void disable() = 0;
    virtual void refreshData() = 0;

signals:
    void enabledChanged(bool enabled);
    void availableChanged(bool available);
    void scoreEntriesChanged(const ScoreEntries &scoreEntries);

protected:
    // Replaces this provider's array with the list; the file keeps nothing but
    // the providers' arrays, and a malformed file is written anew.
    void saveCache(const ScoreEntries &entries);
    ScoreEntries loadCache() const;
    // Removes this provider's array only; the other providers keep theirs.
    void clearCache();

    static QString cacheFilePath();

    QNetworkAccessManager *m_networkManager = nullptr;
    SpotMarketProviderInfo m_info;
    bool m_enabled = false;
    bool m_available = false;
    ScoreEntries m_scoreEntries;
};

QDebug operator<<(QDebug debug, const SpotMarketDataProvider *provider);

#endif // SPOTMARKETDATAPROVIDER_H

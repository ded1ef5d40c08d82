#ifndef SPOTMARKETMANAGER_H
#define SPOTMARKETMANAGER_H

#include "scoreentries.h"
#include "spotmarketdataprovider.h"
#include "spotmarketproviderinfos.h"
#include "timeframes.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QPointer>

class QNetworkAccessManager;

// Keeps the registry of price providers, the current provider and whether the
// spot market is switched on (both remembered in "energy.conf", group
// "SpotMarket"), weights the current provider's prices per calendar day and
// turns them into charging time frames.
class SpotMarketManager : public QObject
{
    Q_OBJECT

public:
    explicit SpotMarketManager(QNetworkAccessManager *networkManager, QObject *parent = nullptr);

    bool enabled() const;
    bool available() const;
    SpotMarketDataProvider *currentProvider() const;
    QUuid currentProviderId() const;
    SpotMarketProviderInfos availableProviders() const;

    bool registerProvider(SpotMarketDataProvider *provider);
    bool changeProvider(const QUuid &providerId);
    void setEnabled(bool enabled);

    // The entries of one day weighted within that day; an invalid date weights
    // the current provider's whole list at once.
    ScoreEntries weightedScoreEntries(const QDate &date) const;
    // The best frames of the current day's weighted entries for the given minutes.
    TimeFrames scheduleCharging(const QDateTime &currentDateTime, int minutes,
                                uint minimumScheduleDuration, bool currentFrameLocked) const;

    // Weighting 1.0 for the cheapest entry, 0.0 for the dearest, linear in
    // between; the result is sorted by start.
    static ScoreEntries weightScoreEntries(const ScoreEntries &scoreEntries);
    static TimeFrames scheduleChargingTime(const QDateTime &currentDateTime,
                                           const ScoreEntries &scoreEntries, int minutes,
                                           uint minimumScheduleDuration, bool currentFrameLocked);
    // Joins touching frames; a frame shorter than an hour is moved to end on
    // the next full hour when that lets it join another. Sorted by start.
    static TimeFrames fuseTimeFrames(const TimeFrames &timeFrames);

signals:
    void currentProviderChanged(SpotMarketDataProvider *provider);
    void availableChanged(bool available);
    void enabledChanged(bool enabled);
    void availableProvidersChanged();
    void scoreEntriesUpdated();

private slots:
    void onProviderScoreEntriesChanged(const ScoreEntries &scoreEntries);

private:
    void onProviderDestroyed(const QUuid &providerId);
    void storeProviderId(const QUuid &providerId);
    SpotMarketDataProvider *firstRegisteredProvider() const;

    QNetworkAccessManager *m_networkManager = nullptr;
    QPointer<SpotMarketDataProvider> m_currentProvider;
    QList<QMetaObject::Connection> m_providerConnections;
    SpotMarketProviderInfos m_providerInfos;
    QHash<QUuid, SpotMarketDataProvider *> m_providers;
    bool m_enabled = false;
    QHash<QDate, ScoreEntries> m_weightedScoreEntries;
};

#endif // SPOTMARKETMANAGER_H

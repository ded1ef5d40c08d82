#ifndef SPOTMARKETDATAPROVIDERAWATTAR_H
#define SPOTMARKETDATAPROVIDERAWATTAR_H

#include "spotmarketdataprovider.h"

#include <QDateTime>
#include <QTimer>
#include <QUrl>

class QNetworkReply;

// Day-ahead prices of the outside price service, one endpoint per country.
// Once enabled it checks every minute whether its prices are older than an
// hour and fetches them again when they are.
class SpotMarketDataProviderAwattar : public SpotMarketDataProvider
{
    Q_OBJECT

public:
    enum AwattarCountry { AwattarCountryAustria = 0, AwattarCountryGermany = 1 };
    Q_ENUM(AwattarCountry)

    // Replaces the service's base URL (tests, proxies, local mirrors); the
    // endpoint path "/v1/marketdata" is appended to the replacement's own path.
    static constexpr const char *baseUrlVariable = "TEVRA_SPOTMARKET_BASE_URL";

    SpotMarketDataProviderAwattar(QNetworkAccessManager *networkManager, AwattarCountry country,
                                  QObject *parent = nullptr);

    QUuid providerId() const override;
    QLocale::Country country() const;
    // The endpoint the next refresh asks.
    QUrl endpoint() const;

    // A request that gets no complete answer within this time fails like a
    // network error (default 30 s).
    int requestTimeout() const;
    void setRequestTimeout(int milliseconds);

public slots:
    void enable() override;
    void disable() override;
    void refreshData() override;

private slots:
    void onRefreshTimout();
    void evaluateAvailable();

private:
    void onReplyFinished(QNetworkReply *reply);

    AwattarCountry m_awattarCountry;
    QLocale::Country m_country = QLocale::Austria;
    QTimer m_refreshTimer;
    QDateTime m_lastUpdate;
    int m_requestTimeout = 30000;
};

#endif // SPOTMARKETDATAPROVIDERAWATTAR_H

/*
 * Fetches day-ahead prices from an HTTP market-data endpoint for one of two countries and keeps
 * them as score entries. A repeating one-minute timer drives the work: it fetches once the last
 * good reply is over an hour old, then re-checks availability, which needs the provider enabled
 * and at least ten future slots. Enabling first restores the unexpired slots from the score cache,
 * so planning can start before the first reply. Each good reply replaces the list, saves it to the
 * cache and notifies listeners, while a failed one leaves everything as it was.
 */
#include "spotmarketdataproviderawattar.h"
#include "tevraenergylogging.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
const QString endpointPath = QStringLiteral("/v1/marketdata");
// Fewer future slots than this are not worth planning with.
const int minimumFutureSlots = 10;
// One minute in milliseconds, the period of the refresh timer.
const int refreshInterval = 60 * 1000;
// One hour in seconds; data older than this is fetched again.
const int maximumDataAge = 3600;
} // namespace

SpotMarketDataProviderAwattar::SpotMarketDataProviderAwattar(QNetworkAccessManager *networkManager,
                                                             AwattarCountry country,
                                                             QObject *parent)
    : SpotMarketDataProvider(networkManager, parent)
    , m_awattarCountry(country)
{
    QString name;
    QUrl website;
    // Any value other than Germany is set up as Austria.
    if (country == AwattarCountryGermany) {
        name = QStringLiteral("aWATTar DE");
        m_country = QLocale::Germany;
        website = QUrl(QStringLiteral("https://www.awattar.de"));
    } else {
        name = QStringLiteral("aWATTar AT");
        m_country = QLocale::Austria;
        website = QUrl(QStringLiteral("https://www.awattar.at"));
    }
    m_info = SpotMarketProviderInfo(providerId(), name, m_country, website);

    m_refreshTimer.setInterval(refreshInterval);
    m_refreshTimer.setSingleShot(false);
    connect(&m_refreshTimer, &QTimer::timeout, this,
            &SpotMarketDataProviderAwattar::onRefreshTimout);

    // Runs while still disabled, so the provider stays unavailable until it is enabled.
    evaluateAvailable();
}

QUuid SpotMarketDataProviderAwattar::providerId() const
{
    if (m_awattarCountry == AwattarCountryGermany)
        return QUuid(QStringLiteral("0ca6ad88-e243-438d-a0f8-986cecf61834"));
    return QUuid(QStringLiteral("5196b3cc-b2ee-46d6-b63a-7af2cf70ba67"));
}

QLocale::Country SpotMarketDataProviderAwattar::country() const
{
    return m_country;
}

QUrl SpotMarketDataProviderAwattar::endpoint() const
{
    QUrl url(m_awattarCountry == AwattarCountryGermany ? QStringLiteral("https://api.awattar.de")
                                                       : QStringLiteral("https://api.awattar.at"));
    // An environment variable can point the requests at another server; the override must parse in
    // strict mode and have a host, or the default stays.
    const QString baseUrl = qEnvironmentVariable(baseUrlVariable);
    if (!baseUrl.isEmpty()) {
        const QUrl replacement(baseUrl, QUrl::StrictMode);
        if (replacement.isValid() && !replacement.host().isEmpty())
            url = replacement;
        else
            qCWarning(dcTevraEnergy())
                << this << "ignoring the invalid" << baseUrlVariable << baseUrl;
    }
    QString path = url.path();
    // Dropping a trailing slash joins the paths cleanly: a base path "/api/" gives
    // "/api/v1/marketdata", and the default's empty path gives "/v1/marketdata".
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + endpointPath);
    return url;
}

int SpotMarketDataProviderAwattar::requestTimeout() const
{
    return m_requestTimeout;
}

void SpotMarketDataProviderAwattar::setRequestTimeout(int milliseconds)
{
    m_requestTimeout = milliseconds;
}

void SpotMarketDataProviderAwattar::enable()
{
    // start() also restarts a running timer, so the next tick comes a full minute after enabling.
    m_refreshTimer.start();
    if (!m_enabled) {
        m_enabled = true;
        emit enabledChanged(true);
    }

    const QDateTime now = QDateTime::currentDateTime();
    ScoreEntries cached;
    for (const ScoreEntry &entry : loadCache()) {
        // Slots that already ended are dropped; a slot still running is kept.
        if (entry.endDateTime() >= now)
            cached.append(entry);
    }
    m_scoreEntries = cached;
    qCDebug(dcTevraEnergy()) << this << "having" << m_scoreEntries.count()
                             << "scores available from cache.";
    // Emitted even when the cache held nothing, so listeners drop any earlier list.
    emit scoreEntriesChanged(m_scoreEntries);

    // Fetches at once unless a good reply came within the last hour; with no last update yet, it
    // always fetches.
    onRefreshTimout();
}

void SpotMarketDataProviderAwattar::disable()
{
    // The price list stays; only availability drops, since evaluateAvailable needs the provider
    // enabled.
    m_refreshTimer.stop();
    if (m_enabled) {
        m_enabled = false;
        emit enabledChanged(false);
    }
    evaluateAvailable();
}

void SpotMarketDataProviderAwattar::refreshData()
{
    if (!m_networkManager) {
        qCWarning(dcTevraEnergy()) << this << "cannot refresh data without a network manager.";
        return;
    }
    const QUrl url = endpoint();
    qCDebug(dcTevraEnergy()) << this << "refresh data" << url.toString();
    QNetworkRequest request(url);
    request.setTransferTimeout(m_requestTimeout);
    QNetworkReply *reply = m_networkManager->get(request);
    // Both handlers run on finished; deleteLater deletes only after control returns to the event
    // loop, so the reply is still alive inside onReplyFinished.
    connect(reply, &QNetworkReply::finished, reply, &QNetworkReply::deleteLater);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onReplyFinished(reply); });
}

void SpotMarketDataProviderAwattar::onRefreshTimout()
{
    // A null last update counts as older than anything.
    const QDateTime now = QDateTime::currentDateTime();
    // With a last update at 10:00, ticks up to 11:00 fetch nothing and the first tick after 11:00
    // fetches.
    if (m_lastUpdate.isNull() || m_lastUpdate < now.addSecs(-maximumDataAge))
        refreshData();
    // Checked on every tick, so as slots pass and fewer than ten future ones remain, the provider
    // becomes unavailable even without a fetch.
    evaluateAvailable();
}

void SpotMarketDataProviderAwattar::onReplyFinished(QNetworkReply *reply)
{
    // Every failure keeps the previous list, the cache and the last update.
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(dcTevraEnergy())
            << this << "Failed to refresh data. Reply finished with error:" << reply->errorString();
        evaluateAvailable();
        return;
    }

    // Only status 200 is accepted; any other code counts as a failure.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) {
        qCWarning(dcTevraEnergy())
            << this << "Failed to refresh data. HTTP returned status:" << status;
        evaluateAvailable();
        return;
    }

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCWarning(dcTevraEnergy())
            << this << "Failed to refresh data. The payload contains invalid JSON data:"
            << error.errorString();
        evaluateAvailable();
        return;
    }

    // A valid reply counts as an update even when it holds no usable data.
    m_lastUpdate = QDateTime::currentDateTime();

    ScoreEntries entries;
    const QVariantList slotList
        = document.toVariant().toMap().value(QStringLiteral("data")).toList();
    for (const QVariant &slotVariant : slotList) {
        const QVariantMap slot = slotVariant.toMap();
        ScoreEntry entry;
        entry.setValue(slot.value(QStringLiteral("marketprice")).toDouble());
        // The timestamps are read as milliseconds since the epoch.
        entry.setStartDateTime(QDateTime::fromMSecsSinceEpoch(
            static_cast<qint64>(slot.value(QStringLiteral("start_timestamp")).toULongLong())));
        entry.setEndDateTime(QDateTime::fromMSecsSinceEpoch(
            static_cast<qint64>(slot.value(QStringLiteral("end_timestamp")).toULongLong())));
        entries.append(entry);
    }
    m_scoreEntries = entries;

    // The cache receives the full list as received, including slots already past.
    saveCache(m_scoreEntries);
    evaluateAvailable();
    emit scoreEntriesChanged(m_scoreEntries);
}

void SpotMarketDataProviderAwattar::evaluateAvailable()
{
    const int count = m_scoreEntries.availableFutureSchedules(QDateTime::currentDateTime());
    // While enabled, 12 future slots make the provider available and 9 do not.
    const bool availableNow = m_enabled && count >= minimumFutureSlots;
    // Signals only on a change, so repeated ticks with the same result stay quiet.
    if (availableNow && !m_available) {
        qCDebug(dcTevraEnergy()) << this << "is now available and has" << count
                                 << "schedules into the future until"
                                 << m_scoreEntries.last().endDateTime().toString(
                                        QStringLiteral("dd.MM.yyyy hh:mm"));
        m_available = true;
        emit availableChanged(true);
    } else if (!availableNow && m_available) {
        qCDebug(dcTevraEnergy()) << this << "is not available any more.";
        m_available = false;
        emit availableChanged(false);
    }
}

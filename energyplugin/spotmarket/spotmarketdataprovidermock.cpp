/*
 * Loads a recorded JSON price list once, rebased onto a chosen day, and then serves windows of it
 * as a simulated clock advances. prepareResourceData must run first: it fills m_preparedEntries
 * and drops the cache. setCurrentDateTime is the clock. While enabled, each call whose minute is
 * zero runs refreshData. refreshData finds the prepared slot holding the current time and cuts out
 * the window a day-ahead market would show. It publishes that window through scoreEntriesChanged
 * and the cache only when it differs from the last one.
 */
#include "spotmarketdataprovidermock.h"
#include "tevraenergylogging.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString logTimeFormat = QStringLiteral("yyyy.MM.dd hh:mm:ss");
// A shorter offer is not enough to call the market available.
const int minimumAvailableSlots = 12;
} // namespace

SpotMarketDataProviderMock::SpotMarketDataProviderMock(QNetworkAccessManager *networkManager,
                                                       QObject *parent)
    : SpotMarketDataProvider(networkManager, parent)
{
    m_info = SpotMarketProviderInfo(providerId(), QStringLiteral("Mock provider"), QLocale::Austria,
                                    QUrl(QStringLiteral("https://tevra.io")));
}

QUuid SpotMarketDataProviderMock::providerId() const
{
    return QUuid(QStringLiteral("ad20a785-34a6-4326-aa20-c2f0d202ef64"));
}

bool SpotMarketDataProviderMock::prepareResourceData(const QString &resource,
                                                     const QDateTime &startDateTime)
{
    qCDebug(dcTevraEnergy()) << this << "Loading resource" << resource
                             << "and prepare data for start date time"
                             << startDateTime.toUTC().toString(logTimeFormat);

    QFile file(resource);
    // A missing or unreadable file returns false and leaves the prepared entries and the cache as
    // they were.
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(dcTevraEnergy())
            << this << "failed to read from resource file" << resource << file.errorString();
        return false;
    }

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // Invalid JSON also returns false before anything is cleared, so the previous dataset stays
    // usable.
    if (error.error != QJsonParseError::NoError) {
        qCWarning(dcTevraEnergy())
            << this << "Failed to read resource data. The resource invalid JSON data:"
            << error.errorString();
        return false;
    }

    // Only a successful parse gets here; the old cache and entries are dropped so that no slot of
    // an earlier dataset survives.
    clearCache();
    m_preparedEntries.clear();

    const QDateTime base(startDateTime.toUTC().date(), QTime(0, 0), Qt::UTC);
    // A document whose top level is not an array yields an empty array, so nothing is prepared and
    // the call still returns true.
    const QJsonArray slotList = document.array();
    qint64 first = 0;
    for (int i = 0; i < slotList.count(); ++i) {
        const QVariantMap slot = slotList.at(i).toObject().toVariantMap();
        // Timestamps are taken as milliseconds and only their differences matter: with a first
        // start of T, a slot from T + 3600000 to T + 7200000 lands at 01:00 to 02:00 UTC of the
        // start date.
        const qint64 start
            = static_cast<qint64>(slot.value(QStringLiteral("start_timestamp")).toULongLong());
        const qint64 end
            = static_cast<qint64>(slot.value(QStringLiteral("end_timestamp")).toULongLong());
        if (i == 0)
            first = start;
        ScoreEntry entry;
        entry.setStartDateTime(base.addMSecs(start - first));
        entry.setEndDateTime(entry.startDateTime().addMSecs(end - start));
        entry.setValue(slot.value(QStringLiteral("marketprice")).toDouble());
        m_preparedEntries.append(entry);
    }

    if (m_preparedEntries.isEmpty()) {
        qCDebug(dcTevraEnergy()) << this
                                 << "Prepared successfully resource data. Scores available: 0";
    } else {
        qCDebug(dcTevraEnergy()) << this << "Prepared successfully resource data. Scores available:"
                                 << m_preparedEntries.count()
                                 << m_preparedEntries.first().startDateTime().toString(
                                        logTimeFormat)
                                 << m_preparedEntries.last().endDateTime().toString(logTimeFormat);
    }
    return true;
}

ScoreEntries SpotMarketDataProviderMock::preparedEntries() const
{
    return m_preparedEntries;
}

QDateTime SpotMarketDataProviderMock::currentDateTime() const
{
    return m_currentDateTime;
}

void SpotMarketDataProviderMock::setCurrentDateTime(const QDateTime &currentDateTime)
{
    m_currentDateTime = currentDateTime;
    // Only the minute is checked, so 13:00:30 also triggers a refresh, and a clock set twice
    // within the same minute refreshes twice.
    if (m_enabled && m_currentDateTime.time().minute() == 0)
        refreshData();
}

void SpotMarketDataProviderMock::enable()
{
    m_enabled = true;
    emit enabledChanged(true);
}

// Both signals fire even when the provider was already disabled; the offered entries are kept.
void SpotMarketDataProviderMock::disable()
{
    m_enabled = false;
    m_available = false;
    emit enabledChanged(false);
    emit availableChanged(false);
}

void SpotMarketDataProviderMock::refreshData()
{
    if (m_currentDateTime.isNull())
        return;

    qCDebug(dcTevraEnergy()) << this << "Refresh data for the current date time"
                             << m_currentDateTime.toUTC().toString(logTimeFormat);

    int index = -1;
    for (int i = 0; i < m_preparedEntries.count(); ++i) {
        if (m_preparedEntries.at(i).contains(m_currentDateTime)) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        qCWarning(dcTevraEnergy()) << this << "Could not refresh data, no prepared data for"
                                   << m_currentDateTime.toUTC().toString(logTimeFormat);
        return;
    }

    // Before noon the day-ahead market offers the rest of the day, from noon on
    // also the whole next day.
    const QTime time = m_currentDateTime.time();
    // The window is counted in entries, one per hour for an hourly dataset: at 09:00 it takes 24 -
    // 9 = 15 entries, at 14:00 it takes 48 - 14 = 34.
    const int hours = time < QTime(12, 0) ? 24 - time.hour() : 48 - time.hour();
    // A window running past the prepared data changes nothing, so the last offer and the
    // availability stay.
    if (index + hours > m_preparedEntries.count()) {
        qCWarning(dcTevraEnergy())
            << this << "Could not refresh data, not enough prepared data available.";
        return;
    }

    const ScoreEntries offered = m_preparedEntries.mid(index, hours);
    // Availability is only raised here, and it is emitted again on every refresh that gets this
    // far; only disable lowers it.
    if (offered.count() >= minimumAvailableSlots) {
        m_available = true;
        emit availableChanged(true);
    }
    // An unchanged offer sends no signal and writes no cache.
    if (offered == m_scoreEntries)
        return;

    m_scoreEntries = offered;
    emit scoreEntriesChanged(m_scoreEntries);
    saveCache(m_scoreEntries);
}

/*
 * Tests the day-ahead price provider, the spot-market manager and the score cache against a local
 * HTTP price service, which is started once per run on the port from TEVRA_TEST_PORT_BASE.
 * initTestCase fixes the time zone to Vienna and starts the service. init then gives each test a
 * fresh network manager and points the provider's base-URL variable at the service. It also
 * deletes the settings and cache files, or directories left in their place, and resets the service
 * to a good reply of twelve hourly slots. The namespace helpers build slot lists, write hand-made
 * cache arrays and read or write the SpotMarket group of the energy settings, so each test can set
 * up disk state before a provider or manager reads it.
 */
#include "cacheprobe.h"
#include "energysettings.h"
#include "priceservicestandin.h"
#include "spotmarketdataproviderawattar.h"
#include "spotmarketdataprovidermock.h"
#include "spotmarketmanager.h"
#include "testzone.h"

#include <tevra/tevrasettings.h>
#include <tevratests/filesizelimit.h>
#include <tevratests/settingsreparse.h>
#include <tevratests/warningcollector.h>

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>
#include <memory>

namespace {
// Provider ids as the manager and the providerId setting use them; each test compares against
// these rather than against names.
const QUuid austriaId(QStringLiteral("5196b3cc-b2ee-46d6-b63a-7af2cf70ba67"));
const QUuid germanyId(QStringLiteral("0ca6ad88-e243-438d-a0f8-986cecf61834"));
const QUuid mockId(QStringLiteral("ad20a785-34a6-4326-aa20-c2f0d202ef64"));

// Hourly slots of which two have ended and the rest end in the future.
QJsonArray slotsAroundNow(int futureSlots)
{
    // futureSlots + 2 prices, rising by one from 100, so each slot's price also gives its
    // position.
    QVector<double> prices;
    for (int i = 0; i < futureSlots + 2; ++i)
        prices.append(100 + i);
    // The first slot starts two and a half hours ago, so slots 0 and 1 ended 1.5 h and 0.5 h ago
    // and slot 2 runs across now. With futureSlots = 10, that is twelve slots priced 100 to 111,
    // of which ten are still running or to come.
    return PriceServiceStandIn::hourlySlots(QDateTime::currentDateTime().addSecs(-2 * 3600 - 1800),
                                            prices);
}

// Slots on a fixed UTC day, so the results do not depend on the clock. Each value is 10.5 * i, so
// the third entry is 21.0. Each weighting is 0.5, which cacheRoundTrip shows reads back as 0.
ScoreEntries hourlyEntries(int count)
{
    ScoreEntries entries;
    const QDateTime start(QDate(2024, 3, 5), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        ScoreEntry entry;
        entry.setStartDateTime(start.addSecs(3600 * i));
        entry.setEndDateTime(start.addSecs(3600 * (i + 1)));
        entry.setValue(10.5 * i);
        entry.setWeighting(0.5);
        entries.append(entry);
    }
    return entries;
}

// Writes a two-day dataset to the file and lets the enabled mock offer its first day.
bool replayFirstDay(SpotMarketDataProviderMock &mock, QTemporaryFile &dataset)
{
    // The file is closed again before the mock reads it by name, so the JSON is on disk when
    // prepareResourceData opens it.
    if (!dataset.open())
        return false;
    dataset.write(
        QJsonDocument(PriceServiceStandIn::hourlySlots(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
                                                       QVector<double>(48, 100.0)))
            .toJson());
    dataset.close();
    // The dataset's own dates start at the epoch. The mock is given this start instead and is
    // expected to offer 24 of the 48 slots at that current time.
    const QDateTime start(QDate(2024, 3, 5), QTime(0, 0), Qt::UTC);
    if (!mock.prepareResourceData(dataset.fileName(), start))
        return false;
    mock.enable();
    mock.setCurrentDateTime(start);
    return mock.scoreEntries().count() == 24;
}

// A score cache element as a hand may leave it: its keys and values; a key
// whose value is invalid is left out.
using CachedSlot = QVariantMap;

// A valid one-hour slot. Tests overwrite single keys of it to damage it.
CachedSlot cachedSlot(const QDateTime &start, const QVariant &value)
{
    return CachedSlot {{QStringLiteral("startDateTime"), start},
                       {QStringLiteral("endDateTime"), start.addSecs(3600)},
                       {QStringLiteral("value"), value}};
}

// Writes the Austrian array under a size entry that may claim more than it holds.
void writeCachedSlots(const QList<CachedSlot> &cachedSlots, int claimedSize)
{
    // Writes through QSettings directly, around CacheProbe, so the file can hold what a save would
    // not write.
    QSettings cache(CacheProbe::cacheFilePath(), QSettings::IniFormat);
    // The declared size is claimedSize, not the number of elements written. A larger value makes
    // the size entry claim slots that are absent.
    cache.beginWriteArray(QStringLiteral("aWATTar AT"), claimedSize);
    for (int i = 0; i < cachedSlots.count(); ++i) {
        cache.setArrayIndex(i);
        for (auto key = cachedSlots.at(i).cbegin(); key != cachedSlots.at(i).cend(); ++key) {
            // Invalid values are skipped, so such a key is absent from the element rather than
            // empty.
            if (key.value().isValid())
                cache.setValue(key.key(), key.value());
        }
    }
    cache.endArray();
}

// Reads a key of the SpotMarket group of the energy settings as a fresh process would, through a
// new EnergySettings each call.
QVariant storedSpotMarketValue(const QString &key)
{
    EnergySettings settings;
    settings.beginGroup(QStringLiteral("SpotMarket"));
    return settings.value(key);
}

// The score cache's text when it holds five Austrian slots and two German ones.
QByteArray cachedArraysText()
{
    // Five Austrian and two German slots are saved through the cache's own writer. The file's
    // bytes are returned, or an empty array if it cannot be opened, which callers check.
    CacheProbe(QStringLiteral("aWATTar AT")).saveCache(hourlyEntries(5));
    CacheProbe(QStringLiteral("aWATTar DE")).saveCache(hourlyEntries(2));
    QFile file(CacheProbe::cacheFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes a SpotMarket key before a manager is built, so the manager reads it at construction.
void storeSpotMarketValue(const QString &key, const QVariant &value)
{
    EnergySettings settings;
    settings.beginGroup(QStringLiteral("SpotMarket"));
    settings.setValue(key, value);
}
} // namespace

// The day-ahead provider against a local stand-in of the price service, the
// spot-market manager's registry, switch and settings, and the score cache.
class SpotMarketProvidersTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests. init runs before each test, so the service and zone set here are
    // shared across tests.
    void initTestCase();
    void init();

    void providerIdentity_data();
    void providerIdentity();
    void endpoint_data();
    void endpoint();
    void enableFetchesAndRestores();
    void replies_data();
    void replies();

    void cacheRoundTrip_data();
    void cacheRoundTrip();
    void cacheKeepsTheRepeatedHour();
    void cachedDateTimeForms_data();
    void cachedDateTimeForms();
    void cacheKeepsProvidersApart();
    void clearCacheOnFullDisk();
    void cacheSkipsUnusableSlots_data();
    void cacheSkipsUnusableSlots();
    void cacheKeepsOnlyProviderArrays_data();
    void cacheKeepsOnlyProviderArrays();
    void cacheSavedAgain_data();
    void cacheSavedAgain();

    void managerRegistry();
    void managerChangeProvider();
    void managerEnabling();
    void managerRestoresFromSettings();
    void storedSpotMarketValues_data();
    void storedSpotMarketValues();

    void unstorableWrite_data();
    void unstorableWrite();

private:
    // An enabled Austrian provider holding the stand-in's good reply.
    bool fetchGoodReply(SpotMarketDataProviderAwattar *provider);

    // Made anew for each test: a reply that an earlier test left on its way
    // goes with its manager and never reaches a later test's spies.
    std::unique_ptr<QNetworkAccessManager> m_network;
    // One local price service for the whole run. Tests switch its reply mode, status and slots,
    // and init resets them.
    PriceServiceStandIn m_standIn;
    // The service's encoded base URL, set as the provider's variable before each test.
    QByteArray m_baseUrl;
};

void SpotMarketProvidersTest::initTestCase()
{
    // The day the clocks go back, as the price service's Austrian customers live it.
    TestZone::use("Europe/Vienna");
    // At 00:30 UTC on the day the clocks go back, Vienna still shows 02:30, i.e. UTC+2. This fails
    // early if the zone data is missing.
    QCOMPARE(QDateTime(QDate(2022, 10, 30), QTime(0, 30), Qt::UTC).toLocalTime().time(),
             QTime(2, 30));
    // Requests to the local service go straight to it, not through a system proxy.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    // An unset or unparsable variable reads as 0, which the next check turns into a failure.
    const quint16 port = static_cast<quint16>(qEnvironmentVariableIntValue("TEVRA_TEST_PORT_BASE"));
    QVERIFY2(port > 0, "TEVRA_TEST_PORT_BASE is not set");
    QVERIFY(m_standIn.listen(port));
    m_baseUrl = m_standIn.baseUrl().toEncoded();
}

void SpotMarketProvidersTest::init()
{
    // A fresh manager per test, so replies left from earlier tests go with the old one.
    m_network = std::make_unique<QNetworkAccessManager>();
    // Any provider built during a test asks the local service, unless a test unsets or replaces
    // the variable.
    qputenv(SpotMarketDataProviderAwattar::baseUrlVariable, m_baseUrl);
    QFile::remove(TevraSettings::settingsPath() + "/energy.conf");
    QFile::remove(TevraSettings::cachePath() + "/tevra-energy-spotmarket-data.cache");
    // Some tests put a directory in their place.
    QDir(TevraSettings::settingsPath() + "/energy.conf").removeRecursively();
    // Removing the directories as well lets unstorableWrite leave one behind without breaking
    // later tests.
    QDir(TevraSettings::cachePath() + "/tevra-energy-spotmarket-data.cache").removeRecursively();
    m_standIn.setReplyMode(PriceServiceStandIn::ReplyGood);
    // Twelve slots, ten of them running or to come, as fetchGoodReply expects.
    m_standIn.setPriceSlots(slotsAroundNow(10));
}

bool SpotMarketProvidersTest::fetchGoodReply(SpotMarketDataProviderAwattar *provider)
{
    // The spy exists before enable(), so a reply that finishes at once is still counted.
    QSignalSpy finishedSpy(m_network.get(), &QNetworkAccessManager::finished);
    provider->enable();
    // 12 is the count init's slots give, i.e. slotsAroundNow(10) plus nothing dropped.
    return finishedSpy.wait(10000) && provider->available()
        && provider->scoreEntries().count() == 12;
}

void SpotMarketProvidersTest::providerIdentity_data()
{
    // Providers are built from this column, so a negative value picks the mock and other values
    // are cast to the country enum.
    QTest::addColumn<int>("awattarCountry"); // -1: the mock provider
    QTest::addColumn<QUuid>("providerId");
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("country");
    QTest::addColumn<QString>("printed");

    QTest::newRow("Austria") << int(SpotMarketDataProviderAwattar::AwattarCountryAustria)
                             << austriaId << "aWATTar AT" << 14u
                             << "SpotMarktDataProvider(\"aWATTar AT\", QLocale::Austria)";
    QTest::newRow("Germany") << int(SpotMarketDataProviderAwattar::AwattarCountryGermany)
                             << germanyId << "aWATTar DE" << 82u
                             << "SpotMarktDataProvider(\"aWATTar DE\", QLocale::Germany)";
    QTest::newRow("mock") << -1 << mockId << "Mock provider" << 14u
                          << "SpotMarktDataProvider(\"Mock provider\", QLocale::Austria)";
}

void SpotMarketProvidersTest::providerIdentity()
{
    QFETCH(int, awattarCountry);
    QFETCH(QUuid, providerId);
    QFETCH(QString, name);
    QFETCH(uint, country);
    QFETCH(QString, printed);

    QScopedPointer<SpotMarketDataProvider> provider;
    if (awattarCountry < 0)
        provider.reset(new SpotMarketDataProviderMock(m_network.get()));
    else
        provider.reset(new SpotMarketDataProviderAwattar(
            m_network.get(),
            static_cast<SpotMarketDataProviderAwattar::AwattarCountry>(awattarCountry)));

    QCOMPARE(provider->providerId(), providerId);
    QCOMPARE(provider->info().providerId(), providerId);
    QCOMPARE(provider->info().name(), name);
    QCOMPARE(provider->info().country(), country);
    // Only the scheme of the website is checked, not its host.
    QVERIFY(provider->info().website().scheme() == QLatin1String("https"));
    // A new provider is neither enabled nor available and holds no entries until it is enabled.
    QVERIFY(!provider->enabled());
    QVERIFY(!provider->available());
    QVERIFY(provider->scoreEntries().isEmpty());

    QString text;
    // QDebug adds a trailing space, hence the trim.
    QDebug(&text) << provider.data();
    QCOMPARE(text.trimmed(), printed);
}

void SpotMarketProvidersTest::endpoint_data()
{
    QTest::addColumn<int>("awattarCountry");
    QTest::addColumn<QByteArray>("baseUrl"); // empty: variable unset
    QTest::addColumn<QString>("expectedEndpoint");
    QTest::addColumn<bool>("expectWarning");

    // An empty base URL unsets the variable, so the country's default host is used.
    QTest::newRow("Austria") << 0 << QByteArray() << "https://api.awattar.at/v1/marketdata"
                             << false;
    QTest::newRow("Germany") << 1 << QByteArray() << "https://api.awattar.de/v1/marketdata"
                             << false;
    QTest::newRow("replaced host") << 1 << QByteArray("http://127.0.0.1:20799")
                                   << "http://127.0.0.1:20799/v1/marketdata" << false;
    // The base's own path is kept and the endpoint path appended to it, without a double slash.
    QTest::newRow("mirror with a path")
        << 0 << QByteArray("http://mirror.example:8080/prices/")
        << "http://mirror.example:8080/prices/v1/marketdata" << false;
    // A value that is not a URL falls back to the default host and is expected to log a warning.
    QTest::newRow("invalid replacement")
        << 0 << QByteArray("no url at all") << "https://api.awattar.at/v1/marketdata" << true;
}

void SpotMarketProvidersTest::endpoint()
{
    QFETCH(int, awattarCountry);
    QFETCH(QByteArray, baseUrl);
    QFETCH(QString, expectedEndpoint);
    QFETCH(bool, expectWarning);

    // init sets the variable for every test, so it must be cleared here for the default rows.
    if (baseUrl.isEmpty())
        qunsetenv(SpotMarketDataProviderAwattar::baseUrlVariable);
    else
        qputenv(SpotMarketDataProviderAwattar::baseUrlVariable, baseUrl);

    // The variable is set before construction, so the provider reads whatever is set now.
    SpotMarketDataProviderAwattar provider(
        m_network.get(),
        static_cast<SpotMarketDataProviderAwattar::AwattarCountry>(awattarCountry));
    if (expectWarning)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ignoring the invalid"));
    // endpoint() is compared as a string, so a changed scheme, port or trailing slash fails the
    // row.
    QCOMPARE(provider.endpoint().toString(), expectedEndpoint);
}

void SpotMarketProvidersTest::enableFetchesAndRestores()
{
    SpotMarketDataProviderAwattar provider(m_network.get(),
                                           SpotMarketDataProviderAwattar::AwattarCountryAustria);
    QSignalSpy enabledSpy(&provider, &SpotMarketDataProvider::enabledChanged);
    QSignalSpy availableSpy(&provider, &SpotMarketDataProvider::availableChanged);
    QSignalSpy entriesSpy(&provider, &SpotMarketDataProvider::scoreEntriesChanged);
    // A baseline, since requests of earlier tests may already have been counted.
    const int requestsBefore = m_standIn.requestCount();

    // Nothing cached yet: an empty list first, then the service's reply.
    QVERIFY(fetchGoodReply(&provider));
    QCOMPARE(m_standIn.requestCount(), requestsBefore + 1);
    QCOMPARE(m_standIn.lastRequestPath(), QStringLiteral("/v1/marketdata"));
    QCOMPARE(enabledSpy.count(), 1);
    // Two changes: an empty list from the empty cache at enable, then the twelve fetched slots.
    QCOMPARE(entriesSpy.count(), 2);
    QVERIFY(entriesSpy.first().first().value<ScoreEntries>().isEmpty());
    QCOMPARE(entriesSpy.last().first().value<ScoreEntries>().count(), 12);
    // A single availability change for the whole fetch.
    QCOMPARE(availableSpy.count(), 1);

    // The same data once more changes nothing about availability.
    QSignalSpy finishedSpy(m_network.get(), &QNetworkAccessManager::finished);
    // Same slots again, so availableSpy must stay at 1.
    provider.refreshData();
    QVERIFY(finishedSpy.wait(10000));
    QCOMPARE(availableSpy.count(), 1);

    // Enabling again restores the cache without the ended slots and, with
    // fresh data, asks the service nothing.
    provider.enable();
    QCOMPARE(enabledSpy.count(), 1);
    QCOMPARE(provider.scoreEntries().count(), 10);
    QCOMPARE(m_standIn.requestCount(), requestsBefore + 2);
    QVERIFY(provider.available());

    // A new provider starts from the cache as well.
    SpotMarketDataProviderAwattar restored(m_network.get(),
                                           SpotMarketDataProviderAwattar::AwattarCountryAustria);
    // The service stays silent and the provider times out after 200 ms, so only the cache can
    // supply its entries.
    m_standIn.setReplyMode(PriceServiceStandIn::ReplyNoAnswer);
    restored.setRequestTimeout(200);
    QSignalSpy restoredFinishedSpy(m_network.get(), &QNetworkAccessManager::finished);
    // Registered before enable(), since the timeout warning comes while the spy waits.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Failed to refresh data"));
    restored.enable();
    // Read from the cache during enable(), before any reply.
    QCOMPARE(restored.scoreEntries().count(), 10);
    QVERIFY(restoredFinishedSpy.wait(10000));
    // The failed request leaves the cached entries, and the provider still counts as available.
    QVERIFY(restored.available());

    // Disabling clears enabled and available, but the held entries stay at 10.
    provider.disable();
    QCOMPARE(enabledSpy.count(), 2);
    QCOMPARE(enabledSpy.last().first().toBool(), false);
    QCOMPARE(availableSpy.count(), 2);
    QCOMPARE(availableSpy.last().first().toBool(), false);
    QCOMPARE(provider.scoreEntries().count(), 10);
}

void SpotMarketProvidersTest::replies_data()
{
    QTest::addColumn<PriceServiceStandIn::ReplyMode>("replyMode");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("futureSlots");
    QTest::addColumn<QString>("expectedWarning");
    QTest::addColumn<int>("expectedCount");
    QTest::addColumn<bool>("expectedAvailable");

    // Nine future slots: all 11 are held, but the provider is not available, while ten future
    // slots made it available.
    QTest::newRow("nine future slots")
        << PriceServiceStandIn::ReplyGood << 200 << 9 << QString() << 11 << false;
    // A successful reply without slots replaces the list, leaving 0 entries and no availability.
    QTest::newRow("empty data") << PriceServiceStandIn::ReplyEmptyData << 200 << 10 << QString()
                                << 0 << false;
    // Each failing reply keeps the 12 slots of the good fetch and keeps the provider available,
    // with a matching warning.
    QTest::newRow("malformed JSON")
        << PriceServiceStandIn::ReplyMalformedJson << 200 << 10
        << "Failed to refresh data. The payload contains invalid JSON data:" << 12 << true;
    QTest::newRow("HTTP error") << PriceServiceStandIn::ReplyHttpError << 500 << 10
                                << "Failed to refresh data. Reply finished with error:" << 12
                                << true;
    // Status 204 counts as a failure even though it is not an error status.
    QTest::newRow("HTTP no content")
        << PriceServiceStandIn::ReplyHttpError << 204 << 10
        << "Failed to refresh data. HTTP returned status: 204" << 12 << true;
    QTest::newRow("no answer") << PriceServiceStandIn::ReplyNoAnswer << 200 << 10
                               << "Failed to refresh data. Reply finished with error:" << 12
                               << true;
}

void SpotMarketProvidersTest::replies()
{
    QFETCH(PriceServiceStandIn::ReplyMode, replyMode);
    QFETCH(int, status);
    QFETCH(int, futureSlots);
    QFETCH(QString, expectedWarning);
    QFETCH(int, expectedCount);
    QFETCH(bool, expectedAvailable);

    SpotMarketDataProviderAwattar provider(m_network.get(),
                                           SpotMarketDataProviderAwattar::AwattarCountryAustria);
    // 300 ms lets the no-answer row end in a timeout well within the 10 s wait.
    provider.setRequestTimeout(300);
    // A good fetch first, so every row starts from 12 held slots.
    QVERIFY(fetchGoodReply(&provider));

    m_standIn.setReplyMode(replyMode);
    m_standIn.setHttpErrorStatus(status);
    m_standIn.setPriceSlots(slotsAroundNow(futureSlots));
    if (!expectedWarning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QRegularExpression::escape(expectedWarning)));
    QSignalSpy finishedSpy(m_network.get(), &QNetworkAccessManager::finished);
    provider.refreshData();
    QVERIFY(finishedSpy.wait(10000));

    QCOMPARE(provider.scoreEntries().count(), expectedCount);
    QCOMPARE(provider.available(), expectedAvailable);
    // The cache holds what the provider holds: a failure overwrites nothing.
    CacheProbe cache(provider.info().name());
    // Both a replaced list and a kept one must match the cache.
    QCOMPARE(cache.loadCache().count(), expectedCount);
}

void SpotMarketProvidersTest::cacheRoundTrip_data()
{
    QTest::addColumn<QVector<int>>("savedCounts");

    QTest::newRow("empty") << QVector<int> {0};
    QTest::newRow("three") << QVector<int> {3};
    QTest::newRow("five, then two") << QVector<int> {5, 2};
}

void SpotMarketProvidersTest::cacheRoundTrip()
{
    QFETCH(QVector<int>, savedCounts);

    CacheProbe probe(QStringLiteral("aWATTar AT"));
    // Each save replaces the array, so only the last list is expected, e.g. 2 entries for "five,
    // then two".
    for (int count : savedCounts)
        probe.saveCache(hourlyEntries(count));

    const ScoreEntries saved = hourlyEntries(savedCounts.last());
    const ScoreEntries loaded = probe.loadCache();
    QCOMPARE(loaded.count(), saved.count());
    for (int i = 0; i < loaded.count(); ++i) {
        QCOMPARE(loaded.at(i).startDateTime(), saved.at(i).startDateTime());
        QCOMPARE(loaded.at(i).endDateTime(), saved.at(i).endDateTime());
        QCOMPARE(loaded.at(i).value(), saved.at(i).value());
        // Weightings are not stored: the saved 0.5 loads as 0.
        QCOMPARE(loaded.at(i).weighting(), 0.0f);
    }
}

// Vienna's day of 25 hours has two from 02:00 to 03:00, the first of them its
// cheapest. After a restart without an answer from the price service the
// cached day is planned with as it was fetched.
void SpotMarketProvidersTest::cacheKeepsTheRepeatedHour()
{
    // Local midnight of 30 Oct 2022 in Vienna, still UTC+2, so 25 hourly slots cover the 25-hour
    // local day.
    const QDateTime dayStart(QDate(2022, 10, 29), QTime(22, 0), Qt::UTC);
    ScoreEntries fetched;
    for (int i = 0; i < 25; ++i) {
        ScoreEntry entry;
        // Local date-times of the instants, as the day-ahead provider makes them.
        entry.setStartDateTime(
            QDateTime::fromSecsSinceEpoch(dayStart.toSecsSinceEpoch() + 3600 * i));
        entry.setEndDateTime(entry.startDateTime().addSecs(3600));
        // Slot 2 (00:00 UTC, the first 02:00) costs 10 and slot 3 (01:00 UTC, the second 02:00)
        // costs 20, so the cheapest hour is the earlier repeat.
        entry.setValue(i == 2 ? 10 : i == 3 ? 20 : 100 + i);
        fetched.append(entry);
    }
    CacheProbe(QStringLiteral("aWATTar AT")).saveCache(fetched);
    // The next open parses the file afresh, as a restarted process would, rather than reading
    // values held in memory.
    QVERIFY(SettingsReparse::atNextOpen(CacheProbe::cacheFilePath()));

    SpotMarketManager manager(m_network.get());
    CacheProbe restarted(QStringLiteral("aWATTar AT"));
    QVERIFY(manager.registerProvider(&restarted));
    QVERIFY(manager.changeProvider(restarted.providerId()));
    {
        // The restore must log nothing, e.g. no warning about slots that overlap or go backwards.
        WarningCollector collector;
        restarted.restore();
        QVERIFY2(collector.warnings().isEmpty(), qPrintable(collector.warnings().join('\n')));
    }

    // One local day of 25 slots, their instants as fetched.
    const ScoreEntries day = manager.weightedScoreEntries(QDate(2022, 10, 30));
    QCOMPARE(day.count(), 25);
    for (int i = 0; i < day.count(); ++i) {
        QCOMPARE(day.at(i).startDateTime(), dayStart.addSecs(3600 * i));
        QCOMPARE(day.at(i).endDateTime(), dayStart.addSecs(3600 * (i + 1)));
    }
    QCOMPARE(day.at(2).startDateTime().time(), QTime(2, 0));
    QCOMPARE(day.at(3).startDateTime().time(), QTime(2, 0));

    // A single one-hour frame is expected, at 00:00–01:00 UTC, i.e. slot 2 priced 10, not the
    // second 02:00 hour.
    const TimeFrames plan = manager.scheduleCharging(dayStart.toLocalTime(), 60, 1, false);
    QCOMPARE(plan.count(), 1);
    QCOMPARE(plan.first().startDateTime(), QDateTime(QDate(2022, 10, 30), QTime(0, 0), Qt::UTC));
    QCOMPARE(plan.first().endDateTime(), QDateTime(QDate(2022, 10, 30), QTime(1, 0), Qt::UTC));
}

void SpotMarketProvidersTest::cachedDateTimeForms_data()
{
    QTest::addColumn<QVariant>("start");
    QTest::addColumn<QVariant>("end");
    QTest::addColumn<QDateTime>("expectedStart");
    QTest::addColumn<QTime>("expectedLocalStart");

    // A winter date, when Vienna is UTC+1.
    const QDate day(2024, 3, 5);
    // Local 10:00 is 09:00 UTC.
    QTest::newRow("local time, as earlier versions stored it")
        << QVariant(QDateTime(day, QTime(10, 0), Qt::LocalTime))
        << QVariant(QDateTime(day, QTime(11, 0), Qt::LocalTime))
        << QDateTime(day, QTime(9, 0), Qt::UTC) << QTime(10, 0);
    // Without an offset the text is read as local time: again 09:00 UTC.
    QTest::newRow("ISO 8601 without an offset")
        << QVariant("2024-03-05T10:00:00") << QVariant("2024-03-05T11:00:00")
        << QDateTime(day, QTime(9, 0), Qt::UTC) << QTime(10, 0);
    // 10:00 UTC shows as 11:00 on the local clock.
    QTest::newRow("ISO 8601 in UTC")
        << QVariant("2024-03-05T10:00:00Z") << QVariant("2024-03-05T11:00:00Z")
        << QDateTime(day, QTime(10, 0), Qt::UTC) << QTime(11, 0);
    // 10:00 at +05:00 is 05:00 UTC, i.e. 06:00 local.
    QTest::newRow("ISO 8601 with an offset")
        << QVariant("2024-03-05T10:00:00+05:00") << QVariant("2024-03-05T11:00:00+05:00")
        << QDateTime(day, QTime(5, 0), Qt::UTC) << QTime(6, 0);
}

// A slot's times read as the instants that the file names, on the local clock.
void SpotMarketProvidersTest::cachedDateTimeForms()
{
    QFETCH(QVariant, start);
    QFETCH(QVariant, end);
    QFETCH(QDateTime, expectedStart);
    QFETCH(QTime, expectedLocalStart);

    writeCachedSlots({CachedSlot {{QStringLiteral("startDateTime"), start},
                                  {QStringLiteral("endDateTime"), end},
                                  {QStringLiteral("value"), 42.0}}},
                     1);
    // The slot is read after a fresh parse, so the stored form is what gets parsed.
    QVERIFY(SettingsReparse::atNextOpen(CacheProbe::cacheFilePath()));

    const ScoreEntries loaded = CacheProbe(QStringLiteral("aWATTar AT")).loadCache();
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(loaded.first().startDateTime(), expectedStart);
    // The end is checked to lie an hour after the start, as in the stored slot.
    QCOMPARE(loaded.first().endDateTime(), expectedStart.addSecs(3600));
    QCOMPARE(loaded.first().startDateTime().time(), expectedLocalStart);
}

void SpotMarketProvidersTest::cacheKeepsProvidersApart()
{
    CacheProbe austria(QStringLiteral("aWATTar AT"));
    CacheProbe germany(QStringLiteral("aWATTar DE"));
    CacheProbe mockCache(QStringLiteral("Mock provider"));
    austria.saveCache(hourlyEntries(3));
    germany.saveCache(hourlyEntries(2));
    QCOMPARE(austria.loadCache().count(), 3);
    QCOMPARE(germany.loadCache().count(), 2);

    // Clearing one array leaves the other provider's array in the file.
    austria.clearCache();
    QVERIFY(austria.loadCache().isEmpty());
    QCOMPARE(germany.loadCache().count(), 2);

    // The mock clears only its own array when it prepares a dataset.
    QTemporaryFile dataset;
    // Without a network manager. The mock reads its dataset from a file.
    SpotMarketDataProviderMock mock(nullptr);
    QVERIFY(replayFirstDay(mock, dataset));
    QCOMPARE(mockCache.loadCache().count(), 24);

    // Preparing a new dataset empties the mock's cached array, while the German array keeps its
    // two slots.
    QVERIFY(mock.prepareResourceData(dataset.fileName(), QDateTime::currentDateTime()));
    QVERIFY(mockCache.loadCache().isEmpty());
    QCOMPARE(germany.loadCache().count(), 2);
}

// Clearing one provider's array where only 4 KB can be stored leaves the
// cache as it was, the other provider's array with it.
void SpotMarketProvidersTest::clearCacheOnFullDisk()
{
    CacheProbe austria(QStringLiteral("aWATTar AT"));
    CacheProbe germany(QStringLiteral("aWATTar DE"));
    // 48 slots per provider make the file larger than 8 KB, well above the 4 KB limit below.
    austria.saveCache(hourlyEntries(48));
    germany.saveCache(hourlyEntries(48));
    QFile file(CacheProbe::cacheFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    QVERIFY(before.size() > 8192);

    {
        // The limit holds only inside this block. The clear is expected to fail with the warning
        // and leave the file alone.
        const FileSizeLimit some(4096);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("Cannot store settings in \""
                                                + QRegularExpression::escape(file.fileName())
                                                + "\" : the copy written beside it does not "
                                                  "hold what was written to it.*The file is left "
                                                  "as it is"));
        austria.clearCache();
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Byte for byte the same, so neither array is lost.
    QCOMPARE(file.readAll(), before);
    QCOMPARE(germany.loadCache().count(), 48);
    QCOMPARE(austria.loadCache().count(), 48);
}

void SpotMarketProvidersTest::cacheSkipsUnusableSlots_data()
{
    // Each entry is laid over a valid slot. The skipped column is the number of damaged slots
    // expected in the warning.
    QTest::addColumn<QList<CachedSlot>>("damagedSlots"); // the keys changed in a good slot
    QTest::addColumn<int>("claimedSize"); // 0: the number of slots written
    QTest::addColumn<int>("skipped");

    const QString start = QStringLiteral("startDateTime");
    const QString end = QStringLiteral("endDateTime");
    const QString value = QStringLiteral("value");
    // Prices as text that does not form a finite number, or no price at all.
    const CachedSlot nan {{value, "nan"}};
    const CachedSlot inf {{value, "inf"}};
    const CachedSlot text {{value, "cheap"}};
    const CachedSlot noValue {{value, QVariant()}};
    QTest::newRow("nan price") << QList<CachedSlot> {nan} << 0 << 1;
    QTest::newRow("infinite price") << QList<CachedSlot> {inf} << 0 << 1;
    QTest::newRow("text price") << QList<CachedSlot> {text} << 0 << 1;
    QTest::newRow("no price") << QList<CachedSlot> {noValue} << 0 << 1;
    QTest::newRow("no start") << QList<CachedSlot> {{{start, QVariant()}}} << 0 << 1;
    QTest::newRow("text start") << QList<CachedSlot> {{{start, "today"}}} << 0 << 1;
    // A start far past the slot's own end, so the end lies before the start.
    const QDateTime farFuture(QDate(2100, 1, 1), QTime(0, 0));
    QTest::newRow("end before its start") << QList<CachedSlot> {{{start, farFuture}}} << 0 << 1;
    QTest::newRow("text end") << QList<CachedSlot> {{{end, "tomorrow"}}} << 0 << 1;
    // A size far above the 24 good slots written. Nothing is expected to be skipped or added.
    QTest::newRow("false size") << QList<CachedSlot>() << 200000000 << 0;
    QTest::newRow("all at once") << QList<CachedSlot> {nan, inf, text, noValue} << 200000000 << 4;
}

// Enabling reads the cache on the spot; what it weights and publishes must be
// real prices only, however the file was damaged.
void SpotMarketProvidersTest::cacheSkipsUnusableSlots()
{
    QFETCH(QList<CachedSlot>, damagedSlots);
    QFETCH(int, claimedSize);
    QFETCH(int, skipped);

    // Started half an hour ago, so the first slot runs across now and none of the 24 has ended.
    const QDateTime firstStart = QDateTime::currentDateTime().addSecs(-1800);
    QList<CachedSlot> cachedSlots;
    QVector<double> goodPrices;
    for (int i = 0; i < 24; ++i) {
        // Prices 20 + (7i mod 24) vary, e.g. 20, 27, 34, 41, 24 for i = 0…4, so a shift in order
        // would change the compared values.
        goodPrices.append(20 + (i * 7) % 24);
        cachedSlots.append(cachedSlot(firstStart.addSecs(3600 * i), goodPrices.last()));
    }
    for (int i = 0; i < damagedSlots.count(); ++i) {
        // A slot after the 24 good ones, then its keys replaced by the row's damage.
        CachedSlot slot = cachedSlot(firstStart.addSecs(3600 * (24 + i)), 1.0);
        for (auto key = damagedSlots.at(i).cbegin(); key != damagedSlots.at(i).cend(); ++key)
            slot.insert(key.key(), key.value());
        // Put in the middle of the array, so the good slots after it must still be read.
        cachedSlots.insert(12, slot);
    }
    // With claimedSize 0 the size entry matches what was written.
    writeCachedSlots(cachedSlots, claimedSize > 0 ? claimedSize : cachedSlots.count());

    // The request that enabling sends fails, so the cached list stays.
    m_standIn.setReplyMode(PriceServiceStandIn::ReplyHttpError);
    m_standIn.setHttpErrorStatus(500);
    // Otherwise the manager would pick a provider on its own. Here the Austrian one reads the
    // prepared array.
    storeSpotMarketValue("providerId", austriaId);
    SpotMarketManager manager(m_network.get());
    QSignalSpy finishedSpy(m_network.get(), &QNetworkAccessManager::finished);
    // The warning must give the count of skipped slots and the cache path, which is escaped for
    // the regex.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral("Skipped %1 price slots .* score cache \"%2\"")
                               .arg(skipped)
                               .arg(QRegularExpression::escape(CacheProbe::cacheFilePath()))));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Failed to refresh data"));
    manager.setEnabled(true);

    const ScoreEntries weighted = manager.weightedScoreEntries(QDate());
    for (const ScoreEntry &entry : weighted) {
        QVERIFY(qIsFinite(entry.value()));
        QVERIFY(entry.weighting() >= 0.0f && entry.weighting() <= 1.0f);
    }
    // Exactly the 24 good slots, in time order and with their prices, however many were damaged or
    // claimed.
    QCOMPARE(weighted.count(), goodPrices.count());
    for (int i = 0; i < weighted.count(); ++i) {
        QCOMPARE(weighted.at(i).startDateTime(), firstStart.addSecs(3600 * i));
        QCOMPARE(weighted.at(i).value(), goodPrices.at(i));
    }
    QVERIFY(manager.available());
    // The failing request is waited for before the manager goes away.
    QVERIFY(finishedSpy.wait(10000));
    manager.setEnabled(false);
}

void SpotMarketProvidersTest::cacheKeepsOnlyProviderArrays_data()
{
    QTest::addColumn<QByteArray>("damage"); // before the arrays
    QTest::addColumn<bool>("malformed");
    QTest::addColumn<QStringList>("arraysAfterSave");

    // Seeded, so the same 64 KB fill the file in every run.
    QByteArray randomBytes(64 * 1024, 0);
    QRandomGenerator(24).fillRange(reinterpret_cast<quint32 *>(randomBytes.data()),
                                   randomBytes.size() / int(sizeof(quint32)));
    const QStringList both {QStringLiteral("aWATTar AT"), QStringLiteral("aWATTar DE")};
    // Junk keys and groups in a parsable file. Both arrays survive a save, but the junk goes.
    QTest::newRow("junk keys in a sound file")
        << QByteArray("[General]\nedited=1\n=2\n[junk]\nkey=value\n") << false << both;
    // Malformed cases: the file starts afresh, so only the Austrian array just saved remains.
    QTest::newRow("a line of a double quote") << QByteArray("[General]\nedited=1\n\"\n") << true
                                              << QStringList {QStringLiteral("aWATTar AT")};
    QTest::newRow("64 KB of random bytes") << randomBytes + '\n'
                                           << true << QStringList {QStringLiteral("aWATTar AT")};
    // QSettings reads all after it into that value and reports no error.
    QTest::newRow("an unclosed quote") << QByteArray("[General]\nedited=\"1\n") << true
                                       << QStringList {QStringLiteral("aWATTar AT")};
    // A byte-order mark is not malformed, and both arrays are kept.
    QTest::newRow("a byte-order mark before [General]")
        << QByteArray("\xEF\xBB\xBF[General]\nedited=1\n") << false << both;
}

// The cache is made again from the providers, so a save leaves in it nothing
// but their arrays; a malformed cache starts afresh.
void SpotMarketProvidersTest::cacheKeepsOnlyProviderArrays()
{
    QFETCH(QByteArray, damage);
    QFETCH(bool, malformed);
    QFETCH(QStringList, arraysAfterSave);

    const QByteArray arrays = cachedArraysText();
    QVERIFY(!arrays.isEmpty());
    // Junk before and after the arrays, including a percent-encoded group name with an array-like
    // key.
    const QByteArray content = damage + arrays + "[more%20junk]\n1\\key=value\n";
    QFile file(CacheProbe::cacheFilePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), qint64(content.size()));
    file.close();

    CacheProbe austria(QStringLiteral("aWATTar AT"));
    WarningCollector collector;
    // Loading first reads the damaged file, as a running provider would before saving.
    austria.loadCache();
    austria.saveCache(hourlyEntries(3));
    const ScoreEntries loaded = austria.loadCache();
    // Only the malformed warning about this file is counted, and it must appear once for a
    // malformed file.
    const QStringList warnings = collector.warnings().filter(QRegularExpression(
        "QSettings finds \"" + QRegularExpression::escape(file.fileName()) + "\" malformed"));
    QCOMPARE(warnings.count(), malformed ? 1 : 0);

    QCOMPARE(loaded.count(), 3);
    // The third of hourlyEntries(3): 10.5 * 2 = 21.0.
    QCOMPARE(loaded.last().value(), 21.0);
    QSettings cache(file.fileName(), QSettings::IniFormat);
    // No keys at top level: [General] and its "edited" entry are gone after the save.
    QCOMPARE(cache.childKeys(), QStringList());
    QCOMPARE(cache.childGroups(), arraysAfterSave);
    cache.beginGroup(QStringLiteral("aWATTar AT"));
    // QSettings stores arrays as subgroups numbered from 1 plus a size key.
    QCOMPARE(cache.childGroups(), QStringList({"1", "2", "3"}));
    QCOMPARE(cache.childKeys(), QStringList {"size"});
    cache.endGroup();
    // The German array survives a save only when the file parsed.
    QCOMPARE(CacheProbe(QStringLiteral("aWATTar DE")).loadCache().count(), malformed ? 0 : 2);
}

void SpotMarketProvidersTest::cacheSavedAgain_data()
{
    QTest::addColumn<bool>("readAnew"); // as a process that starts reads it
    QTest::addColumn<int>("count"); // of the list saved again
    QTest::addColumn<bool>("written");

    QTest::newRow("the same list") << false << 5 << false;
    QTest::newRow("the same list, the cache read anew") << true << 5 << false;
    QTest::newRow("a shorter list") << false << 3 << true;
}

// A price list fetched again as it was leaves the cache as it is; another one
// replaces it.
void SpotMarketProvidersTest::cacheSavedAgain()
{
    QFETCH(bool, readAnew);
    QFETCH(int, count);
    QFETCH(bool, written);

    // The cache now holds five Austrian slots.
    const QByteArray before = cachedArraysText();
    const QString path = CacheProbe::cacheFilePath();
    if (readAnew)
        QVERIFY(SettingsReparse::atNextOpen(path));
    // The inode tells whether the file was replaced rather than left in place.
    struct stat status = {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    const ino_t inode = status.st_ino;

    // Five slots equal to the cached ones. A changed list of three is expected to replace the
    // file.
    CacheProbe(QStringLiteral("aWATTar AT")).saveCache(hourlyEntries(count));
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    // A new inode is expected exactly when the cache was written.
    QCOMPARE(status.st_ino != inode, written);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll() != before, written);
    QCOMPARE(CacheProbe(QStringLiteral("aWATTar AT")).loadCache().count(), count);
}

void SpotMarketProvidersTest::managerRegistry()
{
    SpotMarketManager manager(m_network.get());
    QVERIFY(!manager.enabled());
    QVERIFY(!manager.available());
    QVERIFY(!manager.currentProvider());
    QVERIFY(manager.currentProviderId().isNull());
    // A new manager holds two registered providers, Austrian first.
    QCOMPARE(manager.availableProviders().count(), 2);
    QCOMPARE(manager.availableProviders().at(0).providerId(), austriaId);
    QCOMPARE(manager.availableProviders().at(1).providerId(), germanyId);

    QSignalSpy providersSpy(&manager, &SpotMarketManager::availableProvidersChanged);
    SpotMarketDataProviderAwattar duplicate(m_network.get(),
                                            SpotMarketDataProviderAwattar::AwattarCountryAustria);
    // Registration goes by provider id, so a second Austrian provider is refused without
    // signalling.
    QTest::ignoreMessage(
        QtWarningMsg,
        "SpotMarketManager: Try to register already registered provider. Ignoring request.");
    QVERIFY(!manager.registerProvider(&duplicate));
    QCOMPARE(providersSpy.count(), 0);

    // Built on the heap without a parent, so it can be deleted while registered.
    auto *mock = new SpotMarketDataProviderMock(nullptr);
    QVERIFY(manager.registerProvider(mock));
    QCOMPARE(providersSpy.count(), 1);
    QCOMPARE(manager.availableProviders().count(), 3);
    QCOMPARE(manager.availableProviders().at(2).name(), QStringLiteral("Mock provider"));

    // A provider that others own may go first; the registry lets go of it.
    delete mock;
    QCOMPARE(manager.availableProviders().count(), 2);
    QCOMPARE(providersSpy.count(), 2);
    QVERIFY(!manager.changeProvider(mockId));
}

void SpotMarketProvidersTest::managerChangeProvider()
{
    SpotMarketManager manager(m_network.get());
    SpotMarketDataProviderMock mock(nullptr);
    QVERIFY(manager.registerProvider(&mock));
    QSignalSpy currentSpy(&manager, &SpotMarketManager::currentProviderChanged);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Requested to change provider to"));
    // A null id is refused with a warning, as is an unknown one below. Neither changes the stored
    // setting.
    QVERIFY(!manager.changeProvider(QUuid()));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("but there is no such provider available"));
    QVERIFY(!manager.changeProvider(QUuid::createUuid()));
    QCOMPARE(currentSpy.count(), 0);
    QVERIFY(!storedSpotMarketValue("providerId").isValid());

    // Selecting stores the id in the settings.
    QVERIFY(manager.changeProvider(mockId));
    QCOMPARE(currentSpy.count(), 1);
    QCOMPARE(currentSpy.first().first().value<SpotMarketDataProvider *>(),
             static_cast<SpotMarketDataProvider *>(&mock));
    QCOMPARE(manager.currentProvider(), static_cast<SpotMarketDataProvider *>(&mock));
    QCOMPARE(manager.currentProviderId(), mockId);
    QCOMPARE(storedSpotMarketValue("providerId").toUuid(), mockId);
    // The manager is not enabled, so selecting does not enable the provider.
    QVERIFY(!mock.enabled());

    // The previous provider's prices no longer reach the manager.
    QVERIFY(manager.changeProvider(germanyId));
    QCOMPARE(storedSpotMarketValue("providerId").toUuid(), germanyId);
    QSignalSpy updatedSpy(&manager, &SpotMarketManager::scoreEntriesUpdated);
    QTemporaryFile dataset;
    // The mock now publishes a day of entries, but it is no longer current, so the manager must
    // not pass them on.
    QVERIFY(replayFirstDay(mock, dataset));
    QCOMPARE(updatedSpy.count(), 0);
}

void SpotMarketProvidersTest::managerEnabling()
{
    SpotMarketManager manager(m_network.get());
    // The first Austrian provider among the manager's children, i.e. the one it built itself.
    auto *austria = qobject_cast<SpotMarketDataProviderAwattar *>(
        manager.findChildren<SpotMarketDataProviderAwattar *>().value(0));
    QVERIFY(austria && austria->providerId() == austriaId);

    // Nothing stored: the first registered provider.
    QSignalSpy enabledSpy(&manager, &SpotMarketManager::enabledChanged);
    QSignalSpy availableSpy(&manager, &SpotMarketManager::availableChanged);
    // With no stored provider, enabling picks the first registered one and stores "enabled".
    manager.setEnabled(true);
    QVERIFY(manager.enabled());
    QCOMPARE(manager.currentProviderId(), austriaId);
    QVERIFY(austria->enabled());
    QCOMPARE(storedSpotMarketValue("enabled").toBool(), true);
    QCOMPARE(enabledSpy.last().first().toBool(), true);
    // Availability follows once the service's reply arrives, hence the polling wait.
    QTRY_VERIFY(manager.available());
    QCOMPARE(availableSpy.last().first().toBool(), true);

    // Enabling twice keeps the same provider and setting.
    manager.setEnabled(true);
    QVERIFY(manager.enabled());
    QCOMPARE(manager.currentProviderId(), austriaId);
    QCOMPARE(storedSpotMarketValue("enabled").toBool(), true);

    // Switched off, the provider stays selected but disabled.
    manager.setEnabled(false);
    QVERIFY(!manager.enabled());
    QCOMPARE(manager.currentProviderId(), austriaId);
    QVERIFY(!austria->enabled());
    QVERIFY(!manager.available());
    QCOMPARE(storedSpotMarketValue("enabled").toBool(), false);

    // A stored provider is the one switched on.
    QVERIFY(manager.changeProvider(germanyId));
    // The selected German provider is the one enabled, and Austria stays off.
    manager.setEnabled(true);
    QCOMPARE(manager.currentProvider()->providerId(), germanyId);
    QVERIFY(manager.currentProvider()->enabled());
    QVERIFY(!austria->enabled());

    // Selecting the running provider again leaves it running, unannounced.
    QSignalSpy currentSpy(&manager, &SpotMarketManager::currentProviderChanged);
    enabledSpy.clear();
    availableSpy.clear();
    // Same provider while running: no signals and no restart.
    QVERIFY(manager.changeProvider(germanyId));
    QVERIFY(manager.currentProvider()->enabled());
    QCOMPARE(currentSpy.count(), 0);
    QCOMPARE(enabledSpy.count(), 0);
    QCOMPARE(availableSpy.count(), 0);

    // A stored provider that is not registered leaves the current one in charge.
    manager.setEnabled(false);
    // An id that no provider has is stored, so enabling warns and keeps the German provider.
    storeSpotMarketValue("providerId", QUuid::createUuid());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Requested to change provider to"));
    manager.setEnabled(true);
    QVERIFY(manager.enabled());
    QCOMPARE(manager.currentProviderId(), germanyId);
    QVERIFY(manager.currentProvider()->enabled());
    manager.setEnabled(false);
}

void SpotMarketProvidersTest::managerRestoresFromSettings()
{
    // Both values are stored before the manager exists, so construction alone must enable the
    // German provider.
    storeSpotMarketValue("enabled", true);
    storeSpotMarketValue("providerId", germanyId);
    const int requestsBefore = m_standIn.requestCount();

    SpotMarketManager manager(m_network.get());
    QVERIFY(manager.enabled());
    QCOMPARE(manager.currentProviderId(), germanyId);
    QVERIFY(manager.currentProvider()->enabled());
    // Requests of earlier tests may still arrive; at least this one's does.
    QTRY_VERIFY(m_standIn.requestCount() > requestsBefore);
    QTRY_VERIFY(manager.available());
    manager.setEnabled(false);
}

void SpotMarketProvidersTest::storedSpotMarketValues_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QUuid>("provider");
    QTest::addColumn<QStringList>("warnings");

    // "enabled" is true or false as Qt writes it, or 1 or 0; other text reads
    // as false, with a warning, and stays in the file as it was.
    const QString notFlag = "The stored value \"%1\" of \"SpotMarket/enabled\" in "
                            "\".*/energy\\.conf\" is neither true nor false\\. Using the "
                            "default \"false\" instead\\.";
    // "true" and "1" enable, "0" disables, all without a warning. When disabled, no provider is
    // chosen.
    QTest::newRow("enabled as Qt writes it")
        << QVariantMap {{"enabled", "true"}} << true << austriaId << QStringList();
    QTest::newRow("enabled as 1") << QVariantMap {{"enabled", "1"}} << true << austriaId
                                  << QStringList();
    QTest::newRow("disabled as 0")
        << QVariantMap {{"enabled", "0"}} << false << QUuid() << QStringList();
    // Anything else reads as false, including "TRUE", since the match is case-sensitive, and the
    // empty string.
    for (const QString text : {"no", "off", "abc", "yes", "TRUE", ""}) {
        QTest::newRow(qPrintable("enabled as \"" + text + '"'))
            << QVariantMap {{"enabled", text}} << false << QUuid()
            << QStringList {notFlag.arg(text)};
    }
    // A provider id that does not parse reads as none: the first provider.
    QTest::newRow("provider not an id")
        << QVariantMap {{"enabled", "true"}, {"providerId", "aWATTar DE"}} << true << austriaId
        << QStringList {"The stored value \"aWATTar DE\" of \"SpotMarket/providerId\" in "
                        "\".*/energy\\.conf\" is not a UUID\\. Reading it as absent\\."};
    // An id without braces still parses.
    QTest::newRow("provider id as text")
        << QVariantMap {{"enabled", "true"},
                        {"providerId", germanyId.toString(QUuid::WithoutBraces)}}
        << true << germanyId << QStringList();
}

void SpotMarketProvidersTest::storedSpotMarketValues()
{
    QFETCH(QVariantMap, stored);
    QFETCH(bool, enabled);
    QFETCH(QUuid, provider);
    QFETCH(QStringList, warnings);

    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
        storeSpotMarketValue(it.key(), it.value());
    QFile file(TevraSettings::settingsPath() + "/energy.conf");
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file's bytes before the manager reads it, to show a bad value is not rewritten.
    const QByteArray before = file.readAll();
    file.close();

    WarningCollector collector;
    SpotMarketManager manager(m_network.get());
    QCOMPARE(manager.enabled(), enabled);
    QCOMPARE(manager.currentProviderId(), provider);
    // Only warnings naming the settings file, in order, matched one to one against the expected
    // patterns.
    const QStringList logged = collector.warnings().filter("energy.conf");
    QCOMPARE(logged.count(), warnings.count());
    for (int i = 0; i < warnings.count(); ++i)
        QVERIFY2(QRegularExpression(warnings.at(i)).match(logged.at(i)).hasMatch(),
                 qPrintable(logged.at(i)));
    // When reading gives false, the file must keep the value as stored.
    if (!enabled) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }
    manager.setEnabled(false);
}

void SpotMarketProvidersTest::unstorableWrite_data()
{
    QTest::addColumn<bool>("cacheFile"); // else "energy.conf"

    QTest::newRow("selected provider in energy.conf") << false;
    QTest::newRow("price list in the cache") << true;
}

void SpotMarketProvidersTest::unstorableWrite()
{
    QFETCH(bool, cacheFile);

    SpotMarketManager manager(m_network.get());
    CacheProbe cache(QStringLiteral("aWATTar AT"));
    // Either the cache file or the energy settings file, as the row picks.
    const QString path
        = cacheFile ? cache.cacheFilePath() : TevraSettings::settingsPath() + "/energy.conf";
    // A directory in the file's place, so reading it fails with EISDIR.
    QVERIFY(QDir().mkpath(path));

    const QString escapedPath = QRegularExpression::escape(path);
    // The write is skipped, and the warning names the path and the read error.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("Not storing settings in \"" + escapedPath
                                            + "\" as it could not be read: reading \"" + escapedPath
                                            + "\" failed: " + qt_error_string(EISDIR)));
    if (cacheFile) {
        cache.saveCache(hourlyEntries(3));
    } else {
        QVERIFY(manager.changeProvider(germanyId));
        QCOMPARE(manager.currentProviderId(), germanyId);
    }
    // The directory is still there, so nothing was written over it.
    QVERIFY(QFileInfo(path).isDir());
}

QTEST_MAIN(SpotMarketProvidersTest)
#include "spotmarketproviderstest.moc"

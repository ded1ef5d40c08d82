/*
 * Tests the spot-market side of the energy manager in two ways. JSON-RPC calls are injected into a
 * core over the mock TCP server to cover provider configuration, score entries, charging
 * configuration and schedules. A SpotMarketManager fed by SpotMarketDataProviderMock from resource
 * datasets covers score counts, time-frame fusing and scheduling. On construction the suite serves
 * day-ahead prices on a local port and publishes their address in TEVRA_SPOTMARKET_BASE_URL, and
 * init gives every test a new core. Helpers record failures with QVERIFY or QCOMPARE, which return
 * only from the helper, so callers follow each call with STOP_ON_FAILURE and pass results back
 * through reference parameters.
 */
#include "pricesuite.h"

#include "priceservicestandin.h"
#include "scoreentries.h"
#include "spotmarketdataprovidermock.h"
#include "spotmarketmanager.h"
#include "timeframes.h"

#include <tevra/loggingcategories.h>
#include <tevracore/mocktcpserver.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTest>

using tevraserver::MockTcpServer;

// Ends the calling slot (or data row) when a helper has recorded a failure.
#define STOP_ON_FAILURE() \
    do { \
        if (QTest::currentTestFailed()) \
            return; \
    } while (false)

// Lets QCOMPARE print both lists when they differ.
char *toString(const TimeFrames &timeFrames)
{
    QStringList frames;
    for (const TimeFrame &frame : timeFrames)
        frames.append(frame.startDateTime().toUTC().toString(Qt::ISODate) + QStringLiteral(" - ")
                      + frame.endDateTime().toUTC().toString(Qt::ISODate));
    // QTest frees the returned string with delete[], which is why it is copied with qstrdup. Each
    // frame appears as its UTC start and end in ISO form joined by " - ", and the frames are
    // separated by commas inside brackets.
    return qstrdup(
        qPrintable(QLatin1Char('[') + frames.join(QStringLiteral(", ")) + QLatin1Char(']')));
}

namespace {

// Qt resource paths of the price datasets. dataset1 feeds both the prices served locally and most
// of the mock-provider rows.
const QString dataset1 = QStringLiteral(":/resources/dataset-1.json");
const QString dataset3 = QStringLiteral(":/resources/dataset-3.json");

// Returns the params object of a reply or notification. A missing key gives an empty map, so later
// value() lookups yield invalid variants that fail the comparisons rather than crash.
QVariantMap paramsOf(const QVariant &message)
{
    return message.toMap().value(QStringLiteral("params")).toMap();
}

QString toJsonText(const QVariant &value)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Indented));
}

// QSignalSpy::wait waits for a new emission, so calling it when data was already captured would
// block for the whole timeout. Waiting only on an empty spy lets the helper return at once when
// something is already there.
void waitIfEmpty(QSignalSpy &spy, int milliseconds = 5000)
{
    if (spy.isEmpty())
        spy.wait(milliseconds);
}

// Uses the date of the local clock with the given time in the given spec, so even the UTC rows of
// the data functions fall on the local calendar day.
QDateTime todayAt(int hour, int minute, Qt::TimeSpec timeSpec)
{
    return QDateTime(QDate::currentDate(), QTime(hour, minute), timeSpec);
}

TimeFrame localFrame(int startHour, int startMinute, int endHour, int endMinute)
{
    return TimeFrame(todayAt(startHour, startMinute, Qt::LocalTime),
                     todayAt(endHour, endMinute, Qt::LocalTime));
}

TimeFrame utcFrame(int startHour, int startMinute, int endHour, int endMinute)
{
    return TimeFrame(todayAt(startHour, startMinute, Qt::UTC),
                     todayAt(endHour, endMinute, Qt::UTC));
}

// A frame from today's 23:00 UTC to the given minute past midnight.
TimeFrame utcFrameIntoNextDay(int endMinute)
{
    // The end is built at 23:mm today and moved one hour on. endMinute 0 gives 23:00 to 00:00 of
    // the next day, lasting 60 minutes, and endMinute 1 gives 23:00 to 00:01, lasting 61.
    return TimeFrame(todayAt(23, 0, Qt::UTC), todayAt(23, endMinute, Qt::UTC).addSecs(3600));
}

} // namespace

PriceSuite::PriceSuite(QObject *parent)
    : EnergyTestBase(parent)
{
    // Registered under its type name so TimeFrames can be a QTest data column and be carried in
    // QVariants. Because the result is a function-local static, the registration runs once however
    // many suites are built.
    static const int timeFramesType = qRegisterMetaType<TimeFrames>("TimeFrames");
    Q_UNUSED(timeFramesType)
    servePricesLocally();
}

// Every test starts on a new core over cleared energy settings: among what an
// earlier core keeps is its day-ahead provider's last fetch, and a provider
// switched on again within the hour announces no new prices.
void PriceSuite::init()
{
    // The previous core is torn down before initTestCase starts another one. init then runs the
    // base class's per-test preparation on the new core.
    EnergyTestBase::cleanupTestCase();
    EnergyTestBase::initTestCase();
    EnergyTestBase::init();
}

void PriceSuite::servePricesLocally()
{
    // The last port of the program's range; the mock things use the ones before.
    const quint16 port = static_cast<quint16>(mockPorts[MockMeter] + 99);
    // Parented to the suite, so the service keeps listening through all tests and is destroyed
    // with the suite.
    auto *priceService = new PriceServiceStandIn(this);
    // If listening fails here, or the dataset cannot be read below, the method only warns and
    // returns. TEVRA_SPOTMARKET_BASE_URL is then left as the environment had it.
    if (!priceService->listen(port)) {
        qCWarning(dcTests()) << "Could not serve day-ahead prices on port" << port;
        return;
    }

    QFile file(dataset1);
    if (!file.open(QFile::ReadOnly)) {
        qCWarning(dcTests()) << "Could not read the prices to serve from" << dataset1;
        return;
    }
    const QJsonArray dataset = QJsonDocument::fromJson(file.readAll()).array();
    QVector<double> prices;
    for (int i = 0; i < 48 && i < dataset.count(); ++i)
        prices.append(dataset.at(i).toObject().value(QStringLiteral("marketprice")).toDouble());
    // The prices are passed in dataset order to PriceServiceStandIn::hourlySlots, with today's
    // local midnight as the start.
    priceService->setPriceSlots(
        PriceServiceStandIn::hourlySlots(QDateTime(QDate::currentDate(), QTime(0, 0)), prices));

    // Set once the service is listening and filled, from the constructor, so the address is in the
    // environment before QTest runs any test function.
    qputenv("TEVRA_SPOTMARKET_BASE_URL", priceService->baseUrl().toString().toUtf8());
}

// Injects the method over the mock connection and waits for the reply. The whole reply map is
// returned, status and params included, or an empty map when the reply is not a map.
QVariantMap PriceSuite::call(const QString &method, const QVariantMap &params)
{
    return injectAndWait(method, params).toMap();
}

// Calls the method without parameters and returns params[key] as a list. A missing params or key
// yields an empty list, which callers read as nothing being there.
QVariantList PriceSuite::listFrom(const QString &method, const QString &key)
{
    return paramsOf(call(method)).value(key).toList();
}

// Returns through a reference because QVERIFY2's early return needs a void function. On failure
// providerId keeps whatever value the caller passed in.
void PriceSuite::firstProviderId(QUuid &providerId)
{
    const QVariantList providers = listFrom(
        QStringLiteral("TevraEnergy.GetAvailableSpotMarketProviders"), QStringLiteral("providers"));
    QVERIFY2(!providers.isEmpty(), "Available providers list is empty.");
    providerId = providers.first().toMap().value(QStringLiteral("providerId")).toUuid();
}

// A null providerId leaves the key out, so the request carries enabled alone; the one-argument
// switch-off calls rely on this. The reply's energy error must equal expectedError.
void PriceSuite::switchSpotMarket(bool enabled, const QUuid &providerId,
                                  EnergyManager::EnergyError expectedError)
{
    QVariantMap params {{QStringLiteral("enabled"), enabled}};
    if (!providerId.isNull())
        params.insert(QStringLiteral("providerId"), providerId.toString());
    verifyEnergyError(call(QStringLiteral("TevraEnergy.SetSpotMarketConfiguration"), params),
                      expectedError);
}

// Polls for about five seconds. Each round waits up to 200 ms while the spy is still empty, asks
// for the score entries, and sleeps 100 ms if there are none yet. The spy is not cleared here, so
// once any traffic has arrived the rounds are paced by qWait alone. An empty list after the
// deadline is returned for the caller to judge.
QVariantList PriceSuite::pollScoreEntries(QSignalSpy &spy)
{
    QVariantList entries;
    QElapsedTimer timer;
    timer.start();
    while (entries.isEmpty() && timer.elapsed() <= 4999) {
        waitIfEmpty(spy, 200);
        entries = listFrom(QStringLiteral("TevraEnergy.GetSpotMarketScoreEntries"),
                           QStringLiteral("spotMarketScoreEntries"));
        if (entries.isEmpty())
            QTest::qWait(100);
    }
    return entries;
}

// Sends limit as phasePowerLimit and passes the reply to verifyEnergyError with its default
// expectation. A failure returns only from this helper.
void PriceSuite::setPhasePowerLimit(uint limit)
{
    verifyEnergyError(call(QStringLiteral("TevraEnergy.SetPhasePowerLimit"),
                           {{QStringLiteral("phasePowerLimit"), limit}}));
}

// Adds a meter and expects Energy.RootMeterChanged to name it as the root meter. meterId is set
// before the checks, so the caller gets the id even when a later check fails.
void PriceSuite::addRootMeter(QSignalSpy &spy, ThingId &meterId)
{
    meterId = addMeter(0);
    QVERIFY2(!meterId.isNull(), "Did not receive valid ThingId");
    waitIfEmpty(spy);
    const QVariantMap notification
        = paramsOf(checkNotification(spy, QStringLiteral("Energy.RootMeterChanged")));
    // The notification carries a plain UUID, so the ThingId is converted to QUuid to give QCOMPARE
    // two arguments of one type.
    QCOMPARE(notification.value(QStringLiteral("rootMeterThingId")).toUuid(), QUuid(meterId));
}

void PriceSuite::expectRootMeter(const ThingId &meterId)
{
    const QVariantMap rootMeter = paramsOf(call(QStringLiteral("Energy.GetRootMeter")));
    QCOMPARE(rootMeter.value(QStringLiteral("rootMeterThingId")).toUuid(), QUuid(meterId));
}

void PriceSuite::expectThingAdded(const ThingId &thingId, QSignalSpy &spy)
{
    QVERIFY2(!thingId.isNull(), "Did not receive valid ThingId");
    waitIfEmpty(spy);
    checkNotification(spy, QStringLiteral("Integrations.ThingAdded"));
}

// The spy is created before isFinished is checked, so a finish in between is not missed. The error
// is read and deleteLater is called before QCOMPARE, so the reply is released even when the
// comparison fails and returns.
void PriceSuite::expectReplyOk(QNetworkReply *reply)
{
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(5000);
    const QNetworkReply::NetworkError error = reply->error();
    reply->deleteLater();
    QCOMPARE(error, QNetworkReply::NoError);
}

void PriceSuite::expectSingleTargetState(bool targetPercentageReached)
{
    // Expects exactly one charging state, with targetPercentageReached equal to the argument.
    const QVariantList states = listFrom(QStringLiteral("TevraEnergy.GetChargingStates"),
                                         QStringLiteral("chargingStates"));
    QCOMPARE(states.count(), 1);
    QCOMPARE(states.first().toMap().value(QStringLiteral("targetPercentageReached")).toBool(),
             targetPercentageReached);
}

// Switches the market off and then on again with the first provider, waits for score entries, sets
// the phase limit to 50 and adds a root meter. Clearing the spy first leaves it holding only
// traffic from the meter onward. The last step has no check here, so callers follow it with
// STOP_ON_FAILURE.
void PriceSuite::startSpotMarketWithRootMeter(QSignalSpy &spy)
{
    switchSpotMarket(false);
    STOP_ON_FAILURE();
    QUuid providerId;
    firstProviderId(providerId);
    STOP_ON_FAILURE();
    switchSpotMarket(true, providerId);
    STOP_ON_FAILURE();
    QVERIFY2(!pollScoreEntries(spy).isEmpty(),
             "Expected score entries after enabling the spot-market provider.");

    setPhasePowerLimit(50);
    STOP_ON_FAILURE();

    spy.clear();
    ThingId meterId;
    addRootMeter(spy, meterId);
}

// Adds a charger and a car under a running market and configures eco charging with a target time
// and an 80 % target. schedules receives the GetChargingSchedules list, and schedulesMessage is
// the failure text when that list is empty.
void PriceSuite::planTowardsTarget(QSignalSpy &spy, bool stopOnTargetPercentage,
                                   const char *schedulesMessage, QVariantList &schedules)
{
    startSpotMarketWithRootMeter(spy);
    STOP_ON_FAILURE();
    spy.clear();
    const ThingId chargerId = addCharger(QStringLiteral("ABC"), 0, 16.0);
    expectThingAdded(chargerId, spy);
    STOP_ON_FAILURE();
    spy.clear();
    const ThingId carId = addCar(0);
    expectThingAdded(carId, spy);
    STOP_ON_FAILURE();

    expectReplyOk(setCarStates(20, 48, 6, 3, 0));
    STOP_ON_FAILURE();
    expectReplyOk(setChargerStates(true, false, true, QStringLiteral("ABC"), 6.0, 16.0, 0));
    STOP_ON_FAILURE();

    // Two hours ahead, in seconds since the epoch. The milliseconds are divided by 1000, so a call
    // made at 10:00:00.750 gets an end of 12:00:00.
    const qint64 endDateTime
        = QDateTime::currentDateTime().addSecs(7200).toMSecsSinceEpoch() / 1000;
    const QVariantMap configuration {
        {QStringLiteral("evChargerId"), chargerId.toString()},
        {QStringLiteral("assignedCarId"), carId.toString()},
        {QStringLiteral("chargingMode"), QStringLiteral("ChargingModeEcoWithTargetTime")},
        {QStringLiteral("endDateTime"), endDateTime},
        {QStringLiteral("targetPercentage"), 80},
        {QStringLiteral("stopOnTargetPercentage"), stopOnTargetPercentage}};
    verifyEnergyError(call(QStringLiteral("TevraEnergy.SetChargingConfiguration"),
                           {{QStringLiteral("chargingConfiguration"), configuration}}));
    STOP_ON_FAILURE();

    schedules = listFrom(QStringLiteral("TevraEnergy.GetChargingSchedules"),
                         QStringLiteral("chargingSchedules"));
    QVERIFY2(!schedules.isEmpty(), schedulesMessage);
}

void PriceSuite::startMockMarket(const QString &dataset, const QDateTime &currentDateTime,
                                 SpotMarketManager *&manager, int &scoreUpdates)
{
    // Parented to the suite but deleted explicitly by the tests. The mock provider below is the
    // manager's child and is deleted with it.
    manager = new SpotMarketManager(networkManager, this);
    QVERIFY2(!manager->enabled(), "SpotMarketManager initally enabled");

    auto *mockProvider = new SpotMarketDataProviderMock(networkManager, manager);
    // If a QVERIFY2 here fails, the helper returns with manager already set. The caller must
    // therefore run STOP_ON_FAILURE before using manager.
    QVERIFY2(mockProvider->prepareResourceData(dataset, currentDateTime),
             "Could not load resource data for testing the spotmarket manager.");
    QVERIFY2(manager->registerProvider(mockProvider), "Failed to register mock provider");
    QVERIFY2(manager->changeProvider(mockProvider->providerId()),
             "failed to change provider to mock provider");
    // Not enabled yet, so this does not refresh.
    mockProvider->setCurrentDateTime(currentDateTime);
    // The cast gives both QCOMPARE arguments the same base pointer type.
    QCOMPARE(manager->currentProvider(), static_cast<SpotMarketDataProvider *>(mockProvider));

    manager->setEnabled(true);
    QVERIFY(manager->enabled());

    // The spy exists before refreshData is called, so an update emitted during the call is
    // counted. scoreUpdates is the number received by the end of a wait of up to five seconds, or
    // at once if one came synchronously.
    QSignalSpy updates(manager, &SpotMarketManager::scoreEntriesUpdated);
    mockProvider->refreshData();
    waitIfEmpty(updates);
    scoreUpdates = updates.count();
}

// Every provider entry needs a non-null providerId and the name and website keys; an empty list
// fails before the loop runs.
void PriceSuite::getAvailableProviders()
{
    const QVariantList providers = listFrom(
        QStringLiteral("TevraEnergy.GetAvailableSpotMarketProviders"), QStringLiteral("providers"));
    QVERIFY2(!providers.isEmpty(), "Available providers list is empty.");
    for (const QVariant &entry : providers) {
        const QVariantMap provider = entry.toMap();
        QVERIFY(provider.contains(QStringLiteral("providerId")));
        QVERIFY(!provider.value(QStringLiteral("providerId")).toUuid().isNull());
        QVERIFY(provider.contains(QStringLiteral("name")));
        QVERIFY(provider.contains(QStringLiteral("website")));
    }
}

// Follows one core from a switched-off market to schedules. Entries are empty while the market is
// off. On switch-on come an empty notification and then a filled one, whose count the fetched
// entries must match. A root meter, charger and car follow, then an eco configuration whose
// ChargingSchedulesChanged notification must match GetChargingSchedules in count.
void PriceSuite::getSpotmarketEntriesAndChargingSchedules()
{
    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);

    switchSpotMarket(false);
    STOP_ON_FAILURE();
    const QVariantMap configuration
        = paramsOf(call(QStringLiteral("TevraEnergy.GetSpotMarketConfiguration")));
    // Switched off, the configuration reports both enabled and available as false, and no score
    // entries are served.
    QCOMPARE(configuration.value(QStringLiteral("enabled")).toBool(), false);
    QCOMPARE(configuration.value(QStringLiteral("available")).toBool(), false);
    QVERIFY(listFrom(QStringLiteral("TevraEnergy.GetSpotMarketScoreEntries"),
                     QStringLiteral("spotMarketScoreEntries"))
                .isEmpty());

    QUuid providerId;
    firstProviderId(providerId);
    STOP_ON_FAILURE();
    switchSpotMarket(true, providerId);
    STOP_ON_FAILURE();

    // Sent while the provider is being switched on: empty, whatever it holds.
    waitIfEmpty(spy);
    QVariantList notifiedEntries
        = paramsOf(
              checkNotification(spy, QStringLiteral("TevraEnergy.SpotMarketScoreEntriesChanged")))
              .value(QStringLiteral("spotMarketScoreEntries"))
              .toList();
    QVERIFY(spy.count() > 0);
    QVERIFY2(notifiedEntries.isEmpty(), "Expected empty score entries notification");

    // Cleared so the next wait catches the second, filled notification instead of returning on the
    // first.
    spy.clear();
    waitIfEmpty(spy);
    notifiedEntries
        = paramsOf(
              checkNotification(spy, QStringLiteral("TevraEnergy.SpotMarketScoreEntriesChanged")))
              .value(QStringLiteral("spotMarketScoreEntries"))
              .toList();
    QVERIFY(spy.count() > 0);
    QVERIFY2(!notifiedEntries.isEmpty(), "Expected score entries in notification");

    spy.clear();
    const QVariantList fetchedEntries
        = listFrom(QStringLiteral("TevraEnergy.GetSpotMarketScoreEntries"),
                   QStringLiteral("spotMarketScoreEntries"));
    QVERIFY2(!fetchedEntries.isEmpty(), "Fetched spotmarket entries list is empty.");
    QCOMPARE(notifiedEntries.count(), fetchedEntries.count());

    spy.clear();
    const QVariantMap limitReply = call(QStringLiteral("TevraEnergy.SetPhasePowerLimit"),
                                        {{QStringLiteral("phasePowerLimit"), 50}});
    QCOMPARE(paramsOf(limitReply).value(QStringLiteral("energyError")).toString(),
             QStringLiteral("EnergyErrorNoError"));

    ThingId meterId;
    addRootMeter(spy, meterId);
    STOP_ON_FAILURE();
    expectRootMeter(meterId);
    STOP_ON_FAILURE();

    spy.clear();
    const ThingId chargerId = addCharger(QStringLiteral("ABC"), 0, 16.0);
    expectThingAdded(chargerId, spy);
    STOP_ON_FAILURE();
    const ThingId carId = addCar(0);
    expectThingAdded(carId, spy);
    STOP_ON_FAILURE();
    expectReplyOk(setChargerStates(true, false, true, QStringLiteral("ABC"), 6.0, 32.0, 0));
    STOP_ON_FAILURE();

    // Neither an end time nor a target: the daily share alone plans.
    const QVariantMap chargingConfiguration {
        {QStringLiteral("evChargerId"), chargerId.toString()},
        {QStringLiteral("assignedCarId"), carId.toString()},
        {QStringLiteral("chargingMode"), QStringLiteral("ChargingModeEco")},
        {QStringLiteral("dailySpotMarketPercentage"), 20}};
    spy.clear();
    qCDebug(dcTests()).noquote() << "Sending charging configuration:"
                                 << toJsonText(chargingConfiguration);
    const QVariantMap reply
        = call(QStringLiteral("TevraEnergy.SetChargingConfiguration"),
               {{QStringLiteral("chargingConfiguration"), chargingConfiguration}});
    // status and energyError are checked separately: status reports the call itself, energyError
    // the energy manager's answer.
    QCOMPARE(reply.value(QStringLiteral("status")).toString(), QStringLiteral("success"));
    verifyEnergyError(reply);
    STOP_ON_FAILURE();

    waitIfEmpty(spy);
    const QVariant schedulesNotification
        = checkNotification(spy, QStringLiteral("TevraEnergy.ChargingSchedulesChanged"));
    qCDebug(dcTests()).noquote() << toJsonText(schedulesNotification);
    QVERIFY(spy.count() > 0);
    const QVariantList notifiedSchedules
        = paramsOf(schedulesNotification).value(QStringLiteral("chargingSchedules")).toList();
    QVERIFY(!notifiedSchedules.isEmpty());

    const QVariantList fetchedSchedules = listFrom(
        QStringLiteral("TevraEnergy.GetChargingSchedules"), QStringLiteral("chargingSchedules"));
    QVERIFY(fetchedSchedules.count() > 0);
    QCOMPARE(notifiedSchedules.count(), fetchedSchedules.count());
}

// Sets up a bidirectional DC charger and vehicle behind a root meter with 2500 on each of phases
// A, B and C, then applies an eco configuration with a 90 % target and a 20 % daily share. The
// test passes when a schedule for that charger appears within about five seconds and a
// ChargingSchedulesChanged notification was captured.
void PriceSuite::getDcSpotmarketChargingSchedules()
{
    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);

    startSpotMarketWithRootMeter(spy);
    STOP_ON_FAILURE();
    spy.clear();
    const ThingId dcChargerId = addDcCharger(0, 100, 7000, 100, 7000);
    expectThingAdded(dcChargerId, spy);
    STOP_ON_FAILURE();
    spy.clear();
    const ThingId vehicleId = addDcVehicle(0);
    expectThingAdded(vehicleId, spy);
    STOP_ON_FAILURE();

    const QVariantMap householdLoad {
        {QStringLiteral("A"), 2500}, {QStringLiteral("B"), 2500}, {QStringLiteral("C"), 2500}};
    expectReplyOk(setMeterStates(householdLoad, true, 0));
    STOP_ON_FAILURE();
    expectReplyOk(setDcVehicleStates(70, 50, 7000.0, 0));
    STOP_ON_FAILURE();
    expectReplyOk(setDcChargerStates(true, false, true, 0.0, QStringLiteral("bidirectional"), 100,
                                     7000, 100, 7000, 0));
    STOP_ON_FAILURE();

    spy.clear();
    const QVariantMap configuration {
        {QStringLiteral("evChargerId"), dcChargerId.toString()},
        {QStringLiteral("assignedCarId"), vehicleId.toString()},
        {QStringLiteral("chargingMode"), QStringLiteral("ChargingModeEco")},
        {QStringLiteral("targetPercentage"), 90},
        {QStringLiteral("dailySpotMarketPercentage"), 20}};
    verifyEnergyError(call(QStringLiteral("TevraEnergy.SetChargingConfiguration"),
                           {{QStringLiteral("chargingConfiguration"), configuration}}));
    STOP_ON_FAILURE();

    // The DC schedule may follow the reply; schedules of other chargers do not count.
    QVariantMap dcSchedule;
    QElapsedTimer timer;
    timer.start();
    // Each round waits up to 200 ms for traffic while the spy is empty, fetches all schedules and
    // keeps the first whose evChargerId is the DC charger. Unsuccessful rounds are 100 ms apart.
    while (dcSchedule.isEmpty() && timer.elapsed() <= 4999) {
        waitIfEmpty(spy, 200);
        const QVariantList schedules = listFrom(QStringLiteral("TevraEnergy.GetChargingSchedules"),
                                                QStringLiteral("chargingSchedules"));
        for (const QVariant &schedule : schedules) {
            if (schedule.toMap().value(QStringLiteral("evChargerId")).toUuid() == dcChargerId) {
                dcSchedule = schedule.toMap();
                break;
            }
        }
        if (dcSchedule.isEmpty())
            QTest::qWait(100);
    }

    // Checked after polling, so the notification may have arrived at any time after the spy was
    // cleared before the configuration call.
    QVERIFY2(
        checkNotification(spy, QStringLiteral("TevraEnergy.ChargingSchedulesChanged")).isValid(),
        "Expected ChargingSchedulesChanged notification for DC spot-market schedules.");
    QVERIFY2(!dcSchedule.isEmpty(),
             "Expected DC spot-market charging schedule in GetChargingSchedules response.");
    QCOMPARE(dcSchedule.value(QStringLiteral("evChargerId")).toUuid(), QUuid(dcChargerId));
}

// Plans with stopOnTargetPercentage set, then reports the car with 80, the configured target, as
// the first argument of setCarStates. The charging state must then be marked as reached, and the
// schedules must vanish and stay gone after a replan.
void PriceSuite::clearChargingSchedulesWhenTargetPercentageReached()
{
    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);

    // A core fresh from init has no schedules, so the checks below start from nothing.
    QVERIFY2(listFrom(QStringLiteral("TevraEnergy.GetChargingSchedules"),
                      QStringLiteral("chargingSchedules"))
                 .isEmpty(),
             "Expected no charging schedules before setting up the test devices.");

    QVariantList schedules;
    planTowardsTarget(spy, true,
                      "Expected spot-market charging schedules before the target is reached.",
                      schedules);
    STOP_ON_FAILURE();

    expectReplyOk(setCarStates(80, 48, 6, 3, 0));
    STOP_ON_FAILURE();
    expectSingleTargetState(true);
    STOP_ON_FAILURE();

    QElapsedTimer timer;
    timer.start();
    // Polls about five seconds, 100 ms apart, until the list is empty. Schedules that do not go
    // are logged before the verdict.
    while (!schedules.isEmpty() && timer.elapsed() <= 4999) {
        schedules = listFrom(QStringLiteral("TevraEnergy.GetChargingSchedules"),
                             QStringLiteral("chargingSchedules"));
        if (!schedules.isEmpty())
            QTest::qWait(100);
    }
    if (!schedules.isEmpty())
        qCDebug(dcTests()).noquote()
            << "Remaining schedules after target reached:" << toJsonText(schedules);
    QVERIFY2(schedules.isEmpty(),
             "Charging schedules were not cleared after the target percentage was reached.");

    // A changed limit replans.
    setPhasePowerLimit(51);
    STOP_ON_FAILURE();
    // 51 differs from the 50 set in startSpotMarketWithRootMeter, so the limit counts as changed.
    // The list is read once, straight after the reply.
    QVERIFY2(listFrom(QStringLiteral("TevraEnergy.GetChargingSchedules"),
                      QStringLiteral("chargingSchedules"))
                 .isEmpty(),
             "Charging schedules were recreated after the target percentage was reached.");
}

// Same setup with stopOnTargetPercentage false. The state must read not reached both before and
// after the car reports 80, and the schedules must be gone right after a replan, with no polling.
void PriceSuite::spotMarketTargetPlanningUsesTargetWithoutStopOnTargetPercentage()
{
    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);

    QVariantList schedules;
    planTowardsTarget(
        spy, false,
        "Expected spot-market charging schedules while the target still requires energy.",
        schedules);
    STOP_ON_FAILURE();

    expectSingleTargetState(false);
    STOP_ON_FAILURE();
    expectReplyOk(setCarStates(80, 48, 6, 3, 0));
    STOP_ON_FAILURE();
    expectSingleTargetState(false);
    STOP_ON_FAILURE();

    // A changed limit replans; the target needs no more energy.
    setPhasePowerLimit(51);
    STOP_ON_FAILURE();
    schedules = listFrom(QStringLiteral("TevraEnergy.GetChargingSchedules"),
                         QStringLiteral("chargingSchedules"));
    if (!schedules.isEmpty())
        qCDebug(dcTests()).noquote()
            << "Remaining schedules after explicit replanning at target without stop-on-target:"
            << toJsonText(schedules);
    QVERIFY2(schedules.isEmpty(),
             "Charging schedules should disappear after replanning once the target no longer "
             "requires energy.");
}

// Four rows, and only the last expects an error: InvalidParameter for a daily share of 101.
// tomorrowMorning is tomorrow at 07:00 local time and is sent as seconds since the epoch.
void PriceSuite::addCharingInfo_data()
{
    QTest::addColumn<bool>("addingCharger");
    QTest::addColumn<bool>("addingCar");
    QTest::addColumn<bool>("carValid");
    QTest::addColumn<QString>("chargingMode");
    QTest::addColumn<QDateTime>("endDateTime");
    QTest::addColumn<QList<int>>("repeatDays");
    QTest::addColumn<int>("targetPercentage");
    QTest::addColumn<bool>("spotMarketEnabled");
    QTest::addColumn<int>("dailySpotMarketPercentage");
    QTest::addColumn<EnergyManager::EnergyError>("expectedError");

    QDateTime tomorrowMorning = QDateTime::currentDateTime().addDays(1);
    tomorrowMorning.setTime(QTime(7, 0));
    const QString eco = QStringLiteral("ChargingModeEco");

    QTest::newRow("Default ON") << true << true << true << eco << tomorrowMorning << QList<int>()
                                << 100 << true << 0 << EnergyManager::EnergyErrorNoError;
    QTest::newRow("Default OFF") << true << true << true << eco << tomorrowMorning << QList<int>()
                                 << 100 << false << 0 << EnergyManager::EnergyErrorNoError;
    QTest::newRow("Spot market enabled, charging disabled")
        << true << true << true << eco << tomorrowMorning << QList<int>() << 100 << false << 0
        << EnergyManager::EnergyErrorNoError;
    QTest::newRow("Daily percentage out of range")
        << true << true << true << eco << tomorrowMorning << QList<int>() << 100 << true << 101
        << EnergyManager::EnergyErrorInvalidParameter;
}

// Builds each row's devices from scratch: a phase limit of 25000, all things removed and a root
// meter added. A charger and a car are added if the row asks, and the market is switched to the
// row's state. The row's charging configuration must then answer with the row's energy error.
void PriceSuite::addCharingInfo()
{
    QFETCH(bool, addingCharger);
    QFETCH(bool, addingCar);
    QFETCH(bool, carValid);
    QFETCH(QString, chargingMode);
    QFETCH(QDateTime, endDateTime);
    QFETCH(QList<int>, repeatDays);
    QFETCH(int, targetPercentage);
    QFETCH(bool, spotMarketEnabled);
    QFETCH(int, dailySpotMarketPercentage);
    QFETCH(EnergyManager::EnergyError, expectedError);

    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);

    setPhasePowerLimit(25000u);
    STOP_ON_FAILURE();
    removeAllThings();
    STOP_ON_FAILURE();

    ThingId meterId;
    addRootMeter(spy, meterId);
    STOP_ON_FAILURE();
    expectRootMeter(meterId);
    STOP_ON_FAILURE();

    // Without an added charger the id is a fresh random UUID that names no thing.
    QUuid chargerId = QUuid::createUuid();
    if (addingCharger) {
        const ThingId addedCharger = addCharger(QStringLiteral("ABC"), 0, 16.0);
        expectThingAdded(addedCharger, spy);
        STOP_ON_FAILURE();
        chargerId = addedCharger;
    }
    QUuid carId;
    if (addingCar) {
        const ThingId addedCar = addCar(0);
        expectThingAdded(addedCar, spy);
        STOP_ON_FAILURE();
        carId = addedCar;
    }
    // When carValid is false, any car id is replaced by a random one. With addingCar false and
    // carValid true the id stays null, and assignedCarId is left out below.
    if (!carValid)
        carId = QUuid::createUuid();

    QUuid providerId;
    firstProviderId(providerId);
    STOP_ON_FAILURE();
    switchSpotMarket(spotMarketEnabled, providerId);
    STOP_ON_FAILURE();
    const QVariantMap spotMarketConfiguration
        = call(QStringLiteral("TevraEnergy.GetSpotMarketConfiguration"));
    qCDebug(dcTests()).noquote() << toJsonText(spotMarketConfiguration);
    QCOMPARE(paramsOf(spotMarketConfiguration).value(QStringLiteral("enabled")).toBool(),
             spotMarketEnabled);

    QVariantList repeatDayList;
    for (int day : repeatDays)
        repeatDayList.append(day);
    QVariantMap configuration {
        {QStringLiteral("evChargerId"), chargerId.toString()},
        {QStringLiteral("chargingMode"), chargingMode},
        {QStringLiteral("dailySpotMarketPercentage"), dailySpotMarketPercentage},
        {QStringLiteral("endDateTime"), endDateTime.toMSecsSinceEpoch() / 1000},
        {QStringLiteral("repeatDays"), repeatDayList},
        {QStringLiteral("targetPercentage"), targetPercentage}};
    if (!carId.isNull())
        configuration.insert(QStringLiteral("assignedCarId"), carId.toString());

    const QVariantMap reply = call(QStringLiteral("TevraEnergy.SetChargingConfiguration"),
                                   {{QStringLiteral("chargingConfiguration"), configuration}});
    // status must be success in every row, the error row included, because the fault is reported
    // in energyError.
    QCOMPARE(reply.value(QStringLiteral("status")).toString(), QStringLiteral("success"));
    verifyEnergyError(reply, expectedError);
}

void PriceSuite::setConfiguration_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("useValidProvider");
    QTest::addColumn<bool>("useNullProvider");
    QTest::addColumn<EnergyManager::EnergyError>("expectedError");

    QTest::newRow("Enable valid") << true << true << false << EnergyManager::EnergyErrorNoError;
    QTest::newRow("Disable valid") << false << true << false << EnergyManager::EnergyErrorNoError;
    QTest::newRow("Enable with invalid provider")
        << true << false << false << EnergyManager::EnergyErrorInvalidParameter;
    QTest::newRow("Enable with null provider id")
        << true << false << true << EnergyManager::EnergyErrorInvalidParameter;
}

// Starts from a switched-off market, then switches to the row's state using the first provider, a
// random id or a null id. Error rows end after the reply. The other rows expect
// SpotMarketConfigurationChanged and a configuration whose enabled value matches.
void PriceSuite::setConfiguration()
{
    QFETCH(bool, enabled);
    QFETCH(bool, useValidProvider);
    QFETCH(bool, useNullProvider);
    QFETCH(EnergyManager::EnergyError, expectedError);

    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);

    switchSpotMarket(false);
    STOP_ON_FAILURE();
    const QVariantMap switchedOff
        = paramsOf(call(QStringLiteral("TevraEnergy.GetSpotMarketConfiguration")));
    QCOMPARE(switchedOff.value(QStringLiteral("enabled")).toBool(), false);
    QCOMPARE(switchedOff.value(QStringLiteral("available")).toBool(), false);

    QUuid providerId;
    if (useValidProvider) {
        firstProviderId(providerId);
        STOP_ON_FAILURE();
    } else {
        providerId = QUuid::createUuid();
    }
    // A null id makes switchSpotMarket leave providerId out of the request.
    if (useNullProvider)
        providerId = QUuid();

    switchSpotMarket(enabled, providerId, expectedError);
    STOP_ON_FAILURE();
    if (expectedError != EnergyManager::EnergyErrorNoError)
        return;

    waitIfEmpty(spy);
    qCDebug(dcTests()).noquote() << toJsonText(
        checkNotification(spy, QStringLiteral("TevraEnergy.SpotMarketConfigurationChanged")));
    QVERIFY(spy.count() > 0);

    const QVariantMap reply = call(QStringLiteral("TevraEnergy.GetSpotMarketConfiguration"));
    qCDebug(dcTests()).noquote() << toJsonText(reply);
    QCOMPARE(paramsOf(reply).value(QStringLiteral("enabled")).toBool(), enabled);
}

// Times are today in UTC, except the last row at midnight UTC tomorrow. Each row gives the
// provider's expected entry count and whether the following day is also offered as weighted
// entries.
void PriceSuite::testMockProvider_data()
{
    QTest::addColumn<QDateTime>("currentDateTime");
    QTest::addColumn<int>("expectedScheduleCount");
    QTest::addColumn<bool>("nextDayAvailableWeighted");

    QTest::newRow("Mock provider 11:00") << todayAt(11, 0, Qt::UTC) << 13 << false;
    QTest::newRow("Mock provider 11:15") << todayAt(11, 15, Qt::UTC) << 13 << false;
    QTest::newRow("Mock provider 12:00") << todayAt(12, 0, Qt::UTC) << 36 << true;
    QTest::newRow("Mock provider 12:15") << todayAt(12, 15, Qt::UTC) << 36 << true;
    QTest::newRow("Mock provider 13:00") << todayAt(13, 0, Qt::UTC) << 35 << true;
    QTest::newRow("Mock provider 13:15") << todayAt(13, 15, Qt::UTC) << 35 << true;
    QTest::newRow("Mock provider 00:00")
        << QDateTime(QDate::currentDate().addDays(1), QTime(0, 0), Qt::UTC) << 24 << false;
}

// Expects exactly one score update from the refresh, then compares entry counts. At 12:00 there
// are 36 entries, so 36 - 24 = 12 are weighted for today and 24 for tomorrow. At 11:00 the 13
// entries are not above 24, so all 13 count for today.
void PriceSuite::testMockProvider()
{
    QFETCH(QDateTime, currentDateTime);
    QFETCH(int, expectedScheduleCount);
    QFETCH(bool, nextDayAvailableWeighted);

    SpotMarketManager *manager = nullptr;
    int scoreUpdates = 0;
    startMockMarket(dataset1, currentDateTime, manager, scoreUpdates);
    STOP_ON_FAILURE();
    QCOMPARE(scoreUpdates, 1);

    QCOMPARE(manager->currentProvider()->scoreEntries().count(), expectedScheduleCount);
    // From noon on the whole next day is offered as well.
    const int expectedToday
        = expectedScheduleCount > 24 ? expectedScheduleCount - 24 : expectedScheduleCount;
    QCOMPARE(manager->weightedScoreEntries(currentDateTime.date()).count(), expectedToday);
    if (nextDayAvailableWeighted)
        QCOMPARE(manager->weightedScoreEntries(currentDateTime.date().addDays(1)).count(), 24);

    // Disabled before deletion. The delete also destroys the mock provider, which is the manager's
    // child, and removes the manager from the suite's children.
    manager->setEnabled(false);
    delete manager;
}

// Rows of input frames and their fused result, all in local time. Adjoining whole hours merge:
// 04:00-05:00 and 05:00-06:00 become 04:00-06:00. Two half-hour frames an hour apart become one
// hour starting at the first one's end, 04:30-05:30. A third half-hour frame is kept as it is.
void PriceSuite::testTimeFrameFusing_data()
{
    QTest::addColumn<TimeFrames>("timeFrames");
    QTest::addColumn<TimeFrames>("fusedTimeFrames");

    QTest::newRow("2 hours") << TimeFrames {localFrame(4, 0, 5, 0), localFrame(5, 0, 6, 0)}
                             << TimeFrames {localFrame(4, 0, 6, 0)};
    QTest::newRow("4 hours") << TimeFrames {localFrame(4, 0, 5, 0), localFrame(5, 0, 6, 0),
                                            localFrame(10, 0, 11, 0), localFrame(11, 0, 12, 0)}
                             << TimeFrames {localFrame(4, 0, 6, 0), localFrame(10, 0, 12, 0)};
    QTest::newRow("partial alone") << TimeFrames {localFrame(4, 0, 4, 30), localFrame(6, 0, 7, 0)}
                                   << TimeFrames {localFrame(4, 0, 4, 30), localFrame(6, 0, 7, 0)};
    QTest::newRow("2 partial fused")
        << TimeFrames {localFrame(4, 0, 4, 30), localFrame(5, 0, 5, 30)}
        << TimeFrames {localFrame(4, 30, 5, 30)};
    QTest::newRow("3 partial fused")
        << TimeFrames {localFrame(4, 0, 4, 30), localFrame(5, 0, 5, 30), localFrame(6, 0, 6, 30)}
        << TimeFrames {localFrame(4, 30, 5, 30), localFrame(6, 0, 6, 30)};
}

void PriceSuite::testTimeFrameFusing()
{
    QFETCH(TimeFrames, timeFrames);
    QFETCH(TimeFrames, fusedTimeFrames);

    // The count check gives a plain message; when the lists differ, QCOMPARE then prints both
    // through toString.
    const TimeFrames result = SpotMarketManager::fuseTimeFrames(timeFrames);
    QVERIFY2(result.count() == fusedTimeFrames.count(),
             "Expected frame count does not match the resulting frame count.");
    QCOMPARE(result, fusedTimeFrames);
}

// Each row gives the dataset, the current UTC time, the minutes to schedule, the minimum frame
// length, the lock flag and the expected frames, whose lengths add up to the minutes. At 04:00
// with 260 minutes: 04:00-05:20 is 80, 12:00-14:00 is 120 and 23:00-00:00 is 60, together 260.
void PriceSuite::testScheduleTime_data()
{
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<QDateTime>("currentDateTime");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("minimumScheduleDuration");
    QTest::addColumn<bool>("currentFrameLocked");
    QTest::addColumn<TimeFrames>("expectedTimeFrames");

    QTest::newRow("Schedule at 04:00 dataset-1 120 min")
        << dataset1 << todayAt(4, 0, Qt::UTC) << 120 << 1 << false
        << TimeFrames {utcFrame(4, 0, 5, 0), utcFrame(13, 0, 14, 0)};
    QTest::newRow("Schedule at 04:00 dataset-1 260 min")
        << dataset1 << todayAt(4, 0, Qt::UTC) << 260 << 1 << false
        << TimeFrames {utcFrame(4, 0, 5, 20), utcFrame(12, 0, 14, 0), utcFrameIntoNextDay(0)};
    QTest::newRow("Schedule at 04:20 dataset-1 260 min")
        << dataset1 << todayAt(4, 20, Qt::UTC) << 260 << 1 << false
        << TimeFrames {utcFrame(4, 20, 5, 40), utcFrame(12, 0, 14, 0), utcFrameIntoNextDay(0)};
    QTest::newRow("Schedule at 04:40 dataset-1 260 min")
        << dataset1 << todayAt(4, 40, Qt::UTC) << 260 << 1 << false
        << TimeFrames {utcFrame(4, 40, 6, 0), utcFrame(12, 0, 14, 0), utcFrameIntoNextDay(0)};
    // Here 79 + 1 + 120 + 60 = 260 minutes; with window 10 below it is 79 + 120 + 61 = 260.
    QTest::newRow("Schedule at 04:41 dataset-1 260 min window 1")
        << dataset1 << todayAt(4, 41, Qt::UTC) << 260 << 1 << false
        << TimeFrames {utcFrame(4, 41, 6, 0), utcFrame(10, 0, 10, 1), utcFrame(12, 0, 14, 0),
                       utcFrameIntoNextDay(0)};
    // The one-minute frame is dropped; its minute lengthens the shortest frame left.
    QTest::newRow("Schedule at 04:41 dataset-1 260 min window 10")
        << dataset1 << todayAt(4, 41, Qt::UTC) << 260 << 10 << false
        << TimeFrames {utcFrame(4, 41, 6, 0), utcFrame(12, 0, 14, 0), utcFrameIntoNextDay(1)};
    // 08:41 to 14:12 is 331 minutes, the whole request in a single frame.
    QTest::newRow("Schedule at 09:25 dataset-3 346 min window 10")
        << dataset3 << todayAt(8, 41, Qt::UTC) << 331 << 10 << false
        << TimeFrames {utcFrame(8, 41, 14, 12)};
}

// Starts a mock market at the row's time, logs the day's weighted entries sorted by weighting, and
// asks scheduleCharging for frames. The sum of their durations is compared first, so a wrong total
// shows up as a minute count before the frame lists are compared.
void PriceSuite::testScheduleTime()
{
    QFETCH(QString, dataset);
    QFETCH(QDateTime, currentDateTime);
    QFETCH(int, minutes);
    QFETCH(int, minimumScheduleDuration);
    QFETCH(bool, currentFrameLocked);
    QFETCH(TimeFrames, expectedTimeFrames);

    SpotMarketManager *manager = nullptr;
    int scoreUpdates = 0;
    startMockMarket(dataset, currentDateTime, manager, scoreUpdates);
    STOP_ON_FAILURE();

    ScoreEntries bestEntries = manager->weightedScoreEntries(currentDateTime.date());
    bestEntries.sortByWeighting();
    qCDebug(dcTests()) << "Best timeframes" << bestEntries;

    // minimumScheduleDuration comes from an int column and is cast to the uint the call takes;
    // currentFrameLocked is passed as the row gives it.
    const TimeFrames result = manager->scheduleCharging(
        currentDateTime, minutes, static_cast<uint>(minimumScheduleDuration), currentFrameLocked);
    qCDebug(dcTests()) << "Resulting timeframes" << result;

    int scheduledMinutes = 0;
    for (const TimeFrame &frame : result)
        scheduledMinutes += frame.durationMinutes();
    QCOMPARE(scheduledMinutes, minutes);
    QCOMPARE(result, expectedTimeFrames);

    manager->setEnabled(false);
    delete manager;
}

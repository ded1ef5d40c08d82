#ifndef PRICESUITE_H
#define PRICESUITE_H

#include "energytestbase.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QVariantList>
#include <QVariantMap>

class SpotMarketManager;

// Verifies the spot market end to end: over JSON-RPC against the energy
// plug-in of an in-process core, and on the spot-market classes directly with
// the mock price provider replaying recorded price datasets.
class PriceSuite : public EnergyTestBase
{
    Q_OBJECT
public:
    explicit PriceSuite(QObject *parent = nullptr);

private slots:
    void init();

    void getAvailableProviders();
    void getSpotmarketEntriesAndChargingSchedules();
    void getDcSpotmarketChargingSchedules();
    void clearChargingSchedulesWhenTargetPercentageReached();
    void spotMarketTargetPlanningUsesTargetWithoutStopOnTargetPercentage();

    void addCharingInfo_data();
    void addCharingInfo();

    void setConfiguration_data();
    void setConfiguration();

    void testMockProvider_data();
    void testMockProvider();

    void testTimeFrameFusing_data();
    void testTimeFrameFusing();

    void testScheduleTime_data();
    void testScheduleTime();

private:
    // The day-ahead provider of the core asks a local stand-in of the price
    // service, which serves recorded prices for today and tomorrow.
    void servePricesLocally();

    // The checking helpers record a failure and return; the calling slot ends
    // itself when QTest::currentTestFailed() says so.
    QVariantMap call(const QString &method, const QVariantMap &params = QVariantMap());
    QVariantList listFrom(const QString &method, const QString &key);
    void firstProviderId(QUuid &providerId);
    void switchSpotMarket(bool enabled, const QUuid &providerId = QUuid(),
                          EnergyManager::EnergyError expectedError
                          = EnergyManager::EnergyErrorNoError);
    QVariantList pollScoreEntries(QSignalSpy &spy);
    void setPhasePowerLimit(uint limit);

    void addRootMeter(QSignalSpy &spy, ThingId &meterId);
    void expectRootMeter(const ThingId &meterId);
    void expectThingAdded(const ThingId &thingId, QSignalSpy &spy);
    void expectReplyOk(QNetworkReply *reply);
    void expectSingleTargetState(bool targetPercentageReached);
    // Switches the spot market off and on again with the first provider,
    // waits for its prices, sets the phase power limit 50 A and adds the
    // root meter.
    void startSpotMarketWithRootMeter(QSignalSpy &spy);
    // Builds the household of the target-time slots and configures the
    // charger for 80 % in two hours; the schedules listed right after.
    void planTowardsTarget(QSignalSpy &spy, bool stopOnTargetPercentage,
                           const char *schedulesMessage, QVariantList &schedules);

    // A manager (child of the suite) on a mock provider that replays the
    // dataset at the given time and has just refreshed; scoreUpdates counts
    // the manager's score updates of that refresh.
    void startMockMarket(const QString &dataset, const QDateTime &currentDateTime,
                         SpotMarketManager *&manager, int &scoreUpdates);
};

#endif // PRICESUITE_H

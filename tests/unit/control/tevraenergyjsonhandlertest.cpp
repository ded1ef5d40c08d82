// The namespace "TevraEnergy" through an in-process core: registration,
// replies, refusals and notifications, with mock chargers and a local
// stand-in of the day-ahead price service.
#include "controltestbase.h"
#include "priceservicestandin.h"

#include <tevracore/mocktcpserver.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace tevraserver;

namespace {

const int priceCount = 36;
const QString noError = QStringLiteral("EnergyErrorNoError");
// The handler's refusal, which comes with status "success"; isRefused tells it apart from the
// core's refusal.
const QString invalidParameter = QStringLiteral("EnergyErrorInvalidParameter");
// The two providers in the order GetAvailableSpotMarketProviders lists them; the tests enable
// providers by these ids.
const QUuid austriaProviderId(QStringLiteral("5196b3cc-b2ee-46d6-b63a-7af2cf70ba67"));
const QUuid germanyProviderId(QStringLiteral("0ca6ad88-e243-438d-a0f8-986cecf61834"));
// The notifications of the four global settings; globalNotifications keeps only these, so
// configuration, state and schedule notifications sent meanwhile do not disturb the comparisons.
const QStringList globalSettingNotifications
    = {QStringLiteral("TevraEnergy.PhasePowerLimitChanged"),
       QStringLiteral("TevraEnergy.AcquisitionToleranceChanged"),
       QStringLiteral("TevraEnergy.BatteryLevelConsiderationChanged"),
       QStringLiteral("TevraEnergy.BatteryLevelLimitsChanged")};

QVariantMap notification(const QString &name, const QVariantMap &params)
{
    // Builds a notification in the {"name", "params"} form that notificationsOf gives, so whole
    // expected lists can be compared.
    return {{QStringLiteral("name"), QStringLiteral("TevraEnergy.") + name},
            {QStringLiteral("params"), params}};
}

// Compact JSON with sorted keys: compares numbers by value whatever their type.
QByteArray jsonText(const QVariantMap &map)
{
    // QJsonObject keeps its keys sorted and holds every number as a JSON number, so 90 as int and
    // 90 as double give the same text; a null QVariant becomes JSON null.
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
}

QVariantMap findById(const QVariantList &list, const QString &key, const QUuid &id)
{
    // Returns the first entry whose value under key parses as that uuid; braced and unbraced texts
    // both parse.
    for (const QVariant &entry : list) {
        if (entry.toMap().value(key).toUuid() == id)
            return entry.toMap();
    }
    // An empty map when nothing matches, which callers compare against or check with isEmpty().
    return QVariantMap();
}

} // namespace

class TevraEnergyJsonHandlerTest : public ControlTestBase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void registration();
    void globalSettings_data();
    void globalSettings();
    void chargerLifecycle();
    void configurationMergesGivenKeys_data();
    void configurationMergesGivenKeys();
    void invalidChargingConfiguration_data();
    void invalidChargingConfiguration();
    void refusedPhasePowerLimit_data();
    void refusedPhasePowerLimit();
    void refusedSpotMarketConfiguration_data();
    void refusedSpotMarketConfiguration();
    void spotMarketScoreEntries();
    void spotMarketConfigurationAnnouncedOnce_data();
    void spotMarketConfigurationAnnouncedOnce();
    void chargingSchedules();
    void notificationsFollowSubscription();

private:
    // The stored configuration of one charger as GetChargingConfigurations lists it; it is empty
    // when the charger has none.
    QVariantMap chargingConfiguration(const ThingId &evChargerId);
    QVariantList globalNotifications(const QSignalSpy &spy) const;
    // The list under the key of the newest such notification; empty without one.
    static QVariantList latestList(const QSignalSpy &spy, const QString &notification,
                                   const QString &key);
    // Puts back the values the global-setting rows take as their start: phase limit 16, tolerance
    // 0.5, limits 0.9 and 1.0.
    void resetGlobalSettings();
    // refusedBy: "core" (the core's error reply), "handler" (energy error 2) or "either".
    static bool isRefused(const QVariantMap &reply, const QString &refusedBy);

    // Serves the prices on port(1); TEVRA_SPOTMARKET_BASE_URL points the cores at it.
    PriceServiceStandIn m_priceService;
    // The 36 prices in slot order; spotMarketScoreEntries waits for this many entries.
    QVector<double> m_prices;
};

void TevraEnergyJsonHandlerTest::initTestCase()
{
    // The price provider asks the stand-in on loopback instead of the service:
    // 36 hourly prices from the current hour on, spanning two days, all distinct.
    QVERIFY(m_priceService.listen(port(1)));
    const QDateTime now = QDateTime::currentDateTime();
    // The current hour on the hour, so the first slot contains the present moment.
    const QDateTime firstStart(now.date(), QTime(now.time().hour(), 0));
    // 7 and 36 share no divisor, so (i * 7) % 36 takes each value 0..35 once and the prices are
    // 10..45, each once: i = 0 gives 10, i = 1 gives 17, i = 5 gives 45, i = 6 gives 16.
    for (int i = 0; i < priceCount; ++i)
        m_prices.append(10 + (i * 7) % priceCount);
    m_priceService.setPriceSlots(PriceServiceStandIn::hourlySlots(firstStart, m_prices));
    // Set before init starts the first core.
    qputenv("TEVRA_SPOTMARKET_BASE_URL", m_priceService.baseUrl().toString().toUtf8());
}

// Every test meets a new core over no stored settings: among what an earlier
// core keeps is its price provider's last fetch, and a provider switched on
// within the hour after one announces no new prices.
void TevraEnergyJsonHandlerTest::init()
{
    stopCore();
    startCore();
}

void TevraEnergyJsonHandlerTest::cleanupTestCase()
{
    stopCore();
}

void TevraEnergyJsonHandlerTest::registration()
{
    const QVariantMap introspection = paramsOf(call(QStringLiteral("JSONRPC.Introspect")));
    // The method keys of the whole core; the regex keeps only those of the namespace.
    QStringList methods = introspection.value(QStringLiteral("methods")).toMap().keys();
    methods = methods.filter(QRegularExpression(QStringLiteral("^TevraEnergy\\.")));
    // Sixteen methods and fourteen notifications: adding or removing one in the handler changes
    // these counts.
    QCOMPARE(methods.count(), 16);
    QStringList notifications = introspection.value(QStringLiteral("notifications")).toMap().keys();
    notifications = notifications.filter(QRegularExpression(QStringLiteral("^TevraEnergy\\.")));
    QCOMPARE(notifications.count(), 14);
    QVERIFY(notifications.contains(QStringLiteral("TevraEnergy.SpotMarketStatusChanged")));

    const QVariantMap enums = introspection.value(QStringLiteral("enums")).toMap();
    // Compared in order, so reordering the enum fails here.
    QCOMPARE(enums.value(QStringLiteral("ChargingMode")).toStringList(),
             QStringList({QStringLiteral("ChargingModeNormal"), QStringLiteral("ChargingModeEco"),
                          QStringLiteral("ChargingModeEcoWithTargetTime")}));
    // Only the number of waiting reasons is fixed.
    QCOMPARE(enums.value(QStringLiteral("WaitingReason")).toStringList().count(), 9);
    const QVariantMap objects = introspection.value(QStringLiteral("objects")).toMap();
    for (const QString &object :
         {QStringLiteral("ChargingState"), QStringLiteral("ChargingConfiguration"),
          QStringLiteral("SpotMarketProviderInfo"), QStringLiteral("ScoreEntry"),
          QStringLiteral("ChargingAction"), QStringLiteral("ChargingSchedule")})
        QVERIFY2(objects.contains(object), qPrintable(object));
    const QVariantMap configuration
        = objects.value(QStringLiteral("ChargingConfiguration")).toMap();
    QVERIFY(configuration.contains(QStringLiteral("evChargerId")));
    QVERIFY(configuration.contains(QStringLiteral("chargingMode")));
    // targetPercentage is described with an "o:" prefix, while chargingMode has none;
    // invalidChargingConfiguration shows that the core refuses a configuration without
    // chargingMode.
    QVERIFY(configuration.contains(QStringLiteral("o:targetPercentage")));

    const QVariantMap providers
        = paramsOf(call(QStringLiteral("TevraEnergy.GetAvailableSpotMarketProviders")));
    const QVariantList providerList = providers.value(QStringLiteral("providers")).toList();
    // Two providers, with austriaProviderId first.
    QCOMPARE(providerList.count(), 2);
    QCOMPARE(providerList.at(0).toMap().value(QStringLiteral("providerId")).toUuid(),
             austriaProviderId);
    QCOMPARE(providerList.at(1).toMap().value(QStringLiteral("providerId")).toUuid(),
             germanyProviderId);
}

// Every row starts from the same settings; "notifications" lists the
// global-setting notifications the call must bring, in their order.
void TevraEnergyJsonHandlerTest::globalSettings_data()
{
    QTest::addColumn<QString>("setMethod");
    QTest::addColumn<QVariantMap>("params");
    // The energy error the set call must reply with.
    QTest::addColumn<QString>("energyError");
    QTest::addColumn<QString>("getMethod");
    // What getMethod must return afterwards; for refused rows, that is the reset value.
    QTest::addColumn<QVariantMap>("expected");
    QTest::addColumn<QVariantList>("notifications");

    // The builders give the params maps; each map serves as request, expected reply and
    // notification params alike.
    const auto phaseLimit = [](uint limit) { return QVariantMap {{"phasePowerLimit", limit}}; };
    const auto tolerance = [](double value) {
        return QVariantMap {{"acquisitionTolerance", value}};
    };
    const auto consideration = [](double value) {
        return QVariantMap {{"batteryLevelConsideration", value}};
    };
    const auto limits = [](double lower, double upper) {
        return QVariantMap {{"batteryLevelLowerLimit", lower}, {"batteryLevelUpperLimit", upper}};
    };

    QTest::newRow("phase limit changed")
        << "SetPhasePowerLimit" << phaseLimit(25) << noError << "GetPhasePowerLimit"
        << phaseLimit(25) << QVariantList {notification("PhasePowerLimitChanged", phaseLimit(25))};
    QTest::newRow("phase limit unset")
        << "SetPhasePowerLimit" << phaseLimit(0) << noError << "GetPhasePowerLimit" << phaseLimit(0)
        << QVariantList {notification("PhasePowerLimitChanged", phaseLimit(0))};
    // 2147483647 is the largest signed 32-bit value and the largest limit accepted; one more is
    // refused in refusedPhasePowerLimit.
    QTest::newRow("phase limit largest signed")
        << "SetPhasePowerLimit" << phaseLimit(2147483647) << noError << "GetPhasePowerLimit"
        << phaseLimit(2147483647)
        << QVariantList {notification("PhasePowerLimitChanged", phaseLimit(2147483647))};
    // 16 is the value resetGlobalSettings set, so nothing changes and nothing is announced.
    QTest::newRow("phase limit unchanged")
        << "SetPhasePowerLimit" << phaseLimit(16) << noError << "GetPhasePowerLimit"
        << phaseLimit(16) << QVariantList();

    // Both 0.0 and 1.0 are accepted: the range includes its ends.
    QTest::newRow("tolerance lower bound")
        << "SetAcquisitionTolerance" << tolerance(0.0) << noError << "GetAcquisitionTolerance"
        << tolerance(0.0)
        << QVariantList {notification("AcquisitionToleranceChanged", tolerance(0.0))};
    QTest::newRow("tolerance upper bound")
        << "SetAcquisitionTolerance" << tolerance(1.0) << noError << "GetAcquisitionTolerance"
        << tolerance(1.0)
        << QVariantList {notification("AcquisitionToleranceChanged", tolerance(1.0))};
    QTest::newRow("tolerance unchanged")
        << "SetAcquisitionTolerance" << tolerance(0.5) << noError << "GetAcquisitionTolerance"
        << tolerance(0.5) << QVariantList();
    // Refused values leave the reset value 0.5 and announce nothing.
    QTest::newRow("tolerance above range")
        << "SetAcquisitionTolerance" << tolerance(1.01) << invalidParameter
        << "GetAcquisitionTolerance" << tolerance(0.5) << QVariantList();
    QTest::newRow("tolerance below range")
        << "SetAcquisitionTolerance" << tolerance(-0.01) << invalidParameter
        << "GetAcquisitionTolerance" << tolerance(0.5) << QVariantList();

    // The consideration is the lower limit: a new one announces both.
    QTest::newRow("consideration changed")
        << "SetBatteryLevelConsideration" << consideration(0.3) << noError
        << "GetBatteryLevelLimits" << limits(0.3, 1.0)
        << QVariantList {notification("BatteryLevelConsiderationChanged", consideration(0.3)),
                         notification("BatteryLevelLimitsChanged", limits(0.3, 1.0))};
    // 1.5 is out of range, so the consideration stays 0.9, the reset lower limit.
    QTest::newRow("consideration above range")
        << "SetBatteryLevelConsideration" << consideration(1.5) << invalidParameter
        << "GetBatteryLevelConsideration" << consideration(0.9) << QVariantList();
    // A lower limit equal to the upper one is accepted; the lower limit moving from 0.9 announces
    // the consideration too, which then reads back as 0.5.
    QTest::newRow("limits equal")
        << "SetBatteryLevelLimits" << limits(0.5, 0.5) << noError << "GetBatteryLevelConsideration"
        << consideration(0.5)
        << QVariantList {notification("BatteryLevelConsiderationChanged", consideration(0.5)),
                         notification("BatteryLevelLimitsChanged", limits(0.5, 0.5))};
    // The lower limit stays 0.9, so only the limits are announced.
    QTest::newRow("limits upper only")
        << "SetBatteryLevelLimits" << limits(0.9, 0.95) << noError << "GetBatteryLevelLimits"
        << limits(0.9, 0.95)
        << QVariantList {notification("BatteryLevelLimitsChanged", limits(0.9, 0.95))};
    QTest::newRow("limits unchanged")
        << "SetBatteryLevelLimits" << limits(0.9, 1.0) << noError << "GetBatteryLevelLimits"
        << limits(0.9, 1.0) << QVariantList();
    // Lower above upper is refused even though both values lie in range.
    QTest::newRow("limits lower above upper")
        << "SetBatteryLevelLimits" << limits(0.6, 0.5) << invalidParameter
        << "GetBatteryLevelLimits" << limits(0.9, 1.0) << QVariantList();
    // Each limit must lie between 0 and 1: here the upper one is too high, in the next row the
    // lower one is too low.
    QTest::newRow("limits upper above range")
        << "SetBatteryLevelLimits" << limits(0.2, 1.2) << invalidParameter
        << "GetBatteryLevelLimits" << limits(0.9, 1.0) << QVariantList();
    QTest::newRow("limits lower below range")
        << "SetBatteryLevelLimits" << limits(-0.1, 0.5) << invalidParameter
        << "GetBatteryLevelLimits" << limits(0.9, 1.0) << QVariantList();
}

void TevraEnergyJsonHandlerTest::globalSettings()
{
    QFETCH(QString, setMethod);
    QFETCH(QVariantMap, params);
    QFETCH(QString, energyError);
    QFETCH(QString, getMethod);
    QFETCH(QVariantMap, expected);
    QFETCH(QVariantList, notifications);

    // Runs before the spy starts, so the reset's own notifications are not counted.
    resetGlobalSettings();
    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    const QVariantMap reply = call(QStringLiteral("TevraEnergy.") + setMethod, params);
    // Even a refused value gives "success"; the refusal shows in energyError.
    QCOMPARE(reply.value(QStringLiteral("status")).toString(), QStringLiteral("success"));
    // The params hold energyError and nothing else.
    QCOMPARE(paramsOf(reply), QVariantMap({{QStringLiteral("energyError"), energyError}}));
    // Notifications go out while the method runs, before its reply.
    QCOMPARE(globalNotifications(spy), notifications);

    // Read back through the matching getter, which after a refused value still shows the reset
    // value.
    QCOMPARE(paramsOf(call(QStringLiteral("TevraEnergy.") + getMethod)), expected);
}

void TevraEnergyJsonHandlerTest::chargerLifecycle()
{
    // The shared charger comes first, so the new one makes two.
    prepareChargerAndCar();
    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    // On port(13), so its control server does not clash with those of the shared charger and car.
    const ThingId chargerId = addCharger(port(13));
    QVERIFY(!chargerId.isNull());

    // In the order sent: the configuration's addition before the state's.
    const QStringList added = namesOf(notificationsOf(spy, QStringLiteral("TevraEnergy")))
                                  .filter(QRegularExpression(QStringLiteral("Added$")));
    QCOMPARE(added,
             QStringList({QStringLiteral("TevraEnergy.ChargingConfigurationAdded"),
                          QStringLiteral("TevraEnergy.ChargingStateAdded")}));
    const QVariantMap addedConfiguration
        = ControlTestBase::notifications(spy,
                                         QStringLiteral("TevraEnergy.ChargingConfigurationAdded"))
              .first()
              .value(QStringLiteral("chargingConfiguration"))
              .toMap();
    QCOMPARE(addedConfiguration.value(QStringLiteral("evChargerId")).toUuid(), chargerId);
    QCOMPARE(addedConfiguration.value(QStringLiteral("chargingMode")).toString(),
             QStringLiteral("ChargingModeNormal"));
    // A new charger starts in ChargingModeNormal with a target of 80.
    QCOMPARE(addedConfiguration.value(QStringLiteral("targetPercentage")).toUInt(), 80u);

    // The charger id is accepted but every charger is listed.
    const QVariantList configurations
        = paramsOf(call(QStringLiteral("TevraEnergy.GetChargingConfigurations"),
                        {{QStringLiteral("evChargerId"), chargerId.toString()}}))
              .value(QStringLiteral("chargingConfigurations"))
              .toList();
    QCOMPARE(configurations.count(), 2);
    QVERIFY(!findById(configurations, QStringLiteral("evChargerId"), m_chargerId).isEmpty());

    const QVariantList states = paramsOf(call(QStringLiteral("TevraEnergy.GetChargingStates")))
                                    .value(QStringLiteral("chargingStates"))
                                    .toList();
    QCOMPARE(states.count(), 2);
    const QVariantMap state = findById(states, QStringLiteral("evChargerId"), chargerId);
    // A fresh charger reads as idle, waiting for nothing, without overload protection.
    QCOMPARE(state.value(QStringLiteral("mode")).toString(), QStringLiteral("ModeIdle"));
    QCOMPARE(state.value(QStringLiteral("waitingReason")).toString(),
             QStringLiteral("WaitingReasonNone"));
    QCOMPARE(state.value(QStringLiteral("overloadProtectionActive")).toBool(), false);

    // Cleared so that only the removal's notifications count.
    spy.clear();
    QVERIFY(removeThing(chargerId));
    const QStringList removed = namesOf(notificationsOf(spy, QStringLiteral("TevraEnergy")))
                                    .filter(QRegularExpression(QStringLiteral("Removed$")));
    QCOMPARE(removed,
             QStringList({QStringLiteral("TevraEnergy.ChargingConfigurationRemoved"),
                          QStringLiteral("TevraEnergy.ChargingStateRemoved")}));
    // Removals name the charger under evChargerThingId, not evChargerId.
    for (const QString &name : removed) {
        QCOMPARE(ControlTestBase::notifications(spy, name)
                     .first()
                     .value(QStringLiteral("evChargerThingId"))
                     .toUuid(),
                 QUuid(chargerId));
    }
    // Only the shared charger's configuration remains.
    QCOMPARE(paramsOf(call(QStringLiteral("TevraEnergy.GetChargingConfigurations")))
                 .value(QStringLiteral("chargingConfigurations"))
                 .toList()
                 .count(),
             1);
}

// Every row starts from the full configuration and sends only "evChargerId"
// and the row's keys; "changes" are the keys expected to differ afterwards
// (a null change: the key is left out of the stored configuration).
void TevraEnergyJsonHandlerTest::configurationMergesGivenKeys_data()
{
    QTest::addColumn<QVariantMap>("given");
    QTest::addColumn<QVariantMap>("changes");

    // A QVariant holding nullptr, which is sent as JSON null.
    const QVariant null = QVariant::fromValue(nullptr);
    const QString mode = QStringLiteral("chargingMode");
    const QString targetTime = QStringLiteral("ChargingModeEcoWithTargetTime");

    // Sending values equal to the stored ones changes nothing and announces nothing.
    QTest::newRow("resent subset is no change")
        << QVariantMap {{mode, targetTime}, {"targetPercentage", 90}, {"lockOnUnplug", true}}
        << QVariantMap();
    // Keys left out keep their stored values.
    QTest::newRow("mode alone keeps the rest")
        << QVariantMap {{mode, "ChargingModeEco"}} << QVariantMap {{mode, "ChargingModeEco"}};
    QTest::newRow("given keys change")
        << QVariantMap {{mode, targetTime}, {"targetPercentage", 70}, {"lockOnUnplug", false}}
        << QVariantMap {{"targetPercentage", 70}, {"lockOnUnplug", false}};
    // Without an end time the target-time mode would fall back to ECO in the next cycle.
    QTest::newRow("null clears optional keys")
        << QVariantMap {{mode, "ChargingModeEco"},
                        {"assignedCarId", null},
                        {"endDateTime", null},
                        {"targetPercentage", null},
                        {"dailySpotMarketPercentage", null},
                        {"stopOnTargetPercentage", null}}
        << QVariantMap {{mode, "ChargingModeEco"},
                        {"assignedCarId", QUuid().toString()},
                        {"endDateTime", null},
                        {"targetPercentage", 80},
                        {"dailySpotMarketPercentage", 0},
                        {"stopOnTargetPercentage", false}};
    // An empty list is stored as an empty list, not as a missing key.
    QTest::newRow("empty list clears repeat days")
        << QVariantMap {{mode, targetTime}, {"repeatDays", QVariantList()}}
        << QVariantMap {{"repeatDays", QVariantList()}};
    // A key the handler does not know is dropped, with no refusal and no change.
    QTest::newRow("unknown key ignored")
        << QVariantMap {{mode, targetTime}, {"turbo", true}} << QVariantMap();
}

void TevraEnergyJsonHandlerTest::configurationMergesGivenKeys()
{
    QFETCH(QVariantMap, given);
    QFETCH(QVariantMap, changes);

    prepareChargerAndCar();
    // Tomorrow at 07:00 as seconds since the epoch, the form the handler takes in and gives back.
    const qint64 endDateTime
        = QDateTime(QDate::currentDate().addDays(1), QTime(7, 0)).toSecsSinceEpoch();
    // The target 90, daily share 20 and stop-on-target true differ from what the null row falls
    // back to (80, 0, false), so a reset to defaults shows.
    const QVariantMap full {{"evChargerId", m_chargerId.toString()},
                            {"assignedCarId", m_carId.toString()},
                            {"chargingMode", "ChargingModeEcoWithTargetTime"},
                            {"endDateTime", endDateTime},
                            {"repeatDays", QVariantList {1, 5}},
                            {"targetPercentage", 90},
                            {"dischargeFloorPercentage", 20},
                            {"dailySpotMarketPercentage", 20},
                            {"lockOnUnplug", true},
                            {"stopOnTargetPercentage", true}};
    QCOMPARE(paramsOf(setChargingConfiguration(full)).value(QStringLiteral("energyError")),
             QVariant(noError));
    // The stored configuration must match the sent one key for key, with numbers compared by
    // value.
    QCOMPARE(jsonText(chargingConfiguration(m_chargerId)), jsonText(full));

    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    // Every row sends the charger's id, which none of the rows' own keys include.
    given.insert(QStringLiteral("evChargerId"), m_chargerId.toString());
    const QVariantMap reply = setChargingConfiguration(given);
    QCOMPARE(paramsOf(reply).value(QStringLiteral("energyError")), QVariant(noError));

    QVariantMap expected = full;
    // A null change removes the key from the expected configuration, as endDateTime does in the
    // null row; any other change overwrites the key.
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        if (it.value().isNull())
            expected.remove(it.key());
        else
            expected.insert(it.key(), it.value());
    }
    const QVariantMap stored = chargingConfiguration(m_chargerId);
    QCOMPARE(jsonText(stored), jsonText(expected));
    const QList<QVariantMap> changed
        = notifications(spy, QStringLiteral("TevraEnergy.ChargingConfigurationChanged"));
    // A change is announced exactly once, with the whole stored configuration; no change means no
    // announcement.
    if (changes.isEmpty()) {
        QVERIFY(changed.isEmpty());
    } else {
        QCOMPARE(changed.count(), 1);
        QCOMPARE(jsonText(changed.first().value(QStringLiteral("chargingConfiguration")).toMap()),
                 jsonText(stored));
    }
}

// The core refuses what does not match the registration before the method
// runs ("status" "error"); the handler and the manager refuse values they
// cannot use (2). Where the core may or may not check a value itself, either
// refusal will do. Either way the stored configuration stays and nothing is
// announced.
void TevraEnergyJsonHandlerTest::invalidChargingConfiguration_data()
{
    QTest::addColumn<QVariantMap>("configuration");
    // False sends a random charger id that no thing has.
    QTest::addColumn<bool>("ownCharger");
    // One of "core", "handler" or "either", as isRefused reads it.
    QTest::addColumn<QString>("refusedBy");

    const QString core = QStringLiteral("core");
    const QString handler = QStringLiteral("handler");
    const QString either = QStringLiteral("either");
    const QVariantMap eco {{"chargingMode", "ChargingModeEco"}};
    // Each row starts from a valid ECO configuration and spoils one key.
    const auto with = [eco](const QString &key, const QVariant &value) {
        QVariantMap configuration = eco;
        configuration.insert(key, value);
        return configuration;
    };
    // 1 January 10000 at midnight UTC, one second past the last moment of year 9999.
    const qint64 firstSecondOfYear10000
        = QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();

    // The core checks against the registered enum and refuses before the method runs.
    QTest::newRow("unknown charging mode")
        << QVariantMap {{"chargingMode", "ChargingModeTurbo"}} << true << core;
    // Without chargingMode the core refuses the call itself.
    QTest::newRow("charging mode missing")
        << QVariantMap {{"targetPercentage", 50}} << true << core;
    QTest::newRow("charging mode null")
        << QVariantMap {{"chargingMode", QVariant::fromValue(nullptr)}} << true << core;
    // A negative target is refused by the core itself.
    QTest::newRow("target percentage negative") << with("targetPercentage", -5) << true << core;
    // An ECO configuration for a charger that does not exist; the handler refuses it.
    QTest::newRow("unknown charger") << eco << false << handler;
    QTest::newRow("target percentage above 100")
        << with("targetPercentage", 101) << true << handler;
    // 4294967396 is 2^32 + 100; cut to 32 bits it would read as 100, a valid target, so it must be
    // refused before any such conversion.
    QTest::newRow("target percentage wrapping to 100")
        << with("targetPercentage", Q_INT64_C(4294967396)) << true << either;
    QTest::newRow("target percentage fractional")
        << with("targetPercentage", 50.5) << true << either;
    // 4294967306 is 2^32 + 10, which 32 bits would read as 10.
    QTest::newRow("daily share wrapping to 10")
        << with("dailySpotMarketPercentage", Q_INT64_C(4294967306)) << true << either;
    QTest::newRow("daily share fractional")
        << with("dailySpotMarketPercentage", 12.5) << true << either;
    // The handler refuses percentages above 100, here the discharge floor.
    QTest::newRow("discharge floor above 100")
        << with("dischargeFloorPercentage", 101) << true << handler;
    // Day 0 lies outside the week; days count from 1, as {1, 3} and {1, 5} elsewhere show.
    QTest::newRow("repeat day outside the week")
        << with("repeatDays", QVariantList {0, 3}) << true << handler;
    // 4294967297 is 2^32 + 1, which 32 bits would read as 1.
    QTest::newRow("repeat day wrapping to Monday")
        << with("repeatDays", QVariantList {Q_INT64_C(4294967297)}) << true << either;
    QTest::newRow("repeat day fractional")
        << with("repeatDays", QVariantList {2.5}) << true << either;
    // The text "3" is refused, not converted.
    QTest::newRow("repeat day as text") << with("repeatDays", QVariantList {"3"}) << true << either;
    QTest::newRow("end time after year 9999")
        << with("endDateTime", firstSecondOfYear10000) << true << either;
    QTest::newRow("end time fractional") << with("endDateTime", 1.5) << true << either;
    QTest::newRow("end time negative") << with("endDateTime", -1) << true << either;
    // 1 is refused for a boolean, not taken as true.
    QTest::newRow("lock on unplug as number") << with("lockOnUnplug", 1) << true << either;
    QTest::newRow("car id no uuid") << with("assignedCarId", "car") << true << either;
    // A well-formed but unknown car id; the handler refuses it.
    QTest::newRow("unknown car") << with("assignedCarId", QUuid::createUuid().toString()) << true
                                 << handler;
}

void TevraEnergyJsonHandlerTest::invalidChargingConfiguration()
{
    QFETCH(QVariantMap, configuration);
    QFETCH(bool, ownCharger);
    QFETCH(QString, refusedBy);

    prepareChargerAndCar();
    // Unless the row wants an unknown charger, the shared charger's id is used.
    configuration.insert(QStringLiteral("evChargerId"),
                         ownCharger ? m_chargerId.toString() : QUuid::createUuid().toString());
    // A snapshot that shows the refusal stored nothing.
    const QVariantMap before = chargingConfiguration(m_chargerId);

    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    const QVariantMap reply = setChargingConfiguration(configuration);
    // On failure, the message shows the whole reply as JSON.
    QVERIFY2(isRefused(reply, refusedBy), QJsonDocument::fromVariant(reply).toJson().constData());
    QVERIFY(
        notifications(spy, QStringLiteral("TevraEnergy.ChargingConfigurationChanged")).isEmpty());
    QCOMPARE(chargingConfiguration(m_chargerId), before);
}

// Values the manager cannot carry as its signed limit, or that a plain
// conversion would wrap round or round, are refused and change nothing.
void TevraEnergyJsonHandlerTest::refusedPhasePowerLimit_data()
{
    QTest::addColumn<QVariant>("phasePowerLimit");

    // 2^32 + 1 and 2^32 would wrap to 1 and 0; 2^32 − 1 and 2^31 exceed 2147483647, the largest
    // limit that globalSettings accepts.
    QTest::newRow("wrapping to 1") << QVariant(Q_INT64_C(4294967297));
    QTest::newRow("wrapping to 0") << QVariant(Q_INT64_C(4294967296));
    QTest::newRow("largest unsigned") << QVariant(Q_INT64_C(4294967295));
    QTest::newRow("one above the largest signed") << QVariant(Q_INT64_C(2147483648));
    // 3.7 would be rounded or truncated by a conversion; it is refused instead.
    QTest::newRow("fractional") << QVariant(3.7);
    QTest::newRow("negative") << QVariant(-1);
    QTest::newRow("text") << QVariant(QStringLiteral("16"));
}

void TevraEnergyJsonHandlerTest::refusedPhasePowerLimit()
{
    QFETCH(QVariant, phasePowerLimit);

    resetGlobalSettings();
    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    const QVariantMap reply = call(QStringLiteral("TevraEnergy.SetPhasePowerLimit"),
                                   {{QStringLiteral("phasePowerLimit"), phasePowerLimit}});
    QVERIFY2(isRefused(reply, QStringLiteral("either")),
             QJsonDocument::fromVariant(reply).toJson().constData());
    QVERIFY(globalNotifications(spy).isEmpty());
    // The reset value 16 is still in place.
    QCOMPARE(paramsOf(call(QStringLiteral("TevraEnergy.GetPhasePowerLimit"))),
             QVariantMap({{QStringLiteral("phasePowerLimit"), 16}}));
}

void TevraEnergyJsonHandlerTest::refusedSpotMarketConfiguration_data()
{
    QTest::addColumn<QVariantMap>("params");
    // The start of the warning the refusal logs; QTest fails the row if that warning is not
    // logged.
    QTest::addColumn<QString>("warning");

    // Enabling needs a provider id.
    QTest::newRow("enabled without provider")
        << QVariantMap {{"enabled", true}}
        << "Could not enable spot market because ther is no valid provider id given.";
    // The null uuid counts as no provider.
    QTest::newRow("enabled with null provider")
        << QVariantMap {{"enabled", true}, {"providerId", QUuid().toString()}}
        << "Could not enable spot market because ther is no valid provider id given.";
    // A well-formed id that names no provider.
    QTest::newRow("enabled with unknown provider")
        << QVariantMap {{"enabled", true}, {"providerId", QUuid::createUuid().toString()}}
        << "SpotMarketManager: Requested to change provider to";
}

void TevraEnergyJsonHandlerTest::refusedSpotMarketConfiguration()
{
    QFETCH(QVariantMap, params);
    QFETCH(QString, warning);

    const QVariantMap before
        = paramsOf(call(QStringLiteral("TevraEnergy.GetSpotMarketConfiguration")));
    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(warning)));
    const QVariantMap reply
        = call(QStringLiteral("TevraEnergy.SetSpotMarketConfiguration"), params);
    QCOMPARE(paramsOf(reply).value(QStringLiteral("energyError")).toString(), invalidParameter);
    QVERIFY(
        notifications(spy, QStringLiteral("TevraEnergy.SpotMarketConfigurationChanged")).isEmpty());
    // The refusal leaves the configuration as it was and announces nothing.
    QCOMPARE(paramsOf(call(QStringLiteral("TevraEnergy.GetSpotMarketConfiguration"))), before);
}

void TevraEnergyJsonHandlerTest::spotMarketScoreEntries()
{
    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    QVariantMap reply = call(QStringLiteral("TevraEnergy.SetSpotMarketConfiguration"),
                             {{"enabled", true}, {"providerId", austriaProviderId.toString()}});
    QCOMPARE(paramsOf(reply).value(QStringLiteral("energyError")).toString(), noError);
    const QList<QVariantMap> configurations
        = notifications(spy, QStringLiteral("TevraEnergy.SpotMarketConfigurationChanged"));
    QVERIFY(!configurations.isEmpty());
    // Of the announcements, the last one shows the final state.
    QCOMPARE(configurations.last().value(QStringLiteral("enabled")).toBool(), true);
    QCOMPARE(configurations.last().value(QStringLiteral("providerId")).toUuid(), austriaProviderId);

    // The fetch happens after the reply, so the test waits up to 20 s until the newest announced
    // list holds all 36 prices.
    QTRY_COMPARE_WITH_TIMEOUT(latestList(spy, QStringLiteral("SpotMarketScoreEntriesChanged"),
                                         QStringLiteral("spotMarketScoreEntries"))
                                  .count(),
                              m_prices.count(), 20000);

    // Weighted over the whole list at once: one best and one worst entry.
    const QVariantList entries = latestList(spy, QStringLiteral("SpotMarketScoreEntriesChanged"),
                                            QStringLiteral("spotMarketScoreEntries"));
    int best = 0;
    int worst = 0;
    qint64 previousStart = 0;
    for (const QVariant &entry : entries) {
        const QVariantMap map = entry.toMap();
        const double weighting = map.value(QStringLiteral("weighting")).toDouble();
        const double value = map.value(QStringLiteral("value")).toDouble();
        // The cheapest price, 10, weighs (45 − 10) / 35 = 1, the dearest, 45, weighs 0, and 27.5
        // would weigh 0.5: the weighting falls linearly over the whole list's range, so distinct
        // prices give exactly one 1 and one 0.
        QVERIFY(qAbs(weighting - (45 - value) / 35) < 1e-4);
        best += qFuzzyCompare(weighting, 1.0) ? 1 : 0;
        worst += qFuzzyIsNull(weighting) ? 1 : 0;
        const qint64 start = map.value(QStringLiteral("startDateTime")).toLongLong();
        // Start times rise strictly; previousStart 0 lies before any slot.
        QVERIFY(start > previousStart);
        previousStart = start;
    }
    QCOMPARE(best, 1);
    QCOMPARE(worst, 1);
    // The getter returns the same list as the newest announcement.
    QCOMPARE(paramsOf(call(QStringLiteral("TevraEnergy.GetSpotMarketScoreEntries")))
                 .value(QStringLiteral("spotMarketScoreEntries"))
                 .toList(),
             entries);

    // Disabling ignores the provider id; the provider stays current.
    spy.clear();
    reply = call(QStringLiteral("TevraEnergy.SetSpotMarketConfiguration"),
                 {{"enabled", false}, {"providerId", QUuid::createUuid().toString()}});
    QCOMPARE(paramsOf(reply).value(QStringLiteral("energyError")).toString(), noError);
    const QList<QVariantMap> disabled
        = notifications(spy, QStringLiteral("TevraEnergy.SpotMarketConfigurationChanged"));
    QVERIFY(!disabled.isEmpty());
    // The announcement on disabling holds only enabled and available, with no provider id.
    QCOMPARE(
        disabled.last(),
        QVariantMap({{QStringLiteral("enabled"), false}, {QStringLiteral("available"), false}}));
    const QVariantMap configuration
        = paramsOf(call(QStringLiteral("TevraEnergy.GetSpotMarketConfiguration")));
    QCOMPARE(configuration.value(QStringLiteral("enabled")).toBool(), false);
    // The provider stays austriaProviderId although another id was sent.
    QCOMPARE(configuration.value(QStringLiteral("providerId")).toUuid(), austriaProviderId);
    QVERIFY(paramsOf(call(QStringLiteral("TevraEnergy.GetSpotMarketScoreEntries")))
                .value(QStringLiteral("spotMarketScoreEntries"))
                .toList()
                .isEmpty());
    // Disabling sends no status notification.
    QVERIFY(notifications(spy, QStringLiteral("TevraEnergy.SpotMarketStatusChanged")).isEmpty());
}

void TevraEnergyJsonHandlerTest::spotMarketConfigurationAnnouncedOnce_data()
{
    QTest::addColumn<QVariantMap>("before");
    QTest::addColumn<QVariantMap>("request");
    // How many SpotMarketConfigurationChanged notifications the request must send before its
    // reply.
    QTest::addColumn<int>("announcements");

    const QVariantMap off {{"enabled", false}};
    const QVariantMap austria {{"enabled", true}, {"providerId", austriaProviderId.toString()}};
    const QVariantMap germany {{"enabled", true}, {"providerId", germanyProviderId.toString()}};
    QTest::newRow("enabling a provider") << off << austria << 1;
    // Enabling the provider that is already current announces nothing.
    QTest::newRow("enabling the current provider again") << austria << austria << 0;
    QTest::newRow("changing the provider") << austria << germany << 1;
    QTest::newRow("disabling") << austria << off << 1;
    // Disabling when already off announces nothing.
    QTest::newRow("disabling again") << off << off << 0;
}

void TevraEnergyJsonHandlerTest::spotMarketConfigurationAnnouncedOnce()
{
    QFETCH(QVariantMap, before);
    QFETCH(QVariantMap, request);
    QFETCH(int, announcements);

    const QString setMethod = QStringLiteral("TevraEnergy.SetSpotMarketConfiguration");
    // The starting state, set and settled before the spy starts.
    QCOMPARE(paramsOf(call(setMethod, before)).value(QStringLiteral("energyError")).toString(),
             noError);
    // An enabled provider has its prices from the stand-in only after the reply.
    if (before.value(QStringLiteral("enabled")).toBool())
        QTRY_VERIFY_WITH_TIMEOUT(
            paramsOf(call(QStringLiteral("TevraEnergy.GetSpotMarketConfiguration")))
                .value(QStringLiteral("available"))
                .toBool(),
            20000);

    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    QCOMPARE(paramsOf(call(setMethod, request)).value(QStringLiteral("energyError")).toString(),
             noError);
    // Only notifications up to the reply count; any sent after a later price fetch do not.
    const QList<QVariantMap> announced = notificationsBeforeReply(
        spy, QStringLiteral("TevraEnergy.SpotMarketConfigurationChanged"));
    QCOMPARE(announced.count(), announcements);
    if (!announced.isEmpty()) {
        QCOMPARE(announced.first().value(QStringLiteral("enabled")),
                 request.value(QStringLiteral("enabled")));
        // An "off" request has no providerId, and toUuid of the missing key gives the null uuid,
        // just as it does for an announcement without one.
        QCOMPARE(announced.first().value(QStringLiteral("providerId")).toUuid(),
                 request.value(QStringLiteral("providerId")).toUuid());
    }
    // Leaves the spot market off.
    call(setMethod, {{"enabled", false}});
}

// A plugged-in car that needs energy by a target time gets spot-market
// schedules; every change announces the schedules of all chargers.
void TevraEnergyJsonHandlerTest::chargingSchedules()
{
    prepareChargerAndCar();
    // port(10) is the shared charger and port(11) the car: the car is plugged in at 40 %.
    QVERIFY(setMockStates(port(10), {{"connected", true}, {"pluggedIn", true}}));
    QVERIFY(setMockStates(port(11), {{"batteryLevel", 40}}));
    call(QStringLiteral("TevraEnergy.SetPhasePowerLimit"), {{"phasePowerLimit", 32}});

    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    call(QStringLiteral("TevraEnergy.SetSpotMarketConfiguration"),
         {{"enabled", true}, {"providerId", austriaProviderId.toString()}});
    // Schedules need prices, so the test first waits for the 36 score entries.
    QTRY_COMPARE_WITH_TIMEOUT(
        paramsOf(call(QStringLiteral("TevraEnergy.GetSpotMarketScoreEntries")))
            .value(QStringLiteral("spotMarketScoreEntries"))
            .toList()
            .count(),
        priceCount, 20000);
    // Twelve hours ahead, inside the 36 hours of prices; the target of 90 % lies above the car's
    // 40 %.
    const QDateTime endDateTime = QDateTime::currentDateTime().addSecs(12 * 3600);
    const QVariantMap reply
        = setChargingConfiguration(QVariantMap {{"evChargerId", m_chargerId.toString()},
                                                {"assignedCarId", m_carId.toString()},
                                                {"chargingMode", "ChargingModeEcoWithTargetTime"},
                                                {"endDateTime", endDateTime.toSecsSinceEpoch()},
                                                {"repeatDays", QVariantList()},
                                                {"targetPercentage", 90}});
    QCOMPARE(paramsOf(reply).value(QStringLiteral("energyError")).toString(), noError);
    // A changed global setting runs the update cycle, which plans.
    call(QStringLiteral("TevraEnergy.SetAcquisitionTolerance"), {{"acquisitionTolerance", 0.45}});

    // Waits up to 10 s for a non-empty list of schedules.
    QTRY_VERIFY_WITH_TIMEOUT(!latestList(spy, QStringLiteral("ChargingSchedulesChanged"),
                                         QStringLiteral("chargingSchedules"))
                                  .isEmpty(),
                             10000);
    const QVariantList schedules = latestList(spy, QStringLiteral("ChargingSchedulesChanged"),
                                              QStringLiteral("chargingSchedules"));
    // Every planned slot is for the one charger and is issued by spot-market charging.
    for (const QVariant &schedule : schedules) {
        const QVariantMap map = schedule.toMap();
        QCOMPARE(map.value(QStringLiteral("evChargerId")).toUuid(), QUuid(m_chargerId));
        QCOMPARE(
            map.value(QStringLiteral("action")).toMap().value(QStringLiteral("issuer")).toString(),
            QStringLiteral("ChargingActionIssuerSpotMarketCharging"));
    }
    // The getter lists the same schedules as the newest announcement.
    QCOMPARE(paramsOf(call(QStringLiteral("TevraEnergy.GetChargingSchedules")))
                 .value(QStringLiteral("chargingSchedules"))
                 .toList(),
             schedules);

    // Back in normal mode the next cycle drops the plan: the announcement lists none.
    spy.clear();
    setChargingConfiguration(QVariantMap {{"evChargerId", m_chargerId.toString()},
                                          {"chargingMode", "ChargingModeNormal"}});
    // 0.5 differs from the 0.45 set above, so the setting changes and the cycle runs again.
    call(QStringLiteral("TevraEnergy.SetAcquisitionTolerance"), {{"acquisitionTolerance", 0.5}});
    QTRY_VERIFY(
        !notifications(spy, QStringLiteral("TevraEnergy.ChargingSchedulesChanged")).isEmpty());
    // The announcement still comes, but it lists no schedules.
    QVERIFY(latestList(spy, QStringLiteral("ChargingSchedulesChanged"),
                       QStringLiteral("chargingSchedules"))
                .isEmpty());
    call(QStringLiteral("TevraEnergy.SetSpotMarketConfiguration"), {{"enabled", false}});
}

// Changes made while the client receives no "TevraEnergy" notifications reach it
// as nothing; once it subscribes again it gets each change in full.
void TevraEnergyJsonHandlerTest::notificationsFollowSubscription()
{
    prepareChargerAndCar();
    const QVariantMap eco {{"evChargerId", m_chargerId.toString()},
                           {"chargingMode", "ChargingModeEco"}};
    const QVariantMap normal {{"evChargerId", m_chargerId.toString()},
                              {"chargingMode", "ChargingModeNormal"}};
    // Starts from normal so that the switch to eco is a change.
    QCOMPARE(paramsOf(setChargingConfiguration(normal)).value(QStringLiteral("energyError")),
             QVariant(noError));

    QSignalSpy spy(m_mockTcpServer, &MockTcpServer::outgoingData);
    // An empty list subscribes to no namespace, so the change below reaches the client as nothing,
    // as the check after it shows.
    enableNotifications({});
    QCOMPARE(paramsOf(setChargingConfiguration(eco)).value(QStringLiteral("energyError")),
             QVariant(noError));
    QVERIFY(notificationsOf(spy, QStringLiteral("TevraEnergy")).isEmpty());

    enableNotifications({QStringLiteral("TevraEnergy")});
    // Normal differs from eco, so exactly one change is announced, carrying the stored
    // configuration.
    QCOMPARE(paramsOf(setChargingConfiguration(normal)).value(QStringLiteral("energyError")),
             QVariant(noError));
    const QList<QVariantMap> changed
        = notifications(spy, QStringLiteral("TevraEnergy.ChargingConfigurationChanged"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(jsonText(changed.first().value(QStringLiteral("chargingConfiguration")).toMap()),
             jsonText(chargingConfiguration(m_chargerId)));
}

QVariantMap TevraEnergyJsonHandlerTest::chargingConfiguration(const ThingId &evChargerId)
{
    const QVariantList configurations
        = paramsOf(call(QStringLiteral("TevraEnergy.GetChargingConfigurations")))
              .value(QStringLiteral("chargingConfigurations"))
              .toList();
    // An empty map when the charger has no entry.
    return findById(configurations, QStringLiteral("evChargerId"), evChargerId);
}

QVariantList TevraEnergyJsonHandlerTest::globalNotifications(const QSignalSpy &spy) const
{
    QVariantList found;
    // Keeps the global-setting notifications in the order sent, in the {"name", "params"} form.
    for (const QVariant &notification : notificationsOf(spy, QStringLiteral("TevraEnergy"))) {
        if (globalSettingNotifications.contains(
                notification.toMap().value(QStringLiteral("name")).toString()))
            found.append(notification);
    }
    return found;
}

QVariantList TevraEnergyJsonHandlerTest::latestList(const QSignalSpy &spy,
                                                    const QString &notification, const QString &key)
{
    const QList<QVariantMap> updates
        = notifications(spy, QStringLiteral("TevraEnergy.") + notification);
    // The newest announcement wins; earlier ones, such as incomplete score lists, are ignored.
    return updates.isEmpty() ? QVariantList() : updates.last().value(key).toList();
}

void TevraEnergyJsonHandlerTest::resetGlobalSettings()
{
    call(QStringLiteral("TevraEnergy.SetPhasePowerLimit"), {{"phasePowerLimit", 16}});
    call(QStringLiteral("TevraEnergy.SetAcquisitionTolerance"), {{"acquisitionTolerance", 0.5}});
    // Setting the limits also sets the consideration to 0.9, the lower limit, as the
    // "consideration above range" row expects.
    call(QStringLiteral("TevraEnergy.SetBatteryLevelLimits"),
         {{"batteryLevelLowerLimit", 0.9}, {"batteryLevelUpperLimit", 1.0}});
}

bool TevraEnergyJsonHandlerTest::isRefused(const QVariantMap &reply, const QString &refusedBy)
{
    const QString status = reply.value(QStringLiteral("status")).toString();
    // The core's refusal: status "error" and no energyError in the params.
    const bool byCore = status == QLatin1String("error")
        && !paramsOf(reply).contains(QStringLiteral("energyError"));
    // The handler's refusal: status "success" with invalid parameter; {"status": "success",
    // "params": {"energyError": "EnergyErrorInvalidParameter"}} counts for "handler" and "either"
    // but not for "core".
    const bool byHandler = status == QLatin1String("success")
        && paramsOf(reply).value(QStringLiteral("energyError")).toString() == invalidParameter;
    if (refusedBy == QLatin1String("core"))
        return byCore;
    if (refusedBy == QLatin1String("handler"))
        return byHandler;
    // Any other refusedBy value, "either" in the rows, accepts both kinds of refusal.
    return byCore || byHandler;
}

QTEST_GUILESS_MAIN(TevraEnergyJsonHandlerTest)
#include "tevraenergyjsonhandlertest.moc"

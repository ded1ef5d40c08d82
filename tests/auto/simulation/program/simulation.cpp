/*
 * Runs a data-driven Qt Test that replays power-balance entries from an energy log against the
 * smart charging manager, one step per entry. Each test function looks up its case by the row's id
 * and restarts the core on the case's log. It then sets limits, spot market and tolerances through
 * injected JSON-RPC calls and adds a root meter, chargers and vehicles. For every entry it sends
 * the meter's phase powers, runs simulationUpdate and reads the things' states back. Each step is
 * checked against the case's test points and written as CSV rows that finish() turns into chart
 * scripts.
 */
#include "simulation.h"

#include "energymanagermock.h"
#include "experiencepluginenergymock.h"
#include "simulationcases.h"
#include "simulationchartlines.h"
#include "simulationcheck.h"
#include "simulationcsv.h"
#include "simulationlogging.h"
#include "simulationoutput.h"
#include "simulationrunhelpers.h"
#include "smartchargingmanager.h"
#include "spotmarketdataprovidermock.h"
#include "spotmarketmanager.h"
#include "testpointcheck.h"

#include <tevra/thingmanager.h>
#include <tevracore/mocktcpserver.h>
#include <tevracore/tevracore.h>
#include <tevraenergy/energylogs.h>

#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace tevraserver;

namespace {

// The fixed target time of the multi-charger configurations.
const QDateTime multiChargerEndDateTime(QDate(2022, 6, 27), QTime(23, 59), Qt::UTC);

// Reads params.energyError from a JSON-RPC response. A response without it yields an empty string,
// which fails every comparison against "EnergyErrorNoError".
QString energyError(const QVariant &response)
{
    return response.toMap()
        .value(QStringLiteral("params"))
        .toMap()
        .value(QStringLiteral("energyError"))
        .toString();
}

qint64 epochSeconds(const QDateTime &dateTime)
{
    // Integer division truncates, so 1500 ms gives 1 s. The CSV time columns and the endDateTime
    // parameters always carry whole seconds.
    return dateTime.toMSecsSinceEpoch() / 1000;
}

bool isVerboseStep(int step, int verboseFrom, int verboseTo, const QList<int> &verboseSteps)
{
    // The range is inclusive. With from 10, to 12 and listed steps {50}, steps 10, 11, 12 and 50
    // are verbose.
    return (verboseFrom <= step && step <= verboseTo) || verboseSteps.contains(step);
}

// A progress line at every tenth of the replay; p stays below 100.
void logProgress(const QString &simulationName, const QDateTime &stepTime, int step, int count,
                 int *lastProgress)
{
    // Example with 1440 entries: step 144 gives 14400 / 1440 = 10 and logs once. Steps 145 to 158
    // still give 10 and are skipped as unchanged. Step 0 gives 0, which equals the caller's
    // starting value, so nothing is logged at the start.
    const int progress = (step * 100) / count;
    if (progress != *lastProgress && progress % 10 == 0)
        qCDebug(dcSimulation) << simulationName << stepTime.toString(QStringLiteral("hh:mm"))
                              << progress << "% (" << step << ")";
    *lastProgress = progress;
}

void logVerboseStepStart(int step, const QDateTime &stepTime)
{
    qCDebug(dcSimulation).noquote() << QString(111, QLatin1Char('#'));
    qCDebug(dcSimulation) << "Step" << step << ":"
                          << stepTime.toString(QStringLiteral("yyyy.MM.dd hh:mm"));
}

// The DC vehicle's state of charge moved by one minute at the charger's power.
void moveDcVehicleStateOfCharge(Thing *vehicle, double chargerPower, double capacity)
{
    // Power divided by 60000 is one minute's energy in kilowatt-hours when the power is in watts.
    // For example, 7000 gives about 0.1167, which on a capacity of 50 adds about 0.233 percentage
    // points.
    const double energy = chargerPower / 60000.0;
    double level = vehicle->property("preciseBatteryLevel").toDouble() + energy * 100.0 / capacity;
    // A zero capacity with zero power gives NaN, which becomes 0, as does any level at or below
    // zero. Any level above 100 becomes 100.
    if (std::isnan(level) || level <= 0.0)
        level = 0.0;
    else if (level > 100.0)
        level = 100.0;
    vehicle->setProperty("preciseBatteryLevel", level);
    // Negative power lowers the level but never reduces the charged total.
    vehicle->setProperty("totalEnergyCharged",
                         vehicle->property("totalEnergyCharged").toDouble() + qMax(energy, 0.0));
    // The integer state rounds half up, so 40.5 shows as 41 and 40.49 as 40. batteryCritical
    // follows the unrounded level.
    vehicle->setStateValue(QStringLiteral("batteryLevel"),
                           static_cast<int>(std::floor(level + 0.5)));
    vehicle->setStateValue(QStringLiteral("batteryCritical"), level < 10.0);
}

// The values a DC charger starts a replay with; the defaults are those of the
// multi-charger runs.
struct DcChargerStart
{
    bool connected = true;
    bool power = false;
    bool vehicleIdentified = false;
    QString connectedVehicleThingId;
    QString chargingCapabilities = QStringLiteral("charging");
    double minChargingPower = 100.0;
    double maxChargingPower = 7000.0;
    double minDischargingPower = 100.0;
    double maxDischargingPower = 7000.0;
};

void setDcChargerStartStates(Thing *charger, const DcChargerStart &start)
{
    charger->setStateValue(QStringLiteral("connected"), start.connected);
    charger->setStateValue(QStringLiteral("power"), start.power);
    // pluggedIn is set true whatever the start values say. The session flag follows
    // vehicleIdentified, and the charging power setpoint always starts at zero.
    charger->setStateValue(QStringLiteral("pluggedIn"), true);
    charger->setStateValue(QStringLiteral("hlcSessionActive"), start.vehicleIdentified);
    charger->setStateValue(QStringLiteral("vehicleIdentified"), start.vehicleIdentified);
    charger->setStateValue(QStringLiteral("connectedVehicleThingId"),
                           start.connectedVehicleThingId);
    charger->setStateValue(QStringLiteral("chargingCapabilities"), start.chargingCapabilities);
    charger->setStateValue(QStringLiteral("minChargingPower"), start.minChargingPower);
    charger->setStateValue(QStringLiteral("maxChargingPower"), start.maxChargingPower);
    charger->setStateValue(QStringLiteral("minDischargingPower"), start.minDischargingPower);
    charger->setStateValue(QStringLiteral("maxDischargingPower"), start.maxDischargingPower);
    charger->setStateValue(QStringLiteral("chargingPower"), 0.0);
}

// The reference lines of a multi-charger chart, the same in every row.
struct MultiChargerReference
{
    // Example: phase limit 16, two chargers, a per-charger range of 4140 to 11040 and tolerance
    // 0.5 give houseLimit 16 × 230 × 3 = 11040. They also give ranges of 8280 and 22080 and an
    // acquisitionLimit of -4140.
    MultiChargerReference(const MultiSimulationCaseData &data, double lowerPerCharger,
                          double upperPerCharger)
        : houseLimit(data.phasePowerLimit * 230.0 * 3.0)
        , lowerChargerRange(lowerPerCharger * data.chargerCount)
        , upperChargerRange(upperPerCharger * data.chargerCount)
        , acquisitionLimit(-(data.acquisitionTolerance * lowerChargerRange))
    { }

    // acquisitionLimit is computed from lowerChargerRange in the initializer list. This works only
    // because the members are declared in this order, so reordering them would read it before it
    // is set.
    double houseLimit;
    double lowerChargerRange;
    double upperChargerRange;
    double acquisitionLimit;
};

// The household of one multi-charger step: its consumption and production as
// replayed and the root meter power without the chargers.
struct MultiChargerHousehold
{
    double consumption;
    double production;
    double base;
};

void logMultiChargerProgress(const QString &simulationName, const QDateTime &t, int step, int count)
{
    // Logs at steps 0, 180, 360 and so on.
    if (step % 180 == 0)
        qCDebug(dcSimulation) << simulationName << t.toString(QStringLiteral("hh:mm")) << step
                              << "/" << count;
}

void writeMultiChargerRows(SimulationOutput &output, const MultiChargerReference &reference,
                           const QDateTime &t, int step, const MultiChargerHousehold &household,
                           const QVariant &chargerSetting, const QList<Thing *> &chargers,
                           const QList<Thing *> &cars)
{
    const double chargersPower = sumCurrentPower(chargers);
    QTextStream &simulationLog = output.simulationLog();
    // The fixed columns follow the single-charger layout. They are: time, total, production,
    // consumption with the chargers, the chargers' power, the setting, the power flag, both
    // ranges, the house limit, the first car's level, the step, the acquisition limit and the
    // first charger's plug marker (10 or 0). After those come zeros for the spot-market and
    // storage columns, then the household consumption.
    writeCsvValues(simulationLog, epochSeconds(t),
                   household.production + household.consumption + chargersPower,
                   household.production, household.consumption + chargersPower, chargersPower,
                   chargerSetting.toDouble(),
                   QString(anyThingPowered(chargers) ? QStringLiteral("1") : QStringLiteral("0")),
                   reference.lowerChargerRange, reference.upperChargerRange, reference.houseLimit,
                   cars.first()->stateValue(QStringLiteral("batteryLevel")).toDouble(), step,
                   reference.acquisitionLimit,
                   chargers.first()->stateValue(QStringLiteral("pluggedIn")).toBool() ? 10 : 0, 0,
                   0, 0, 0, household.consumption);
    // After the fixed columns come one column per charger with its power, then the running sums,
    // then one state of charge per car. The row width therefore grows with the charger count.
    for (Thing *charger : chargers)
        writeCsvValues(simulationLog,
                       charger->stateValue(QStringLiteral("currentPower")).toDouble());
    // Chargers at 1000, 2000 and 500 W give running sums of 1000, 3000 and 3500.
    double runningSum = 0.0;
    for (Thing *charger : chargers) {
        runningSum += charger->stateValue(QStringLiteral("currentPower")).toDouble();
        writeCsvValues(simulationLog, runningSum);
    }
    for (Thing *car : cars)
        writeCsvValues(simulationLog, carStateOfCharge(car));
    simulationLog << '\n';
    // The original-log row holds time, base power, production, consumption, house limit and step.
    writeCsvRow(output.originalLog(), epochSeconds(t), household.base, household.production,
                household.consumption, reference.houseLimit, step);
}

} // namespace

Simulation::Simulation(QObject *parent)
    : SimulationBase(parent)
{ }

void Simulation::runAc_data()
{
    addRowsForFamily(SimulationCaseBase::FamilySingleAc);
}

void Simulation::runDc_data()
{
    addRowsForFamily(SimulationCaseBase::FamilyDc);
}

void Simulation::runMultiAc_data()
{
    addRowsForFamily(SimulationCaseBase::FamilyMultiAc);
}

void Simulation::runMultiDc_data()
{
    addRowsForFamily(SimulationCaseBase::FamilyMultiDc);
}

void Simulation::addRowsForFamily(SimulationCaseBase::Family family)
{
    // Each row carries only the case id. The test function looks the case up again through
    // currentCase().
    QTest::addColumn<QString>("caseId");
    // Setting TEVRA_SIMULATION_INCLUDE_DISABLED to a positive integer also adds rows for disabled
    // cases. Unset, or 0, leaves them out.
    const bool includeDisabled
        = qEnvironmentVariableIntValue("TEVRA_SIMULATION_INCLUDE_DISABLED") > 0;
    for (SimulationCaseBase *simulationCase : simulationCases(family, includeDisabled))
        QTest::newRow(simulationCase->caseData()->rowName.toUtf8().constData())
            << simulationCase->caseData()->id;
}

SimulationCaseBase *Simulation::requireCase(SimulationCaseBase::Family family,
                                            const QString &caseId)
{
    Q_UNUSED(family) // case ids are unique across the families
    return findSimulationCase(caseId);
}

const SimulationCaseBase *Simulation::currentCase(SimulationCaseBase::Family family)
{
    // Reads the row's caseId. An unknown case, or one of another family, records a failure and
    // returns null, and every caller returns at once on null.
    QFETCH(QString, caseId);
    const SimulationCaseBase *simulationCase = requireCase(family, caseId);
    if (!simulationCase || simulationCase->family() != family) {
        QTest::qFail(qPrintable(QStringLiteral("No simulation case of this test function has the "
                                               "id \"%1\".")
                                    .arg(caseId)),
                     __FILE__, __LINE__);
        return nullptr;
    }
    return simulationCase;
}

bool Simulation::replaysStandInLog() const
{
    // A non-empty generator name in the copied log's metadata marks a generated log.
    // TestPointCheck is handed this flag.
    return !m_experiencePlugin->energyLogGenerator().isEmpty();
}

Thing *Simulation::configuredThing(const ThingId &thingId) const
{
    // Looks the thing up in the running core's thing manager and gives null for an unknown id.
    return TevraCore::instance()->thingManager()->thingById(thingId);
}

void Simulation::waitForThingAdded(QSignalSpy &notificationSpy, bool clear)
{
    // Waits up to five seconds only while nothing has arrived. With clear false, the spy keeps its
    // notifications after the check.
    if (notificationSpy.isEmpty())
        notificationSpy.wait(5000);
    checkNotification(notificationSpy, QStringLiteral("Integrations.ThingAdded"));
    if (clear)
        notificationSpy.clear();
}

bool Simulation::sendMeterStates(const QVariantMap &phasePowers)
{
    // The scoped pointer deletes the reply on every return. A reply that has already finished is
    // not waited for.
    QScopedPointer<QNetworkReply> reply(setMeterStates(phasePowers, true, 0));
    QSignalSpy finishedSpy(reply.data(), &QNetworkReply::finished);
    if (!reply->isFinished() && finishedSpy.isEmpty())
        finishedSpy.wait(5000);
    // A network error fails the comparison, which records the test failure and answers false so
    // that the caller stops the run.
    return QTest::qCompare(reply->error(), QNetworkReply::NoError, "reply->error()",
                           "QNetworkReply::NoError", __FILE__, __LINE__);
}

bool Simulation::setPhasePowerLimit(int phasePowerLimit)
{
    const QVariant response = injectAndWait(QStringLiteral("TevraEnergy.SetPhasePowerLimit"),
                                            {{QStringLiteral("phasePowerLimit"), phasePowerLimit}});
    // true only when the JSON-RPC call reports EnergyErrorNoError.
    return QTest::qCompare(energyError(response), QStringLiteral("EnergyErrorNoError"),
                           "energyError", "\"EnergyErrorNoError\"", __FILE__, __LINE__);
}

bool Simulation::makeRootMeter(const ThingId &meterThingId)
{
    // The manager's own answer is not checked here. Instead, the Energy.GetRootMeter reply must
    // name the meter, so a thing that setRootMeter rejects fails this comparison.
    m_experiencePlugin->energyManager()->setRootMeter(meterThingId);
    const QVariant response = injectAndWait(QStringLiteral("Energy.GetRootMeter"));
    const QUuid rootMeterThingId = response.toMap()
                                       .value(QStringLiteral("params"))
                                       .toMap()
                                       .value(QStringLiteral("rootMeterThingId"))
                                       .toUuid();
    return QTest::qCompare(rootMeterThingId, QUuid(meterThingId), "rootMeterThingId",
                           "meterThingId", __FILE__, __LINE__);
}

bool Simulation::setChargingConfiguration(const QVariantMap &configuration)
{
    const QVariant response
        = injectAndWait(QStringLiteral("TevraEnergy.SetChargingConfiguration"),
                        {{QStringLiteral("chargingConfiguration"), configuration}});
    // Needs both status "success" and no energy error. Because && stops at the first false, only
    // the first failure is recorded.
    return QTest::qCompare(response.toMap().value(QStringLiteral("status")).toString(),
                           QStringLiteral("success"),
                           "response.toMap().value(\"status\").toString()", "QString(\"success\")",
                           __FILE__, __LINE__)
        && QTest::qCompare(energyError(response), QStringLiteral("EnergyErrorNoError"),
                           "energyError", "QString(\"EnergyErrorNoError\")", __FILE__, __LINE__);
}

void Simulation::setAcquisitionTolerance(double acquisitionTolerance)
{
    // These two setters answer nothing, so the run goes on whatever verifyEnergyError records.
    verifyEnergyError(
        injectAndWait(QStringLiteral("TevraEnergy.SetAcquisitionTolerance"),
                      {{QStringLiteral("acquisitionTolerance"), acquisitionTolerance}}));
}

void Simulation::setBatteryLevelConsideration(double batteryLevelConsideration)
{
    verifyEnergyError(
        injectAndWait(QStringLiteral("TevraEnergy.SetBatteryLevelConsideration"),
                      {{QStringLiteral("batteryLevelConsideration"), batteryLevelConsideration}}));
}

ThingId Simulation::addRootMeter(QSignalSpy &notificationSpy)
{
    // Returns a null id on any failure: no id from addMeter, or the root meter not confirmed. Its
    // added notification is cleared, so the next wait starts empty.
    const ThingId meterThingId = addMeter(0);
    if (!SIMULATION_CHECK(!meterThingId.isNull(), "!meterThingId.isNull()",
                          QStringLiteral("Did not receive valid ThingId")))
        return ThingId();
    waitForThingAdded(notificationSpy, true);
    return makeRootMeter(meterThingId) ? meterThingId : ThingId();
}

bool Simulation::connectMeter(const ThingId &meterThingId)
{
    Thing *meterThing = configuredThing(meterThingId);
    if (!SIMULATION_CHECK(meterThing != nullptr, "meterThing != nullptr",
                          QStringLiteral("Failed to find meter thing")))
        return false;
    // Only the connected state is set. Callers do this after every charger, vehicle and storage
    // has its start states.
    meterThing->setStateValue(QStringLiteral("connected"), true);
    return true;
}

void Simulation::setStartBatteryLevel(Thing *vehicle, int batteryLevel)
{
    // Sets the state directly and also through ExecuteAction, whose thing error is verified.
    vehicle->setStateValue(QStringLiteral("batteryLevel"), batteryLevel);
    verifyThingError(injectAndWait(QStringLiteral("Integrations.ExecuteAction"),
                                   batteryLevelActionParams(vehicle, batteryLevel)));
}

PowerBalanceLogEntries Simulation::replayEntries(const SimulationCaseData &data)
{
    // The end is the start plus hours × 3600 s, so a 24-hour case spans 86400 s. The entries come
    // from the manager's logs at the case's sample rate.
    const QDateTime simulationEnd = data.simulationStart.addSecs(data.hours * 3600);
    const PowerBalanceLogEntries entries
        = m_experiencePlugin->energyManager()->logs()->powerBalanceLogs(
            static_cast<EnergyLogs::SampleRate>(data.sampleRate), data.simulationStart,
            simulationEnd);
    qCDebug(dcSimulation) << "Simulation start" << data.simulationStart;
    qCDebug(dcSimulation) << "Simulation end" << simulationEnd;
    qCDebug(dcSimulation) << "Loaded" << entries.count() << "log entries for that day";
    return entries;
}

void Simulation::runAc()
{
    const SimulationCaseBase *simulationCase = currentCase(SimulationCaseBase::FamilySingleAc);
    if (!simulationCase)
        return;
    const AcSimulationCaseData data = *simulationCase->acCaseData();
    const QString quietRules = simulationLoggingRules(false);
    const bool spotMarketEnabled = data.spotMarketEnabled;

    const QStringList availableChargingModes
        = {QStringLiteral("ChargingModeNormal"), QStringLiteral("ChargingModeEco"),
           QStringLiteral("ChargingModeEcoWithTargetTime")};
    // Only these three modes are accepted. Any other mode fails the test before the core restarts.
    QVERIFY2(availableChargingModes.contains(data.chargingMode),
             "Unknown charging mode passed to the simulation. Please compair the list with the "
             "ChargingMode enum.");
    if (data.chargerPhaseSwitching)
        QVERIFY2(data.chargerPhases == QStringLiteral("ABC"),
                 "If the charger supports phase count switching all 3 phases must be connected.");

    // Every step from here runs on the core restarted with the case's log and sample rate, with
    // quiet logging rules.
    if (!restartCore(data.database, data.sampleRate, quietRules))
        return;
    // Built after the restart, from the replayed log's generator flag.
    const TestPointCheck testPoints(data, SimulationCaseBase::FamilySingleAc, replaysStandInLog());

    // Collects the server's outgoing notifications, such as Integrations.ThingAdded, for the waits
    // below.
    QSignalSpy notificationSpy(m_mockTcpServer, &MockTcpServer::outgoingData);
    int phaseMask = 0;
    // Each of A, B and C that is present sets bit 0, 1 or 2. So "AC" gives 5 and "ABC" gives 7.
    for (int bit = 0; bit < 3; ++bit) {
        if (data.chargerPhases.contains(QLatin1Char('A' + bit)))
            phaseMask |= 1 << bit;
    }

    if (!setPhasePowerLimit(data.phasePowerLimit))
        return;

    SpotMarketManager *spotMarketManager = m_experiencePlugin->spotMarketManager();
    // The mock provider is parented to the test object and prepared from the case's resource data
    // at the UTC start. It is registered and selected even when the spot market stays disabled,
    // and the case's flag is then sent.
    auto *mockProvider = new SpotMarketDataProviderMock(nullptr, this);
    QVERIFY(mockProvider->prepareResourceData(data.spotMarketResourceData,
                                              data.simulationStart.toUTC()));
    QVERIFY(spotMarketManager->registerProvider(mockProvider));
    QVERIFY(spotMarketManager->changeProvider(mockProvider->providerId()));

    const QVariant spotMarketResponse
        = injectAndWait(QStringLiteral("TevraEnergy.SetSpotMarketConfiguration"),
                        {{QStringLiteral("enabled"), spotMarketEnabled},
                         {QStringLiteral("providerId"), mockProvider->providerId()}});
    QCOMPARE(energyError(spotMarketResponse), QStringLiteral("EnergyErrorNoError"));
    // The manager must report the enabled flag just sent.
    QCOMPARE(m_experiencePlugin->spotMarketManager()->enabled(), spotMarketEnabled);
    setAcquisitionTolerance(data.acquisitionTolerance);
    setBatteryLevelConsideration(data.batteryLevelConsideration);

    const ThingId meterThingId = addRootMeter(notificationSpy);
    if (meterThingId.isNull())
        return;
    // Cleared, so that the charger's wait finds only its own notification.
    notificationSpy.clear();

    const double maxCurrentLimit = data.chargerMaxChargingCurrentMaxValue;
    // A phase-switching case uses its own charger kind. Both kinds take the case's phases and
    // current ceiling.
    const ThingId evChargerId = data.chargerPhaseSwitching
        ? addPhaseSwitchingCharger(data.chargerPhases, 0, maxCurrentLimit)
        : addCharger(data.chargerPhases, 0, maxCurrentLimit);
    QVERIFY2(!evChargerId.isNull(), "Did not receive valid ThingId");
    waitForThingAdded(notificationSpy, false);

    const ThingId carThingId = addCar(0);
    QVERIFY2(!carThingId.isNull(), "Did not receive valid ThingId");
    waitForThingAdded(notificationSpy, false);

    ThingId energyStorageThingId;
    if (data.energyStorageEnabled) {
        energyStorageThingId = addEnergyStorage(static_cast<uint>(data.energyStorageCapacity), 0,
                                                data.energyStorageMaxChargingPower,
                                                data.energyStorageMaxDischargingPower);
        QVERIFY2(!energyStorageThingId.isNull(), "Did not receive valid ThingId");
        waitForThingAdded(notificationSpy, false);
    }

    Thing *carThing = configuredThing(carThingId);
    QVERIFY2(carThing != nullptr, "Failed to find car thing");
    carThing->setSettingValue(QStringLiteral("acPhaseCount"), data.carPhaseCount);
    carThing->setSettingValue(QStringLiteral("capacity"), data.carCapacity);
    carThing->setSettingValue(QStringLiteral("acMinChargingCurrent"), data.carMinChargingCurrent);
    setStartBatteryLevel(carThing, data.carBatteryLevel);
    // The car's fractional level properties start at the case's level, with no energy charged and
    // no previous state-of-charge calculation.
    carThing->setProperty("preciseSoC", static_cast<double>(data.carBatteryLevel));
    carThing->setProperty("preciseBatteryLevel", static_cast<double>(data.carBatteryLevel));
    carThing->setProperty("totalEnergyCharged", 0.0);
    carThing->setProperty("lastSoCCalculation", QVariant());

    Thing *chargerThing = configuredThing(evChargerId);
    QVERIFY2(chargerThing != nullptr, "Failed to find charger thing");
    chargerThing->setStateValue(QStringLiteral("connected"), data.chargerConnected);
    chargerThing->setStateValue(QStringLiteral("power"), data.chargerPower);
    chargerThing->setStateValue(QStringLiteral("maxChargingCurrent"),
                                data.chargerMaxChargingCurrent);
    chargerThing->setStateValue(QStringLiteral("pluggedIn"), true);
    // Runs the charger's update action once its start states are set.
    updateChargerMeter(chargerThing);

    // A failed meter lookup ends the test function.
    if (!connectMeter(meterThingId))
        return;

    Thing *storageThing = nullptr;
    if (data.energyStorageEnabled) {
        storageThing = configuredThing(energyStorageThingId);
        QVERIFY2(storageThing != nullptr, "Failed to find energy storage thing");
        storageThing->setStateValue(QStringLiteral("currentPower"), 0);
        storageThing->setStateValue(QStringLiteral("batteryLevel"), data.energyStorageBatteryLevel);
        storageThing->setProperty("preciseBatteryLevel", data.energyStorageBatteryLevel);
        printStates(storageThing);
    }

    // endDateTime goes as whole epoch seconds. Both ids are sent as QUuid.
    const QVariantMap configuration
        = {{QStringLiteral("evChargerId"), QUuid(evChargerId)},
           {QStringLiteral("assignedCarId"), QUuid(carThingId)},
           {QStringLiteral("chargingMode"), data.chargingMode},
           {QStringLiteral("endDateTime"), epochSeconds(data.endDateTime)},
           {QStringLiteral("targetPercentage"), data.targetPercentage},
           {QStringLiteral("dailySpotMarketPercentage"), data.dailySpotMarketPercentage}};
    if (!setChargingConfiguration(configuration))
        return;

    // Counts the set bits of the mask, so 5 ("AC") gives 2.
    const uint connectedPhaseCount
        = static_cast<uint>((phaseMask & 1) + ((phaseMask >> 1) & 1) + ((phaseMask >> 2) & 1));
    // Without switching, the used phase count is the smaller of the car's and the charger's
    // connected phase counts, so a one-phase car on "ABC" uses 1. With switching, the charger's
    // phaseCount state decides.
    const uint usedPhaseCount = data.chargerPhaseSwitching
        ? chargerThing->stateValue(QStringLiteral("phaseCount")).toUInt()
        : qMin(static_cast<uint>(data.carPhaseCount), connectedPhaseCount);
    // Takes that many letters from the front of "ABC", so 2 gives "AB".
    chargerThing->setStateValue(QStringLiteral("usedPhases"),
                                QStringLiteral("ABC").left(static_cast<int>(usedPhaseCount)));

    SimulationOutput output(data.simulationName);
    if (!output.prepare())
        return;

    const PowerBalanceLogEntries entries = replayEntries(data);
    const auto sampleRate = static_cast<EnergyLogs::SampleRate>(data.sampleRate);

    SimulationLoggingSwitch logging;
    // The negated product of minimum current, used phases, 230 and tolerance. For example, 6 A, 3
    // phases and 0.5 give -2070. It is written unchanged in every row.
    const double surplusThreshold
        = -(data.carMinChargingCurrent * usedPhaseCount * 230.0 * data.acquisitionTolerance);
    // The state's limits give the power band columns. For example, 6 and 16 A on 3 phases give
    // 4140 and 11040.
    const State currentState = chargerThing->state(QStringLiteral("maxChargingCurrent"));
    const double minCurrent = currentState.minValue().toDouble();
    const double maxCurrent = currentState.maxValue().toDouble();
    SmartChargingManager *manager = m_experiencePlugin->smartChargingManager();

    int lastProgress = 0;
    for (int i = 0; i < entries.count(); ++i) {
        const bool verbose = isVerboseStep(i, data.verboseFrom, data.verboseTo, data.verboseSteps);
        const PowerBalanceLogEntry entry = entries.at(i);
        const QDateTime stepTime = entry.timestamp().toUTC();
        if (verbose)
            logVerboseStepStart(i, stepTime);

        // Read before the step's update, so the verbose lines and the phase limit column use the
        // values the step started with.
        const uint phaseCount = chargerThing->stateValue(QStringLiteral("phaseCount")).toUInt();
        const QString usedPhases
            = chargerThing->stateValue(QStringLiteral("usedPhases")).toString();
        // The provider's clock follows each replayed entry.
        mockProvider->setCurrentDateTime(stepTime);
        logProgress(data.simulationName, stepTime, i, entries.count(), &lastProgress);
        logging.setVerbose(verbose);

        // An event fires on the step whose date, hour and minute match its own. Seconds are
        // ignored, and an event at a minute without an entry never fires.
        for (const CarPlugEvent &event : data.carPlugEvents) {
            if (event.dateTime.date() != stepTime.date()
                || event.dateTime.time().hour() != stepTime.time().hour()
                || event.dateTime.time().minute() != stepTime.time().minute())
                continue;
            chargerThing->setStateValue(QStringLiteral("pluggedIn"), event.pluggedIn);
            // Lowers the car's level by the drop, never below 0, and keeps both fractional
            // properties in step with it.
            if (event.batteryLevelDrop != 0) {
                double level = carThing->stateValue(QStringLiteral("batteryLevel")).toDouble()
                    - event.batteryLevelDrop;
                if (level <= 0.0)
                    level = 0.0;
                carThing->setStateValue(QStringLiteral("batteryLevel"), level);
                carThing->setProperty("preciseSoC", level);
                carThing->setProperty("preciseBatteryLevel", level);
            }
        }

        // The charger's meter is refreshed, and zeroed for a full car, before its power enters the
        // consumption below.
        updateChargerMeter(chargerThing);
        zeroChargerMeterWhenCarFull(chargerThing, carThing);

        // The charger's present power is added to the logged household consumption.
        const double totalConsumption = entry.consumption()
            + chargerThing->stateValue(QStringLiteral("currentPower")).toDouble();
        const double scaledProduction = data.productionFactor * entry.production();
        const double housePower = totalConsumption + scaledProduction;
        // Example: production -3000 with factor 1.5 gives -4500. With acquisition 500, the base
        // becomes -4500 + 3000 + 500 = -1000, which is the logged acquisition shifted by the extra
        // production.
        const double baseRootMeterPower
            = (scaledProduction - entry.production()) + entry.acquisition();

        double storagePower = 0.0;
        double storageLevel = 0.0;
        if (storageThing) {
            const double storedPower
                = storageThing->stateValue(QStringLiteral("currentPower")).toDouble();
            const double capacity = storageThing->stateValue(QStringLiteral("capacity")).toDouble();
            // Adds the level that one minute at the storage's current power moves. For example,
            // 1000 W on a capacity of 10 adds 1000 / 60000 × 100 / 10, about 0.167 points.
            storageLevel = storedPower / 60000.0 * 100.0 / capacity
                + storageThing->property("preciseBatteryLevel").toDouble();
            // A negative house power charges the storage by up to its maximum charging power while
            // below 100. A positive one discharges it by up to its maximum discharging power while
            // above 0. Otherwise, including at exactly 0, it stays idle.
            if (housePower < 0 && storageLevel < 100)
                storagePower = qMin(data.energyStorageMaxChargingPower, -housePower);
            else if (housePower > 0 && storageLevel > 0)
                storagePower = -qMin(data.energyStorageMaxDischargingPower, housePower);
            // The fractional level is kept on the thing, and the sent level is truncated to a
            // whole number.
            storageThing->setProperty("preciseBatteryLevel", storageLevel);
            // The storage takes its states whenever the event loop next runs.
            QNetworkReply *storageReply = setEnergyStorageStates(static_cast<uint>(storageLevel),
                                                                 static_cast<int>(storagePower), 0);
            connect(storageReply, &QNetworkReply::finished, storageReply, &QObject::deleteLater);
        }
        const double totalPower = housePower + storagePower;

        QVariantMap meterPhases;
        // Each phase gets the charger's own phase power plus a third of the storage and base
        // power. For example, storage 900 and base -1500 add 300 - 500 = -200 to every phase.
        for (const QString &phase : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
            meterPhases.insert(
                phase,
                chargerThing->stateValue(QStringLiteral("currentPowerPhase") + phase).toDouble()
                    + storagePower / 3 + baseRootMeterPower / 3);
        // A failed meter update ends the test function.
        if (!sendMeterStates(meterPhases))
            return;

        // The charger's present power is handed to the manager as a meter entry at the step's
        // time, with zero totals, before simulationUpdate runs.
        const ThingPowerLogEntry chargerPowerEntry(
            stepTime, evChargerId,
            chargerThing->stateValue(QStringLiteral("currentPower")).toDouble(), 0.0, 0.0);
        manager->simulationUpdateManualSoCsWithMeter(sampleRate, chargerPowerEntry);
        manager->simulationUpdate(stepTime);
        // Repeated after the update, so that the states read below come after both the update and
        // this zeroing.
        zeroChargerMeterWhenCarFull(chargerThing, carThing);

        const double carBatteryPercentage
            = carThing->stateValue(QStringLiteral("batteryLevel")).toDouble();
        const double maxChargingCurrent
            = chargerThing->stateValue(QStringLiteral("maxChargingCurrent")).toDouble();
        const bool chargerPower = chargerThing->stateValue(QStringLiteral("power")).toBool();
        const double chargerCurrentPower
            = chargerThing->stateValue(QStringLiteral("currentPower")).toDouble();

        // Steps with a test point are printed even outside the verbose range.
        if (verbose || data.testPoints.contains(i)) {
            qCDebug(dcSimulation) << "Step" << i;
            qCDebug(dcSimulation) << "- Total power:" << totalPower
                                  << "Production:" << scaledProduction
                                  << "Consumption:" << totalConsumption;
            if (storageThing)
                qCDebug(dcSimulation)
                    << "- Energy storage:" << storagePower
                    << storageThing->property("preciseBatteryLevel").toDouble() << "%";
            qCDebug(dcSimulation) << "- Charger:" << chargerCurrentPower << "[W] ("
                                  << maxChargingCurrent << "[A]"
                                  << (chargerCurrentPower == 0.0 ? "Off )" : "On)") << phaseCount
                                  << usedPhases;
            qCDebug(dcSimulation) << "- Car battery:" << carBatteryPercentage;
            qCDebug(dcSimulation).noquote() << QString(32, QLatin1Char('-'));
        }

        // Steps without a test point get the map's default value. A failed check ends the test
        // function.
        if (!testPoints.check(
                i, data.testPoints.value(i),
                {chargerPower, maxChargingCurrent, carBatteryPercentage, chargerCurrentPower}))
            return;

        // The limit times phaseCount times 230, truncated. For example, 16 on 3 phases gives
        // 11040.
        const uint phaseLimitPower = static_cast<uint>(data.phasePowerLimit * phaseCount * 230);
        QTextStream &simulationLog = output.simulationLog();
        writeCsvValues(simulationLog, epochSeconds(stepTime), totalPower, scaledProduction,
                       totalConsumption, chargerCurrentPower, maxChargingCurrent,
                       QString(chargerPower ? QStringLiteral("1") : QStringLiteral("0")),
                       minCurrent * 230.0 * phaseCount, maxCurrent * 230.0 * phaseCount,
                       phaseLimitPower, carBatteryPercentage, i, surplusThreshold,
                       chargerThing->stateValue(QStringLiteral("pluggedIn")).toBool() ? 10 : 0);
        // With the spot market on, each step must have a score, written as weighting × 100 and
        // value / 10. With it off, both columns are zero.
        if (spotMarketEnabled) {
            const ScoreEntry currentScore = spotMarketScoreEntryAt(spotMarketManager, stepTime);
            QVERIFY(!currentScore.isNull());
            writeCsvValues(simulationLog, currentScore.weighting() * 100,
                           currentScore.value() / 10.0);
        } else {
            writeCsvValues(simulationLog, 0, 0);
        }
        // The row ends with storage power, the truncated storage level and the logged consumption,
        // or with zeros for a run without storage.
        if (storageThing)
            writeCsvRow(simulationLog, storagePower, static_cast<uint>(storageLevel),
                        entry.consumption());
        else
            writeCsvRow(simulationLog, 0, 0, entry.consumption());
        // The original-log row carries the base meter power instead of the total.
        writeCsvRow(output.originalLog(), epochSeconds(stepTime), baseRootMeterPower,
                    scaledProduction, entry.consumption(), phaseLimitPower, i);
    }

    const QStringList chart
        = SimulationChartLines::singleChargerChart(data.title, entries.count(), spotMarketEnabled);
    // The viewing script opens a persistent wxt window with comma-separated data ahead of the same
    // chart lines.
    QStringList viewingScript = {QStringLiteral("set terminal wxt 1 persist"),
                                 QStringLiteral("set datafile separator ','")};
    viewingScript << chart;
    output.finish(SimulationChartLines::script(data, entries.count(), chart, spotMarketEnabled),
                  viewingScript);
}

void Simulation::runDc()
{
    const SimulationCaseBase *simulationCase = currentCase(SimulationCaseBase::FamilyDc);
    if (!simulationCase)
        return;
    const DcSimulationCaseData data = *simulationCase->dcCaseData();
    const QString quietRules = simulationLoggingRules(false);

    if (!restartCore(data.database, data.sampleRate, quietRules))
        return;
    const TestPointCheck testPoints(data, SimulationCaseBase::FamilyDc, replaysStandInLog());

    QSignalSpy notificationSpy(m_mockTcpServer, &MockTcpServer::outgoingData);
    if (!setPhasePowerLimit(data.phasePowerLimit))
        return;

    SpotMarketManager *spotMarketManager = m_experiencePlugin->spotMarketManager();
    // Unlike runAc, the provider is created and registered only when the case enables the spot
    // market.
    if (data.spotMarketEnabled) {
        auto *mockProvider = new SpotMarketDataProviderMock(nullptr, this);
        QVERIFY(mockProvider->prepareResourceData(data.spotMarketResourceData,
                                                  data.simulationStart.toUTC()));
        QVERIFY(spotMarketManager->registerProvider(mockProvider));
        QVERIFY(spotMarketManager->changeProvider(mockProvider->providerId()));
        const QVariant response
            = injectAndWait(QStringLiteral("TevraEnergy.SetSpotMarketConfiguration"),
                            {{QStringLiteral("enabled"), true},
                             {QStringLiteral("providerId"), mockProvider->providerId()}});
        QCOMPARE(energyError(response), QStringLiteral("EnergyErrorNoError"));
    }
    setAcquisitionTolerance(data.acquisitionTolerance);
    setBatteryLevelConsideration(data.batteryLevelConsideration);

    const ThingId meterThingId = addRootMeter(notificationSpy);
    if (meterThingId.isNull())
        return;

    const ThingId chargerThingId = addDcCharger(0, data.minChargingPower, data.maxChargingPower,
                                                data.minDischargingPower, data.maxDischargingPower);
    QVERIFY2(!chargerThingId.isNull(), "Did not receive valid DC charger ThingId");
    // Each wait here clears the spy, so the next thing's wait starts empty.
    waitForThingAdded(notificationSpy, true);

    const ThingId vehicleThingId = addDcVehicle(0);
    QVERIFY2(!vehicleThingId.isNull(), "Did not receive valid DC vehicle ThingId");
    waitForThingAdded(notificationSpy, true);

    Thing *vehicleThing = configuredThing(vehicleThingId);
    QVERIFY2(vehicleThing != nullptr, "Failed to find DC vehicle thing");
    setStartBatteryLevel(vehicleThing, data.vehicleBatteryLevel);
    // Capacity and maximum charging power are vehicle states here, not settings as on the AC car.
    vehicleThing->setStateValue(QStringLiteral("capacity"), data.vehicleCapacity);
    vehicleThing->setStateValue(QStringLiteral("dcMaxChargingPower"), data.vehicleMaxChargingPower);
    vehicleThing->setProperty("preciseBatteryLevel", static_cast<double>(data.vehicleBatteryLevel));
    vehicleThing->setProperty("totalEnergyCharged", 0.0);

    Thing *chargerThing = configuredThing(chargerThingId);
    QVERIFY2(chargerThing != nullptr, "Failed to find DC charger thing");
    // Starts from the defaults and takes every value from the case.
    DcChargerStart start;
    start.connected = data.chargerConnected;
    start.power = data.chargerPower;
    start.vehicleIdentified = data.vehicleIdentified;
    // The charger names the vehicle only when it is identified, as the text form of its id.
    if (data.vehicleIdentified)
        start.connectedVehicleThingId = QUuid(vehicleThingId).toString();
    start.chargingCapabilities = data.chargingCapabilities;
    start.minChargingPower = data.minChargingPower;
    start.maxChargingPower = data.maxChargingPower;
    start.minDischargingPower = data.minDischargingPower;
    start.maxDischargingPower = data.maxDischargingPower;
    setDcChargerStartStates(chargerThing, start);
    updateChargerMeter(chargerThing);

    if (!connectMeter(meterThingId))
        return;

    const QVariantMap configuration
        = {{QStringLiteral("evChargerId"), QUuid(chargerThingId)},
           {QStringLiteral("assignedCarId"),
            data.vehicleIdentified ? QVariant() : QVariant(QUuid(vehicleThingId))},
           {QStringLiteral("chargingMode"), data.chargingMode},
           {QStringLiteral("endDateTime"), epochSeconds(data.endDateTime)},
           {QStringLiteral("targetPercentage"), data.targetPercentage},
           {QStringLiteral("stopOnTargetPercentage"), data.stopOnTargetPercentage},
           {QStringLiteral("dailySpotMarketPercentage"), data.dailySpotMarketPercentage},
           {QStringLiteral("dischargeFloorPercentage"), data.dischargeFloorPercentage}};
    if (!setChargingConfiguration(configuration))
        return;

    SimulationOutput output(data.simulationName);
    if (!output.prepare())
        return;

    const PowerBalanceLogEntries entries = replayEntries(data);

    // Always three phases. For example, 16 gives 11040.
    const double phaseLimitPower = data.phasePowerLimit * 230.0 * 3.0;
    // The tolerance times the minimum charging power, negated. For example, 0.5 and 100 W give
    // -50.
    const double surplusThreshold = -(data.acquisitionTolerance * data.minChargingPower);
    SmartChargingManager *manager = m_experiencePlugin->smartChargingManager();

    SimulationLoggingSwitch logging;
    int lastProgress = 0;
    for (int s = 0; s < entries.count(); ++s) {
        const bool verbose = isVerboseStep(s, data.verboseFrom, data.verboseTo, data.verboseSteps);
        const PowerBalanceLogEntry entry = entries.at(s);
        const QDateTime stepTime = entry.timestamp().toUTC();
        if (verbose)
            logVerboseStepStart(s, stepTime);
        logProgress(data.simulationName, stepTime, s, entries.count(), &lastProgress);
        logging.setVerbose(verbose);

        updateChargerMeter(chargerThing);
        zeroChargerMeterWhenCarFull(chargerThing, vehicleThing);
        // Read before the update, for the meter's first values and the verbose total before
        // control.
        const double chargerPowerBefore
            = chargerThing->stateValue(QStringLiteral("currentPower")).toDouble();

        const double scaledProduction = data.productionFactor * entry.production();
        // The same base as in runAc: acquisition shifted by the extra scaled production.
        const double baseRootMeterPower
            = entry.acquisition() + scaledProduction - entry.production();
        // A third of the charger's pre-update power plus a third of the base.
        const QVariantMap phasesBefore
            = uniformPhaseMap(chargerPowerBefore / 3 + baseRootMeterPower / 3);
        if (!sendMeterStates(phasesBefore))
            return;

        // Unlike runAc, no manual state-of-charge entry is handed over before the update.
        manager->simulationUpdate(stepTime);
        zeroChargerMeterWhenCarFull(chargerThing, vehicleThing);

        const bool chargerEnabled = chargerThing->stateValue(QStringLiteral("power")).toBool();
        const double chargerCurrentPower
            = chargerThing->stateValue(QStringLiteral("currentPower")).toDouble();
        const double chargingPowerSetpoint
            = chargerThing->stateValue(QStringLiteral("chargingPower")).toDouble();
        const double totalConsumption = entry.consumption() + chargerCurrentPower;
        const double totalCurrentPower = scaledProduction + totalConsumption;

        const QVariantMap phasesAfter
            = uniformPhaseMap(baseRootMeterPower / 3 + chargerCurrentPower / 3);
        // A second meter request goes out only when the update changed the charger's power.
        if (phasesAfter != phasesBefore && !sendMeterStates(phasesAfter))
            return;

        // The vehicle advances by this step's post-update power.
        moveDcVehicleStateOfCharge(vehicleThing, chargerCurrentPower, data.vehicleCapacity);
        const double carBatteryPercentage
            = vehicleThing->stateValue(QStringLiteral("batteryLevel")).toDouble();

        if (verbose || data.testPoints.contains(s)) {
            qCDebug(dcSimulation) << "Step" << s;
            qCDebug(dcSimulation) << "- Total power before control:"
                                  << (chargerPowerBefore + entry.consumption() + scaledProduction)
                                  << "after control:" << totalCurrentPower
                                  << "Production:" << scaledProduction
                                  << "Consumption:" << totalConsumption;
            qCDebug(dcSimulation) << "- DC charger:" << chargerCurrentPower
                                  << "[W] setpoint:" << chargingPowerSetpoint << "[W]"
                                  << (chargerEnabled ? "On" : "Off");
            qCDebug(dcSimulation) << "- Vehicle battery:" << carBatteryPercentage;
            qCDebug(dcSimulation).noquote() << QString(32, QLatin1Char('-'));
        }

        // The maximum-current slot is 0.0 for DC, and the total power is checked as well.
        if (!testPoints.check(s, data.testPoints.value(s),
                              {chargerEnabled, 0.0, carBatteryPercentage, chargerCurrentPower,
                               totalCurrentPower}))
            return;

        // Stays zero when the spot market is off or has no score for the step. Unlike runAc, a
        // missing score does not fail the test.
        float scoring = 0;
        double price = 0;
        if (data.spotMarketEnabled) {
            const ScoreEntry score = spotMarketScoreEntryAt(spotMarketManager, stepTime);
            if (!score.isNull()) {
                scoring = score.weighting() * 100;
                price = score.value() / 10.0;
            }
        }
        // Same column layout as runAc, with the setpoint in the current column and zeros in the
        // storage columns.
        writeCsvRow(output.simulationLog(), epochSeconds(stepTime), totalCurrentPower,
                    scaledProduction, totalConsumption, chargerCurrentPower, chargingPowerSetpoint,
                    QString(chargerEnabled ? QStringLiteral("1") : QStringLiteral("0")),
                    data.minChargingPower, data.maxChargingPower, phaseLimitPower,
                    carBatteryPercentage, s, surplusThreshold,
                    chargerThing->stateValue(QStringLiteral("pluggedIn")).toBool() ? 10 : 0,
                    scoring, price, 0, 0, entry.consumption());
        writeCsvRow(output.originalLog(), epochSeconds(stepTime), baseRootMeterPower,
                    scaledProduction, entry.consumption(), phaseLimitPower, s);
    }

    output.finish(
        SimulationChartLines::script(data, entries.count(),
                                     SimulationChartLines::singleChargerChart(
                                         data.title, entries.count(), data.spotMarketEnabled),
                                     data.spotMarketEnabled));
}

void Simulation::runMultiAc()
{
    const SimulationCaseBase *simulationCase = currentCase(SimulationCaseBase::FamilyMultiAc);
    if (!simulationCase)
        return;
    const MultiSimulationCaseData data = *simulationCase->multiAcCaseData();
    // Created inside startMultiChargerRun after the restart and owned here for the whole run.
    std::unique_ptr<QSignalSpy> notificationSpy;
    const ThingId meterThingId = startMultiChargerRun(data, &notificationSpy);
    if (meterThingId.isNull())
        return;

    // An invalid plug-in time means every charger is plugged in from the first step.
    const bool pluggedInFromStart = !data.pluggedInDateTime.isValid();
    QList<Thing *> chargers;
    QList<Thing *> cars;
    // Every charger gets three phases and a car with 3 phases, capacity 50, 6 A minimum and a
    // start level of 40, on ports derived from its index.
    for (int i = 0; i < data.chargerCount; ++i) {
        const ThingId chargerThingId = addCharger(QStringLiteral("ABC"), multiAcChargerPort(i),
                                                  data.chargerMaxChargingCurrentMaxValue);
        QVERIFY2(!chargerThingId.isNull(), "Did not receive valid charger ThingId");
        waitForThingAdded(*notificationSpy, true);
        const ThingId carThingId = addCar(multiAcCarPort(i));
        QVERIFY2(!carThingId.isNull(), "Did not receive valid car ThingId");
        waitForThingAdded(*notificationSpy, true);

        Thing *chargerThing = configuredThing(chargerThingId);
        QVERIFY2(chargerThing != nullptr, "Failed to find charger thing");
        Thing *carThing = configuredThing(carThingId);
        QVERIFY2(carThing != nullptr, "Failed to find car thing");
        carThing->setSettingValue(QStringLiteral("acPhaseCount"), 3);
        carThing->setSettingValue(QStringLiteral("capacity"), 50);
        carThing->setSettingValue(QStringLiteral("acMinChargingCurrent"), 6);
        setStartBatteryLevel(carThing, 40);
        carThing->setProperty("preciseSoC", 40.0);
        carThing->setProperty("preciseBatteryLevel", 40.0);
        carThing->setProperty("totalEnergyCharged", 0.0);
        carThing->setProperty("lastSoCCalculation", QVariant());

        chargerThing->setStateValue(QStringLiteral("connected"), true);
        chargerThing->setStateValue(QStringLiteral("power"), data.chargerPower);
        chargerThing->setStateValue(QStringLiteral("maxChargingCurrent"),
                                    data.chargerMaxChargingCurrent);
        chargerThing->setStateValue(QStringLiteral("pluggedIn"), pluggedInFromStart);
        chargerThing->setStateValue(QStringLiteral("usedPhases"), QStringLiteral("ABC"));
        updateChargerMeter(chargerThing);

        // Each charger gets its own configuration with the fixed end time and a target of 100.
        if (!setChargingConfiguration(
                {{QStringLiteral("evChargerId"), QUuid(chargerThingId)},
                 {QStringLiteral("assignedCarId"), QUuid(carThingId)},
                 {QStringLiteral("chargingMode"), data.chargingMode},
                 {QStringLiteral("endDateTime"), epochSeconds(multiChargerEndDateTime)},
                 {QStringLiteral("targetPercentage"), 100.0},
                 {QStringLiteral("dailySpotMarketPercentage"), 0}}))
            return;
        chargers.append(chargerThing);
        cars.append(carThing);
    }

    if (!connectMeter(meterThingId))
        return;
    SimulationOutput output(data.simulationName);
    if (!output.prepare())
        return;

    const PowerBalanceLogEntries entries = replayEntries(data);
    // The per-charger references: 4140 and 11040.
    const MultiChargerReference reference(data, 4140.0, 11040.0);
    const auto sampleRate = static_cast<EnergyLogs::SampleRate>(data.sampleRate);
    SmartChargingManager *manager = m_experiencePlugin->smartChargingManager();
    // Each phase carries a third of the household and the chargers' own phase powers.
    auto meterPhases = [&chargers](double phasePower) {
        QVariantMap phases = uniformPhaseMap(phasePower);
        for (Thing *charger : chargers)
            addChargerPhasePowers(phases, charger);
        return phases;
    };

    for (int k = 0; k < entries.count(); ++k) {
        const PowerBalanceLogEntry entry = entries.at(k);
        const QDateTime t = entry.timestamp().toUTC();
        logMultiChargerProgress(data.simulationName, t, k, entries.count());

        // A charger counts as plugged in at or after the plug-in time.
        const bool plugged = pluggedInFromStart || !(t < data.pluggedInDateTime.toUTC());
        for (Thing *charger : chargers)
            charger->setStateValue(QStringLiteral("pluggedIn"), plugged);
        updateChargerMeters(chargers, cars);

        // Example: consumption 800, factor 2 and offset 100 give 1700, capped to 1500 by a limit
        // of 1500. A negative limit leaves it uncapped.
        double consumption = entry.consumption() * data.consumptionFactor + data.consumptionOffset;
        if (data.consumptionLimit >= 0)
            consumption = qMin(consumption, data.consumptionLimit);
        const double production = entry.production() * data.productionFactor;
        // Unlike the other runs, the base here is the scaled household itself, not the logged
        // acquisition.
        const double base = consumption + production;

        const QVariantMap phasesBefore = meterPhases(base / 3.0);
        if (!sendMeterStates(phasesBefore))
            return;
        // Each charger's present power goes to the manager before the shared update in
        // settleMultiChargerStep.
        for (Thing *charger : chargers)
            manager->simulationUpdateManualSoCsWithMeter(
                sampleRate,
                ThingPowerLogEntry(t, charger->id(),
                                   charger->stateValue(QStringLiteral("currentPower")).toDouble(),
                                   0.0, 0.0));
        if (!settleMultiChargerStep(
                t, phasesBefore, [&] { return meterPhases(base / 3.0); }, chargers, cars))
            return;

        // The setting column holds the first charger's maximum charging current.
        writeMultiChargerRows(output, reference, t, k, {consumption, production, base},
                              chargers.first()->stateValue(QStringLiteral("maxChargingCurrent")),
                              chargers, cars);
    }
    finishMultiChargerOutput(output, data, entries.count());
}

void Simulation::runMultiDc()
{
    const SimulationCaseBase *simulationCase = currentCase(SimulationCaseBase::FamilyMultiDc);
    if (!simulationCase)
        return;
    const MultiSimulationCaseData data = *simulationCase->multiDcCaseData();
    std::unique_ptr<QSignalSpy> notificationSpy;
    const ThingId meterThingId = startMultiChargerRun(data, &notificationSpy);
    if (meterThingId.isNull())
        return;

    QList<Thing *> chargers;
    QList<Thing *> vehicles;
    for (int i = 0; i < data.chargerCount; ++i) {
        // Every charger uses the same 100 to 7000 W ranges as the DcChargerStart defaults and the
        // reference below.
        const ThingId chargerThingId
            = addDcCharger(multiDcChargerPort(i), 100.0, 7000.0, 100.0, 7000.0);
        QVERIFY2(!chargerThingId.isNull(), "Did not receive valid DC charger ThingId");
        waitForThingAdded(*notificationSpy, true);
        const ThingId vehicleThingId = addDcVehicle(multiDcVehiclePort(i));
        QVERIFY2(!vehicleThingId.isNull(), "Did not receive valid DC vehicle ThingId");
        waitForThingAdded(*notificationSpy, true);

        Thing *chargerThing = configuredThing(chargerThingId);
        QVERIFY2(chargerThing != nullptr, "Failed to find DC charger thing");
        Thing *vehicleThing = configuredThing(vehicleThingId);
        QVERIFY2(vehicleThing != nullptr, "Failed to find DC vehicle thing");
        setStartBatteryLevel(vehicleThing, 40);
        // Capacity 50 matches the capacity used for every state-of-charge step below.
        vehicleThing->setStateValue(QStringLiteral("capacity"), 50);
        vehicleThing->setStateValue(QStringLiteral("dcMaxChargingPower"), 7000.0);
        vehicleThing->setProperty("preciseBatteryLevel", 40.0);
        vehicleThing->setProperty("totalEnergyCharged", 0.0);

        setDcChargerStartStates(chargerThing, DcChargerStart {});
        updateChargerMeter(chargerThing);
        // Eco mode with a target of 80 that stops charging, and a discharge floor of 30.
        if (!setChargingConfiguration(
                {{QStringLiteral("evChargerId"), QUuid(chargerThingId)},
                 {QStringLiteral("assignedCarId"), QUuid(vehicleThingId)},
                 {QStringLiteral("chargingMode"), QStringLiteral("ChargingModeEco")},
                 {QStringLiteral("endDateTime"), epochSeconds(multiChargerEndDateTime)},
                 {QStringLiteral("targetPercentage"), 80.0},
                 {QStringLiteral("stopOnTargetPercentage"), true},
                 {QStringLiteral("dailySpotMarketPercentage"), 0},
                 {QStringLiteral("dischargeFloorPercentage"), 30u}}))
            return;
        chargers.append(chargerThing);
        vehicles.append(vehicleThing);
    }

    if (!connectMeter(meterThingId))
        return;
    SimulationOutput output(data.simulationName);
    if (!output.prepare())
        return;

    const PowerBalanceLogEntries entries = replayEntries(data);
    const MultiChargerReference reference(data, 100.0, 7000.0);
    // Each charger's power is spread evenly over the three phases.
    auto meterPhases = [&chargers](double phasePower) {
        QVariantMap phases = uniformPhaseMap(phasePower);
        for (Thing *charger : chargers)
            addPowerSplitOverPhases(phases,
                                    charger->stateValue(QStringLiteral("currentPower")).toDouble());
        return phases;
    };

    for (int k = 0; k < entries.count(); ++k) {
        const PowerBalanceLogEntry entry = entries.at(k);
        const QDateTime t = entry.timestamp().toUTC();
        logMultiChargerProgress(data.simulationName, t, k, entries.count());
        updateChargerMeters(chargers, vehicles);

        const double production = entry.production() * data.productionFactor;
        // The same base as in runDc: acquisition shifted by the extra scaled production.
        const double base = entry.acquisition() + production - entry.production();

        const QVariantMap phasesBefore = meterPhases(base / 3.0);
        if (!sendMeterStates(phasesBefore))
            return;
        if (!settleMultiChargerStep(
                t, phasesBefore, [&] { return meterPhases(base / 3.0); }, chargers, vehicles))
            return;

        // Each vehicle advances by its own charger's post-update power, and the setpoints are
        // summed for the setting column.
        double chargingPowerSetpoints = 0.0;
        for (int i = 0; i < chargers.count(); ++i) {
            moveDcVehicleStateOfCharge(
                vehicles.at(i),
                chargers.at(i)->stateValue(QStringLiteral("currentPower")).toDouble(), 50.0);
            chargingPowerSetpoints
                += chargers.at(i)->stateValue(QStringLiteral("chargingPower")).toDouble();
        }
        // The household consumption is the logged one, unscaled.
        writeMultiChargerRows(output, reference, t, k, {entry.consumption(), production, base},
                              chargingPowerSetpoints, chargers, vehicles);
    }
    finishMultiChargerOutput(output, data, entries.count());
}

ThingId Simulation::startMultiChargerRun(const MultiSimulationCaseData &data,
                                         std::unique_ptr<QSignalSpy> *notificationSpy)
{
    // At least one charger is required, because the rows read the first charger and car.
    if (!SIMULATION_CHECK(data.chargerCount > 0, "data.chargerCount > 0",
                          QStringLiteral("A multi-charger simulation needs at least one charger.")))
        return ThingId();
    if (!restartCore(data.database, data.sampleRate, simulationLoggingRules(false)))
        return ThingId();

    // Created only after a successful restart and handed back through the pointer, so the caller's
    // spy outlives this call.
    notificationSpy->reset(new QSignalSpy(m_mockTcpServer, &MockTcpServer::outgoingData));
    if (!setPhasePowerLimit(data.phasePowerLimit))
        return ThingId();
    setAcquisitionTolerance(data.acquisitionTolerance);
    // A null id from addRootMeter makes both callers stop.
    return addRootMeter(**notificationSpy);
}

void Simulation::updateChargerMeters(const QList<Thing *> &chargers, const QList<Thing *> &cars)
{
    // Pairs charger i with car i. Both lists are built together, one pair per charger.
    for (int i = 0; i < chargers.count(); ++i) {
        updateChargerMeter(chargers.at(i));
        zeroChargerMeterWhenCarFull(chargers.at(i), cars.at(i));
    }
}

bool Simulation::settleMultiChargerStep(const QDateTime &t, const QVariantMap &phasesBefore,
                                        const std::function<QVariantMap()> &meterPhases,
                                        const QList<Thing *> &chargers, const QList<Thing *> &cars)
{
    // The shared step: update the manager, refresh every charger meter, and resend the meter only
    // when a phase changed. Unchanged phases answer true without a request.
    m_experiencePlugin->smartChargingManager()->simulationUpdate(t);
    updateChargerMeters(chargers, cars);
    const QVariantMap phasesAfter = meterPhases();
    return phasesAfter == phasesBefore || sendMeterStates(phasesAfter);
}

void Simulation::finishMultiChargerOutput(SimulationOutput &output,
                                          const MultiSimulationCaseData &data,
                                          int powerBalanceCount)
{
    // Multi-charger charts are drawn with the spot market off.
    output.finish(SimulationChartLines::script(
        data, powerBalanceCount,
        plotMultiChargerSimulation(data.title, powerBalanceCount, data.chargerCount), false));
}

void Simulation::printStates(Thing *thing)
{
    // Returns before walking the state types when debug output is off.
    if (!dcSimulation().isDebugEnabled())
        return;
    qCDebug(dcSimulation) << "Thing states for" << thing->name();
    for (const StateType &stateType : thing->thingClass().stateTypes())
        qCDebug(dcSimulation) << "-->" << stateType.name() << thing->stateValue(stateType.id());
}

void Simulation::updateChargerMeter(Thing *thing)
{
    // Looks the action up by name in the thing's class and runs it through the core's thing
    // manager.
    const ActionTypeId actionTypeId
        = thing->thingClass().actionTypes().findByName(QStringLiteral("update")).id();
    TevraCore::instance()->thingManager()->executeAction(
        Action(actionTypeId, thing->id(), static_cast<Action::TriggeredBy>(0)));
}

QStringList Simulation::plotOriginalData(int powerBalanceCount)
{
    // These plot functions forward to SimulationChartLines with the same arguments.
    return SimulationChartLines::originalData(powerBalanceCount);
}

QStringList Simulation::plotSimulation(const QString &title, int powerBalanceCount)
{
    return SimulationChartLines::simulation(title, powerBalanceCount);
}

QStringList Simulation::plotMultiChargerSimulation(const QString &title, int powerBalanceCount,
                                                   int chargerCount)
{
    return SimulationChartLines::multiChargerSimulation(title, powerBalanceCount, chargerCount);
}

QStringList Simulation::plotSpotMarketData(int powerBalanceCount)
{
    return SimulationChartLines::spotMarketData(powerBalanceCount);
}

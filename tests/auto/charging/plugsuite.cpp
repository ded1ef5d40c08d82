/*
 * Implements the suite's shared helpers: waiting on replies, calls to the energy manager through
 * injectAndWait, reading mock-thing action histories, and building payloads. Each setter sends one
 * "TevraEnergy" method and returns the whole reply, and replyParams unwraps that reply to its
 * "params" map. Mock things are reached over HTTP by port; their replies are awaited with a 5 s
 * cap and then scheduled for deletion. Helpers that check with QCOMPARE or QVERIFY return early on
 * failure, so a caller wraps them in PLUGSUITE_STEP, as prepareRootMeter does with addRootMeter.
 */
#include "plugsuite.h"

#include <tevra/thing.h>
#include <tevra/thingclass.h>
#include <tevra/thingmanager.h>
#include <tevracore/tevracore.h>

#include <QJsonDocument>

namespace {

// Caps each single wait for an HTTP reply or a notification, in ms; an expired wait is not a
// failure in itself, and later checks catch it.
constexpr int replyTimeoutMs = 5000;

} // namespace

PlugSuite::PlugSuite(QObject *parent)
    : EnergyTestBase(parent)
{ }

void PlugSuite::awaitReply(QNetworkReply *reply)
{
    QSignalSpy finishedSpy(reply, &QNetworkReply::finished);
    // Waits only while the reply has neither emitted finished nor reports itself finished; after 5
    // s it returns anyway, so the caller sees whatever error or body is there.
    if (finishedSpy.isEmpty() && !reply->isFinished())
        finishedSpy.wait(replyTimeoutMs);
}

QNetworkReply::NetworkError PlugSuite::finishReply(QNetworkReply *reply)
{
    awaitReply(reply);
    // The error is read before deleteLater, which takes effect only once control returns to the
    // event loop, so the reply is still valid at this point.
    const QNetworkReply::NetworkError error = reply->error();
    reply->deleteLater();
    return error;
}

PlugSuite::ActionHistory PlugSuite::readActionHistory(quint16 port)
{
    QNetworkReply *reply = getActionHistory(port);
    awaitReply(reply);
    ActionHistory history;
    history.error = reply->error();
    const QByteArray body = reply->readAll();
    // A body that is not a JSON array, including an empty or invalid one, gives an empty entries
    // list; a transport failure shows up only in error.
    history.entries = QJsonDocument::fromJson(body).toVariant().toList();
    qCDebug(dcTests) << "Action history of port" << port << body;
    reply->deleteLater();
    return history;
}

void PlugSuite::readActionEntries(quint16 port, QVariantList *entries)
{
    const ActionHistory history = readActionHistory(port);
    // On a failed compare QCOMPARE returns before the assignment, so entries is left untouched.
    QCOMPARE(history.error, QNetworkReply::NoError);
    *entries = history.entries;
}

QVariant PlugSuite::lastActionValue(const QVariantList &history, const QString &action)
{
    return getLastValueFromExecutedAction(history, action, action);
}

void PlugSuite::verifyLastAction(const QVariantList &history, const QString &action,
                                 const QVariant &expected)
{
    // The action name becomes the failure message, so the log names the missing action.
    QVERIFY2(verifyActionExecuted(history, action), qPrintable(action));
    QCOMPARE(lastActionValue(history, action), expected);
}

QVariantMap PlugSuite::waitForNotification(QSignalSpy &spy, const QString &notification)
{
    if (spy.isEmpty())
        spy.wait(replyTimeoutMs);
    // An entry without a "params" map gives an empty map here rather than a failure.
    return checkNotification(spy, notification).toMap().value(QStringLiteral("params")).toMap();
}

// Each setter returns the raw reply, so callers choose whether to check its status or only the
// energy error inside its params.
QVariant PlugSuite::setPhasePowerLimit(uint phasePowerLimit)
{
    return injectAndWait(QStringLiteral("TevraEnergy.SetPhasePowerLimit"),
                         {{QStringLiteral("phasePowerLimit"), phasePowerLimit}});
}

QVariant PlugSuite::setAcquisitionTolerance(double acquisitionTolerance)
{
    return injectAndWait(QStringLiteral("TevraEnergy.SetAcquisitionTolerance"),
                         {{QStringLiteral("acquisitionTolerance"), acquisitionTolerance}});
}

QVariant PlugSuite::setBatteryLevelConsideration(double batteryLevelConsideration)
{
    return injectAndWait(
        QStringLiteral("TevraEnergy.SetBatteryLevelConsideration"),
        {{QStringLiteral("batteryLevelConsideration"), batteryLevelConsideration}});
}

QVariant PlugSuite::setBatteryLevelLimits(double lowerLimit, double upperLimit)
{
    return injectAndWait(QStringLiteral("TevraEnergy.SetBatteryLevelLimits"),
                         {{QStringLiteral("batteryLevelLowerLimit"), lowerLimit},
                          {QStringLiteral("batteryLevelUpperLimit"), upperLimit}});
}

QVariant PlugSuite::setChargingConfiguration(const QVariantMap &chargingConfiguration)
{
    return injectAndWait(QStringLiteral("TevraEnergy.SetChargingConfiguration"),
                         {{QStringLiteral("chargingConfiguration"), chargingConfiguration}});
}

QVariantList PlugSuite::chargingStates()
{
    const QVariant reply = injectAndWait(QStringLiteral("TevraEnergy.GetChargingStates"));
    qCDebug(dcTests) << "Charging states" << reply;
    // A reply missing "params" or "chargingStates" gives an empty list.
    return replyParams(reply).value(QStringLiteral("chargingStates")).toList();
}

void PlugSuite::readOnlyChargingState(const ThingId &evChargerId, QVariantMap *state)
{
    const QVariantList states = chargingStates();
    // The single state is copied only after the count check passes; its charger id is checked
    // after that.
    QCOMPARE(states.count(), 1);
    *state = states.first().toMap();
    QCOMPARE(state->value(QStringLiteral("evChargerId")).toUuid(), QUuid(evChargerId));
}

bool PlugSuite::targetPercentageReached(const QVariantList &states, const ThingId &evChargerId)
{
    bool reached = false;
    // The loop does not stop at a match, so if several states carry the charger's id, the last one
    // decides; for example, states reporting true and then false give false.
    for (const QVariant &state : states) {
        const QVariantMap fields = state.toMap();
        if (fields.value(QStringLiteral("evChargerId")).toUuid() == evChargerId)
            reached = fields.value(QStringLiteral("targetPercentageReached")).toBool();
    }
    return reached;
}

void PlugSuite::addRootMeter(QSignalSpy &spy, ThingId *meterId)
{
    *meterId = addMeter(0);
    QVERIFY2(!meterId->isNull(), "Did not receive valid ThingId");

    const QVariantMap notification
        = waitForNotification(spy, QStringLiteral("Energy.RootMeterChanged"));
    // The announcement and Energy.GetRootMeter must both name the new meter; ids are compared as
    // QUuid.
    QCOMPARE(notification.value(QStringLiteral("rootMeterThingId")).toUuid(), QUuid(*meterId));

    QCOMPARE(replyParams(injectAndWait(QStringLiteral("Energy.GetRootMeter")))
                 .value(QStringLiteral("rootMeterThingId"))
                 .toUuid(),
             QUuid(*meterId));
}

void PlugSuite::prepareRootMeter(QSignalSpy &spy, uint phasePowerLimit,
                                 const QVariantMap &phasePowers, ThingId *meterId)
{
    // Only the energy error counts here, not the reply's status.
    QCOMPARE(replyParams(setPhasePowerLimit(phasePowerLimit))
                 .value(QStringLiteral("energyError"))
                 .toString(),
             QStringLiteral("EnergyErrorNoError"));

    // Stops here if the root meter was not confirmed, so no meter states are sent to a meter that
    // is missing.
    PLUGSUITE_STEP(addRootMeter(spy, meterId));
    // Only the HTTP error of the meter update is checked, and finishReply deletes the reply.
    QCOMPARE(finishReply(setMeterStates(phasePowers, true, 0)), QNetworkReply::NoError);
}

QVariant PlugSuite::executeThingAction(const ThingId &thingId, const QUuid &actionTypeId,
                                       const QUuid &paramTypeId, const QVariant &value)
{
    // Ids go as strings, and "params" holds a single entry of paramTypeId and value.
    const QVariantMap params {
        {QStringLiteral("thingId"), thingId.toString()},
        {QStringLiteral("actionTypeId"), actionTypeId.toString()},
        {QStringLiteral("params"),
         QVariantList {QVariantMap {{QStringLiteral("paramTypeId"), paramTypeId.toString()},
                                    {QStringLiteral("value"), value}}}}};
    return injectAndWait(QStringLiteral("Integrations.ExecuteAction"), params);
}

void PlugSuite::executeCarBatteryLevelAction(const ThingId &carId, int batteryLevel)
{
    Thing *car = configuredThing(carId);
    QVERIFY(car);
    // The action type and its param are looked up by name on the car's thing class; each lookup
    // must succeed before anything is sent, and the reply must then carry no thing error.
    const ActionType actionType
        = car->thingClass().actionTypes().findByName(QStringLiteral("batteryLevel"));
    QVERIFY(!actionType.id().isNull());
    const ParamType paramType = actionType.paramTypes().findByName(QStringLiteral("batteryLevel"));
    QVERIFY(paramType.isValid());
    verifyThingError(executeThingAction(carId, actionType.id(), paramType.id(), batteryLevel));
}

Thing *PlugSuite::configuredThing(const ThingId &thingId)
{
    return tevraserver::TevraCore::instance()->thingManager()->thingById(thingId);
}

int PlugSuite::carBatteryLevel(const ThingId &carId)
{
    Thing *car = configuredThing(carId);
    // A null thing from the core's thing manager gives -1, so an unknown car is told apart from
    // any level it reports.
    return car ? car->stateValue(QStringLiteral("batteryLevel")).toInt() : -1;
}

void PlugSuite::verifyLastChargerActions(const QVariantList &history,
                                         double expectedMaxChargingCurrent, bool expectedPower)
{
    // qFuzzyIsNull treats 0.0, and values within about 1e-12 of it, as the signal to skip every
    // current check.
    const bool checksCurrent = !qFuzzyIsNull(expectedMaxChargingCurrent);
    if (checksCurrent)
        QVERIFY(verifyActionExecuted(history, QStringLiteral("maxChargingCurrent")));
    // Both actions must exist before any value is compared, so a missing action fails through
    // QVERIFY and not as a mismatched invalid value.
    QVERIFY(verifyActionExecuted(history, QStringLiteral("power")));
    if (checksCurrent)
        QCOMPARE(getLastValueFromExecutedAction(history, QStringLiteral("maxChargingCurrent"),
                                                QStringLiteral("maxChargingCurrent")),
                 QVariant(expectedMaxChargingCurrent));
    QCOMPARE(
        getLastValueFromExecutedAction(history, QStringLiteral("power"), QStringLiteral("power")),
        QVariant(expectedPower));
}

QVariantMap PlugSuite::phasePowers(int phaseA, int phaseB, int phaseC)
{
    return {{QStringLiteral("A"), phaseA},
            {QStringLiteral("B"), phaseB},
            {QStringLiteral("C"), phaseC}};
}

QString PlugSuite::usedPhases(const QString &chargerPhases, int carPhaseCount)
{
    const QString allPhases = QStringLiteral("ABC");
    int chargerPhaseCount = 0;
    for (const QChar phase : allPhases) {
        if (chargerPhases.contains(phase))
            ++chargerPhaseCount;
    }
    // Counts which of A, B and C the charger lists, ignoring other characters and repeats, and
    // keeps that many leading letters, capped by the car's count; for example, "AC" with a
    // three-phase car gives "AB", and a car count of 0 or less gives an empty string.
    return allPhases.left(qBound(0, qMin(chargerPhaseCount, carPhaseCount), 3));
}

qint64 PlugSuite::secondsSinceEpoch(const QDateTime &dateTime)
{
    // Truncates to whole seconds by integer division, so times before the epoch round toward zero.
    return dateTime.toMSecsSinceEpoch() / 1000;
}

QVariantMap PlugSuite::ecoWithTargetTimeConfiguration(const ThingId &evChargerId,
                                                      const ThingId &assignedCarId,
                                                      int hoursLeftToTargetTime,
                                                      int targetPercentage)
{
    // endDateTime is now plus the given hours in Unix seconds, so 2 hours gives now plus 7200 s;
    // the qint64 cast keeps the product out of int range.
    QVariantMap configuration {
        {QStringLiteral("evChargerId"), evChargerId.toString()},
        {QStringLiteral("chargingMode"), QStringLiteral("ChargingModeEcoWithTargetTime")},
        {QStringLiteral("endDateTime"),
         secondsSinceEpoch(
             QDateTime::currentDateTime().addSecs(qint64(hoursLeftToTargetTime) * 3600))},
        {QStringLiteral("targetPercentage"), targetPercentage}};
    // A null car id leaves assignedCarId out entirely rather than sending a null id.
    if (!assignedCarId.isNull())
        configuration.insert(QStringLiteral("assignedCarId"), assignedCarId.toString());
    return configuration;
}

QVariantMap PlugSuite::replyParams(const QVariant &reply)
{
    // A reply without a "params" map gives an empty map, so lookups on it return invalid values.
    return reply.toMap().value(QStringLiteral("params")).toMap();
}

void PlugSuite::verifyThingAdded(QSignalSpy &spy, const ThingId &thingId)
{
    QVERIFY2(!thingId.isNull(), "Did not receive valid ThingId");
    // Only the arrival of the notification is checked, not its params.
    waitForNotification(spy, QStringLiteral("Integrations.ThingAdded"));
}

QVariantMap PlugSuite::modeConfiguration(const ThingId &evChargerId, const ThingId &assignedCarId,
                                         const QString &chargingMode)
{
    // Unlike ecoWithTargetTimeConfiguration, this always includes assignedCarId, even when the id
    // is null.
    return {{QStringLiteral("evChargerId"), evChargerId.toString()},
            {QStringLiteral("assignedCarId"), assignedCarId.toString()},
            {QStringLiteral("chargingMode"), chargingMode}};
}

/*
 * Unit tests for the AC and DC EV charger wrappers, the charge refusal tracker and the root meter
 * wrapper. They run against things that the foundations test plugin creates through
 * Integrations.AddThing on an in-process core. Each test adds things with addThing, wraps them,
 * sets thing states directly and checks the wrapper's derived values, emitted signals and sent
 * actions. Actions are awaited through finish(), which waits for ThingActionInfo::finished. Lock,
 * refusal and current-lock timing is driven by passing explicit offsets from the fixed t0. cleanup
 * removes every added thing between tests.
 */
#include "chargerefusaltracker.h"
#include "evchargerac.h"
#include "evchargerdc.h"
#include "rootmeter.h"

#include <tevracore/tevracore.h>
#include <tevratests/tevratestbase.h>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace tevraserver;

// The wrappers against things of the foundations test plug-in on a core
// running in this process. Times are injected; only the live countdown test
// waits for the wall clock.
class TestChargerWrappers : public TevraTestBase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void chargingEnabledLockEngagesAndReleasesAtTheSecondBoundaries();
    void setPowerInsideTheLock_data();
    void setPowerInsideTheLock();
    void forcedLockingChangeRestartsTheCountdown();
    void nonLockingChangeResetsTheLock();
    void failedActionLeavesTheLock();
    void lockRestartsWhenTimeRunsBackwards();
    void liveCountdownReleasesTheLock();
    void actionsAreSentAsTheManagers();

    void maxChargingCurrentIsClamped_data();
    void maxChargingCurrentIsClamped();
    void chargingCurrentLock();

    void acStateFallbacks();
    void acCurrentPowerWithoutMeter_data();
    void acCurrentPowerWithoutMeter();
    void activePhases_data();
    void activePhases();

    void chargeRefusalTracker();
    void chargeRefusalThroughTheWrapper();

    void dcCapabilities_data();
    void dcCapabilities();
    void dcStateFallbacks();
    void dcReportedLimits_data();
    void dcReportedLimits();
    void dcActions();

    void rootMeterAllowance_data();
    void rootMeterAllowance();
    void rootMeterForwardsOnlyCurrentPower();

private:
    // Returns null, with a warning, when the class is unknown or the core reports no new thing id.
    // Otherwise it records the id for cleanup.
    Thing *addThing(const QString &className, const QVariantMap &params = QVariantMap());
    void removeThing(const ThingId &thingId);
    // Logs both lock signals of the charger as text into m_lockSignals, so one comparison checks
    // values and emission order together.
    void recordLockSignals(EvChargerAc *charger);
    EvChargerAc *acCharger(const QString &className = QStringLiteral("acCharger"),
                           const QVariantMap &params = QVariantMap());
    // Waits until the action finishes. A null info fails the test, which is how a test notices an
    // action that the wrapper refused to send.
    void finish(ThingActionInfo *info);
    // Switches power on from off with locking requested at the given time, and expects the lock
    // warning and a locked charger.
    void engageLock(EvChargerAc *charger, const QDateTime &at);
    ThingManager *thingManager() const;

    // Ids of the things added by the current test function. cleanup removes each one and empties
    // the list.
    QList<ThingId> m_addedThings;
    QStringList m_lockSignals; // the lock signals of one charger, in order
};

// Fixed local reference time. Tests hand offsets from it to the wrappers, so lock and refusal
// arithmetic does not depend on when the test runs.
static const QDateTime t0(QDate(2026, 12, 14), QTime(12, 0), Qt::LocalTime);

void TestChargerWrappers::initTestCase()
{
    // Points plugin loading at the test plugin directory and empties the other plugin search
    // paths, so only the foundations test plugin supplies thing classes.
    qputenv("TEVRA_PLUGINS_PATH", TEST_PLUGIN_DIR);
    qputenv("TEVRA_PLUGINS_EXTRA_PATH", "");
    qputenv("TEVRA_EXPERIENCE_PLUGINS_PATH", "");
    qputenv("TEVRA_EXPERIENCE_PLUGINS_EXTRA_PATH", "");
    // Debug output is off for every category except TevraEnergy. rootMeterAllowance expects debug
    // messages, so that category must stay on.
    TevraTestBase::initTestCase(QStringLiteral("*.debug=false\nTevraEnergy.debug=true"));
}

ThingManager *TestChargerWrappers::thingManager() const
{
    return TevraCore::instance()->thingManager();
}

Thing *TestChargerWrappers::addThing(const QString &className, const QVariantMap &params)
{
    // Looks the class up by name among all classes the loaded plugins support; an unknown name
    // gives an invalid class.
    const ThingClass thingClass = thingManager()->supportedThings().findByName(className);
    if (!thingClass.isValid()) {
        qWarning() << "No thing class" << className;
        return nullptr;
    }
    QVariantList thingParams;
    // Params are named by the caller and translated to the class's param type ids; the core
    // receives only id and value pairs.
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        thingParams.append(
            QVariantMap({{"paramTypeId", thingClass.paramTypes().findByName(it.key()).id()},
                         {"value", it.value()}}));
    }
    const QVariantMap reply = injectAndWait(QStringLiteral("Integrations.AddThing"),
                                            {{"thingClassId", thingClass.id()},
                                             {"name", className},
                                             {"thingParams", thingParams}})
                                  .toMap();
    // A failed add carries no thingId in its reply params, so the id parses as null.
    const ThingId thingId(reply.value("params").toMap().value("thingId").toString());
    if (thingId.isNull()) {
        qWarning() << "Could not add a thing of class" << className << reply;
        return nullptr;
    }
    // Recorded before returning, so cleanup removes the thing even if the test fails after this
    // point.
    m_addedThings.append(thingId);
    return thingManager()->thingById(thingId);
}

void TestChargerWrappers::removeThing(const ThingId &thingId)
{
    verifyThingError(
        injectAndWait(QStringLiteral("Integrations.RemoveThing"), {{"thingId", thingId}}));
}

void TestChargerWrappers::cleanup()
{
    // Qt Test calls this after every test function and every data row, so each row starts with no
    // things and an empty signal log.
    for (const ThingId &thingId : qAsConst(m_addedThings))
        removeThing(thingId);
    m_addedThings.clear();
    m_lockSignals.clear();
}

void TestChargerWrappers::recordLockSignals(EvChargerAc *charger)
{
    // The charger is the context object, so these connections end together with it.
    connect(charger, &EvChargerAc::chargingEnabledLockedChanged, charger,
            [this](bool locked) { m_lockSignals.append(QStringLiteral("locked %1").arg(locked)); });
    connect(
        charger, &EvChargerAc::remainingChargingEnabledLockDurationChanged, charger,
        [this](int seconds) { m_lockSignals.append(QStringLiteral("remaining %1").arg(seconds)); });
}

void TestChargerWrappers::finish(ThingActionInfo *info)
{
    QVERIFY(info);
    // The spy must exist before waiting. A wait that times out fails the test through QVERIFY.
    QSignalSpy finished(info, &ThingActionInfo::finished);
    QVERIFY(finished.wait());
}

EvChargerAc *TestChargerWrappers::acCharger(const QString &className, const QVariantMap &params)
{
    Thing *thing = addThing(className, params);
    // Returns null when the thing could not be added, so callers can QVERIFY the result.
    return thing ? new EvChargerAc(thingManager(), thing) : nullptr;
}

void TestChargerWrappers::engageLock(EvChargerAc *charger, const QDateTime &at)
{
    // Power starts off so that setPower(true) is a real change. Here the third argument is the
    // forced flag and the fourth requests the lock, as the tests use them.
    charger->thing()->setStateValue(QStringLiteral("power"), false);
    // The warning names the charger and its lock duration, and must be declared before the call
    // that logs it.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral("EV charger \"%1\" power is now locked for %2 seconds")
                               .arg(charger->name())
                               .arg(charger->chargingEnabledLockDuration())));
    finish(charger->setPower(true, at, false, true));
    QVERIFY(charger->chargingEnabledLocked());
}

void TestChargerWrappers::chargingEnabledLockEngagesAndReleasesAtTheSecondBoundaries()
{
    EvChargerAc *charger = acCharger();
    QVERIFY(charger);
    recordLockSignals(charger);

    engageLock(charger, t0);
    // Engaging emits the remaining seconds before the locked flag, with the full 300 s.
    QCOMPARE(m_lockSignals, QStringList({"remaining 300", "locked 1"}));
    QCOMPARE(charger->remainingChargingEnabledLockDuration(), 300);

    m_lockSignals.clear();
    // At 299.999 s only 1 ms is left, yet it reports 1 s: a partial second counts as a whole one.
    charger->updateChargingEnabledLock(t0.addMSecs(299999));
    QCOMPARE(m_lockSignals, QStringList({"remaining 1"}));
    // Exactly at 300 s the lock still holds with 0 seconds left, so the boundary is inclusive.
    charger->updateChargingEnabledLock(t0.addSecs(300));
    QVERIFY(charger->chargingEnabledLocked());
    QCOMPARE(charger->remainingChargingEnabledLockDuration(), 0);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("EV charger .* power is now unlocked"));
    // One second past the end, remaining drops to -1 before locked turns false. Tests use -1 to
    // mean that no lock is running.
    charger->updateChargingEnabledLock(t0.addSecs(301));
    QVERIFY(!charger->chargingEnabledLocked());
    QCOMPARE(m_lockSignals,
             QStringList({"remaining 1", "remaining 0", "remaining -1", "locked 0"}));

    // The expired start stays: later updates change nothing.
    m_lockSignals.clear();
    charger->updateChargingEnabledLock(t0.addSecs(400));
    QVERIFY(m_lockSignals.isEmpty());

    // A reset of an unlocked charger emits nothing.
    charger->resetChargingEnabledLock();
    QVERIFY(m_lockSignals.isEmpty());
}

void TestChargerWrappers::setPowerInsideTheLock_data()
{
    QTest::addColumn<bool>("power");
    QTest::addColumn<bool>("forced");
    QTest::addColumn<bool>("sent");

    // At t0+60, inside the 300 s lock, a non-forced switch off is refused and setPower returns
    // null.
    QTest::newRow("switching off is refused") << false << false << false;
    QTest::newRow("forced switching off is sent") << false << true << true;
    // Sending the value the charger already has goes through without force. The countdown keeps
    // running from t0.
    QTest::newRow("the same value is sent, lock untouched") << true << false << true;
}

void TestChargerWrappers::setPowerInsideTheLock()
{
    QFETCH(bool, power);
    QFETCH(bool, forced);
    QFETCH(bool, sent);

    EvChargerAc *charger = acCharger();
    QVERIFY(charger);
    engageLock(charger, t0);

    // Sixty seconds into the lock, with locking still requested.
    ThingActionInfo *info = charger->setPower(power, t0.addSecs(60), forced, true);
    QCOMPARE(info != nullptr, sent);
    if (info)
        finish(info);
    // A refused change leaves power on, as engageLock set it.
    QCOMPARE(charger->power(), sent ? power : true);
    QVERIFY(charger->chargingEnabledLocked());
    // A change restarts the lock at its own time; an unchanged value does not.
    const bool changed = sent && power == false;
    // A forced switch off at t0+60 restarts a full 300 s. Otherwise 300 - 60 = 240 s remain.
    QCOMPARE(charger->remainingChargingEnabledLockDuration(), changed ? 300 : 240);
}

void TestChargerWrappers::forcedLockingChangeRestartsTheCountdown()
{
    EvChargerAc *charger = acCharger();
    QVERIFY(charger);
    engageLock(charger, t0);
    // Moves the countdown to 200 s left before the forced change.
    charger->updateChargingEnabledLock(t0.addSecs(100));
    QSignalSpy locked(charger, &EvChargerAc::chargingEnabledLockedChanged);
    QSignalSpy remaining(charger, &EvChargerAc::remainingChargingEnabledLockDurationChanged);

    // A forced switch off at t0+100 with locking restarts the full 300 s. That gives exactly one
    // remaining signal and no locked signal, because the lock never ended.
    finish(charger->setPower(false, t0.addSecs(100), true, true));
    QCOMPARE(remaining.count(), 1);
    QCOMPARE(remaining.first().first().toInt(), 300);
    QVERIFY(locked.isEmpty());
    QVERIFY(charger->chargingEnabledLocked());
}

void TestChargerWrappers::nonLockingChangeResetsTheLock()
{
    EvChargerAc *charger = acCharger();
    QVERIFY(charger);
    engageLock(charger, t0);
    recordLockSignals(charger);

    // Forced without locking clears the lock. remaining first updates to 290 for t0+10, then
    // locked turns false, then remaining becomes -1.
    finish(charger->setPower(false, t0.addSecs(10), true, false));
    QVERIFY(!charger->chargingEnabledLocked());
    QCOMPARE(m_lockSignals, QStringList({"remaining 290", "locked 0", "remaining -1"}));

    // With no lock start left, a non-forced change goes through at once.
    finish(charger->setPower(true, t0.addSecs(11), false, false));
    QVERIFY(charger->power());
}

void TestChargerWrappers::failedActionLeavesTheLock()
{
    // The plugin finishes every action on this thing with a hardware failure, so no state changes.
    EvChargerAc *charger = acCharger(
        QStringLiteral("acCharger"),
        {{QStringLiteral("actionError"), static_cast<int>(Thing::ThingErrorHardwareFailure)}});
    QVERIFY(charger);
    ThingActionInfo *info = charger->setPower(true, t0, false, true);
    finish(info);
    // A lock starts only after a successful action, so remaining stays at the no-lock value -1.
    QVERIFY(!charger->chargingEnabledLocked());
    QCOMPARE(charger->remainingChargingEnabledLockDuration(), -1);

    // A failed current change likewise leaves the current lock off.
    finish(charger->setMaxChargingCurrent(t0, false, 16));
    QVERIFY(!charger->chargingCurrentLocked(t0));
}

void TestChargerWrappers::lockRestartsWhenTimeRunsBackwards()
{
    EvChargerAc *charger = acCharger();
    QVERIFY(charger);
    engageLock(charger, t0);

    // Asked about a time a minute before the lock start: the lock restarts then
    // instead of lasting until a minute after its full duration.
    charger->updateChargingEnabledLock(t0.addSecs(-60));
    QCOMPARE(charger->remainingChargingEnabledLockDuration(), 300);
    // Restarted at t0-60, the 300 s lock has 0 s left at t0+240 and is released one second later.
    charger->updateChargingEnabledLock(t0.addSecs(240));
    QCOMPARE(charger->remainingChargingEnabledLockDuration(), 0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("EV charger .* power is now unlocked"));
    charger->updateChargingEnabledLock(t0.addSecs(241));
    QVERIFY(!charger->chargingEnabledLocked());

    // Asking about the current lock restarts it just the same, so it ends 10 s
    // after t0 - 30 s.
    finish(charger->setMaxChargingCurrent(t0, false, 16));
    QVERIFY(charger->chargingCurrentLocked(t0.addSecs(-30)));
    // At t0-21, 9 s into the restarted current lock, the change is refused and null returned. At
    // t0-20, 10 s in, the lock is over.
    QVERIFY(charger->setMaxChargingCurrent(t0.addSecs(-21), false, 10) == nullptr);
    QVERIFY(!charger->chargingCurrentLocked(t0.addSecs(-20)));
    finish(charger->setMaxChargingCurrent(t0.addSecs(-20), false, 10));
    QCOMPARE(charger->maxChargingCurrent(), 10.0);
}

void TestChargerWrappers::liveCountdownReleasesTheLock()
{
    EvChargerAc *charger = acCharger();
    QVERIFY(charger);
    // A one-second lock keeps the wait on the real timer short.
    charger->setChargingEnabledLockDuration(1);
    // Only this test turns the countdown on. The other tests move the lock by calling
    // updateChargingEnabledLock with chosen times.
    charger->setLockCountdownEnabled(true);
    engageLock(charger, QDateTime::currentDateTime());

    // The timer ticks with the wall clock until the lock runs out.
    QSignalSpy locked(charger, &EvChargerAc::chargingEnabledLockedChanged);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("EV charger .* power is now unlocked"));
    // Allows up to 5 s for the one-second lock to run out. The first locked change seen must be
    // the release.
    QVERIFY(locked.wait(5000));
    QCOMPARE(locked.first().first().toBool(), false);
    QCOMPARE(charger->remainingChargingEnabledLockDuration(), -1);
}

void TestChargerWrappers::actionsAreSentAsTheManagers()
{
    EvChargerAc *charger = acCharger();
    QVERIFY(charger);
    QSignalSpy executed(thingManager(), &ThingManager::actionExecuted);
    // The plugin writes the action's value into the state with the same id, so the state shows
    // what was sent.
    finish(charger->setDesiredPhaseCount(1));
    QCOMPARE(charger->thing()->stateValue(QStringLiteral("desiredPhaseCount")).toUInt(), 1u);

    QCOMPARE(executed.count(), 1);
    const Action action = executed.first().first().value<Action>();
    const StateTypeId stateTypeId = charger->thing()
                                        ->thingClass()
                                        .stateTypes()
                                        .findByName(QStringLiteral("desiredPhaseCount"))
                                        .id();
    // Wrapper actions are sent as rule-triggered, with the state type id used as both the action
    // type id and the param type id.
    QCOMPARE(action.triggeredBy(), Action::TriggeredByRule);
    QCOMPARE(QUuid(action.actionTypeId()), QUuid(stateTypeId));
    QCOMPARE(action.thingId(), charger->thingId());
    QCOMPARE(action.paramValue(ParamTypeId(stateTypeId)).toUInt(), 1u);
}

void TestChargerWrappers::maxChargingCurrentIsClamped_data()
{
    QTest::addColumn<double>("ampere");
    QTest::addColumn<double>("sent");

    // Values outside the state's range are clamped to it: 6 to 32 A for this class.
    QTest::newRow("above the maximum") << 40.0 << 32.0;
    QTest::newRow("below the minimum") << 3.0 << 6.0;
    // 17.39 is not a multiple of the 0.1 A step but is sent unchanged, so no rounding to steps
    // takes place.
    QTest::newRow("within, between steps") << 17.39 << 17.39;
}

void TestChargerWrappers::maxChargingCurrentIsClamped()
{
    QFETCH(double, ampere);
    QFETCH(double, sent);

    EvChargerAc *charger = acCharger();
    QVERIFY(charger);
    finish(charger->setMaxChargingCurrent(t0, false, ampere));
    QCOMPARE(charger->maxChargingCurrent(), sent);
}

void TestChargerWrappers::chargingCurrentLock()
{
    EvChargerAc *charger = acCharger();
    QVERIFY(charger);

    // Sending the current value again does not lock.
    finish(charger->setMaxChargingCurrent(t0, false, 6));
    QVERIFY(!charger->chargingCurrentLocked(t0));

    // A real change from 6 to 16 A at t0 starts the current lock.
    finish(charger->setMaxChargingCurrent(t0, false, 16));
    QVERIFY(charger->chargingCurrentLocked(t0.addSecs(9)));
    // Inside the lock a non-forced change is refused with null, and the value stays at 16.
    QVERIFY(charger->setMaxChargingCurrent(t0.addSecs(9), false, 10) == nullptr);
    QCOMPARE(charger->maxChargingCurrent(), 16.0);
    // Forcing goes through despite the lock.
    finish(charger->setMaxChargingCurrent(t0.addSecs(9), true, 10));
    QCOMPARE(charger->maxChargingCurrent(), 10.0);

    // The forced change locked again from t0 + 9 s.
    QVERIFY(charger->chargingCurrentLocked(t0.addSecs(18)));
    // The lock holds through 9 s after the change and ends at 10 s: t0+18 is still locked, t0+19
    // is not.
    QVERIFY(!charger->chargingCurrentLocked(t0.addSecs(19)));

    // resetLocks drops the current lock at once, even within its duration.
    charger->resetLocks();
    QVERIFY(!charger->chargingCurrentLocked(t0.addSecs(10)));
}

void TestChargerWrappers::acStateFallbacks()
{
    // The bare class lacks the optional states, so the fallbacks apply: plugged in reads true, and
    // charging follows power.
    EvChargerAc *bare = acCharger(QStringLiteral("acChargerBare"));
    QVERIFY(bare);
    QVERIFY(bare->pluggedIn());
    QVERIFY(bare->connected()); // its "connected" state reads false, but it is no "connectable"
    QVERIFY(!bare->isSmartMeterConsumer());
    QVERIFY(!bare->phaseSwitchingAvailable());
    QVERIFY(!bare->charging());
    bare->thing()->setStateValue(QStringLiteral("power"), true);
    QVERIFY(bare->charging());

    // The full class has the optional states, and the wrapper reads those instead of the
    // fallbacks.
    EvChargerAc *full = acCharger();
    QVERIFY(full);
    QVERIFY(!full->connected());
    full->thing()->setStateValue(QStringLiteral("connected"), true);
    QVERIFY(full->connected());
    QVERIFY(!full->pluggedIn());
    QVERIFY(full->isSmartMeterConsumer());
    QVERIFY(full->phaseSwitchingAvailable());
    full->thing()->setStateValue(QStringLiteral("power"), true);
    QVERIFY(!full->charging()); // from its own "charging" state
    QCOMPARE(full->maxChargingCurrentStepSize(), 0.1);
    QCOMPARE(full->maxChargingCurrentMinValue(), 6u);
    // The maximum comes from the state's current max value, so changing that value changes the
    // result.
    full->thing()->setStateMaxValue(QStringLiteral("maxChargingCurrent"), 16);
    QCOMPARE(full->maxChargingCurrentMaxValue(), 16u);

    // A reported 0 phases is warned about and treated as 1.
    full->thing()->setStateValue(QStringLiteral("phaseCount"), 0);
    QTest::ignoreMessage(QtWarningMsg,
                         "EV charger reports 0 phases... That can't be right... "
                         "Adjusting to 1.");
    QCOMPARE(full->phaseCount(), 1u);
}

void TestChargerWrappers::acCurrentPowerWithoutMeter_data()
{
    QTest::addColumn<bool>("power");
    QTest::addColumn<uint>("phaseCount");
    QTest::addColumn<double>("currentPower");

    // Without a meter, power is estimated from the current: 16 A x 230 V x 3 phases = 11040 W.
    QTest::newRow("on, 3 phases") << true << 3u << 11040.0;
    // Zero phases counts as one: 16 A x 230 V = 3680 W.
    QTest::newRow("on, 0 phases counts 1") << true << 0u << 3680.0;
    // Switched off gives 0 W, whatever the current and phase count.
    QTest::newRow("off") << false << 3u << 0.0;
}

void TestChargerWrappers::acCurrentPowerWithoutMeter()
{
    QFETCH(bool, power);
    QFETCH(uint, phaseCount);
    QFETCH(double, currentPower);

    EvChargerAc *charger = acCharger(QStringLiteral("acChargerBare"));
    QVERIFY(charger);
    charger->thing()->setStateValue(QStringLiteral("power"), power);
    charger->thing()->setStateValue(QStringLiteral("maxChargingCurrent"), 16);
    charger->thing()->setStateValue(QStringLiteral("phaseCount"), phaseCount);
    if (power && phaseCount == 0)
        QTest::ignoreMessage(QtWarningMsg,
                             "EV charger reports 0 phases... That can't be right... "
                             "Adjusting to 1.");
    QCOMPARE(charger->currentPower(), currentPower);
}

void TestChargerWrappers::activePhases_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QVariantMap>("states");
    QTest::addColumn<uint>("phases");

    // Without current power no phase counts as active, even when phase currents are reported.
    QTest::newRow("no power, phase currents")
        << "acCharger" << QVariantMap({{"currentPhaseA", 10.0}, {"currentPhaseB", 10.0}}) << 0u;
    // activePhases is a bit mask with A = 1, B = 2 and C = 4, so currents on A and C give 5.
    QTest::newRow("currents on A and C")
        << "acCharger"
        << QVariantMap({{"currentPower", 4600.0}, {"currentPhaseA", 10.0}, {"currentPhaseC", 10.0}})
        << 5u;
    // A class that reports per-phase powers is judged by them: only B carries power, which gives
    // 2.
    QTest::newRow("power on B") << "acChargerPhasePowers"
                                << QVariantMap(
                                       {{"currentPower", 2300.0}, {"currentPowerPhaseB", 2300.0}})
                                << 2u;
    // Without a meter of its own, the bare charger reports no active phases even when switched on.
    QTest::newRow("no meter") << "acChargerBare" << QVariantMap({{"power", true}}) << 0u;
}

void TestChargerWrappers::activePhases()
{
    QFETCH(QString, className);
    QFETCH(QVariantMap, states);
    QFETCH(uint, phases);

    EvChargerAc *charger = acCharger(className);
    QVERIFY(charger);
    for (auto it = states.cbegin(); it != states.cend(); ++it)
        charger->thing()->setStateValue(it.key(), it.value());
    QCOMPARE(charger->activePhases(), phases);
}

void TestChargerWrappers::chargeRefusalTracker()
{
    ChargeRefusalTracker tracker;
    // The first flag marks a metered charger and the second a plugged-in one, as the comments
    // below show. With 0 W from t0, the latch sets once 300 s have passed: t0+299 is too early,
    // t0+300 is enough.
    tracker.update(true, true, true, 300, t0, 0);
    tracker.update(true, true, true, 300, t0.addSecs(299), 0);
    QVERIFY(!tracker.latched());
    tracker.update(true, true, true, 300, t0.addSecs(300), 0);
    QVERIFY(tracker.latched());
    tracker.update(true, false, false, 300, t0.addSecs(301), 0);
    QVERIFY(tracker.latched()); // unplugging keeps a latch
    tracker.update(false, true, true, 300, t0.addSecs(301), 500);
    QVERIFY(tracker.latched()); // not metered: nothing changes
    // A metered reading of 500 W clears the latch.
    tracker.update(true, true, true, 300, t0.addSecs(302), 500);
    QVERIFY(!tracker.latched());

    // Counting starts again with the next update without power.
    tracker.update(true, true, true, 300, t0.addSecs(303), 0);
    // Counting restarted at t0+303, so t0+602 is 299 s in and t0+603 reaches 300 s.
    tracker.update(true, true, true, 300, t0.addSecs(602), 0);
    QVERIFY(!tracker.latched());
    tracker.update(true, true, true, 300, t0.addSecs(603), 0);
    QVERIFY(tracker.latched());

    // Unplugging clears a running count.
    tracker.reset();
    tracker.update(true, true, true, 300, t0, 0);
    // Unplugging at t0+100, before any latch, drops the count started at t0, so t0+300 does not
    // latch.
    tracker.update(true, false, true, 300, t0.addSecs(100), 0);
    tracker.update(true, true, true, 300, t0.addSecs(300), 0);
    QVERIFY(!tracker.latched());
}

void TestChargerWrappers::chargeRefusalThroughTheWrapper()
{
    EvChargerAc *charger = acCharger();
    QVERIFY(charger);
    // With the lock duration at 60 s, 60 s while plugged in and powered latches the refusal.
    charger->setChargingEnabledLockDuration(60);
    charger->thing()->setStateValue(QStringLiteral("pluggedIn"), true);
    charger->thing()->setStateValue(QStringLiteral("power"), true);

    charger->updateChargeRefusal(t0);
    charger->updateChargeRefusal(t0.addSecs(60));
    QVERIFY(charger->chargeRefusalLatched());
    // resetLocks clears the refusal latch as well as the locks.
    charger->resetLocks();
    QVERIFY(!charger->chargeRefusalLatched());

    // A charger without a meter of its own is never judged.
    EvChargerAc *bare = acCharger(QStringLiteral("acChargerBare"));
    QVERIFY(bare);
    bare->updateChargeRefusal(t0);
    bare->updateChargeRefusal(t0.addSecs(1000));
    QVERIFY(!bare->chargeRefusalLatched());
}

void TestChargerWrappers::dcCapabilities_data()
{
    QTest::addColumn<QString>("capabilities");
    QTest::addColumn<bool>("charging");
    QTest::addColumn<bool>("discharging");

    QTest::newRow("bidirectional") << "bidirectional" << true << true;
    QTest::newRow("charging") << "charging" << true << false;
    QTest::newRow("discharging") << "discharging" << false << true;
    // Matching is case-sensitive: a capitalised value supports neither direction.
    QTest::newRow("other letter case") << "Bidirectional" << false << false;
    // An empty value supports neither direction.
    QTest::newRow("empty") << "" << false << false;
}

void TestChargerWrappers::dcCapabilities()
{
    QFETCH(QString, capabilities);
    QFETCH(bool, charging);
    QFETCH(bool, discharging);

    Thing *thing = addThing(QStringLiteral("dcCharger"));
    QVERIFY(thing);
    thing->setStateValue(QStringLiteral("chargingCapabilities"), capabilities);
    const EvChargerDc charger(thingManager(), thing);
    QCOMPARE(charger.supportsCharging(), charging);
    QCOMPARE(charger.supportsDischarging(), discharging);
}

void TestChargerWrappers::dcStateFallbacks()
{
    Thing *bareThing = addThing(QStringLiteral("dcChargerBare"));
    QVERIFY(bareThing);
    // The bare DC class lacks the optional states: missing powers read 0, while plugged in and
    // connected fall back to true.
    auto *bare = new EvChargerDc(thingManager(), bareThing);
    QCOMPARE(bare->minChargingPower(), 0.0);
    QCOMPARE(bare->maxDischargingPower(), 0.0);
    QVERIFY(bare->pluggedIn());
    QVERIFY(!bare->hlcSessionActive());
    QVERIFY(bare->connectedVehicleThingId().isNull());
    QVERIFY(bare->connected());
    // Without a currentPower state, currentPower falls back to chargingPower and keeps the
    // negative sign of discharging.
    bareThing->setStateValue(QStringLiteral("chargingPower"), -3000);
    QCOMPARE(bare->currentPower(), -3000.0);

    Thing *fullThing = addThing(QStringLiteral("dcCharger"));
    QVERIFY(fullThing);
    auto *full = new EvChargerDc(thingManager(), fullThing);
    const ThingId vehicleId = ThingId::createUuid();
    fullThing->setStateValue(QStringLiteral("connectedVehicleThingId"), vehicleId.toString());
    fullThing->setStateValue(QStringLiteral("maxChargingPower"), 11000);
    fullThing->setStateValue(QStringLiteral("chargingPower"), 5000);
    // With both states present, currentPower reads the 4800 W state rather than the 5000 W
    // chargingPower.
    fullThing->setStateValue(QStringLiteral("currentPower"), 4800);
    QCOMPARE(full->connectedVehicleThingId(), vehicleId);
    QCOMPARE(full->maxChargingPower(), 11000.0);
    QCOMPARE(full->currentPower(), 4800.0);
    QVERIFY(!full->pluggedIn());
    QVERIFY(!full->connected());
    QCOMPARE(full->thingId(), fullThing->id());
}

void TestChargerWrappers::dcReportedLimits_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<double>("maxCharging");
    QTest::addColumn<double>("maxDischarging");
    QTest::addColumn<double>("power");
    QTest::addColumn<double>("bounded");

    // Negative power is discharging. It is bounded by -maxDischarging, and positive power by
    // maxCharging.
    QTest::newRow("within both") << "dcCharger" << 11000.0 << 6000.0 << -3000.0 << -3000.0;
    QTest::newRow("above the charging maximum")
        << "dcCharger" << 11000.0 << 6000.0 << 20000.0 << 11000.0;
    QTest::newRow("beyond the discharging maximum")
        << "dcCharger" << 11000.0 << 6000.0 << -8000.0 << -6000.0;
    // A maximum of 0 counts as not reported, and that direction is left unbounded.
    QTest::newRow("no charging maximum reported")
        << "dcCharger" << 0.0 << 6000.0 << 20000.0 << 20000.0;
    QTest::newRow("no discharging maximum reported")
        << "dcCharger" << 11000.0 << 0.0 << -20000.0 << -20000.0;
    // Without the maximum states, nothing is bounded.
    QTest::newRow("no maximum states") << "dcChargerBare" << 0.0 << 0.0 << 50000.0 << 50000.0;
}

void TestChargerWrappers::dcReportedLimits()
{
    QFETCH(QString, className);
    QFETCH(double, maxCharging);
    QFETCH(double, maxDischarging);
    QFETCH(double, power);
    QFETCH(double, bounded);

    Thing *thing = addThing(className);
    QVERIFY(thing);
    // Only the full class has the maximum states; the bare row skips setting them.
    if (thing->hasState(QStringLiteral("maxChargingPower"))) {
        thing->setStateValue(QStringLiteral("maxChargingPower"), maxCharging);
        thing->setStateValue(QStringLiteral("maxDischargingPower"), maxDischarging);
    }
    const EvChargerDc charger(thingManager(), thing);
    QCOMPARE(charger.withinReportedLimits(power), bounded);
}

void TestChargerWrappers::dcActions()
{
    Thing *thing = addThing(QStringLiteral("dcCharger"));
    QVERIFY(thing);
    EvChargerDc charger(thingManager(), thing);
    // The plugin writes the action value into the state, and the getter reads it back, fraction
    // included.
    finish(charger.setChargingPower(-4200.5));
    QCOMPARE(charger.chargingPower(), -4200.5);
    finish(charger.setPower(true));
    QVERIFY(charger.power());
}

void TestChargerWrappers::rootMeterAllowance_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QVariantMap>("states");
    QTest::addColumn<uint>("phases");
    QTest::addColumn<uint>("limit");
    QTest::addColumn<double>("allowance");
    QTest::addColumn<QStringList>("messages"); // expected debug messages

    const QVariantMap currents(
        {{"currentPhaseA", 10.0}, {"currentPhaseB", 20.0}, {"currentPhaseC", 5.0}});
    // The allowance is the limit minus the highest current among the chosen phases, where mask 0
    // means all phases: 32 - 20 (B) = 12.
    QTest::newRow("currents, all phases")
        << "meter" << currents << 0u << 32u << 12.0 << QStringList();
    // Mask 4 picks C: 32 - 5 = 27.
    QTest::newRow("currents, C") << "meter" << currents << 4u << 32u << 27.0 << QStringList();
    // Mask 5 picks A and C: 32 - 10 = 22.
    QTest::newRow("currents, A and C") << "meter" << currents << 5u << 32u << 22.0 << QStringList();
    // Negative currents count as zero draw, leaving the full limit.
    QTest::newRow("feeding back adds nothing")
        << "meter" << QVariantMap({{"currentPhaseB", -10.0}}) << 0u << 32u << 32.0 << QStringList();
    // The result has no floor at zero: 32 - 40 = -8.
    QTest::newRow("over the limit")
        << "meter" << QVariantMap({{"currentPhaseA", 40.0}}) << 0u << 32u << -8.0 << QStringList();
    const QString single
        = QStringLiteral("Asked to calculate allowence for Phase %1 on a single phase root meter.");
    // A single-phase meter's total power counts as phase A: 2300 W / 230 V = 10 A, giving 22. B
    // and C are skipped, with one debug message each.
    QTest::newRow("single phase, all phases")
        << "meterSinglePhase" << QVariantMap({{"currentPower", 2300.0}}) << 0u << 32u << 22.0
        << QStringList({single.arg("B"), single.arg("C")});
    // Asked only about B, the single-phase meter gives the full 32 A.
    QTest::newRow("single phase, B")
        << "meterSinglePhase" << QVariantMap({{"currentPower", 2300.0}}) << 2u << 32u << 32.0
        << QStringList({single.arg("B")});
    // Phase powers are divided by voltages. A is 2300/230 = 10 A. B has no voltage of its own and
    // uses A's 230 V, so 3450/230 = 15 A, giving 16 - 15 = 1.
    QTest::newRow("phase powers and voltages") << "meterPhasePowers"
                                               << QVariantMap({{"currentPowerPhaseA", 2300.0},
                                                               {"currentPowerPhaseB", 3450.0},
                                                               {"voltagePhaseA", 230.0},
                                                               {"voltagePhaseC", 230.0}})
                                               << 0u << 16u << 1.0 << QStringList();
    // B uses A's 240 V: 2400/240 = 10 A, giving 6.
    QTest::newRow("B takes the voltage of A")
        << "meterPhasePowers"
        << QVariantMap({{"currentPowerPhaseB", 2400.0}, {"voltagePhaseA", 240.0}}) << 0u << 16u
        << 6.0 << QStringList();
    // C uses its own 200 V: 2000/200 = 10 A, giving 6. A's 230 V would give about 8.7 A.
    QTest::newRow("C with a voltage of its own")
        << "meterPhasePowers"
        << QVariantMap(
               {{"currentPowerPhaseC", 2000.0}, {"voltagePhaseA", 230.0}, {"voltagePhaseC", 200.0}})
        << 4u << 16u << 6.0 << QStringList();
    // With no voltage reading at all, 230 V is used: 2300/230 = 10 A, giving 6.
    QTest::newRow("no voltage reading yet")
        << "meterPhasePowers" << QVariantMap({{"currentPowerPhaseA", 2300.0}}) << 1u << 16u << 6.0
        << QStringList();
}

void TestChargerWrappers::rootMeterAllowance()
{
    QFETCH(QString, className);
    QFETCH(QVariantMap, states);
    QFETCH(uint, phases);
    QFETCH(uint, limit);
    QFETCH(double, allowance);
    QFETCH(QStringList, messages);

    Thing *thing = addThing(className);
    QVERIFY(thing);
    for (auto it = states.cbegin(); it != states.cend(); ++it)
        thing->setStateValue(it.key(), it.value());
    const RootMeter *meter = new RootMeter(thing);
    for (const QString &message : qAsConst(messages))
        QTest::ignoreMessage(QtDebugMsg, qPrintable(message));
    QCOMPARE(meter->calculateAllowance(phases, limit), allowance);
}

void TestChargerWrappers::rootMeterForwardsOnlyCurrentPower()
{
    Thing *thing = addThing(QStringLiteral("meter"));
    QVERIFY(thing);
    RootMeter *meter = new RootMeter(thing);
    QSignalSpy changed(meter, &RootMeter::currentPowerChanged);
    // A phase current change is not forwarded as currentPowerChanged.
    thing->setStateValue(QStringLiteral("currentPhaseA"), 12.5);
    QVERIFY(changed.isEmpty());
    // Only the currentPower state emits, and it carries the new value.
    thing->setStateValue(QStringLiteral("currentPower"), -1500.5);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toDouble(), -1500.5);
    QCOMPARE(meter->currentPower(), -1500.5);
    QCOMPARE(meter->currentPhaseA(), 12.5);
}

QTEST_GUILESS_MAIN(TestChargerWrappers)
#include "testchargerwrappers.moc"

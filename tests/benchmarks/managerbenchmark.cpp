// Prints what the smart charging manager's update cycle costs with 1 to 50 AC
// chargers, and how many steps per second a replayed day runs. It composes the
// manager on an in-process core with things of the mock devices plug-in, like
// the manager's unit tests, and drives it through simulationUpdate().

#include "managertestbase.h"
#include "plugininfo.h"

#include "smartchargingmanager.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

const QDateTime replayStart(QDate(2026, 6, 21), QTime(0, 0));
constexpr int warmUpCycles = 20;
constexpr int timedCycles = 200;
constexpr int stepsPerDay = 24 * 60;
// The mock devices keep every executed action until they are told to forget them.
// Left to grow, that history makes every cycle allocate fresh memory, which is the
// harness's cost rather than the manager's; it is cleared outside the timing.
constexpr int historyClearingInterval = 20;

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    const int middle = values.count() / 2;
    return values.count() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

// A clear summer day: up to 9 kW of production between 5:00 and 21:00 and a
// steady 500 W house load, so that surplus rises, peaks and falls once.
double houseBalanceAt(int minuteOfDay)
{
    const double hour = minuteOfDay / 60.0;
    const double production
        = hour > 5 && hour < 21 ? 9000.0 * std::sin(M_PI * (hour - 5) / 16) : 0.0;
    return 500.0 - production;
}

} // namespace

class ManagerBenchmark : public ManagerTestBase
{
    Q_OBJECT

private slots:
    void initTestCase() { ManagerTestBase::initTestCase(); }
    void cleanupTestCase() { ManagerTestBase::cleanupTestCase(); }
    void cleanup() { ManagerTestBase::cleanup(); }

    void cycleTime_data() { addChargerCounts(); }
    // The median wall time of one cycle.
    void cycleTime();
    void cycleInstructions_data() { addChargerCounts(); }
    // One cycle in Qt's benchmark harness: run with -callgrind for its instruction count.
    void cycleInstructions();
    void replay();

private:
    static void addChargerCounts();
    // A root meter and the chargers in eco mode, each with its own car.
    void addEcoChargers(int chargerCount);
    // Puts the house's balance plus what the chargers draw on the root meter.
    void setRootMeterPower(double housePower);
    // Alternates between two surplus levels, so that every cycle has a share to change.
    void runCycle();
    void clearActionHistories();

    Thing *m_meter = nullptr;
    QList<Thing *> m_chargers;
    QDateTime m_cycleTime;
};

void ManagerBenchmark::addChargerCounts()
{
    QTest::addColumn<int>("chargerCount");
    for (int count : {1, 5, 10, 20, 50})
        QTest::addRow("%d AC", count) << count;
}

void ManagerBenchmark::addEcoChargers(int chargerCount)
{
    m_chargers.clear();
    m_meter = addThing(meterThingClassId, "Meter", 0);
    QVERIFY(m_meter);
    for (int i = 0; i < chargerCount; ++i) {
        const int chargerPort = 1 + 2 * i;
        Thing *charger = addThing(chargerThingClassId, QStringLiteral("Charger %1").arg(i),
                                  chargerPort, {{"phases", "ABC"}});
        Thing *car = addThing(carThingClassId, QStringLiteral("Car %1").arg(i), chargerPort + 1);
        QVERIFY(charger && car);
        setStates(chargerPort,
                  "connected=true&pluggedIn=true&power=false&maxChargingCurrent=6&usedPhases=ABC");
        setStates(chargerPort + 1,
                  "batteryLevel=50&capacity=60&acMinChargingCurrent=6&acMaxChargingCurrent=16&"
                  "acPhaseCount=3");
        writeSettings(
            charger->id(),
            {{"chargingMode", 1}, {"assignedCarId", QUuid(car->id())}, {"targetPercentage", 100u}},
            {{"phasePowerConsumptionLimit", 250u}});
        m_chargers.append(charger);
    }
    createManager();
    setRootMeter(m_meter);
    // The set-up's control connections were closed inside nested event loops, which
    // leave their deletion pending: deliver it, so that their idle timers do not
    // weigh on every timer the cycles start and stop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_cycleTime = replayStart.addSecs(12 * 3600);
}

void ManagerBenchmark::setRootMeterPower(double housePower)
{
    double phasePower = housePower / 3;
    for (Thing *charger : qAsConst(m_chargers))
        phasePower += charger->stateValue("currentPower").toDouble() / 3;
    for (const char *phase : {"currentPowerPhaseA", "currentPowerPhaseB", "currentPowerPhaseC"})
        m_meter->setStateValue(phase, phasePower);
    m_meter->setStateValue("currentPower", 3 * phasePower);
}

void ManagerBenchmark::runCycle()
{
    m_cycleTime = m_cycleTime.addSecs(60);
    const bool highSurplus = m_cycleTime.time().minute() % 2;
    setRootMeterPower(-m_chargers.count() * (highSurplus ? 7000.0 : 5000.0));
    m_manager->simulationUpdate(m_cycleTime);
    // Executed actions finish with the event loop.
    QCoreApplication::processEvents();
}

void ManagerBenchmark::clearActionHistories()
{
    for (int i = 0; i < m_chargers.count(); ++i)
        clearActionHistory(1 + 2 * i);
}

void ManagerBenchmark::cycleTime()
{
    QFETCH(int, chargerCount);
    addEcoChargers(chargerCount);
    for (int i = 0; i < warmUpCycles; ++i)
        runCycle();

    QVector<double> milliseconds;
    QElapsedTimer timer;
    for (int i = 0; i < timedCycles; ++i) {
        if (i % historyClearingInterval == 0)
            clearActionHistories();
        timer.start();
        runCycle();
        milliseconds.append(timer.nsecsElapsed() / 1e6);
    }
    qInfo().noquote() << QStringLiteral("%1 AC chargers: cycle median %2 ms over %3 cycles")
                             .arg(chargerCount, 2)
                             .arg(median(milliseconds), 0, 'f', 3)
                             .arg(timedCycles);
}

void ManagerBenchmark::cycleInstructions()
{
    QFETCH(int, chargerCount);
    addEcoChargers(chargerCount);
    for (int i = 0; i < warmUpCycles; ++i)
        runCycle();
    QBENCHMARK
    {
        runCycle();
    }
}

void ManagerBenchmark::replay()
{
    addEcoChargers(1);
    QElapsedTimer timer;
    timer.start();
    for (int step = 0; step < stepsPerDay; ++step) {
        setRootMeterPower(houseBalanceAt(step));
        m_manager->simulationUpdate(replayStart.addSecs(60 * step));
        QCoreApplication::processEvents();
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    qInfo().noquote() << QStringLiteral("24-hour single-AC replay: %1 steps in %2 s, %3 steps/s")
                             .arg(stepsPerDay)
                             .arg(seconds, 0, 'f', 3)
                             .arg(stepsPerDay / seconds, 0, 'f', 0);
}

QTEST_GUILESS_MAIN(ManagerBenchmark)
#include "managerbenchmark.moc"

// Checks the shared routines of the simulation runs and the program's outputs
// (logging rules, CSV rows, charts and their copies) without starting a core.
#include "simulationchartlines.h"
#include "simulationcsv.h"
#include "simulationlogging.h"
#include "simulationoutput.h"
#include "simulationrunhelpers.h"

#include <tevra/thing.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Each state gets a fresh random id, so every thing class made here stands alone.
StateType doubleState(const QString &name)
{
    return StateType(StateTypeId::createUuid(), name, QMetaType::Double);
}

// A thing whose class declares the named double states and, optionally, a
// writable "batteryLevel" with its action.
Thing *makeThing(const QStringList &stateNames, QObject *parent, bool batteryLevelAction = false)
{
    ThingClass thingClass(PluginId::createUuid(), VendorId::createUuid(),
                          ThingClassId::createUuid());
    StateTypes stateTypes;
    for (const QString &name : stateNames)
        stateTypes.append(doubleState(name));
    thingClass.setStateTypes(stateTypes);
    if (batteryLevelAction) {
        ActionType action(ActionTypeId::createUuid(), QStringLiteral("batteryLevel"));
        // The single param takes the action's id as its own.
        action.setParamTypes({ParamType(ParamTypeId(QUuid(action.id())),
                                        QStringLiteral("batteryLevel"), QMetaType::Int)});
        thingClass.setActionTypes({action});
    }
    // The parent owns the thing; each test keeps a local QObject so its things go with it.
    return new Thing(thingClass, ThingId::createUuid(), parent);
}

// The same names the helper zeroes, so a charger made from them has every meter state.
const QStringList chargerMeterStates
    = {QStringLiteral("currentPhaseA"),      QStringLiteral("currentPhaseB"),
       QStringLiteral("currentPhaseC"),      QStringLiteral("currentPowerPhaseA"),
       QStringLiteral("currentPowerPhaseB"), QStringLiteral("currentPowerPhaseC"),
       QStringLiteral("currentPower")};

// Counts how often the logging rules are applied to one category; categories that
// other code creates on first use meanwhile do not count.
int categoryFilterRuns = 0;
// Only this category's filter runs are counted.
const QLoggingCategory *countedCategory = nullptr;
// The filter that applied the rules before counting began; the counting filter forwards to it so
// the rules still take effect.
QLoggingCategory::CategoryFilter rulesFilter = nullptr;

// Counts the runs for the watched category, then applies the rules to every category through the
// saved filter.
void countingCategoryFilter(QLoggingCategory *category)
{
    if (category == countedCategory)
        ++categoryFilterRuns;
    rulesFilter(category);
}

// The outputs are laid out below the current directory, as the runs do it.
class ScratchCurrentDirectory
{
public:
    // m_scratch is declared first and so is created before m_previous reads the current path,
    // which is still the old one.
    ScratchCurrentDirectory()
        : m_previous(QDir::currentPath())
    {
        QDir::setCurrent(m_scratch.path());
    }
    // The body runs before the members are destroyed, so the old directory is current again before
    // the temporary one is removed.
    ~ScratchCurrentDirectory() { QDir::setCurrent(m_previous); }

    QString filePath(const QString &name) const { return m_scratch.filePath(name); }

private:
    QTemporaryDir m_scratch;
    QString m_previous;
};

// The charts SimulationOutput copies for the case "case".
const QStringList chartNames
    = {QStringLiteral("case-00-original.png"), QStringLiteral("case-01.png")};

// One run's output of the case "case": both charts draw the curve.
bool renderCharts(const QString &curve)
{
    // Only script.gnuplot is written. It draws the curve into both chart names at 200x100, the
    // files render() copies.
    SimulationOutput output(QStringLiteral("case"));
    if (!output.prepare())
        return false;
    QStringList script = {QStringLiteral("set term png size 200,100")};
    for (const QString &chart : chartNames)
        script << QStringLiteral("set output '%1'").arg(chart) << QStringLiteral("plot ") + curve;
    return output.finish(script);
}

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class SimulationRunHelpersTest : public QObject
{
    Q_OBJECT

private slots:
    void carStateOfChargePrefersPreciseProperties();
    void zeroChargerMeterWhenCarFull_data();
    void zeroChargerMeterWhenCarFull();
    void zeroChargerMeterSkipsMissingStates();
    void phaseMapsAndSums();
    void batteryLevelActionParams();
    void scoreEntryWithoutManagerIsNull();
    void loggingRulesDifferOnlyInManagerDebug();
    void loggingSwitchSetsRulesOnlyOnChange();
    void csvRowsKeepStreamNumberFormat();
    void multiChargerChartStacksChargers();
    void chartScriptSizes();
    void chartsReplaceThoseOfEarlierRuns();
    void chartThatCannotBeCopiedIsLogged();
};

void SimulationRunHelpersTest::carStateOfChargePrefersPreciseProperties()
{
    QObject owner;
    Thing *car = makeThing({QStringLiteral("batteryLevel")}, &owner);
    car->setStateValue(QStringLiteral("batteryLevel"), 60);
    QCOMPARE(carStateOfCharge(car), 60.0);
    // preciseBatteryLevel overrides the state once it is set.
    car->setProperty("preciseBatteryLevel", 55.5);
    QCOMPARE(carStateOfCharge(car), 55.5);
    // An existing property wins whatever its value.
    car->setProperty("preciseSoC", 0.0);
    QCOMPARE(carStateOfCharge(car), 0.0);
}

void SimulationRunHelpersTest::zeroChargerMeterWhenCarFull_data()
{
    QTest::addColumn<bool>("withCar");
    QTest::addColumn<double>("stateOfCharge");
    QTest::addColumn<bool>("zeroed");
    // The 99.999 threshold lies between these two rows. "no car" has a full preciseSoC, so only
    // the null car keeps the meters unchanged.
    QTest::newRow("full") << true << 99.9990 << true;
    QTest::newRow("just below full") << true << 99.9989 << false;
    QTest::newRow("no car") << false << 100.0 << false;
}

void SimulationRunHelpersTest::zeroChargerMeterWhenCarFull()
{
    QFETCH(bool, withCar);
    QFETCH(double, stateOfCharge);
    QFETCH(bool, zeroed);

    QObject owner;
    Thing *charger = makeThing(chargerMeterStates, &owner);
    // Every meter state starts at 2300, the value an untouched charger keeps.
    for (const QString &state : chargerMeterStates)
        charger->setStateValue(state, 2300.0);
    Thing *car = makeThing({QStringLiteral("batteryLevel")}, &owner);
    car->setProperty("preciseSoC", stateOfCharge);

    ::zeroChargerMeterWhenCarFull(charger, withCar ? car : nullptr);
    for (const QString &state : chargerMeterStates)
        QCOMPARE(charger->stateValue(state).toDouble(), zeroed ? 0.0 : 2300.0);
}

void SimulationRunHelpersTest::zeroChargerMeterSkipsMissingStates()
{
    QObject owner;
    // This charger has only "currentPower", so the phase states are skipped. The car has no
    // precise property and is read from its "batteryLevel" state.
    Thing *dcCharger = makeThing({QStringLiteral("currentPower")}, &owner);
    dcCharger->setStateValue(QStringLiteral("currentPower"), 7000.0);
    Thing *vehicle = makeThing({QStringLiteral("batteryLevel")}, &owner);
    vehicle->setStateValue(QStringLiteral("batteryLevel"), 100);

    ::zeroChargerMeterWhenCarFull(dcCharger, vehicle);
    QCOMPARE(dcCharger->stateValue(QStringLiteral("currentPower")).toDouble(), 0.0);
}

void SimulationRunHelpersTest::phaseMapsAndSums()
{
    QObject owner;
    const QStringList states = QStringList(chargerMeterStates) << QStringLiteral("power");
    Thing *first = makeThing(states, &owner);
    Thing *second = makeThing(states, &owner);
    // 3680 + (-500) = 3180. The "power" states are still unset and count as off.
    first->setStateValue(QStringLiteral("currentPower"), 3680.0);
    second->setStateValue(QStringLiteral("currentPower"), -500.0);
    QCOMPARE(sumCurrentPower({first, second}), 3180.0);
    QCOMPARE(sumCurrentPower({}), 0.0);
    QVERIFY(!anyThingPowered({}));
    QVERIFY(!anyThingPowered({first, second}));
    second->setStateValue(QStringLiteral("power"), 1.0);
    QVERIFY(anyThingPowered({first, second}));

    QVariantMap phases;
    // 690 / 3 = 230 per phase, then -300 / 3 = -100 brings each phase to 130.
    addPowerSplitOverPhases(phases, 690.0);
    QCOMPARE(phases, uniformPhaseMap(230.0));
    addPowerSplitOverPhases(phases, -300.0);
    QCOMPARE(phases, uniformPhaseMap(130.0));

    // Only phase A has power; the unset B and C states add 0.
    first->setStateValue(QStringLiteral("currentPowerPhaseA"), 2300.0);
    phases = uniformPhaseMap(0.0);
    addChargerPhasePowers(phases, first);
    const QVariantMap expected
        = {{QStringLiteral("A"), 2300.0}, {QStringLiteral("B"), 0.0}, {QStringLiteral("C"), 0.0}};
    QCOMPARE(phases, expected);
}

void SimulationRunHelpersTest::batteryLevelActionParams()
{
    QObject owner;
    Thing *car = makeThing({QStringLiteral("batteryLevel")}, &owner, true);
    const QVariantMap params = ::batteryLevelActionParams(car, 40);
    const ActionType action
        = car->thingClass().actionTypes().findByName(QStringLiteral("batteryLevel"));

    QCOMPARE(params.value(QStringLiteral("thingId")).toUuid(), QUuid(car->id()));
    QCOMPARE(params.value(QStringLiteral("actionTypeId")).toUuid(), QUuid(action.id()));
    const QVariantList actionParams = params.value(QStringLiteral("params")).toList();
    QCOMPARE(actionParams.count(), 1);
    QCOMPARE(actionParams.first().toMap().value(QStringLiteral("paramTypeId")).toUuid(),
             QUuid(action.paramTypes().first().id()));
    QCOMPARE(actionParams.first().toMap().value(QStringLiteral("value")).toInt(), 40);
}

void SimulationRunHelpersTest::scoreEntryWithoutManagerIsNull()
{
    QVERIFY(spotMarketScoreEntryAt(nullptr, QDateTime::currentDateTimeUtc()).isNull());
}

void SimulationRunHelpersTest::loggingRulesDifferOnlyInManagerDebug()
{
    const QStringList quiet = simulationLoggingRules(false).split(QLatin1Char('\n'));
    const QStringList verbose = simulationLoggingRules(true).split(QLatin1Char('\n'));
    // Eight rules; only index 5, the "TevraEnergy" rule, may differ.
    QCOMPARE(quiet.count(), 8);
    QCOMPARE(verbose.count(), 8);
    for (int i = 0; i < quiet.count(); ++i) {
        if (i != 5)
            QCOMPARE(quiet.at(i), verbose.at(i));
    }
    QCOMPARE(quiet.at(5), QStringLiteral("TevraEnergy.debug=false"));
    QCOMPARE(verbose.at(5), QStringLiteral("TevraEnergy.debug=true"));
}

void SimulationRunHelpersTest::loggingSwitchSetsRulesOnlyOnChange()
{
    // Debug output of this category is what the verbose flag switches; the switch's quiet rules
    // turn it off.
    const QLoggingCategory manager("TevraEnergy");
    SimulationLoggingSwitch logging;
    QVERIFY(!manager.isDebugEnabled());
    countedCategory = &manager;
    // Installing a filter runs it at once, so the rules filter must be known before.
    rulesFilter = QLoggingCategory::installFilter(nullptr);
    QLoggingCategory::installFilter(countingCategoryFilter);
    // Installing the counting filter ran it already, so counting starts from here.
    categoryFilterRuns = 0;

    // This is the same value as the starting quiet state: no rules are set and no filter runs.
    logging.setVerbose(false);
    QCOMPARE(categoryFilterRuns, 0);
    logging.setVerbose(true);
    QVERIFY(manager.isDebugEnabled());
    // One change may run the filter on the category more than once, so the count of one change is
    // the unit for the rest of the test.
    const int runsOfOneChange = categoryFilterRuns;
    QVERIFY(runsOfOneChange > 0);
    logging.setVerbose(true);
    QCOMPARE(categoryFilterRuns, runsOfOneChange);
    logging.setVerbose(false);
    QVERIFY(!manager.isDebugEnabled());
    // Going back to quiet is the second change, so the count is exactly twice the unit.
    QCOMPARE(categoryFilterRuns, 2 * runsOfOneChange);

    // Restores the rules filter so later tests are not counted.
    QLoggingCategory::installFilter(rulesFilter);
    countedCategory = nullptr;
}

void SimulationRunHelpersTest::csvRowsKeepStreamNumberFormat()
{
    QString text;
    QTextStream stream(&text);
    // Doubles print with 6 significant digits: 1234.567 becomes 1234.57, 1234567 becomes
    // 1.23457e+06, 2000000 becomes 2e+06 and 0.0 becomes 0. The qint64 keeps all its digits.
    writeCsvRow(stream, qint64(1656309600), 0.0, 230.0, -11040.0, 1234.567, 1234567.0, 2000000.0,
                0.1, QStringLiteral("1"), 10u);
    stream.flush();
    QCOMPARE(text,
             QStringLiteral("1656309600, 0, 230, -11040, 1234.57, 1.23457e+06, 2e+06, 0.1, "
                            "1, 10, \n"));
}

void SimulationRunHelpersTest::multiChargerChartStacksChargers()
{
    const QStringList lines
        = SimulationChartLines::multiChargerSimulation(QStringLiteral("Two"), 1081, 2);
    QVERIFY(lines.last().isEmpty());
    // The plot command is the line before the closing empty one.
    const QString plot = lines.at(lines.count() - 2);
    QVERIFY(plot.startsWith(QStringLiteral("plot \\\n")));
    const QStringList columns
        = {QStringLiteral("1:23 with boxes"), QStringLiteral("1:22 with boxes"),
           QStringLiteral("1:23:4 with filledcurves"), QStringLiteral("1:25 with lines"),
           QStringLiteral("1:24 with lines")};
    int position = 0;
    for (const QString &column : columns) {
        // Searching on from the last hit checks the order. found > position fails both a missing
        // column (-1) and a match at the same place.
        const int found = plot.indexOf(column, position);
        QVERIFY2(found > position, qPrintable(column));
        position = found;
    }
    QVERIFY(plot.contains(QStringLiteral("title 'Charger 2'")));
}

void SimulationRunHelpersTest::chartScriptSizes()
{
    SimulationCaseData data;
    data.simulationName = QStringLiteral("case");
    data.hours = 18;
    // 18 h * 200 = 3600 wide, and tall makes the second chart 1600 high.
    QStringList script = SimulationChartLines::script(data, 10, {}, true);
    QCOMPARE(script.first(), QStringLiteral("set term png size 3600,800"));
    QVERIFY(script.contains(QStringLiteral("set term png size 3600,1600")));
    QVERIFY(script.contains(QStringLiteral("set output 'case-01.png'")));
    data.hours = 5;
    // 5 h * 200 = 1000 falls below the 1200 floor. Not tall, so both charts use the same size.
    script = SimulationChartLines::script(data, 10, {}, false);
    QCOMPARE(script.first(), QStringLiteral("set term png size 1200,800"));
    QCOMPARE(script.count(QStringLiteral("set term png size 1200,800")), 2);
}

void SimulationRunHelpersTest::chartsReplaceThoseOfEarlierRuns()
{
    const ScratchCurrentDirectory scratch;
    const QDir results(scratch.filePath(QStringLiteral("simulations/results")));
    const QDir workspace(scratch.filePath(QStringLiteral("simulations/workspace/case")));
    // The results are seeded with bytes no render produces, standing for an earlier run's charts.
    QByteArray previousChart = "not this case's chart";
    QVERIFY(results.mkpath(QStringLiteral(".")));
    for (const QString &chart : chartNames) {
        QFile foreign(results.filePath(chart));
        QVERIFY(foreign.open(QIODevice::WriteOnly));
        QCOMPARE(foreign.write(previousChart), previousChart.size());
    }

    // The second run draws another curve, so its charts differ from the first run's.
    for (const QString &curve : {QStringLiteral("x"), QStringLiteral("x*x")}) {
        QVERIFY(renderCharts(curve));
        for (const QString &chart : chartNames) {
            const QByteArray rendered = fileContent(workspace.filePath(chart));
            QVERIFY(!rendered.isEmpty());
            // Each result must be a byte copy of the chart just rendered.
            QVERIFY2(fileContent(results.filePath(chart)) == rendered, qPrintable(chart));
        }
        const QByteArray chart = fileContent(results.filePath(chartNames.last()));
        // A result kept from before this run fails here: first the seeded bytes, then the first
        // run's chart.
        QVERIFY(chart != previousChart);
        previousChart = chart;
    }
}

void SimulationRunHelpersTest::chartThatCannotBeCopiedIsLogged()
{
    const ScratchCurrentDirectory scratch;
    const QDir results(scratch.filePath(QStringLiteral("simulations/results")));
    // A directory named like the second chart blocks its copy, while the first chart still copies.
    QVERIFY(results.mkpath(chartNames.last()));

    // ignoreMessage also fails the test if the warning is never logged.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral(
                             "^Could not copy the chart .*/case-01\\.png to .*/case-01\\.png: ")));
    // A failed copy does not fail the run.
    QVERIFY(renderCharts(QStringLiteral("x")));
    QVERIFY(!fileContent(results.filePath(chartNames.first())).isEmpty());
}

QTEST_GUILESS_MAIN(SimulationRunHelpersTest)

#include "simulationrunhelperstest.moc"

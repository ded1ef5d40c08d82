/*
 * Checks the catalogue of simulation cases: what each family lists and in which order, lookup by
 * id, filtering of disabled cases, the defaults of each record type, the field values of every
 * case and the debug text of a test point. The data-driven tests tag each row with a case id and
 * look the case up through QTest::currentDataTag(), so a tag must equal a catalogue id letter for
 * letter. Compound fields are flattened to one text each by the describe helpers and compared with
 * one string column, so a mismatch prints both whole texts. Fields shared by all families go
 * through compareIdentity before the family-specific ones.
 */
#include "testcasecatalogue.h"

#include "dcsimulationcase.h"
#include "multisimulationcase.h"
#include "simulationcases.h"
#include "singleacdefaultsimulationcase.h"

#include <QSet>
#include <QTest>

#include <algorithm>

namespace {

// Qt resource paths as the case records hold them; the records are compared as text, so these
// files are not opened here.
const QString household = QStringLiteral(":/databases/2022-06-28-energylogs-pirov.sqlite");
const QString velmar = QStringLiteral(":/databases/2022-08-12-velmar-energylogs.sqlite");
const QString dataset = QStringLiteral(":/resources/dataset-1.json");

// Lists the four families in enum order; lookUp walks them to count every case of the catalogue.
const QList<SimulationCaseBase::Family> families
    = {SimulationCaseBase::FamilySingleAc, SimulationCaseBase::FamilyDc,
       SimulationCaseBase::FamilyMultiAc, SimulationCaseBase::FamilyMultiDc};

// Parses "yyyy-MM-dd hh:mm" and then declares the same date and clock fields UTC, so the result
// does not depend on the zone the test runs in. Text that does not fit the format gives an invalid
// QDateTime.
QDateTime utc(const QString &text)
{
    QDateTime dateTime = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm"));
    dateTime.setTimeSpec(Qt::UTC);
    return dateTime;
}

// Keeps the ids in listing order, so comparing two such lists checks the order as well.
QStringList ids(const QList<SimulationCaseBase *> &cases)
{
    QStringList ids;
    for (const SimulationCaseBase *simulationCase : cases)
        ids.append(simulationCase->caseData()->id);
    return ids;
}

// The expected value together with its type: a bool, an int or a double
// written with its decimal point.
QString describe(const QVariant &value)
{
    // The type decides the shape: 72 as an int prints "72" and 72.0 as a double prints "72.0", so
    // a point stored with another type no longer matches its table text. Doubles are rounded to
    // one decimal, so 1083.04 and 1083.0 describe alike. Any other type prints as its type name in
    // angle brackets.
    switch (value.userType()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
        return QString::number(value.toInt());
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'f', 1);
    default:
        return QStringLiteral("<%1>").arg(QString::fromLatin1(value.typeName()));
    }
}

// "step: Type value, Type value | step: ..." in ascending steps.
QString describe(const QHash<int, QList<SimulationTestPoint>> &testPoints)
{
    // Indexed by the numeric test type; value() gives the empty text for an index past the list,
    // so an unknown type shows a blank name instead of failing.
    static const QStringList typeNames
        = {QStringLiteral("Charging"), QStringLiteral("MaxChargingCurrent"),
           QStringLiteral("StateOfCharge"), QStringLiteral("ChargingPower"),
           QStringLiteral("RootMeterPower")};
    // QHash keys come in no fixed order, hence the sort: keys 163 and 0 describe as "0: ... | 163:
    // ...". Points within one step keep the order the case stores them in, so a table row must
    // list them in that order too.
    QList<int> steps = testPoints.keys();
    std::sort(steps.begin(), steps.end());
    QStringList described;
    for (int step : steps) {
        QStringList points;
        for (const SimulationTestPoint &point : testPoints.value(step))
            points.append(typeNames.value(point.testType()) + QLatin1Char(' ')
                          + describe(point.expectedValue()));
        described.append(QString::number(step) + QStringLiteral(": ")
                         + points.join(QStringLiteral(", ")));
    }
    return described.join(QStringLiteral(" | "));
}

// Joins the steps with commas and no spaces: {92, 371, 442} gives "92,371,442", and an empty list
// gives the empty text.
QString describe(const QList<int> &steps)
{
    QStringList described;
    for (int step : steps)
        described.append(QString::number(step));
    return described.join(QLatin1Char(','));
}

// Describes each event as its UTC time, "in" or "out" and its battery level drop, joined by "; "
// in stored order. Because of toUTC() the text stays the same whatever spec the event time
// carries.
QString describe(const QList<CarPlugEvent> &events)
{
    QStringList described;
    for (const CarPlugEvent &event : events) {
        described.append(
            QStringLiteral("%1 %2 %3")
                .arg(event.dateTime.toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm")))
                .arg(event.pluggedIn ? QStringLiteral("in") : QStringLiteral("out"))
                .arg(event.batteryLevelDrop));
    }
    return described.join(QStringLiteral("; "));
}

// QCOMPARE returns from this helper on its first failure, not from the calling test, so every
// caller checks QTest::currentTestFailed() afterwards. Sample rate 1 and enabled hold for every
// case, and each case's simulation name equals its id.
void compareIdentity(const SimulationCaseData *data, const QString &rowName, const QString &title,
                     const QString &database, const QDateTime &start, int hours,
                     double productionFactor)
{
    QCOMPARE(data->rowName, rowName);
    QCOMPARE(data->simulationName, data->id);
    QCOMPARE(data->title, title);
    QCOMPARE(data->database, database);
    QCOMPARE(data->simulationStart, start);
    // QDateTime equality compares instants, so a start held in another spec at the same instant
    // would pass the line above; this line checks the spec itself.
    QCOMPARE(data->simulationStart.timeSpec(), Qt::UTC);
    QCOMPARE(data->hours, hours);
    QCOMPARE(data->sampleRate, 1);
    QCOMPARE(data->productionFactor, productionFactor);
    QCOMPARE(data->enabled, true);
}

} // namespace

// One row per family, with its ids in the expected listing order: 15, 5, 4 and 2 ids, the 26 that
// lookUp counts.
void TestCaseCatalogue::familyOrder_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<QStringList>("expectedIds");

    QTest::newRow("single AC")
        << int(SimulationCaseBase::FamilySingleAc)
        << QStringList {"simulation-1-phase-32A",
                        "simulation-spotmarket-only-1-phase-16A",
                        "simulation-spotmarket-and-pv-1-phase-16A",
                        "simulation-spotmarket-only-with-targettime-1-phase-16A",
                        "simulation-spotmarket-only-with-targettime-1-day-1-phase-16A",
                        "simulation-1-phase-16A",
                        "simulation-velmar-2-phase-16A",
                        "simulation-velmar-2-phase-16A-away-2-hours",
                        "simulation-2-phase-16A",
                        "simulation-2-phase-32A",
                        "simulation-3-phase-16A",
                        "simulation-3-phase-32A",
                        "simulation-phase-switching-16A",
                        "simulation-energy-storage-phase-switching",
                        "simulation-full-vehicle-no-draw"};
    QTest::newRow("DC") << int(SimulationCaseBase::FamilyDc)
                        << QStringList {"simulation-dc-surplus-charge-only",
                                        "simulation-dc-v2h-root-meter-balancing",
                                        "simulation-dc-target-time",
                                        "simulation-dc-daily-spot-market",
                                        "simulation-dc-full-vehicle-no-draw"};
    QTest::newRow("multi AC") << int(SimulationCaseBase::FamilyMultiAc)
                              << QStringList {"simulation-ac-2-chargers-sharing",
                                              "simulation-ac-2-chargers-blackout-protection",
                                              "simulation-ac-3-chargers-sharing",
                                              "simulation-ac-3-chargers-sharing-surplus-only"};
    QTest::newRow("multi DC") << int(SimulationCaseBase::FamilyMultiDc)
                              << QStringList {"simulation-dc-2-chargers-sharing",
                                              "simulation-dc-3-chargers-sharing"};
}

void TestCaseCatalogue::familyOrder()
{
    QFETCH(int, family);
    QFETCH(QStringList, expectedIds);
    // The family is stored in the table as an int and cast back for the catalogue calls; the int
    // itself is kept to index the accessor list below.
    const auto caseFamily = static_cast<SimulationCaseBase::Family>(family);

    const QList<SimulationCaseBase *> cases = simulationCases(caseFamily, true);
    // QStringList comparison goes element by element, so a renamed, missing or reordered case
    // fails here.
    QCOMPARE(ids(cases), expectedIds);
    // Every case of the catalogue is enabled; each listing answers the same objects.
    QCOMPARE(simulationCases(caseFamily, false), cases);

    QSet<QString> rowNames;
    for (const SimulationCaseBase *simulationCase : cases) {
        QCOMPARE(simulationCase->family(), caseFamily);
        const SimulationCaseData *data = simulationCase->caseData();
        const QList<const SimulationCaseData *> records
            = {simulationCase->acCaseData(), simulationCase->dcCaseData(),
               simulationCase->multiAcCaseData(), simulationCase->multiDcCaseData()};
        // Relies on the family values 0 to 3 following the order of this list. Only the accessor
        // of the case's own family returns its record, the same pointer as caseData(); the other
        // three return null.
        for (int i = 0; i < records.size(); ++i)
            QCOMPARE(records.at(i), i == family ? data : nullptr);

        rowNames.insert(data->rowName);
        // Lookup by id gives the very object the listing holds.
        QCOMPARE(findSimulationCase(data->id), simulationCase);
    }
    // Equal sizes mean no two cases of a family share a row name.
    QCOMPARE(rowNames.size(), cases.size());
}

void TestCaseCatalogue::unknownFamily()
{
    // -1 and 4 lie just outside the four family values, and both give an empty list.
    QVERIFY(simulationCases(static_cast<SimulationCaseBase::Family>(-1), true).isEmpty());
    QVERIFY(simulationCases(static_cast<SimulationCaseBase::Family>(4), true).isEmpty());
}

void TestCaseCatalogue::lookUp()
{
    SimulationCaseBase *targetTime
        = findSimulationCase(QStringLiteral("simulation-dc-target-time"));
    QVERIFY(targetTime);
    // The named accessor and lookup by id give the same object, and the default case accessor
    // gives the 32A one-phase case.
    QCOMPARE(targetTime, simulationDcTargetTime());
    QCOMPARE(targetTime->family(), SimulationCaseBase::FamilyDc);
    QCOMPARE(findSimulationCase(QStringLiteral("simulation-1-phase-32A")),
             SingleAcDefaultSimulationCase::defaultCase());

    // Lookup is exact: one letter in another case, a row name instead of an id, and the empty id
    // all find nothing.
    QCOMPARE(findSimulationCase(QStringLiteral("simulation-dc-target-Time")), nullptr);
    QCOMPARE(findSimulationCase(QStringLiteral("Default")), nullptr);
    QCOMPARE(findSimulationCase(QString()), nullptr);

    QSet<QString> allIds;
    int count = 0;
    for (SimulationCaseBase::Family family : families) {
        const QStringList familyIds = ids(simulationCases(family, true));
        allIds.unite(QSet<QString>(familyIds.cbegin(), familyIds.cend()));
        count += familyIds.size();
    }
    // 15 single AC, 5 DC, 4 multi AC and 2 multi DC cases. A set as large as the count shows the
    // ids are unique across families as well.
    QCOMPARE(count, 26);
    QCOMPARE(allIds.size(), count);
}

void TestCaseCatalogue::disabledCases()
{
    // A case built here with enabled cleared and put between two catalogue cases, so the filter's
    // effect on order shows.
    DcSimulationCaseData parkedData;
    parkedData.id = QStringLiteral("parked");
    parkedData.enabled = false;
    DcSimulationCase parked(parkedData);
    SimulationCaseBase *first = simulationDcSurplusChargeOnly();
    SimulationCaseBase *last = simulationDcFullVehicleNoDraw();
    const QList<SimulationCaseBase *> cases = {first, &parked, last};

    // With true the list comes back whole. With false only the disabled case is dropped and the
    // rest keep their order. A list of only disabled cases filters to empty.
    QCOMPARE(enabledSimulationCases(cases, true), cases);
    QCOMPARE(enabledSimulationCases(cases, false), (QList<SimulationCaseBase *> {first, last}));
    QCOMPARE(enabledSimulationCases({&parked}, false), QList<SimulationCaseBase *>());
}

void TestCaseCatalogue::multiCaseAccessors()
{
    // A default record is enough here: the family comes from the constructor argument, not from
    // the record.
    MultiSimulationCase dcCase(SimulationCaseBase::FamilyMultiDc, MultiSimulationCaseData());
    QCOMPARE(dcCase.family(), SimulationCaseBase::FamilyMultiDc);
    QCOMPARE(dcCase.multiAcCaseData(), nullptr);
    // The cast gives both sides the same pointer type for QCOMPARE; only the accessor of the given
    // family returns the record.
    QCOMPARE(static_cast<const SimulationCaseData *>(dcCase.multiDcCaseData()), dcCase.caseData());
    QCOMPARE(dcCase.acCaseData(), nullptr);
    QCOMPARE(dcCase.dcCaseData(), nullptr);
}

// Checks default-constructed records field by field, so a changed default shows here before it
// shifts every case built on it.
void TestCaseCatalogue::recordDefaults()
{
    const AcSimulationCaseData ac;
    QVERIFY(ac.id.isEmpty());
    QVERIFY(!ac.simulationStart.isValid());
    QCOMPARE(ac.hours, 0);
    QCOMPARE(ac.sampleRate, 1);
    QCOMPARE(ac.productionFactor, 0.0);
    QCOMPARE(ac.enabled, true);
    QCOMPARE(ac.phasePowerLimit, 32);
    QCOMPARE(ac.acquisitionTolerance, 0.5);
    QCOMPARE(ac.batteryLevelConsideration, 0.9);
    QCOMPARE(ac.targetPercentage, 100.0);
    QVERIFY(ac.chargingMode.isEmpty());
    QVERIFY(!ac.endDateTime.isValid());
    QCOMPARE(ac.carCapacity, 0);
    QCOMPARE(ac.energyStorageBatteryLevel, 0.0);
    QCOMPARE(ac.chargerConnected, false);
    QCOMPARE(ac.chargerMaxChargingCurrentMaxValue, 0);
    QVERIFY(ac.testPoints.isEmpty());

    const DcSimulationCaseData dc;
    QCOMPARE(dc.phasePowerLimit, 32);
    QCOMPARE(dc.targetPercentage, 100.0);
    QCOMPARE(dc.stopOnTargetPercentage, false);
    QCOMPARE(dc.dischargeFloorPercentage, 0u);
    QVERIFY(dc.chargingMode.isEmpty());
    QVERIFY(dc.testPoints.isEmpty());

    const MultiSimulationCaseData multi;
    QCOMPARE(multi.consumptionOffset, 0.0);
    // The defaults offset 0.0, limit -1.0 and factor 1.0 are exactly the "0.0 -1.0 1.0" text that
    // multiRecords_data uses for unchanged consumption.
    QCOMPARE(multi.consumptionLimit, -1.0);
    QCOMPARE(multi.consumptionFactor, 1.0);
    QCOMPARE(multi.chargerCount, 0);
    QVERIFY(!multi.pluggedInDateTime.isValid());
    // Unlike the AC and DC records, whose charging mode defaults to the empty text, the multi
    // record defaults to eco mode.
    QCOMPARE(multi.chargingMode, QStringLiteral("ChargingModeEco"));
    QCOMPARE(multi.chargerPower, false);
    QCOMPARE(multi.chargerMaxChargingCurrent, 6);
    QCOMPARE(multi.chargerMaxChargingCurrentMaxValue, 16);
}

// Columns are read by name in singleAcRecords: six through QFETCH for compareIdentity, the rest
// through QTEST, which reads the column of that name in the current row.
void TestCaseCatalogue::singleAcRecords_data()
{
    QTest::addColumn<QString>("rowName");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<int>("hours");
    QTest::addColumn<double>("productionFactor");
    QTest::addColumn<bool>("spotMarketEnabled");
    QTest::addColumn<QDateTime>("endDateTime");
    QTest::addColumn<QString>("chargingMode");
    QTest::addColumn<int>("carBatteryLevel");
    QTest::addColumn<int>("dailySpotMarketPercentage");
    QTest::addColumn<int>("carPhaseCount");
    QTest::addColumn<bool>("chargerPower");
    QTest::addColumn<bool>("chargerPhaseSwitching");
    QTest::addColumn<int>("chargerMaxChargingCurrent");
    QTest::addColumn<int>("chargerMaxChargingCurrentMaxValue");
    // "verboseFrom-verboseTo:verboseSteps"
    QTest::addColumn<QString>("verbose");
    // "enabled capacity maxCharging maxDischarging batteryLevel"
    QTest::addColumn<QString>("storage");
    // Plug events in the format of the CarPlugEvent describe; the empty text means no events.
    QTest::addColumn<QString>("carPlugEvents");
    // Test points in the format of the test point describe, with steps ascending.
    QTest::addColumn<QString>("testPoints");

    const QString targetTime = QStringLiteral("ChargingModeEcoWithTargetTime");
    const QString eco = QStringLiteral("ChargingModeEco");
    // The storage text of a case without storage: disabled, capacity 0, no power, battery level
    // 50.0. That level differs from the record default of 0.0 checked in recordDefaults.
    const QString noStorage = QStringLiteral("false 0 0.0 0.0 50.0");

    // Rows follow the listing order of familyOrder, and each tag is a case id. "0-0:" means
    // verboseFrom 0, verboseTo 0 and no verbose steps.
    QTest::newRow("simulation-1-phase-32A")
        << "Default"
        << "Simulation (1 phase, charger 32A max, target 22:00 100%" << household
        << utc("2022-06-27 06:00") << 18 << 20.0 << false << utc("2022-06-27 22:00") << targetTime
        << 40 << 0 << 1 << false << false << 6 << 32 << "0-0:" << noStorage << ""
        << "0: MaxChargingCurrent 6, Charging false, StateOfCharge 40 | "
           "163: MaxChargingCurrent 6, Charging true | "
           "170: MaxChargingCurrent 9, Charging true | "
           "444: MaxChargingCurrent 6, Charging false | "
           "520: MaxChargingCurrent 6, Charging false, StateOfCharge 80 | "
           "700: MaxChargingCurrent 6, Charging false, StateOfCharge 85 | "
           "900: MaxChargingCurrent 31, Charging true, StateOfCharge 88 | "
           "960: MaxChargingCurrent 6, Charging false, StateOfCharge 100";
    // Battery level 20 and a daily spot market share of 20, with four plug events that each drop
    // the battery level by 0.
    QTest::newRow("simulation-spotmarket-only-1-phase-16A")
        << "Spotmarket only"
        << "Simulation (1 phase, charger 16A max, only spot market)" << velmar
        << utc("2022-08-14 00:00") << 48 << 0.0 << true << utc("2022-08-15 22:00") << eco << 20
        << 20 << 1 << false << false << 6 << 16 << "0-0:" << noStorage
        << "2022-08-14 07:00 out 0; 2022-08-14 17:30 in 0; 2022-08-15 07:00 out 0; "
           "2022-08-15 17:00 in 0"
        << "0: MaxChargingCurrent 6, Charging false, StateOfCharge 20 | "
           "250: MaxChargingCurrent 16, Charging true | "
           "500: Charging false | "
           "1440: Charging false, StateOfCharge 27 | "
           "2800: MaxChargingCurrent 16, Charging true | "
           "2880: Charging false, StateOfCharge 40";
    QTest::newRow("simulation-spotmarket-and-pv-1-phase-16A")
        << "Spotmarket and PV"
        << "Simulation (1 phase, charger 16A max, spot market and PV)" << velmar
        << utc("2022-08-14 00:00") << 48 << 0.35 << true << utc("2022-08-15 22:00") << eco << 20
        << 20 << 1 << false << false << 6 << 16 << "0-0:" << noStorage << ""
        << "0: MaxChargingCurrent 6, Charging false, StateOfCharge 20 | "
           "250: MaxChargingCurrent 16, Charging true | "
           "500: Charging false | "
           "580: MaxChargingCurrent 6, Charging true | "
           "750: MaxChargingCurrent 6, Charging true | "
           "780: Charging true | "
           "810: MaxChargingCurrent 6, Charging true | "
           "1400: Charging false | "
           "2000: Charging false, StateOfCharge 46 | "
           "2250: MaxChargingCurrent 16, Charging true | "
           "2750: MaxChargingCurrent 6, Charging false";
    QTest::newRow("simulation-spotmarket-only-with-targettime-1-phase-16A")
        << "Spotmarket with target time"
        << "Simulation (1 phase, charger 16A max, only spot market with target time)" << velmar
        << utc("2022-08-14 00:00") << 48 << 0.0 << true << utc("2022-08-15 22:00") << targetTime
        << 20 << 0 << 1 << false << false << 6 << 16 << "0-0:" << noStorage << ""
        << "0: MaxChargingCurrent 6, Charging false, StateOfCharge 20 | "
           "700: MaxChargingCurrent 16, Charging true | "
           "1200: Charging false | "
           "1400: MaxChargingCurrent 16, Charging true | "
           "1550: Charging false | "
           "1700: MaxChargingCurrent 16, Charging true | "
           "2760: Charging false, StateOfCharge 100";
    QTest::newRow("simulation-spotmarket-only-with-targettime-1-day-1-phase-16A")
        << "Spotmarket only with target time"
        << "Simulation (1 phase, charger 16A max, only spot market with target time single day)"
        << velmar << utc("2022-08-14 00:00") << 32 << 0.0 << true << utc("2022-08-15 07:00")
        << targetTime << 50 << 0 << 1 << false << false << 6 << 16 << "0-0:" << noStorage << ""
        << "0: MaxChargingCurrent 6, Charging false, StateOfCharge 50 | "
           "250: MaxChargingCurrent 16, Charging true, StateOfCharge 61 | "
           "500: Charging false | "
           "1400: MaxChargingCurrent 16, Charging true";
    QTest::newRow("simulation-1-phase-16A")
        << "Default 1 phase 16A"
        << "Simulation (1 phase, charger 16A max, target 22:00 100%)" << household
        << utc("2022-06-27 00:00") << 24 << 20.0 << false << utc("2022-06-27 22:00") << targetTime
        << 50 << 0 << 1 << false << false << 6 << 16 << "0-0:" << noStorage
        << "2022-06-27 06:00 in 0"
        << "0: MaxChargingCurrent 6, Charging false, StateOfCharge 50 | "
           "452: MaxChargingCurrent 6, Charging true, StateOfCharge 50 | "
           "467: MaxChargingCurrent 9, Charging true, StateOfCharge 51 | "
           "750: MaxChargingCurrent 16, Charging true | "
           "830: Charging false | "
           "841: MaxChargingCurrent 6, Charging true | "
           "1000: Charging false | "
           "1300: MaxChargingCurrent 16, Charging true | "
           "1440: Charging false, StateOfCharge 100";
    QTest::newRow("simulation-velmar-2-phase-16A")
        << "Velmar 2 phase 16A"
        << "Simulation (2 phase, charger 16A max, target 22:00 100%)" << velmar
        << utc("2022-08-14 00:00") << 24 << 1.0 << false << utc("2022-08-14 22:00") << targetTime
        << 40 << 0 << 2 << false << false << 6 << 16 << "0-0:" << noStorage
        << "2022-08-14 08:00 in 0"
        << "0: MaxChargingCurrent 6, Charging false, StateOfCharge 40 | "
           "550: MaxChargingCurrent 6, Charging true | "
           "600: MaxChargingCurrent 9, Charging true, StateOfCharge 48 | "
           "820: Charging false | "
           "823: Charging false | "
           "847: MaxChargingCurrent 16, Charging true, StateOfCharge 79 | "
           "1050: Charging false, StateOfCharge 100";
    // The same settings as the row before, but unplugged for two hours and back with a battery
    // level drop of 10.
    QTest::newRow("simulation-velmar-2-phase-16A-away-2-hours")
        << "Velmar 2 phase 16A away 2 hours"
        << "Simulation (2 phase, charger 16A max, target 22:00 100%)" << velmar
        << utc("2022-08-14 00:00") << 24 << 1.0 << false << utc("2022-08-14 22:00") << targetTime
        << 40 << 0 << 2 << false << false << 6 << 16 << "0-0:" << noStorage
        << "2022-08-14 12:00 out 0; 2022-08-14 14:00 in 10"
        << "0: MaxChargingCurrent 6, Charging false, StateOfCharge 40 | "
           "550: MaxChargingCurrent 6, Charging true | "
           "600: MaxChargingCurrent 9, Charging true, StateOfCharge 48 | "
           "1300: MaxChargingCurrent 16, Charging true | "
           "1440: Charging false, StateOfCharge 100";
    QTest::newRow("simulation-2-phase-16A")
        << "Default 2 phase 16A"
        << "Simulation (2 phase, charger 16A max, target 22:00 100%)" << household
        << utc("2022-06-27 06:00") << 18 << 20.0 << false << utc("2022-06-27 22:00") << targetTime
        << 40 << 0 << 2 << false << false << 6 << 16 << "0-0:" << noStorage << ""
        << "0: MaxChargingCurrent 6, Charging false, StateOfCharge 40 | "
           "850: Charging false | "
           "900: MaxChargingCurrent 6, Charging false | "
           "960: Charging false, StateOfCharge 100";
    QTest::newRow("simulation-2-phase-32A")
        << "Default 2 phase 32A"
        << "Simulation (2 phase, charger 32A max, target 22:00 100%)" << household
        << utc("2022-06-27 06:00") << 18 << 20.0 << false << utc("2022-06-27 22:00") << targetTime
        << 40 << 0 << 2 << false << false << 6 << 32 << "0-0:" << noStorage << ""
        << "0: MaxChargingCurrent 6, Charging false, StateOfCharge 40 | "
           "100: MaxChargingCurrent 6, Charging true | "
           "300: MaxChargingCurrent 10, Charging true, StateOfCharge 61 | "
           "470: Charging false | "
           "586: Charging false | "
           "800: Charging false | "
           "950: MaxChargingCurrent 31, Charging true, StateOfCharge 99 | "
           "960: Charging false, StateOfCharge 100";
    // Verbose output at four listed steps, while verboseFrom and verboseTo stay 0.
    QTest::newRow("simulation-3-phase-16A")
        << "Default 3 phase 16A"
        << "Simulation (3 phase, charger 16A max, target 22:00 100%)" << household
        << utc("2022-06-27 06:00") << 18 << 40.0 << false << utc("2022-06-27 22:00") << targetTime
        << 40 << 0 << 3 << false << false << 6 << 16 << "0-0:200,300,400,500" << noStorage << ""
        << "0: MaxChargingCurrent 6, Charging false, StateOfCharge 40 | "
           "200: MaxChargingCurrent 11, Charging true, StateOfCharge 57 | "
           "300: MaxChargingCurrent 13, Charging true, StateOfCharge 82 | "
           "400: MaxChargingCurrent 11, Charging false, StateOfCharge 100 | "
           "700: Charging false, StateOfCharge 100";
    QTest::newRow("simulation-3-phase-32A")
        << "Default 3 phase 32A"
        << "Simulation (3 phase, charger 32A max, target 22:00 100%)" << household
        << utc("2022-06-27 06:00") << 18 << 20.0 << false << utc("2022-06-27 22:00") << targetTime
        << 40 << 0 << 3 << false << false << 6 << 32 << "0-0:480,500,600,950,960" << noStorage << ""
        << "100: MaxChargingCurrent 6, Charging false, StateOfCharge 40 | "
           "200: MaxChargingCurrent 6, Charging true | "
           "300: MaxChargingCurrent 6, Charging true | "
           "400: MaxChargingCurrent 6, Charging true | "
           "480: Charging false | "
           "500: MaxChargingCurrent 6, Charging true, StateOfCharge 82 | "
           "600: Charging false | "
           "950: Charging true, StateOfCharge 99 | "
           "960: Charging false, StateOfCharge 100";
    // Phase switching is on here and in the energy storage row only, and both use eco mode.
    QTest::newRow("simulation-phase-switching-16A")
        << "Phase switching 16A"
        << "Simulation (phase switching, charger 16A max, surplus only)" << household
        << utc("2022-06-27 06:00") << 18 << 45.0 << false << utc("2022-06-27 22:00") << eco << 40
        << 0 << 3 << false << true << 6 << 16 << "0-0:80,150,310,400,470" << noStorage << ""
        << "0: MaxChargingCurrent 6, Charging false, StateOfCharge 40 | "
           "80: MaxChargingCurrent 6, Charging true, StateOfCharge 40 | "
           "150: MaxChargingCurrent 10, Charging true, StateOfCharge 50 | "
           "310: MaxChargingCurrent 16, Charging true, StateOfCharge 91 | "
           "400: MaxChargingCurrent 13, Charging false, StateOfCharge 100 | "
           "470: MaxChargingCurrent 9, Charging false, StateOfCharge 100";
    // Storage enabled with capacity 12, charging and discharging power 5000.0 and battery level
    // 10.0. Verbose output runs from step 0 to 10 with no listed steps, and there is one test
    // point.
    QTest::newRow("simulation-energy-storage-phase-switching")
        << "Energy storage phase switching"
        << "Simulation energy storage, phase switching" << household << utc("2022-06-27 00:00")
        << 36 << 45.0 << false << utc("2022-06-27 22:00") << eco << 40 << 0 << 3 << false << true
        << 6 << 16 << "0-10:"
        << "true 12 5000.0 5000.0 10.0"
        << ""
        << "0: MaxChargingCurrent 6, Charging false, StateOfCharge 40";
    // One hour with a full car at 100 and a powered charger at 16 of 16; ChargingPower is stored
    // as a double, hence 0.0.
    QTest::newRow("simulation-full-vehicle-no-draw")
        << "Full vehicle consumes nothing"
        << "Simulation (AC charger, full vehicle does not consume)" << household
        << utc("2022-06-27 06:00") << 1 << 20.0 << false << utc("2022-06-27 23:59") << eco << 100
        << 0 << 3 << true << false << 16 << 16 << "0-0:" << noStorage << ""
        << "0: ChargingPower 0.0, StateOfCharge 100";
}

void TestCaseCatalogue::singleAcRecords()
{
    QFETCH(QString, rowName);
    QFETCH(QString, title);
    QFETCH(QString, database);
    QFETCH(QDateTime, start);
    QFETCH(int, hours);
    QFETCH(double, productionFactor);

    // The row tag is the id, so an unknown tag fails on the next line.
    SimulationCaseBase *simulationCase
        = findSimulationCase(QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(simulationCase);
    QCOMPARE(simulationCase->family(), SimulationCaseBase::FamilySingleAc);
    const AcSimulationCaseData *data = simulationCase->acCaseData();
    QVERIFY(data);
    compareIdentity(data, rowName, title, database, start, hours, productionFactor);
    // compareIdentity cannot end this test itself, so stopping here reports only its first
    // failure.
    if (QTest::currentTestFailed())
        return;

    QTEST(data->spotMarketEnabled, "spotMarketEnabled");
    QTEST(data->endDateTime, "endDateTime");
    // Checked for the same reason as the start's spec in compareIdentity: QTEST above compares
    // instants only.
    QCOMPARE(data->endDateTime.timeSpec(), Qt::UTC);
    QTEST(data->chargingMode, "chargingMode");
    QTEST(data->carBatteryLevel, "carBatteryLevel");
    QTEST(data->dailySpotMarketPercentage, "dailySpotMarketPercentage");
    QTEST(data->carPhaseCount, "carPhaseCount");
    QTEST(data->chargerPower, "chargerPower");
    QTEST(data->chargerPhaseSwitching, "chargerPhaseSwitching");
    QTEST(data->chargerMaxChargingCurrent, "chargerMaxChargingCurrent");
    QTEST(data->chargerMaxChargingCurrentMaxValue, "chargerMaxChargingCurrentMaxValue");
    // Rebuilt in the verbose column's format: from 0, to 10 and no steps gives "0-10:".
    QTEST(QStringLiteral("%1-%2:%3")
              .arg(data->verboseFrom)
              .arg(data->verboseTo)
              .arg(describe(data->verboseSteps)),
          "verbose");
    // Rebuilt in the storage column's format, with powers and level to one decimal: "true 12
    // 5000.0 5000.0 10.0" for the energy storage row.
    QTEST(QStringLiteral("%1 %2 %3 %4 %5")
              .arg(data->energyStorageEnabled ? "true" : "false")
              .arg(data->energyStorageCapacity)
              .arg(data->energyStorageMaxChargingPower, 0, 'f', 1)
              .arg(data->energyStorageMaxDischargingPower, 0, 'f', 1)
              .arg(data->energyStorageBatteryLevel, 0, 'f', 1),
          "storage");
    QTEST(describe(data->carPlugEvents), "carPlugEvents");
    QTEST(describe(data->testPoints), "testPoints");

    // What every single-AC case shares.
    QCOMPARE(data->spotMarketResourceData, dataset);
    QCOMPARE(data->phasePowerLimit, 32);
    QCOMPARE(data->acquisitionTolerance, 0.5);
    QCOMPARE(data->batteryLevelConsideration, 0.9);
    QCOMPARE(data->targetPercentage, 100.0);
    QCOMPARE(data->carCapacity, 50);
    QCOMPARE(data->carMinChargingCurrent, 6);
    QCOMPARE(data->chargerConnected, true);
    QCOMPARE(data->chargerPhases, QStringLiteral("ABC"));
}

// DC rows need fewer identity columns, because every DC case shares the database, start and
// production factor that dcRecords passes to compareIdentity directly.
void TestCaseCatalogue::dcRecords_data()
{
    QTest::addColumn<QString>("rowName");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("hours");
    QTest::addColumn<int>("phasePowerLimit");
    QTest::addColumn<bool>("spotMarketEnabled");
    QTest::addColumn<QString>("spotMarketResourceData");
    QTest::addColumn<QString>("chargingMode");
    QTest::addColumn<int>("dailySpotMarketPercentage");
    QTest::addColumn<double>("targetPercentage");
    QTest::addColumn<bool>("stopOnTargetPercentage");
    QTest::addColumn<QDateTime>("endDateTime");
    // "batteryLevel capacity maxChargingPower dischargeFloor identified"
    QTest::addColumn<QString>("vehicle");
    // "connected power capabilities minCharging maxCharging minDischarging maxDischarging"
    QTest::addColumn<QString>("charger");
    QTest::addColumn<QString>("verboseSteps");
    QTest::addColumn<QString>("testPoints");

    // Surplus only, stopping at 80 percent. The verbose steps are the test point steps after 0.
    // The charger text reads connected, unpowered, "charging" capability, 100.0 to 7000.0 both
    // ways.
    QTest::newRow("simulation-dc-surplus-charge-only")
        << "DC surplus only"
        << "Simulation (DC charger, surplus only)" << 18 << 32 << false << ""
        << "ChargingModeEco" << 0 << 80.0 << true << utc("2022-06-27 23:59")
        << "40 50 7000.0 30 false"
        << "true false charging 100.0 7000.0 100.0 7000.0"
        << "92,371,442"
        << "0: Charging false, ChargingPower 0.0, StateOfCharge 40 | "
           "92: Charging true, ChargingPower 1083.0, StateOfCharge 40 | "
           "371: Charging true, ChargingPower 5169.0, StateOfCharge 72 | "
           "442: Charging false, ChargingPower 0.0, StateOfCharge 80";
    // The empty test point text means this case has no test points, since describe gives the empty
    // text for an empty hash.
    QTest::newRow("simulation-dc-v2h-root-meter-balancing")
        << "DC V2H root meter balancing"
        << "Simulation (DC charger, V2H root meter balancing)" << 18 << 50 << false << ""
        << "ChargingModeEco" << 0 << 100.0 << false << utc("2022-06-27 23:59")
        << "50 80 7000.0 40 true"
        << "true false bidirectional 100.0 20000.0 50.0 20000.0"
        << "39,94,780"
        << "";
    // The first DC row that reads the price dataset; the two rows before it hold the empty text.
    QTest::newRow("simulation-dc-target-time")
        << "DC target time charging"
        << "Simulation (DC charger, target time charging)" << 18 << 32 << false << dataset
        << "ChargingModeEcoWithTargetTime" << 0 << 90.0 << true << utc("2022-06-27 10:00")
        << "45 50 7000.0 30 false"
        << "true false charging 100.0 7000.0 100.0 7000.0"
        << ""
        << "";
    QTest::newRow("simulation-dc-daily-spot-market")
        << "DC daily spot market charging"
        << "Simulation (DC charger, daily spot market charging)" << 18 << 32 << true << dataset
        << "ChargingModeEco" << 20 << 90.0 << true << utc("2022-06-27 23:59")
        << "45 50 7000.0 30 false"
        << "true false charging 100.0 7000.0 100.0 7000.0"
        << ""
        << "";
    // The only DC row with the charger powered and a full vehicle: one hour and a single point.
    QTest::newRow("simulation-dc-full-vehicle-no-draw")
        << "DC full vehicle draws no power"
        << "Simulation (DC charger, full vehicle does not consume)" << 1 << 32 << false << dataset
        << "ChargingModeEco" << 0 << 100.0 << false << utc("2022-06-27 23:59")
        << "100 50 7000.0 30 false"
        << "true true charging 100.0 7000.0 100.0 7000.0"
        << ""
        << "0: ChargingPower 0.0, StateOfCharge 100";
}

void TestCaseCatalogue::dcRecords()
{
    QFETCH(QString, rowName);
    QFETCH(QString, title);
    QFETCH(int, hours);

    SimulationCaseBase *simulationCase
        = findSimulationCase(QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(simulationCase);
    const DcSimulationCaseData *data = simulationCase->dcCaseData();
    QVERIFY(data);
    // The shared DC identity is the household data, one start and production factor 20.0; only the
    // hours differ between rows.
    compareIdentity(data, rowName, title, household, utc("2022-06-27 06:00"), hours, 20.0);
    if (QTest::currentTestFailed())
        return;

    QTEST(data->phasePowerLimit, "phasePowerLimit");
    QTEST(data->spotMarketEnabled, "spotMarketEnabled");
    QTEST(data->spotMarketResourceData, "spotMarketResourceData");
    QTEST(data->chargingMode, "chargingMode");
    QTEST(data->dailySpotMarketPercentage, "dailySpotMarketPercentage");
    QTEST(data->targetPercentage, "targetPercentage");
    QTEST(data->stopOnTargetPercentage, "stopOnTargetPercentage");
    QTEST(data->endDateTime, "endDateTime");
    // Battery level, capacity, max charging power to one decimal, discharge floor and identified
    // flag, as in "40 50 7000.0 30 false".
    QTEST(QStringLiteral("%1 %2 %3 %4 %5")
              .arg(data->vehicleBatteryLevel)
              .arg(data->vehicleCapacity)
              .arg(data->vehicleMaxChargingPower, 0, 'f', 1)
              .arg(data->dischargeFloorPercentage)
              .arg(data->vehicleIdentified ? "true" : "false"),
          "vehicle");
    QTEST(QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
              .arg(data->chargerConnected ? "true" : "false")
              .arg(data->chargerPower ? "true" : "false")
              .arg(data->chargingCapabilities)
              .arg(data->minChargingPower, 0, 'f', 1)
              .arg(data->maxChargingPower, 0, 'f', 1)
              .arg(data->minDischargingPower, 0, 'f', 1)
              .arg(data->maxDischargingPower, 0, 'f', 1),
          "charger");
    QTEST(describe(data->verboseSteps), "verboseSteps");
    QTEST(describe(data->testPoints), "testPoints");
    // Every DC case leaves the verbose range at 0 and lists its verbose steps instead.
    QCOMPARE(data->verboseFrom, 0);
    QCOMPARE(data->verboseTo, 0);
    QCOMPARE(data->acquisitionTolerance, 0.5);
    QCOMPARE(data->batteryLevelConsideration, 0.9);
}

// Multi AC and multi DC rows share one table, and the family column picks the record accessor in
// multiRecords.
void TestCaseCatalogue::multiRecords_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<QString>("rowName");
    QTest::addColumn<QString>("title");
    QTest::addColumn<double>("productionFactor");
    QTest::addColumn<int>("phasePowerLimit");
    QTest::addColumn<double>("acquisitionTolerance");
    QTest::addColumn<int>("chargerCount");
    // "offset limit factor"
    QTest::addColumn<QString>("consumption");
    QTest::addColumn<QDateTime>("pluggedInDateTime");
    QTest::addColumn<QString>("chargingMode");
    QTest::addColumn<bool>("chargerPower");
    QTest::addColumn<int>("chargerMaxChargingCurrent");
    QTest::addColumn<int>("chargerMaxChargingCurrentMaxValue");

    const int ac = SimulationCaseBase::FamilyMultiAc;
    const int dc = SimulationCaseBase::FamilyMultiDc;
    // The consumption text of a record left unchanged: offset 0.0, limit -1.0, factor 1.0.
    const QString asRecorded = QStringLiteral("0.0 -1.0 1.0");
    QTest::newRow("simulation-ac-2-chargers-sharing")
        << ac << "AC 2 chargers sharing"
        << "Simulation (2 AC chargers, equal power sharing)" << 60.0 << 32 << 0.5 << 2 << asRecorded
        << QDateTime() << "ChargingModeEco" << false << 6 << 16;
    // The only row that changes consumption and plug-in time, with normal charging mode, charger
    // power on and 16 of 16 from the start.
    QTest::newRow("simulation-ac-2-chargers-blackout-protection")
        << ac << "AC 2 chargers blackout protection"
        << "Simulation (2 AC chargers, blackout protection)" << 0.0 << 25 << 0.5 << 2
        << "7000.0 8970.0 2.0" << utc("2022-06-27 07:00") << "ChargingModeNormal" << true << 16
        << 16;
    QTest::newRow("simulation-ac-3-chargers-sharing")
        << ac << "AC 3 chargers sharing"
        << "Simulation (3 AC chargers, equal power sharing)" << 60.0 << 32 << 0.5 << 3 << asRecorded
        << QDateTime() << "ChargingModeEco" << false << 6 << 16;
    // Differs from the three-charger sharing row only in acquisition tolerance 1.0 and its title.
    QTest::newRow("simulation-ac-3-chargers-sharing-surplus-only")
        << ac << "AC 3 chargers sharing, surplus only"
        << "Simulation (3 AC chargers, surplus-only sharing)" << 60.0 << 32 << 1.0 << 3
        << asRecorded << QDateTime() << "ChargingModeEco" << false << 6 << 16;
    QTest::newRow("simulation-dc-2-chargers-sharing")
        << dc << "DC 2 chargers sharing"
        << "Simulation (2 DC chargers, equal power sharing)" << 20.0 << 32 << 0.5 << 2 << asRecorded
        << QDateTime() << "ChargingModeEco" << false << 6 << 16;
    QTest::newRow("simulation-dc-3-chargers-sharing")
        << dc << "DC 3 chargers sharing"
        << "Simulation (3 DC chargers, equal power sharing)" << 20.0 << 32 << 0.5 << 3 << asRecorded
        << QDateTime() << "ChargingModeEco" << false << 6 << 16;
}

void TestCaseCatalogue::multiRecords()
{
    QFETCH(int, family);
    QFETCH(QString, rowName);
    QFETCH(QString, title);
    QFETCH(double, productionFactor);

    SimulationCaseBase *simulationCase
        = findSimulationCase(QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(simulationCase);
    QCOMPARE(int(simulationCase->family()), family);
    // The family was checked to match, so this picks the one accessor that returns the record;
    // with any other family, data would be null.
    const MultiSimulationCaseData *data = family == SimulationCaseBase::FamilyMultiAc
        ? simulationCase->multiAcCaseData()
        : simulationCase->multiDcCaseData();
    QVERIFY(data);
    // Every multi case shares the household database, the start and 18 hours.
    compareIdentity(data, rowName, title, household, utc("2022-06-27 06:00"), 18, productionFactor);
    if (QTest::currentTestFailed())
        return;

    QTEST(data->phasePowerLimit, "phasePowerLimit");
    QTEST(data->acquisitionTolerance, "acquisitionTolerance");
    QTEST(data->chargerCount, "chargerCount");
    QTEST(QStringLiteral("%1 %2 %3")
              .arg(data->consumptionOffset, 0, 'f', 1)
              .arg(data->consumptionLimit, 0, 'f', 1)
              .arg(data->consumptionFactor, 0, 'f', 1),
          "consumption");
    QTEST(data->pluggedInDateTime, "pluggedInDateTime");
    QTEST(data->chargingMode, "chargingMode");
    QTEST(data->chargerPower, "chargerPower");
    QTEST(data->chargerMaxChargingCurrent, "chargerMaxChargingCurrent");
    QTEST(data->chargerMaxChargingCurrentMaxValue, "chargerMaxChargingCurrentMaxValue");
}

// Each known type prints its label followed by the QVariant debug text of its value; the unknown
// type 7 prints an empty label.
void TestCaseCatalogue::testPointDebugOutput_data()
{
    QTest::addColumn<SimulationTestPoint>("testPoint");
    QTest::addColumn<QString>("expected");

    QTest::newRow("state of charge")
        << SimulationTestPoint(SimulationTestPoint::TestTypeStateOfCharge, 72)
        << "TestPoint(SoC, QVariant(int, 72))";
    QTest::newRow("charging") << SimulationTestPoint(SimulationTestPoint::TestTypeCharging, false)
                              << "TestPoint(Charging, QVariant(bool, false))";
    QTest::newRow("root meter power")
        << SimulationTestPoint(SimulationTestPoint::TestTypeRootMeterPower, 1.5)
        << "TestPoint(Root meter power, QVariant(double, 1.5))";
    QTest::newRow("unknown type") << SimulationTestPoint(
        static_cast<SimulationTestPoint::TestType>(7), 3)
                                  << "TestPoint(, QVariant(int, 3))";
}

void TestCaseCatalogue::testPointDebugOutput()
{
    QFETCH(SimulationTestPoint, testPoint);
    QFETCH(QString, expected);

    // QDebug writes into this string when it is destroyed at the end of its statement, so the text
    // is complete before the comparison.
    QString written;
    // The stream's own spacing resumes after the point.
    QDebug(&written) << testPoint << "next";
    QCOMPARE(written, expected + QStringLiteral(" next "));
}

QTEST_GUILESS_MAIN(TestCaseCatalogue)

/*
 * Tests the energy manager's value types and the charging share calculator. initTestCase sets the
 * zone to Europe/Vienna, so the helpers at() and utc() turn fixed text into known instants, and
 * the daylight-saving rows and debug strings depend on that. TimeFrame, ScoreEntries and
 * ChargingSchedules are checked for lookups, sorting and removal. ChargingConfiguration is checked
 * for defaults, equality and how nextEndDateTime picks the next end time, including across clock
 * changes. The gadgets' property lists, JsonHandler pack and unpack round trips, list access
 * through the meta-object and QDebug text are compared with fixed expectations. Each allocation
 * row is run through all four ChargingShareStrategy values and must give the same result for every
 * strategy.
 */
#include "chargingconfigurations.h"
#include "chargingschedules.h"
#include "chargingsharecalculator.h"
#include "chargingstates.h"
#include "scoreentries.h"
#include "timeframes.h"

#include <tevra/jsonhandler.h>

#include <QMetaProperty>
#include <QTest>

#include <ctime>


// Lets a vector of requests be a QTest data column.
Q_DECLARE_METATYPE(QVector<ChargingShareRequest>)

// "name" for a required property, "o:name" for an optional (USER) one, in declaration order.
template<typename T>
static QStringList propertySchema()
{
    QStringList schema;
    const QMetaObject &metaObject = T::staticMetaObject;
    for (int i = 0; i < metaObject.propertyCount(); ++i) {
        const QMetaProperty property = metaObject.property(i);
        schema.append((property.isUser() ? QStringLiteral("o:") : QString()) + property.name());
    }
    return schema;
}

template<typename T>
static QString debugText(const T &value)
{
    QString text;
    // The temporary QDebug writes into text when the statement ends, and its automatic spacing can
    // leave one trailing space, which is chopped off next.
    QDebug(&text) << value;
    if (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

// Reads the text as local time in the zone set by initTestCase; an empty string gives an invalid
// QDateTime, which the null and invalid rows rely on.
static QDateTime at(const QString &text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

static QDateTime utc(const QString &text)
{
    // Parsing first and then setting UTC keeps the wall-clock digits and reads them as UTC,
    // without converting from local time.
    QDateTime dateTime = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    dateTime.setTimeSpec(Qt::UTC);
    return dateTime;
}

static ScoreEntry scoreEntry(const QString &start, const QString &end, double value,
                             float weighting)
{
    ScoreEntry entry;
    entry.setStartDateTime(at(start));
    entry.setEndDateTime(at(end));
    entry.setValue(value);
    entry.setWeighting(weighting);
    return entry;
}

// Every schedule made here has charging enabled at 16 A on 3 phases; only the frame, issuer and
// optional charger id differ.
static ChargingSchedule schedule(const QString &start, const QString &end,
                                 ChargingAction::ChargingActionIssuer issuer,
                                 const ThingId &evChargerId = ThingId())
{
    ChargingSchedule schedule(evChargerId, TimeFrame(at(start), at(end)));
    schedule.setAction(ChargingAction(true, 16, 3, issuer, false));
    return schedule;
}

// Fixed ids, because the debug-output rows print them literally.
static const ThingId chargerId(QStringLiteral("{a2b3c4d5-0000-4000-8000-000000000001}"));
static const ThingId carId(QStringLiteral("{a2b3c4d5-0000-4000-8000-000000000002}"));

class TestValueTypes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void timeFrame_data();
    void timeFrame();
    void timeFrameContainsItsStartButNotItsEnd();

    void scoreEntryLookups();
    void scoreEntryEquality();
    void scoreEntryValueKeepsFloatPrecisionOnTheMetaObject();
    void scoreEntriesSort();

    void removeByIssuer_data();
    void removeByIssuer();
    void scheduleLookupsAndClear();

    void configurationDefaultsAndEquality();
    void nextEndDateTime_data();
    void nextEndDateTime();
    void nextEndDateTimeWhereTheClocksChange_data();
    void nextEndDateTimeWhereTheClocksChange();

    void stateEquality_data();
    void stateEquality();

    void gadgetSchemas();
    void mapRoundTrips();
    void listGadgetsThroughTheMetaObject();
    void debugOutput_data();
    void debugOutput();

    void chargingShare_data();
    void chargingShare();
    void chargingShareIgnoresInputOrder();
};

void TestValueTypes::initTestCase()
{
    // tzset makes the C library's local-time conversions use Vienna too, and the clock-change rows
    // rely on those conversions.
    qputenv("TZ", "Europe/Vienna");
    tzset();
}

void TestValueTypes::timeFrame_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("minutes");

    // Duration in whole minutes rounds toward zero: 59 s gives 0 and -90 s gives -1, while an end
    // before the start makes the frame invalid.
    QTest::newRow("an hour") << "2026-12-14 10:00:00"
                             << "2026-12-14 11:00:00" << true << 60;
    QTest::newRow("zero length") << "2026-12-14 10:00:00"
                                 << "2026-12-14 10:00:00" << true << 0;
    QTest::newRow("59 seconds") << "2026-12-14 10:00:00"
                                << "2026-12-14 10:00:59" << true << 0;
    QTest::newRow("end 90 s before start") << "2026-12-14 10:00:00"
                                           << "2026-12-14 09:58:30" << false << -1;
    // Only validity is checked for the null row; timeFrame skips durationMinutes when start is
    // empty.
    QTest::newRow("null") << QString() << QString() << false << 0;
}

void TestValueTypes::timeFrame()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(bool, valid);
    QFETCH(int, minutes);

    const TimeFrame frame(at(start), at(end));
    QCOMPARE(frame.isValid(), valid);
    if (!start.isEmpty())
        QCOMPARE(frame.durationMinutes(), minutes);
}

// The frame is half-open: 10:00:00 is inside and 11:00:00 minus 1 ms is inside, but 11:00:00
// itself is not.
void TestValueTypes::timeFrameContainsItsStartButNotItsEnd()
{
    const TimeFrame frame(at("2026-12-14 10:00:00"), at("2026-12-14 11:00:00"));
    QVERIFY(frame.contains(at("2026-12-14 10:00:00")));
    QVERIFY(frame.contains(at("2026-12-14 11:00:00").addMSecs(-1)));
    QVERIFY(!frame.contains(at("2026-12-14 11:00:00")));
    QVERIFY(!frame.contains(at("2026-12-14 09:59:59")));
}

void TestValueTypes::scoreEntryLookups()
{
    const ScoreEntries entries({scoreEntry("2026-12-14 10:00:00", "2026-12-14 11:00:00", 10, 1),
                                scoreEntry("2026-12-14 11:00:00", "2026-12-14 12:00:00", 20, 0)});

    // At 11:00 the lookup returns the second entry, because an entry owns its start instant.
    QCOMPARE(entries.scoreEntryAt(at("2026-12-14 11:00:00")), entries.at(1));
    // The end of the last entry counts as covered, yet scoreEntryAt finds no entry there; the next
    // line checks that.
    QVERIFY(entries.coversDateTime(at("2026-12-14 12:00:00")));
    QVERIFY(entries.scoreEntryAt(at("2026-12-14 12:00:00")).isNull());
    QVERIFY(!entries.coversDateTime(at("2026-12-14 09:59:59")));
    // At 11:00 one entry, the one starting then, still counts as available; at 12:00 none does.
    QCOMPARE(entries.availableFutureSchedules(at("2026-12-14 11:00:00")), 1);
    QCOMPARE(entries.availableFutureSchedules(at("2026-12-14 12:00:00")), 0);
}

void TestValueTypes::scoreEntryEquality()
{
    // A default entry is null, and setting only the weighting is enough to make it non-null.
    QVERIFY(ScoreEntry().isNull());
    ScoreEntry weighted;
    weighted.setWeighting(0.5);
    QVERIFY(!weighted.isNull());

    const ScoreEntry a = scoreEntry("2026-12-14 10:00:00", "2026-12-14 11:00:00", 0.1, 0.5);
    ScoreEntry b = a;
    QCOMPARE(a, b);
    // Equal entries must hash alike under the same seed, here 7.
    QCOMPARE(qHash(a, 7), qHash(b, 7));
    // A change of only 1e-7 in value already makes the entries unequal.
    b.setValue(0.1000001);
    QVERIFY(a != b);
}

void TestValueTypes::scoreEntryValueKeepsFloatPrecisionOnTheMetaObject()
{
    ScoreEntry entry;
    const QMetaProperty value = ScoreEntry::staticMetaObject.property(
        ScoreEntry::staticMetaObject.indexOfProperty("value"));
    // Writing 0.1 through the meta-property stores 0.1f widened to double, which differs from the
    // double 0.1.
    QVERIFY(value.writeOnGadget(&entry, 0.1));
    QCOMPARE(entry.value(), static_cast<double>(0.1f));
    QVERIFY(entry.value() != 0.1);
}

void TestValueTypes::scoreEntriesSort()
{
    ScoreEntries entries;
    const QList<float> weightings = {0.2f, 1.0f, 0.0f, 0.7f};
    // Hours 10 to 13 get weightings 0.2, 1.0, 0.0 and 0.7 in start-time order.
    for (int hour = 0; hour < weightings.count(); ++hour) {
        const QString start = QStringLiteral("2026-12-14 %1:00:00").arg(10 + hour);
        const QString end = QStringLiteral("2026-12-14 %1:00:00").arg(11 + hour);
        entries.append(scoreEntry(start, end, hour, weightings.at(hour)));
    }
    const ScoreEntries timeOrder = entries;

    // Sorts by weighting, highest first.
    entries.sortByWeighting();
    QList<float> sorted;
    for (const ScoreEntry &entry : entries)
        sorted.append(entry.weighting());
    QCOMPARE(sorted, QList<float>({1.0f, 0.7f, 0.2f, 0.0f}));

    // Sorting by start time must restore the exact original list.
    entries.sortByStartDateTime();
    QCOMPARE(entries, timeOrder);
}

void TestValueTypes::removeByIssuer_data()
{
    QTest::addColumn<ChargingSchedules>("schedules");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("left");

    const auto spotMarket = ChargingAction::ChargingActionIssuerSpotMarketCharging;
    const auto timeRequirement = ChargingAction::ChargingActionIssuerTimeRequirement;
    // Removing the spot-market schedule also removes the time-requirement schedule in the same
    // frame, but only the spot-market one is counted.
    QTest::newRow("same frame, other issuer goes too") << ChargingSchedules(
        {schedule("2026-12-14 10:00:00", "2026-12-14 11:00:00", spotMarket),
         schedule("2026-12-14 10:00:00", "2026-12-14 11:00:00", timeRequirement)})
                                                       << 1 << 0;
    QTest::newRow("two of the issuer in one frame")
        << ChargingSchedules({schedule("2026-12-14 10:00:00", "2026-12-14 11:00:00", spotMarket),
                              schedule("2026-12-14 10:00:00", "2026-12-14 11:00:00", spotMarket)})
        << 2 << 0;
    // A schedule of another issuer in a different frame is kept.
    QTest::newRow("other frames stay") << ChargingSchedules(
        {schedule("2026-12-14 10:00:00", "2026-12-14 11:00:00", spotMarket),
         schedule("2026-12-14 11:00:00", "2026-12-14 12:00:00", timeRequirement)})
                                       << 1 << 1;
    QTest::newRow("none of the issuer") << ChargingSchedules(
        {schedule("2026-12-14 10:00:00", "2026-12-14 11:00:00", timeRequirement)})
                                        << 0 << 1;
}

void TestValueTypes::removeByIssuer()
{
    QFETCH(ChargingSchedules, schedules);
    QFETCH(int, removed);
    QFETCH(int, left);

    // The return value counts removed schedules of the given issuer only.
    QCOMPARE(schedules.removeByIssuer(ChargingAction::ChargingActionIssuerSpotMarketCharging),
             removed);
    QCOMPARE(schedules.count(), left);
    // Afterwards no schedule of that issuer is left.
    QCOMPARE(
        schedules.filterByIssuer(ChargingAction::ChargingActionIssuerSpotMarketCharging).count(),
        0);
}

void TestValueTypes::scheduleLookupsAndClear()
{
    const ChargingSchedules schedules(
        {schedule("2026-12-14 10:00:00", "2026-12-14 11:00:00",
                  ChargingAction::ChargingActionIssuerSpotMarketCharging, chargerId),
         schedule("2026-12-14 11:00:00", "2026-12-14 12:00:00",
                  ChargingAction::ChargingActionIssuerTimeRequirement, chargerId),
         schedule("2026-12-14 13:00:00", "2026-12-14 14:00:00",
                  ChargingAction::ChargingActionIssuerTimeRequirement, chargerId)});

    // At 11:00 the second schedule is found, so a schedule owns its start instant.
    QCOMPARE(schedules.scheduleAt(at("2026-12-14 11:00:00")).action().issuer(),
             ChargingAction::ChargingActionIssuerTimeRequirement);
    // 12:30 falls in the gap between 12:00 and 13:00, so the lookup returns an invalid schedule.
    QVERIFY(!schedules.scheduleAt(at("2026-12-14 12:30:00")).isValid());
    // Filtering keeps the input order: the last two schedules, as mid(1) gives them.
    QCOMPARE(schedules.filterByIssuer(ChargingAction::ChargingActionIssuerTimeRequirement),
             ChargingSchedules(schedules.mid(1)));

    ChargingSchedule cleared = schedules.first();
    // clear() resets the frame and action but keeps the charger id; the issuer becomes Unknown and
    // charging is disabled.
    cleared.clear();
    QCOMPARE(cleared.evChargerId(), chargerId);
    QVERIFY(cleared.startDateTime().isNull() && cleared.endDateTime().isNull());
    QCOMPARE(cleared.action().issuer(), ChargingAction::ChargingActionIssuerUnknown);
    QVERIFY(!cleared.action().chargingEnabled());
}

void TestValueTypes::configurationDefaultsAndEquality()
{
    // Defaults: Normal mode, no car or end time, target 80 %, discharge floor 30 %, manual current
    // 6 A on 3 phases.
    const ChargingConfiguration fresh(chargerId);
    QCOMPARE(fresh.evChargerId(), chargerId);
    QCOMPARE(fresh.chargingMode(), ChargingConfiguration::ChargingModeNormal);
    QVERIFY(fresh.assignedCarId().isNull() && fresh.endDateTime().isNull());
    QCOMPARE(fresh.targetPercentage(), 80u);
    QCOMPARE(fresh.dischargeFloorPercentage(), 30u);
    QCOMPARE(fresh.manualMaxChargingCurrent(), 6.0);
    QCOMPARE(fresh.manualDesiredPhaseCount(), 3u);

    ChargingConfiguration other = fresh;
    // The locale and the manual charging power both take part in equality; even 1e-9 W of power
    // makes a difference.
    other.setLocale(QLocale(QLocale::German, QLocale::Austria));
    QVERIFY(other != fresh);
    other = fresh;
    other.setManualChargingPower(1e-9);
    QVERIFY(other != fresh);

    ChargingConfiguration a = fresh;
    ChargingConfiguration b = fresh;
    // Repeat days compare as ordered lists, so {1, 3} and {3, 1} differ.
    a.setRepeatDays({1, 3});
    b.setRepeatDays({3, 1});
    QVERIFY(a != b);
}

void TestValueTypes::nextEndDateTime_data()
{
    // The reference is Monday 2026-12-14 12:00 local time.
    QTest::addColumn<QString>("endDateTime");
    // Repeat days use 1 for Monday through 7 for Sunday: 7 leads to Sunday 2026-12-20.
    QTest::addColumn<QList<int>>("repeatDays");
    QTest::addColumn<QString>("expected");

    // An invalid end time gives no next end, even with repeat days.
    QTest::newRow("invalid end, repeat days") << QString() << QList<int>({1, 2}) << QString();
    // Without repeat days the end is used as it is if it is at or after the reference, and
    // otherwise there is none.
    QTest::newRow("once, a minute ahead")
        << "2026-12-14 12:01:00" << QList<int>() << "2026-12-14 12:01:00";
    QTest::newRow("once, at the reference")
        << "2026-12-14 12:00:00" << QList<int>() << "2026-12-14 12:00:00";
    QTest::newRow("once, a minute ago") << "2026-12-14 11:59:00" << QList<int>() << QString();
    // With repeat days only the end's time of day counts: 18:00 on the Monday reference day is
    // still ahead, so it is that day.
    QTest::newRow("today, later") << "2026-11-02 18:00:00" << QList<int>({1})
                                  << "2026-12-14 18:00:00";
    // When Monday's 07:00 has passed and Monday is the only day, the next end is a week later, on
    // 2026-12-21.
    QTest::newRow("today, passed, only day")
        << "2026-11-02 07:00:00" << QList<int>({1}) << "2026-12-21 07:00:00";
    // The list order does not matter: after Monday's 07:00 has passed, the nearest listed day is
    // Wednesday, 2026-12-16.
    QTest::newRow("today, passed, next listed")
        << "2026-11-02 07:00:00" << QList<int>({5, 1, 3}) << "2026-12-16 07:00:00";
    QTest::newRow("tomorrow only, end weeks ago")
        << "2026-10-01 06:30:00" << QList<int>({2}) << "2026-12-15 06:30:00";
    QTest::newRow("Sunday") << "2026-10-01 06:30:00" << QList<int>({7}) << "2026-12-20 06:30:00";
    // Days outside 1 to 7 match no weekday, so there is no next end.
    QTest::newRow("days outside 1..7")
        << "2026-10-01 06:30:00" << QList<int>({0, 8, -1}) << QString();
}

void TestValueTypes::nextEndDateTime()
{
    QFETCH(QString, endDateTime);
    QFETCH(QList<int>, repeatDays);
    QFETCH(QString, expected);

    ChargingConfiguration configuration(chargerId);
    configuration.setEndDateTime(at(endDateTime));
    configuration.setRepeatDays(repeatDays);
    const QDateTime next = configuration.nextEndDateTime(at("2026-12-14 12:00:00"));
    // An empty expected string stands for an invalid result.
    QCOMPARE(next.isValid(), !expected.isEmpty());
    if (next.isValid())
        QCOMPARE(next, at(expected));
}

void TestValueTypes::nextEndDateTimeWhereTheClocksChange_data()
{
    // Times in UTC; Vienna's clocks go to summer time at 01:00 on 2022-03-27
    // and back at 01:00 on 2022-10-30.
    QTest::addColumn<QList<int>>("repeatDays");
    // The configured end is 02:30 local. In spring 02:30 does not exist on the change day, and
    // 01:30 UTC is 02:30 at the winter offset of +1. In autumn 02:30 occurs twice, at 00:30 UTC
    // and at 01:30 UTC.
    QTest::addColumn<QString>("reference");
    QTest::addColumn<bool>("afterWinterTimeConversion");
    QTest::addColumn<QString>("expected");

    const QList<int> sunday {7};
    const QList<int> everyDay {1, 2, 3, 4, 5, 6, 7};
    const QList<int> weekend {6, 7};
    const QString springTarget = QStringLiteral("2022-03-27 01:30:00");
    QTest::newRow("spring gap, Sundays, from Monday")
        << sunday << "2022-03-21 11:00:00" << false << springTarget;
    QTest::newRow("spring gap, Sundays, from Thursday night")
        << sunday << "2022-03-24 22:59:00" << false << springTarget;
    QTest::newRow("spring gap, Sundays, from Saturday evening")
        << sunday << "2022-03-26 19:00:00" << false << springTarget;
    QTest::newRow("spring gap, Sundays, from 01:30 winter time")
        << sunday << "2022-03-27 00:30:00" << false << springTarget;
    QTest::newRow("spring gap, Sundays, at the target")
        << sunday << springTarget << false << springTarget;
    QTest::newRow("spring gap, Sundays, passed: next week")
        << sunday << "2022-03-27 01:31:00" << false << "2022-04-03 00:30:00";
    QTest::newRow("spring gap, every day, from Saturday evening")
        << everyDay << "2022-03-26 19:00:00" << false << springTarget;
    QTest::newRow("spring gap, weekend, from Saturday evening")
        << weekend << "2022-03-26 19:00:00" << false << springTarget;

    const QString autumnTarget = QStringLiteral("2022-10-30 00:30:00");
    // In autumn the first 02:30, at 00:30 UTC, is the target.
    QTest::newRow("autumn repeat, Sundays, from Monday")
        << sunday << "2022-10-24 10:00:00" << true << autumnTarget;
    QTest::newRow("autumn repeat, every day, from Saturday evening")
        << everyDay << "2022-10-29 18:00:00" << true << autumnTarget;
    QTest::newRow("autumn repeat, every day, from 02:29 summer time")
        << everyDay << "2022-10-30 00:29:00" << true << autumnTarget;
    // From 01:00 UTC, the repeated 02:00, the first 02:30 has passed and the second is not used,
    // so the target moves to the next day, 01:30 UTC, which is 02:30 at +1.
    QTest::newRow("autumn repeat, every day, from the second 02:00: tomorrow")
        << everyDay << "2022-10-30 01:00:00" << true << "2022-10-31 01:30:00";
    QTest::newRow("autumn repeat, Sundays, from the second 02:00: next week")
        << sunday << "2022-10-30 01:00:00" << true << "2022-11-06 01:30:00";
}

void TestValueTypes::nextEndDateTimeWhereTheClocksChange()
{
    QFETCH(QList<int>, repeatDays);
    QFETCH(QString, reference);
    QFETCH(bool, afterWinterTimeConversion);
    QFETCH(QString, expected);

    ChargingConfiguration configuration(chargerId);
    configuration.setEndDateTime(at("2022-01-05 02:30:00"));
    configuration.setRepeatDays(repeatDays);
    // Converting from UTC gives the reference as a local date-time in Vienna.
    const QDateTime cycleTime = utc(reference).toLocalTime();
    // The C library's mktime remembers this instant as winter time.
    if (afterWinterTimeConversion)
        utc("2022-10-30 01:30:00").toLocalTime();

    // For the autumn rows, the conversion of the second 02:30 just above runs first; the expected
    // instant must still be the first 02:30.
    const QDateTime next = configuration.nextEndDateTime(cycleTime);
    QVERIFY(next.isValid());
    QCOMPARE(next.toUTC(), utc(expected));
    // The target keeps its instant whatever is converted afterwards.
    utc("2022-10-30 00:30:00").toLocalTime();
    // A conversion done after the call must not move the returned instant.
    QCOMPARE(next.toUTC(), utc(expected));
}

void TestValueTypes::stateEquality_data()
{
    QTest::addColumn<double>("surplusCoverage");
    QTest::addColumn<double>("throttle");
    QTest::addColumn<int>("powerLockSeconds");
    QTest::addColumn<bool>("equal");

    // Surplus coverage and throttle compare with a tolerance: a difference of 5e-7 counts as equal
    // and 2e-6 does not.
    QTest::newRow("coverage 5e-7 apart") << 0.5 + 5e-7 << 0.0 << -1 << true;
    QTest::newRow("coverage 2e-6 apart") << 0.5 + 2e-6 << 0.0 << -1 << false;
    QTest::newRow("throttle 5e-7 apart") << 0.5 << 5e-7 << -1 << true;
    QTest::newRow("throttle 2e-6 apart") << 0.5 << 2e-6 << -1 << false;
    // The other rows set the lock back to -1, the reference's value, while 0 counts as a different
    // value.
    QTest::newRow("lock -1 against 0") << 0.5 << 0.0 << 0 << false;
}

void TestValueTypes::stateEquality()
{
    QFETCH(double, surplusCoverage);
    QFETCH(double, throttle);
    QFETCH(int, powerLockSeconds);
    QFETCH(bool, equal);

    ChargingState reference(chargerId);
    reference.setSurplusCoverage(0.5);
    ChargingState other = reference;
    other.setSurplusCoverage(surplusCoverage);
    other.setOverloadProtectionThrottle(throttle);
    other.setPowerLockSeconds(powerLockSeconds);
    QCOMPARE(other == reference, equal);
    QCOMPARE(other != reference, !equal);
}

// o: marks an optional property in the wire form; the rest are required.
void TestValueTypes::gadgetSchemas()
{
    // The wire forms of the control interfaces derive from these property lists.
    QCOMPARE(
        propertySchema<ChargingConfiguration>(),
        QStringList({"evChargerId", "o:assignedCarId", "chargingMode", "o:endDateTime",
                     "o:repeatDays", "o:targetPercentage", "o:dischargeFloorPercentage",
                     "o:dailySpotMarketPercentage", "o:lockOnUnplug", "o:stopOnTargetPercentage"}));
    QCOMPARE(
        propertySchema<ChargingState>(),
        QStringList({"evChargerId", "o:mode", "o:overloadProtectionActive",
                     "o:overloadProtectionThrottle", "targetTimeOvershot",
                     "o:targetPercentageReached", "o:powerLockSeconds", "powerLockDuration",
                     "batteryLevelConsiderationActive", "o:waitingReason", "o:surplusCoverage"}));
    QCOMPARE(propertySchema<ChargingSchedule>(),
             QStringList({"evChargerId", "startDateTime", "endDateTime", "action"}));
    QCOMPARE(propertySchema<ChargingAction>(),
             QStringList({"chargingEnabled", "maxChargingCurrent", "desiredPhaseCount", "issuer"}));
    QCOMPARE(propertySchema<ScoreEntry>(),
             QStringList({"startDateTime", "endDateTime", "value", "weighting"}));

    const QMetaEnum waitingReason = QMetaEnum::fromType<ChargingState::WaitingReason>();
    // The waiting-reason enum has 9 keys, the highest value being 8; these numeric values fix the
    // key names used on the wire.
    QCOMPARE(waitingReason.keyCount(), 9);
    QCOMPARE(waitingReason.valueToKey(8), "WaitingReasonPhasePowerLimit");
    QCOMPARE(QMetaEnum::fromType<ChargingAction::ChargingActionIssuer>().valueToKey(4),
             "ChargingActionIssuerOverloadProtection");
    QCOMPARE(QMetaEnum::fromType<ChargingConfiguration::ChargingMode>().valueToKey(2),
             "ChargingModeEcoWithTargetTime");
}

void TestValueTypes::mapRoundTrips()
{
    // Through the wire form of the control interfaces: enums as key names,
    // date-times as seconds since the epoch, ids as text.
    ChargingConfiguration configuration(chargerId);
    // Every optional property is set, so the round trip covers all of them.
    configuration.setAssignedCarId(carId);
    configuration.setChargingMode(ChargingConfiguration::ChargingModeEcoWithTargetTime);
    configuration.setEndDateTime(at("2026-12-15 07:30:00"));
    configuration.setRepeatDays({1, 2, 5});
    configuration.setTargetPercentage(90);
    configuration.setDischargeFloorPercentage(40);
    configuration.setDailySpotMarketPercentage(20);
    configuration.setLockOnUnplug(true);
    configuration.setStopOnTargetPercentage(true);
    const QVariantMap packedConfiguration = JsonHandler::pack(configuration).toMap();
    QCOMPARE(packedConfiguration.value("chargingMode").toString(),
             QStringLiteral("ChargingModeEcoWithTargetTime"));
    QCOMPARE(packedConfiguration.value("endDateTime").toLongLong(),
             at("2026-12-15 07:30:00").toSecsSinceEpoch());
    // Unpacking the packed map must give a configuration equal to the original.
    QCOMPARE(JsonHandler::unpack<ChargingConfiguration>(packedConfiguration), configuration);

    ChargingState state(chargerId);
    state.setMode(ChargingState::ModeSpotMarketCharging);
    state.setOverloadProtectionActive(true);
    state.setOverloadProtectionThrottle(0.25);
    state.setTargetTimeOvershot(600);
    state.setPowerLockSeconds(42);
    state.setWaitingReason(ChargingState::WaitingReasonHomeBattery);
    state.setSurplusCoverage(0.75);
    const QVariantMap packedState = JsonHandler::pack(state).toMap();
    QCOMPARE(packedState.value("waitingReason").toString(),
             QStringLiteral("WaitingReasonHomeBattery"));
    QCOMPARE(JsonHandler::unpack<ChargingState>(packedState), state);

    const ChargingSchedule original
        = schedule("2026-12-14 10:00:00", "2026-12-14 11:00:00",
                   ChargingAction::ChargingActionIssuerTimeRequirement, chargerId);
    const QVariantMap packedSchedule = JsonHandler::pack(original).toMap();
    QCOMPARE(packedSchedule.value("action").toMap().value("issuer").toString(),
             QStringLiteral("ChargingActionIssuerTimeRequirement"));
    // The nested action must survive too: its issuer is packed as a key name and compared again
    // after unpacking.
    const ChargingSchedule copy = JsonHandler::unpack<ChargingSchedule>(packedSchedule);
    QCOMPARE(copy, original);
    QCOMPARE(copy.evChargerId(), chargerId);
    QCOMPARE(JsonHandler::pack(copy.action()), JsonHandler::pack(original.action()));

    const ScoreEntry entry = scoreEntry("2026-12-14 10:00:00", "2026-12-14 11:00:00", 0.25, 0.5);
    QCOMPARE(JsonHandler::unpack<ScoreEntry>(JsonHandler::pack(entry)), entry);

    // Packing a list keeps duplicates: two equal entries give two elements.
    const ScoreEntries entries({entry, entry});
    QCOMPARE(JsonHandler::pack(entries).toList().count(), 2);
}

void TestValueTypes::listGadgetsThroughTheMetaObject()
{
    // The control interfaces pack and unpack lists through count, get() and put().
    const QMetaObject &metaObject = ChargingConfigurations::staticMetaObject;
    // The methods and the property are looked up by signature and name, as a caller going through
    // the meta-object would.
    const QMetaMethod put = metaObject.method(metaObject.indexOfMethod("put(QVariant)"));
    const QMetaMethod get = metaObject.method(metaObject.indexOfMethod("get(int)"));
    const QMetaProperty count = metaObject.property(metaObject.indexOfProperty("count"));

    ChargingConfigurations configurations;
    QVERIFY(put.invokeOnGadget(
        &configurations, Q_ARG(QVariant, QVariant::fromValue(ChargingConfiguration(chargerId)))));
    // A QVariant that holds no configuration is still appended, as a default
    // ChargingConfiguration; get(1) shows this below.
    QVERIFY(put.invokeOnGadget(&configurations, Q_ARG(QVariant, QVariant(42))));
    QCOMPARE(count.readOnGadget(&configurations).toInt(), 2);
    // count is read-only, so the list can grow only through put().
    QVERIFY(!count.isWritable());

    QVariant element;
    QVERIFY(get.invokeOnGadget(&configurations, Q_RETURN_ARG(QVariant, element), Q_ARG(int, 1)));
    QCOMPARE(element.value<ChargingConfiguration>(), ChargingConfiguration());
    QCOMPARE(configurations.get(0).value<ChargingConfiguration>().evChargerId(), chargerId);
    // Out-of-range indices, 2 or -1, give an invalid QVariant rather than an element.
    QVERIFY(!configurations.get(2).isValid());
    QVERIFY(!configurations.get(-1).isValid());

    ChargingStates states;
    // ChargingStates likewise appends a default state for a value of the wrong type.
    states.put(QVariant(QStringLiteral("no state")));
    QCOMPARE(states.count(), 1);
    QCOMPARE(states.first(), ChargingState());

    ChargingSchedules schedules;
    schedules.put(
        QVariant::fromValue(schedule("2026-12-14 10:00:00", "2026-12-14 11:00:00",
                                     ChargingAction::ChargingActionIssuerSurplusCharging)));
    QCOMPARE(schedules.get(0).value<ChargingSchedule>().action().issuer(),
             ChargingAction::ChargingActionIssuerSurplusCharging);

    ScoreEntries entries;
    // An empty QVariant is appended as a null ScoreEntry.
    entries.put(QVariant());
    QVERIFY(entries.get(0).value<ScoreEntry>().isNull());
}

void TestValueTypes::debugOutput_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The text is made in the data function and compared in debugOutput; a time frame prints
    // seconds, while a score entry prints only minutes.
    const TimeFrame frame(at("2026-12-14 10:00:00"), at("2026-12-14 11:30:15"));
    QTest::newRow("time frame") << debugText(frame)
                                << "TimeFrame(\"14.12.2026 10:00:00\" - \"14.12.2026 11:30:15\")";
    // Lists print a header with their count, then one line per element with its index.
    QTest::newRow("time frames") << debugText(TimeFrames({frame}))
                                 << "TimeFrames(1)\n - 0 -> TimeFrame(\"14.12.2026 10:00:00\" - "
                                    "\"14.12.2026 11:30:15\")\n";

    const ScoreEntry entry = scoreEntry("2026-12-14 10:00:00", "2026-12-14 11:00:00", 123.5, 0.25);
    // A score entry prints its weighting before its value, separated by "|".
    QTest::newRow("score entry") << debugText(
        entry) << "ScoreEntry(\"14.12.2026 10:00\" - \"14.12.2026 11:00\", 0.25 | 123.5)";
    QTest::newRow("score entries")
        << debugText(ScoreEntries({entry, entry}))
        << "ScoreEntries(2)\n"
           " - 0 -> ScoreEntry(\"14.12.2026 10:00\" - \"14.12.2026 11:00\", 0.25 | 123.5)\n"
           " - 1 -> ScoreEntry(\"14.12.2026 10:00\" - \"14.12.2026 11:00\", 0.25 | 123.5)\n";

    ChargingSchedule timeRequirement
        = schedule("2026-12-14 10:00:00", "2026-12-14 11:00:00",
                   ChargingAction::ChargingActionIssuerTimeRequirement);
    QTest::newRow("schedule")
        << debugText(timeRequirement)
        << "ChargingSchedule(\"14.12.2026 10:00\" - \"14.12.2026 11:00\", 16A, "
           "Power: ON, Issuer: Time requirement)";
    ChargingSchedule unknownIssuer = timeRequirement;
    // Issuer 5 has no name in the output, so the issuer part stays empty; the current prints as
    // 6.5A.
    unknownIssuer.setAction(
        ChargingAction(false, 6.5, 1, static_cast<ChargingAction::ChargingActionIssuer>(5), false));
    QTest::newRow("schedules, issuer out of range")
        << debugText(ChargingSchedules({unknownIssuer}))
        << "ChargingSchedule(1)\n - 0 -> ChargingSchedule(\"14.12.2026 10:00\" - "
           "\"14.12.2026 11:00\", 6.5A, Power: OFF, Issuer: )\n";

    ChargingConfiguration configuration(chargerId);
    configuration.setAssignedCarId(carId);
    configuration.setRepeatDays({1, 3});
    configuration.setLocale(QLocale(QLocale::German, QLocale::Austria));
    configuration.setManualChargingEnabled(true);
    configuration.setManualMaxChargingCurrent(16);
    // Both an end time and repeat days are printed, even when the end time is invalid; the manual
    // settings print as ON 16A 3 phases 0W.
    QTest::newRow("configuration")
        << debugText(configuration)
        << "ChargingConfiguration: Charger: {a2b3c4d5-0000-4000-8000-000000000001}, "
           "Assigned car: {a2b3c4d5-0000-4000-8000-000000000002}, "
           "ECO settings: End time: QDateTime(Invalid) Repeated on: (1, 3) Target percentage: 80 "
           "Locale: de_AT, Target percentage: 80, Discharge floor percentage: 30, "
           "Charge daily from spot market: 0%, Lock on unplug: false, "
           "Stop on target percentage: false, Normal mode restore settings: ON 16A 3 phases 0W";

    ChargingState state(chargerId);
    state.setMode(ChargingState::ModeSurplusCharging);
    state.setOverloadProtectionThrottle(0.5);
    state.setWaitingReason(ChargingState::WaitingReasonPhasePowerLimit);
    // Unset fields show their defaults: power lock -1 of 300 s and surplus coverage -1.
    QTest::newRow("state")
        << debugText(state)
        << "ChargingState: Charger: {a2b3c4d5-0000-4000-8000-000000000001}, "
           "Mode: ChargingState::ModeSurplusCharging, Overload protection active: false, "
           "Overload protection throttle: 0.5, Target time overshot: 0 [s], "
           "Target percentage reached: false, Power lock: -1 / 300 [s], "
           "Battery level consideration active: false, "
           "Waiting reason: ChargingState::WaitingReasonPhasePowerLimit, Surplus coverage: -1";
}

void TestValueTypes::debugOutput()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

static ChargingShareRequest request(const QString &id, double minimumPower, double maximumPower,
                                    int priority = 0, uint fairnessCounter = 0,
                                    double measuredPower = 0)
{
    // Every request gets 1 in its fourth field; the test varies only the id, minimum, maximum,
    // measured power, priority and fairness counter.
    return {id, minimumPower, maximumPower, 1, measuredPower, priority, fairnessCounter};
}

void TestValueTypes::chargingShare_data()
{
    QTest::addColumn<QVector<ChargingShareRequest>>("requests");
    QTest::addColumn<double>("budget");
    QTest::addColumn<QList<double>>("allocated"); // per request; 0 means disabled

    // Both requests fit and the budget is split equally: 4600 / 2 = 2300 each.
    QTest::newRow("equal split") << QVector<ChargingShareRequest>(
        {request("charger-a", 1380, 3680), request("charger-b", 1380, 3680)})
                                 << 4600.0 << QList<double>({2300, 2300});
    // Measured power does not change the split: 5980 / 2 = 2990 each, even though both report
    // 3680.
    QTest::newRow("measured power plays no part")
        << QVector<ChargingShareRequest>({request("charger-a", 1380, 3680, 0, 0, 3680),
                                          request("charger-b", 1380, 3680, 0, 0, 3680)})
        << 5980.0 << QList<double>({2990, 2990});
    // Charger A is capped at its maximum of 2300, and the other gets the rest: 5000 - 2300 = 2700.
    QTest::newRow("cap, rest to the other") << QVector<ChargingShareRequest>(
        {request("charger-a", 1380, 2300), request("charger-b", 1380, 3680)})
                                            << 5000.0 << QList<double>({2300, 2700});
    // The equal share of 3000 exceeds A's maximum of 2000, so B gets 4000, still below its 5000.
    QTest::newRow("cap below the equal share") << QVector<ChargingShareRequest>(
        {request("charger-a", 1000, 2000), request("charger-b", 1000, 5000)})
                                               << 6000.0 << QList<double>({2000, 4000});
    // Only one minimum of 1380 fits into 2000; charger-a wins by id although it is listed second,
    // and takes the whole 2000.
    QTest::newRow("one minimum fits, by id")
        << QVector<ChargingShareRequest>({request("charger-b", 1380, 3680, 0, 0, 3680),
                                          request("charger-a", 1380, 3680, 0, 0, 3680)})
        << 2000.0 << QList<double>({0, 2000});
    // With equal ids otherwise tied, the lower fairness counter wins, so charger-b is chosen.
    QTest::newRow("one minimum fits, by fairness") << QVector<ChargingShareRequest>(
        {request("charger-a", 1380, 3680, 0, 1), request("charger-b", 1380, 3680, 0, 0)})
                                                   << 2000.0 << QList<double>({0, 2000});
    // A (1380) is admitted, B (3000) does not fit and is skipped, and C (500) fits: 1880 in total.
    // The spare 620 gives C 300 up to its 800 cap and the remaining 320 to A, so A gets 1700.
    QTest::newRow("a smaller minimum after a skipped one") << QVector<ChargingShareRequest>(
        {request("charger-a", 1380, 3680), request("charger-b", 3000, 3680),
         request("charger-c", 500, 800)}) << 2500.0 << QList<double>({1700, 0, 800});
    // Priority 0 is served first with its full 3680; the remaining 1320 covers B's minimum of
    // 1000, so B gets 1320.
    QTest::newRow("next priority gets the rest") << QVector<ChargingShareRequest>(
        {request("charger-b", 1000, 3680, 1), request("charger-a", 1380, 3680, 0)})
                                                 << 5000.0 << QList<double>({1320, 3680});
    // Here the remaining 1320 is below B's minimum of 1380, so B stays off.
    QTest::newRow("rest admits no minimum of the next priority")
        << QVector<ChargingShareRequest>(
               {request("charger-a", 1380, 3680, 0), request("charger-b", 1380, 3680, 1)})
        << 5000.0 << QList<double>({3680, 0});
    // A (minimum above maximum) and B (maximum 0) get nothing; C, with a minimum of -5, takes the
    // whole 2000.
    QTest::newRow("unusable requests are left out") << QVector<ChargingShareRequest>(
        {request("charger-a", 3000, 2000), request("charger-b", 0, 0),
         request("charger-c", -5, 3680)}) << 2000.0 << QList<double>({0, 0, 2000});
    // A's minimum uses up the budget, so B gets 0 and counts as disabled despite its zero minimum.
    QTest::newRow("zero minimum without spare stays off") << QVector<ChargingShareRequest>(
        {request("charger-a", 2000, 3680), request("charger-b", 0, 3680)})
                                                          << 2000.0 << QList<double>({2000, 0});
    QTest::newRow("budget 0") << QVector<ChargingShareRequest>({request("charger-a", 0, 3680)})
                              << 0.0 << QList<double>({0});
    // A negative budget allocates nothing; chargingShare also caps the total at max(0, budget).
    QTest::newRow("negative budget")
        << QVector<ChargingShareRequest>({request("charger-a", 0, 3680)}) << -100.0
        << QList<double>({0});
    QTest::newRow("no requests") << QVector<ChargingShareRequest>() << 5000.0 << QList<double>();
}

void TestValueTypes::chargingShare()
{
    QFETCH(QVector<ChargingShareRequest>, requests);
    QFETCH(double, budget);
    QFETCH(QList<double>, allocated);

    // Each row must give exactly this result under every strategy.
    for (ChargingShareStrategy strategy : {EqualPower, Priority, RoundRobin, WeightedPower}) {
        const QVector<ChargingShareResult> results
            = ChargingShareCalculator().calculate(requests, budget, strategy);
        QCOMPARE(results.count(), requests.count());
        double total = 0;
        for (int i = 0; i < results.count(); ++i) {
            // Results come back in input order, one per request.
            QCOMPARE(results.at(i).id, requests.at(i).id);
            // A request is enabled exactly when it receives more than 0.
            QCOMPARE(results.at(i).enabled, allocated.at(i) > 0);
            QCOMPARE(results.at(i).allocatedPower, allocated.at(i));
            total += results.at(i).allocatedPower;
        }
        QVERIFY(total <= qMax(0.0, budget));
    }
}

void TestValueTypes::chargingShareIgnoresInputOrder()
{
    QVector<ChargingShareRequest> requests
        = {request("charger-c", 1380, 3680), request("charger-a", 1380, 3680),
           request("charger-b", 1000, 3680)};
    auto enabledIds = [](const QVector<ChargingShareRequest> &requests) {
        QStringList ids;
        for (const ChargingShareResult &result :
             ChargingShareCalculator().calculate(requests, 2500, EqualPower)) {
            if (result.enabled)
                ids.append(result.id);
        }
        // Sorting the ids makes the comparison independent of result order.
        ids.sort();
        return ids;
    };
    const QStringList expected = enabledIds(requests);
    QCOMPARE(expected, QStringList({"charger-a", "charger-b"}));
    // Reversing the input must select the same chargers.
    std::reverse(requests.begin(), requests.end());
    QCOMPARE(enabledIds(requests), expected);
}

QTEST_GUILESS_MAIN(TestValueTypes)
#include "testvaluetypes.moc"

/*
 * Tests the planning helpers of SpotMarketManager and the mock provider's replay with only local
 * data. The helpers at the top write times as "hh:mm" text on one fixed UTC day and read them
 * back, so frames are given and compared as plain strings. Each _data table feeds the test
 * function of the same name, and init() deletes energy.conf before every row. Tests that need a
 * manager get one from createManagerWithMock(), which prepares, registers and selects the mock,
 * sets its clock and then switches the manager on. Those tests then call refreshData() before
 * reading entries or scheduling.
 */
#include "spotmarketdataprovidermock.h"
#include "spotmarketdataproviderawattar.h"
#include "spotmarketmanager.h"

#include <tevra/tevrasettings.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QtTest>

namespace {
// Any day will do: the mock rebases every dataset onto it, in UTC.
const QDate testDay(2024, 3, 5);

// "hh:mm" or "hh:mm:ss" on the test day, in UTC; hours from 24 on lie on later days.
QDateTime at(const QString &time)
{
    // Parts are hours, minutes and optional seconds, and hours may be negative or 24 and above:
    // "131:00" is 11:00 five days after the test day and "-1:00" is 23:00 on the day before.
    const QStringList parts = time.split(QLatin1Char(':'));
    // Minutes and seconds are always added, even after a negative hour, so "-1:30" gives -3600 +
    // 1800 = -1800 s, which is 23:30 on the day before.
    const int seconds = parts.at(0).toInt() * 3600 + parts.at(1).toInt() * 60
        + (parts.count() > 2 ? parts.at(2).toInt() : 0);
    // Counting from the test day's UTC midnight lets one offset reach any day, and the mock tests
    // use times up to 144:00.
    return QDateTime(testDay, QTime(0, 0), Qt::UTC).addSecs(seconds);
}

QString timeText(const QDateTime &dateTime)
{
    // Works as the inverse of at(): hours keep counting past 24, so 01:30 on the next day prints
    // as "25:30" and the end of the test day prints as "24:00".
    const qint64 seconds = QDateTime(testDay, QTime(0, 0), Qt::UTC).secsTo(dateTime);
    QString text = QStringLiteral("%1:%2")
                       .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                       .arg(seconds % 3600 / 60, 2, 10, QLatin1Char('0'));
    // Seconds are printed only when they are not zero, so at("04:00:01") prints back as "04:00:01"
    // and whole minutes stay "hh:mm".
    if (seconds % 60)
        text += QStringLiteral(":%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return text;
}

// "04:00-05:00, 05:00-06:00"
TimeFrames frames(const QString &text)
{
    TimeFrames result;
    // Empty text gives an empty list, which matches the rows that expect "".
    for (const QString &frame : text.split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
        // Ends are split at '-', so only times without a minus sign can be written here; negative
        // times go through at() directly.
        const QStringList ends = frame.split(QLatin1Char('-'));
        // Frames keep the written order and are not sorted, so the fusing rows can pass unordered
        // lists.
        result.append(TimeFrame(at(ends.at(0)), at(ends.at(1))));
    }
    return result;
}

QString framesText(const TimeFrames &timeFrames)
{
    QStringList parts;
    // Frames are joined with the same ", " that frames() splits on, so a result compares directly
    // with an expected string.
    for (const TimeFrame &frame : timeFrames)
        parts.append(timeText(frame.startDateTime()) + QLatin1Char('-')
                     + timeText(frame.endDateTime()));
    return parts.join(QStringLiteral(", "));
}

// Hourly entries of the test day, weighted; the given hours are the cheapest,
// best first, and every other hour is dearer the later it is.
ScoreEntries weightedDay(const QVector<int> &cheapestHours)
{
    ScoreEntries entries;
    // Every list covers the test day's 24 full hours, from 00:00 to 24:00.
    for (int hour = 0; hour < 24; ++hour) {
        ScoreEntry entry;
        entry.setStartDateTime(at(QStringLiteral("%1:00").arg(hour)));
        entry.setEndDateTime(entry.startDateTime().addSecs(3600));
        // For example, with {9, 15} hour 9 costs 10, hour 15 costs 11 and hour 4 costs 204. A
        // listed hour costs at most 33, which is below every unlisted hour, so the list alone
        // decides which hours are best.
        const int rank = cheapestHours.indexOf(hour);
        entry.setValue(rank >= 0 ? 10 + rank : 200 + hour);
        entries.append(entry);
    }
    // The scheduler takes weighted entries, so the day goes through the same weighting the manager
    // uses.
    return SpotMarketManager::weightScoreEntries(entries);
}

int totalMinutes(const TimeFrames &timeFrames)
{
    int total = 0;
    // The sum lets datasetSchedules check that the frames add up to exactly the minutes asked for.
    for (const TimeFrame &frame : timeFrames)
        total += frame.durationMinutes();
    return total;
}
} // namespace

// Weighting, fusing and scheduling of the spot market, the mock provider's
// replay and the price datasets. Nothing here goes to the network.
class SpotMarketPlanningTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once before everything, and calls init() before each test
    // function, once for every data row.
    void initTestCase();
    void init();

    void weighting_data();
    void weighting();
    void fusing_data();
    void fusing();
    void scheduling_data();
    void scheduling();

    void longSlotEndsThePick();

    void datasets_data();
    void datasets();
    void mockPreparation_data();
    void mockPreparation();
    void mockOffers_data();
    void mockOffers();
    void mockRefreshWindow_data();
    void mockRefreshWindow();
    void mockRefreshTriggers();
    void datasetSchedules_data();
    void datasetSchedules();
    void dayListsFollowProvider();

private:
    // A manager with the mock selected and switched on, replaying the dataset.
    SpotMarketManager *createManagerWithMock(const QString &dataset, const QDateTime &start);
};

// This runs once, so the variable is set before any test creates a manager.
void SpotMarketPlanningTest::initTestCase()
{
    // The managers here never use the day-ahead providers; should one fetch
    // anyway, it finds nothing listening on this program's own port.
    qputenv(SpotMarketDataProviderAwattar::baseUrlVariable,
            "http://127.0.0.1:" + qgetenv("TEVRA_TEST_PORT_BASE"));
}

void SpotMarketPlanningTest::init()
{
    // Every row starts without an energy.conf, so nothing written during an earlier row carries
    // over.
    QFile::remove(TevraSettings::settingsPath() + "/energy.conf");
}

void SpotMarketPlanningTest::weighting_data()
{
    // Prices in reverse time order (the first price is the last hour); weightings in time order.
    QTest::addColumn<QVector<double>>("prices");
    QTest::addColumn<QVector<double>>("expectedWeightings");

    // The prices fill 02:00, 01:00 and 00:00, which gives 20, 10 and 30 in time order. The
    // cheapest, 10, gets 1.0, the dearest, 30, gets 0.0, and 20 lies halfway, so the weighting is
    // (max - price) / (max - min).
    QTest::newRow("cheapest 1.0, dearest 0.0")
        << QVector<double> {30, 10, 20} << QVector<double> {0.5, 1.0, 0.0};
    // In time order the prices are 30, 0 and -10, with max 30 and min -10. The price 0 gives (30 -
    // 0) / 40 = 0.75, and the negative price counts as the best.
    QTest::newRow("negative prices")
        << QVector<double> {-10, 0, 30} << QVector<double> {0.0, 0.75, 1.0};
    // When max equals min, every entry gets 1.0; a lone entry also gets 1.0.
    QTest::newRow("equal prices") << QVector<double> {42, 42, 42}
                                  << QVector<double> {1.0, 1.0, 1.0};
    QTest::newRow("single entry") << QVector<double> {42} << QVector<double> {1.0};
    QTest::newRow("empty") << QVector<double>() << QVector<double>();
}

void SpotMarketPlanningTest::weighting()
{
    QFETCH(QVector<double>, prices);
    QFETCH(QVector<double>, expectedWeightings);

    ScoreEntries entries;
    for (int i = 0; i < prices.count(); ++i) {
        ScoreEntry entry;
        // Entry i gets the hour count - 1 - i, so the entries go in backwards and the checks below
        // need the weighted list back in time order.
        entry.setStartDateTime(at(QStringLiteral("%1:00").arg(prices.count() - 1 - i)));
        entry.setEndDateTime(entry.startDateTime().addSecs(3600));
        entry.setValue(prices.at(i));
        entries.append(entry);
    }

    const ScoreEntries weighted = SpotMarketManager::weightScoreEntries(entries);
    QCOMPARE(weighted.count(), expectedWeightings.count());
    for (int hour = 0; hour < weighted.count(); ++hour) {
        // The start times show the result is sorted by time, and the value check shows each price
        // stayed with its slot.
        QCOMPARE(weighted.at(hour).startDateTime(), at(QStringLiteral("%1:00").arg(hour)));
        QCOMPARE(weighted.at(hour).value(), prices.at(prices.count() - 1 - hour));
        // Weightings are floats, so the expected doubles are cast before comparing; 0.5 and 0.75
        // are exact in float.
        QCOMPARE(weighted.at(hour).weighting(), static_cast<float>(expectedWeightings.at(hour)));
    }
}

void SpotMarketPlanningTest::fusing_data()
{
    QTest::addColumn<QString>("timeFrames");
    QTest::addColumn<QString>("expectedFrames");

    // Whole hours that touch are joined into one frame.
    QTest::newRow("2 hours") << "04:00-05:00, 05:00-06:00"
                             << "04:00-06:00";
    QTest::newRow("4 hours") << "04:00-05:00, 05:00-06:00, 10:00-11:00, 11:00-12:00"
                             << "04:00-06:00, 10:00-12:00";
    // The one minute between 11:00 and 11:01 keeps the frames apart, and the output is sorted by
    // start.
    QTest::newRow("gap of a minute, sorted") << "11:01-12:00, 10:00-11:00"
                                             << "10:00-11:00, 11:01-12:00";
    // A partial frame with nothing to join stays where it is.
    QTest::newRow("single partial frame") << "04:00-04:30"
                                          << "04:00-04:30";
    QTest::newRow("partial alone") << "04:00-04:30, 06:00-07:00"
                                   << "04:00-04:30, 06:00-07:00";
    // The 20-minute frame 07:00-07:20 is moved to end at 08:00, where the whole frame starts. It
    // becomes 07:40-08:00 and then joins 08:00-09:00.
    QTest::newRow("partial aligned to a whole frame") << "08:00-09:00, 07:00-07:20"
                                                      << "07:40-09:00";
    // These two frames already touch at 05:00, so they join without a move: 40 + 40 minutes from
    // 04:20.
    QTest::newRow("two touching partial frames") << "05:00-05:40, 04:20-05:00"
                                                 << "04:20-05:40";
    // 04:00-04:30 moves to 04:30-05:00 so that it ends where the next frame starts, and it joins
    // 05:00-05:30 into one hour.
    QTest::newRow("2 partial fused") << "04:00-04:30, 05:00-05:30"
                                     << "04:30-05:30";
    // Only the first pair joins: 04:30-05:30 ends at 05:30, so nothing touches 06:00-06:30.
    QTest::newRow("3 partial fused") << "04:00-04:30, 05:00-05:30, 06:00-06:30"
                                     << "04:30-05:30, 06:00-06:30";
    // In this order 04:00-05:00 and 06:00-07:00 do not touch, and the expected list keeps
    // 06:00-07:00 as a separate frame next to the joined 04:00-06:00.
    QTest::newRow("whole frames first, third, second") << "04:00-05:00, 06:00-07:00, 05:00-06:00"
                                                       << "04:00-06:00, 06:00-07:00";
}

void SpotMarketPlanningTest::fusing()
{
    QFETCH(QString, timeFrames);
    QFETCH(QString, expectedFrames);

    // frames() builds the input, fuseTimeFrames() joins it and framesText() prints it, so each row
    // is a single string compare.
    QCOMPARE(framesText(SpotMarketManager::fuseTimeFrames(frames(timeFrames))), expectedFrames);
}

void SpotMarketPlanningTest::scheduling_data()
{
    QTest::addColumn<QString>("now");
    QTest::addColumn<QVector<int>>("cheapestHours");
    QTest::addColumn<int>("minutes");
    // The minimum number of minutes a frame may have; the rows below show shorter frames being
    // folded into others for 15 and kept for 0 and 1.
    QTest::addColumn<int>("minimumScheduleDuration");
    QTest::addColumn<bool>("currentFrameLocked");
    QTest::addColumn<QString>("expectedFrames");

    // Hours 9 and 15 cost 10 and 11 and all other hours cost 200 or more, so 120 minutes take
    // exactly these two; the current hour 4, at 204, is not used.
    QTest::newRow("two best hours later that day")
        << "04:30" << QVector<int> {9, 15} << 120 << 1 << false << "09:00-10:00, 15:00-16:00";
    // Hour 6 gives 60 minutes, and the 30 still needed come from the start of hour 7. The two
    // touch, so they become 06:00-07:30.
    QTest::newRow("partial hour fused to the best one")
        << "04:00" << QVector<int> {6, 7} << 90 << 1 << false << "06:00-07:30";
    // At 04:41 the current hour has 19 minutes left, and 19 + 60 from hour 5 is exactly 79.
    QTest::newRow("cut current hour taken whole")
        << "04:41" << QVector<int> {4, 5} << 79 << 1 << false << "04:41-06:00";
    // At 04:20, 40 minutes are left of hour 4. The other 40 come from the start of hour 5,
    // 05:00-05:40, and join it.
    QTest::newRow("cut current hour and a partial hour")
        << "04:20" << QVector<int> {4, 5} << 80 << 1 << false << "04:20-05:40";
    // Hour 8 is the best and gives 60 minutes. The 20 left come from the end of hour 7,
    // 07:40-08:00, so they join hour 8.
    QTest::newRow("partial hour aligned to the next frame")
        << "04:00" << QVector<int> {8, 7} << 80 << 1 << false << "07:40-09:00";
    // Hours 0 to 3 end at or before 04:00 and are skipped, leaving 20 hours, or 1200 minutes, far
    // below the 10000 asked for.
    QTest::newRow("hour ending now is over")
        << "04:00" << QVector<int>() << 10000 << 1 << false << "04:00-24:00";
    // Hour 3 is the cheapest but ends at 04:00, exactly now, so hour 9 is picked instead.
    QTest::newRow("cheapest hour ending now is not picked")
        << "04:00" << QVector<int> {3, 9} << 60 << 1 << false << "09:00-10:00";
    // One second into hour 4, the frame for that hour is cut so that it starts now.
    QTest::newRow("hour ended a second ago is dropped")
        << "04:00:01" << QVector<int>() << 10000 << 1 << false << "04:00:01-24:00";
    // Only 90 minutes remain after 22:30, so the 500 asked for shrink to those.
    QTest::newRow("more minutes than are left")
        << "22:30" << QVector<int>() << 500 << 15 << false << "22:30-24:00";
    // -5 is handled like a request for more than what remains.
    QTest::newRow("negative minutes ask for everything")
        << "22:30" << QVector<int>() << -5 << 1 << false << "22:30-24:00";
    // 24:30 falls on the next day, past the last entry of weightedDay(), so nothing can be picked.
    QTest::newRow("nothing left of the day") << "24:30" << QVector<int>() << 60 << 1 << false << "";
    QTest::newRow("no minutes") << "04:00" << QVector<int> {9} << 0 << 1 << false << "";
    // The cheapest hour, 05:00-06:00, would start 5 minutes from now. With the current frame
    // locked, it is shifted to begin at 04:55 and keeps its 60 minutes.
    QTest::newRow("locked frame due in 5 minutes starts now")
        << "04:55" << QVector<int> {5} << 60 << 15 << true << "04:55-05:55";
    // Ten minutes before its start the frame keeps its hour; these two rows pin 5 minutes as moved
    // and 10 minutes as kept.
    QTest::newRow("locked frame due in 10 minutes stays")
        << "04:50" << QVector<int> {5} << 60 << 15 << true << "05:00-06:00";
    // Hours 8, 9 and 14 give 180 minutes, and the last 10 would be 20:00-20:10, which is under 15.
    // Those 10 minutes go to the shortest other frame, 14:00-15:00 (60 against 120), which becomes
    // 14:00-15:10.
    QTest::newRow("short frame lengthens the shortest")
        << "04:00" << QVector<int> {8, 9, 14, 20} << 190 << 15 << false
        << "08:00-10:00, 14:00-15:10";
    // With a minimum of 1, and of 0 in the next row, the 10-minute frame is long enough and stays.
    QTest::newRow("short frame kept with minimum 1")
        << "04:00" << QVector<int> {8, 9, 14, 20} << 190 << 1 << false
        << "08:00-10:00, 14:00-15:00, 20:00-20:10";
    QTest::newRow("short frame kept with minimum 0")
        << "04:00" << QVector<int> {8, 9, 14, 20} << 190 << 0 << false
        << "08:00-10:00, 14:00-15:00, 20:00-20:10";
    // No other frame exists to take its minutes, so the 10-minute frame stays even though it is
    // under 15.
    QTest::newRow("lone short frame stays")
        << "04:00" << QVector<int> {20} << 10 << 15 << false << "20:00-20:10";
    // At 04:50 hour 4 gives 10 minutes, hour 20 gives 60 and hour 14 gives the last 5, so two
    // frames are under 15. The earlier one, 04:50-05:00, is dropped, and its 10 minutes lengthen
    // the shortest other frame, 14:00-14:05, to 15 minutes, which meets the minimum.
    QTest::newRow("only the earlier short frame is handled")
        << "04:50" << QVector<int> {4, 20, 14} << 75 << 15 << false << "14:00-14:15, 20:00-21:00";
}

void SpotMarketPlanningTest::scheduling()
{
    QFETCH(QString, now);
    QFETCH(QVector<int>, cheapestHours);
    QFETCH(int, minutes);
    QFETCH(int, minimumScheduleDuration);
    QFETCH(bool, currentFrameLocked);
    QFETCH(QString, expectedFrames);

    // The int column is cast to uint; every row keeps it at 0 or above.
    const TimeFrames result = SpotMarketManager::scheduleChargingTime(
        at(now), weightedDay(cheapestHours), minutes, static_cast<uint>(minimumScheduleDuration),
        currentFrameLocked);
    QCOMPARE(framesText(result), expectedFrames);
}

void SpotMarketPlanningTest::longSlotEndsThePick()
{
    // A slot longer than the minutes still needed is taken whole and ends the
    // pick; the dearer hours after it are not added as well.
    ScoreEntries entries;
    const QStringList slotTimes {"04:00-06:00", "06:00-07:00", "07:00-08:00"};
    for (int i = 0; i < slotTimes.count(); ++i) {
        const TimeFrame frame = frames(slotTimes.at(i)).first();
        ScoreEntry entry;
        entry.setStartDateTime(frame.startDateTime());
        entry.setEndDateTime(frame.endDateTime());
        // Prices 10, 20 and 30 make the two-hour slot the cheapest, so it is picked first.
        entry.setValue(10 * (i + 1));
        entries.append(entry);
    }

    // The first pick holds 120 minutes against the 90 asked for, so the result holds 120 minutes
    // rather than 90.
    const TimeFrames result = SpotMarketManager::scheduleChargingTime(
        at("04:00"), SpotMarketManager::weightScoreEntries(entries), 90, 1, false);
    QCOMPARE(framesText(result), QStringLiteral("04:00-06:00"));
}

void SpotMarketPlanningTest::datasets_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<int>("count");
    // Milliseconds since the epoch of the first slot's start, as stored in the JSON.
    QTest::addColumn<qint64>("firstStart");
    // Index and price of a few entries, as tabled.
    QTest::addColumn<QVector<int>>("indexes");
    QTest::addColumn<QVector<double>>("prices");

    // 144 hourly slots make six days; dataset-2 is one day of 24 slots and dataset-3 holds 70.
    QTest::newRow("dataset-1") << ":/resources/dataset-1.json" << 144 << Q_INT64_C(1675983600000)
                               << QVector<int> {0, 3, 13, 24, 61, 72, 120, 143}
                               << QVector<double> {136.5, 129.61, 128.4, 159.99,
                                                   120,   139.83, 136.1, 143.87};
    QTest::newRow("dataset-2") << ":/resources/dataset-2.json" << 24 << Q_INT64_C(1667480400000)
                               << QVector<int> {0, 4, 12, 23}
                               << QVector<double> {150.09, 187.72, 78.19, 189.01};
    QTest::newRow("dataset-3") << ":/resources/dataset-3.json" << 70 << Q_INT64_C(1718582400000)
                               << QVector<int> {0, 11, 24, 60, 69}
                               << QVector<double> {68.81, 39.45, 87.53, 22.41, 93.21};
}

void SpotMarketPlanningTest::datasets()
{
    QFETCH(QString, resource);
    QFETCH(int, count);
    QFETCH(qint64, firstStart);
    QFETCH(QVector<int>, indexes);
    QFETCH(QVector<double>, prices);

    QFile file(resource);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    QJsonParseError error;
    const QJsonArray slotList = QJsonDocument::fromJson(file.readAll(), &error).array();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(slotList.count(), count);

    // Consecutive hours without gaps, all in the same unit.
    for (int k = 0; k < slotList.count(); ++k) {
        const QJsonObject slot = slotList.at(k).toObject();
        // Slot k starts k hours, or k * 3600000 ms, after the first, so any gap or repeated hour
        // fails the compare.
        const qint64 start = firstStart + k * Q_INT64_C(3600000);
        // JSON numbers are read as doubles; millisecond timestamps of this size are exact in a
        // double, so the cast to qint64 loses nothing.
        QCOMPARE(static_cast<qint64>(slot.value("start_timestamp").toDouble()), start);
        QCOMPARE(static_cast<qint64>(slot.value("end_timestamp").toDouble()), start + 3600000);
        QCOMPARE(slot.value("unit").toString(), QStringLiteral("Eur/MWh"));
    }
    // indexes and prices are paired one to one, so both vectors need the same length.
    for (int i = 0; i < indexes.count(); ++i)
        QCOMPARE(slotList.at(indexes.at(i)).toObject().value("marketprice").toDouble(),
                 prices.at(i));
}

void SpotMarketPlanningTest::mockPreparation_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: the dataset resource itself
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QDateTime>("startDateTime");
    QTest::addColumn<bool>("expectedResult");
    QTest::addColumn<int>("expectedCount");
    QTest::addColumn<QDateTime>("expectedFirstStart");
    QTest::addColumn<QString>("expectedWarning");

    // A dataset-2 preparation comes first (24 entries); failures leave it.
    QTest::newRow("dataset-1 from midnight UTC")
        << QByteArray() << ":/resources/dataset-1.json" << at("15:20") << true << 144 << at("00:00")
        << QString();
    // On a clock an hour ahead of UTC, as Vienna's in winter, whatever zone
    // the test runs in: the dataset starts on the day before in UTC.
    QTest::newRow("local start just after midnight")
        << QByteArray() << ":/resources/dataset-1.json"
        << QDateTime(testDay, QTime(0, 30), Qt::OffsetFromUTC, 3600) << true << 144 << at("-24:00")
        << QString();
    // The failing rows expect the 24 entries from 00:00 that the earlier dataset-2 preparation
    // left in place.
    QTest::newRow("missing resource")
        << QByteArray() << ":/resources/dataset-9.json" << at("00:00") << false << 24 << at("00:00")
        << "failed to read from resource file";
    // The truncated JSON goes through a temporary file, because non-empty content replaces the
    // resource path.
    QTest::newRow("invalid JSON")
        << QByteArray("[{\"start_timestamp\": 1") << QString() << at("00:00") << false << 24
        << at("00:00") << "Failed to read resource data. The resource invalid JSON data:";
    // A JSON object instead of an array still succeeds, but it yields an empty list that replaces
    // the dataset-2 entries, so the first start is never compared.
    QTest::newRow("no list") << QByteArray("{\"data\": []}") << QString() << at("00:00") << true
                             << 0 << QDateTime() << QString();
}

void SpotMarketPlanningTest::mockPreparation()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, resource);
    QFETCH(QDateTime, startDateTime);
    QFETCH(bool, expectedResult);
    QFETCH(int, expectedCount);
    QFETCH(QDateTime, expectedFirstStart);
    QFETCH(QString, expectedWarning);

    // The temporary file lives until the function ends, so its path can still be read when the
    // mock reads it; QTemporaryFile deletes the file on destruction.
    QTemporaryFile file;
    if (!content.isEmpty()) {
        QVERIFY(file.open());
        file.write(content);
        file.close();
        resource = file.fileName();
    }

    SpotMarketDataProviderMock mock(nullptr);
    // A successful first preparation gives the failing rows a list to keep.
    QVERIFY(mock.prepareResourceData(":/resources/dataset-2.json", at("00:00")));
    // After escaping, the warning is matched as literal text anywhere in the message, so the
    // trailing colon of the JSON row needs nothing more.
    if (!expectedWarning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QRegularExpression::escape(expectedWarning)));
    QCOMPARE(mock.prepareResourceData(resource, startDateTime), expectedResult);

    const ScoreEntries prepared = mock.preparedEntries();
    QCOMPARE(prepared.count(), expectedCount);
    if (!prepared.isEmpty()) {
        QCOMPARE(prepared.first().startDateTime(), expectedFirstStart);
        // dataset-1 from 00:00 has 144 entries, so the last must end 144 hours (518400 s) after
        // the first start.
        QCOMPARE(prepared.last().endDateTime(), expectedFirstStart.addSecs(3600 * expectedCount));
        QCOMPARE(prepared.first().weighting(), 0.0f);
    }
    // Preparing alone offers nothing: scoreEntries() stays empty until the mock is enabled and its
    // clock is set, as the refresh tests do.
    QVERIFY(mock.scoreEntries().isEmpty());
}

void SpotMarketPlanningTest::mockOffers_data()
{
    QTest::addColumn<QDateTime>("currentDateTime");
    QTest::addColumn<int>("expectedCount");
    QTest::addColumn<int>("expectedToday");
    QTest::addColumn<int>("expectedTomorrow");

    // Before noon only the rest of today is offered: 13 hours from 11:00 to 24:00, and nothing for
    // tomorrow.
    QTest::newRow("11:00") << at("11:00") << 13 << 13 << 0;
    // A quarter past the hour still includes the current hour 11.
    QTest::newRow("11:15") << at("11:15") << 13 << 13 << 0;
    // From noon on, the next day's 24 hours are added: 12 hours left today + 24 = 36.
    QTest::newRow("12:00") << at("12:00") << 36 << 12 << 24;
    QTest::newRow("12:15") << at("12:15") << 36 << 12 << 24;
    QTest::newRow("13:00") << at("13:00") << 35 << 11 << 24;
    // At 23:00 one hour of today remains, so 1 + 24 = 25.
    QTest::newRow("23:00") << at("23:00") << 25 << 1 << 24;
    // At midnight the new day is offered in full, and the following day is not offered yet because
    // it is before noon.
    QTest::newRow("tomorrow 00:00") << at("24:00") << 24 << 24 << 0;
}

void SpotMarketPlanningTest::mockOffers()
{
    QFETCH(QDateTime, currentDateTime);
    QFETCH(int, expectedCount);
    QFETCH(int, expectedToday);
    QFETCH(int, expectedTomorrow);

    // createManagerWithMock() returns nullptr when setup fails, and the QVERIFY below stops the
    // test before the cast.
    QScopedPointer<SpotMarketManager> manager(
        createManagerWithMock(":/resources/dataset-1.json", currentDateTime));
    QVERIFY(manager);
    // The cast works because createManagerWithMock() made the mock the current provider.
    auto *mock = qobject_cast<SpotMarketDataProviderMock *>(manager->currentProvider());

    QSignalSpy updatedSpy(manager.data(), &SpotMarketManager::scoreEntriesUpdated);
    QSignalSpy availableSpy(manager.data(), &SpotMarketManager::availableChanged);
    // The spies are created after setup, so they count only what this refresh emits.
    mock->refreshData();
    QCOMPARE(updatedSpy.count(), 1);
    QCOMPARE(availableSpy.count(), 1);
    QVERIFY(manager->available());

    QCOMPARE(mock->scoreEntries().count(), expectedCount);
    // weightedScoreEntries(date) keeps only the entries of that calendar day, which splits the
    // offer into today and tomorrow.
    QCOMPARE(manager->weightedScoreEntries(currentDateTime.date()).count(), expectedToday);
    QCOMPARE(manager->weightedScoreEntries(currentDateTime.date().addDays(1)).count(),
             expectedTomorrow);
    manager->setEnabled(false);
}

void SpotMarketPlanningTest::mockRefreshWindow_data()
{
    QTest::addColumn<QDateTime>("currentDateTime");
    QTest::addColumn<int>("expectedCount");
    QTest::addColumn<QString>("expectedWarning");

    // dataset-1 holds 144 hours from the test day's midnight on; before each
    // row the mock offers the 13 hours from 11:00.
    QTest::newRow("last day before noon") << at("131:00") << 13 << QString();
    // 131:00 is 11:00 on the sixth day, so hours 131 to 143 remain, 13 in all. 108:00 is noon on
    // the fifth day (4 * 24 + 12), and its 12 + 24 hours reach hour 144, the end of the data,
    // exactly.
    QTest::newRow("day before the last from noon on") << at("108:00") << 36 << QString();
    // 132:00 is noon on the sixth and last day, and a following day's 24 hours would run past hour
    // 144, so the refresh fails and the earlier offer stays.
    QTest::newRow("last day from noon on")
        << at("132:00") << 13 << "Could not refresh data, not enough prepared data available.";
    // Times outside hours 0 to 143 fail as well; the shorter text is matched as a substring of the
    // warning.
    QTest::newRow("before the first hour") << at("-1:00") << 13 << "Could not refresh data";
    QTest::newRow("after the last hour") << at("144:00") << 13 << "Could not refresh data";
}

void SpotMarketPlanningTest::mockRefreshWindow()
{
    QFETCH(QDateTime, currentDateTime);
    QFETCH(int, expectedCount);
    QFETCH(QString, expectedWarning);

    SpotMarketDataProviderMock mock(nullptr);
    QVERIFY(mock.prepareResourceData(":/resources/dataset-1.json", at("00:00")));
    // Once enabled, moving the clock to 11:00 makes the mock offer its 13 hours, which is the
    // starting list for every row.
    mock.enable();
    mock.setCurrentDateTime(at("11:00"));
    QCOMPARE(mock.scoreEntries().count(), 13);
    const ScoreEntries before = mock.scoreEntries();

    if (!expectedWarning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QRegularExpression::escape(expectedWarning)));
    mock.setCurrentDateTime(currentDateTime);
    QCOMPARE(mock.scoreEntries().count(), expectedCount);
    // On success the list starts at the new time, which is a whole hour in every row; on failure
    // the list is left exactly as it was.
    if (expectedWarning.isEmpty())
        QCOMPARE(mock.scoreEntries().first().startDateTime(), currentDateTime);
    else
        QCOMPARE(mock.scoreEntries(), before);
}

void SpotMarketPlanningTest::mockRefreshTriggers()
{
    SpotMarketDataProviderMock mock(nullptr);
    QVERIFY(mock.prepareResourceData(":/resources/dataset-1.json", at("00:00")));
    QSignalSpy entriesSpy(&mock, &SpotMarketDataProvider::scoreEntriesChanged);
    QSignalSpy availableSpy(&mock, &SpotMarketDataProvider::availableChanged);
    QSignalSpy enabledSpy(&mock, &SpotMarketDataProvider::enabledChanged);

    // A disabled provider does not follow the clock.
    mock.setCurrentDateTime(at("11:00"));
    QCOMPARE(entriesSpy.count(), 0);

    mock.enable();
    // The second enable emits enabledChanged again, so the spy counts two.
    mock.enable();
    QCOMPARE(enabledSpy.count(), 2);
    // The time 10:30 is stored as the clock but brings no list, as the spy shows; the full hour
    // that follows does bring one.
    mock.setCurrentDateTime(at("10:30"));
    QCOMPARE(entriesSpy.count(), 0);
    QCOMPARE(mock.currentDateTime(), at("10:30"));

    mock.setCurrentDateTime(at("11:00"));
    QCOMPARE(entriesSpy.count(), 1);
    QCOMPARE(availableSpy.count(), 1);
    QVERIFY(mock.available());

    // The same offer again: availability is repeated, the list is not.
    mock.setCurrentDateTime(at("11:00"));
    QCOMPARE(entriesSpy.count(), 1);
    QCOMPARE(availableSpy.count(), 2);

    // Disabling emits false for both enabled and available but keeps the last list of 13 entries.
    mock.disable();
    QVERIFY(!mock.enabled());
    QVERIFY(!mock.available());
    QCOMPARE(enabledSpy.last().first().toBool(), false);
    QCOMPARE(availableSpy.last().first().toBool(), false);
    QCOMPARE(mock.scoreEntries().count(), 13);
}

void SpotMarketPlanningTest::datasetSchedules_data()
{
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<QDateTime>("currentDateTime");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("minimumScheduleDuration");
    QTest::addColumn<QString>("expectedFrames");

    const QString dataset1 = QStringLiteral(":/resources/dataset-1.json");
    // Hours 4 and 13 are the two cheapest hours of dataset-1 from 04:00 on, and each is taken
    // whole.
    QTest::newRow("04:00 dataset-1 120 min")
        << dataset1 << at("04:00") << 120 << 1 << "04:00-05:00, 13:00-14:00";
    // 80 + 120 + 60 = 260: hour 4 with the first 20 minutes of hour 5 joined to it, then
    // 12:00-14:00 and 23:00-24:00.
    QTest::newRow("04:00 dataset-1 260 min")
        << dataset1 << at("04:00") << 260 << 1 << "04:00-05:20, 12:00-14:00, 23:00-24:00";
    // Starting at 04:20 leaves 40 minutes of hour 4, so 40 more come from hour 5 and that frame
    // still holds 80.
    QTest::newRow("04:20 dataset-1 260 min")
        << dataset1 << at("04:20") << 260 << 1 << "04:20-05:40, 12:00-14:00, 23:00-24:00";
    // At 04:40 hour 4 gives 20 minutes and all of hour 5 gives the other 60.
    QTest::newRow("04:40 dataset-1 260 min")
        << dataset1 << at("04:40") << 260 << 1 << "04:40-06:00, 12:00-14:00, 23:00-24:00";
    // At 04:41 hour 4 gives only 19 minutes, so 19 + 60 + 120 + 60 = 259, and the last minute
    // comes from hour 10 as a one-minute frame.
    QTest::newRow("04:41 dataset-1 260 min window 1")
        << dataset1 << at("04:41") << 260 << 1
        << "04:41-06:00, 10:00-10:01, 12:00-14:00, 23:00-24:00";
    // With a minimum of 10, the one-minute frame is dropped and its minute goes to the shortest
    // other frame, 23:00-24:00 (60 against 79 and 120), which then ends at 24:01.
    QTest::newRow("04:41 dataset-1 260 min window 10")
        << dataset1 << at("04:41") << 260 << 10 << "04:41-06:00, 12:00-14:00, 23:00-24:01";
    // 08:41 to 14:12 is 5 h 31 min, exactly the 331 minutes, all in one run.
    QTest::newRow("08:41 dataset-3 331 min window 10")
        << ":/resources/dataset-3.json" << at("08:41") << 331 << 10 << "08:41-14:12";
}

void SpotMarketPlanningTest::datasetSchedules()
{
    QFETCH(QString, dataset);
    QFETCH(QDateTime, currentDateTime);
    QFETCH(int, minutes);
    QFETCH(int, minimumScheduleDuration);
    QFETCH(QString, expectedFrames);

    QScopedPointer<SpotMarketManager> manager(createManagerWithMock(dataset, currentDateTime));
    QVERIFY(manager);
    // refreshData() makes the mock offer the entries that scheduleCharging() plans from.
    manager->currentProvider()->refreshData();

    const TimeFrames result = manager->scheduleCharging(
        currentDateTime, minutes, static_cast<uint>(minimumScheduleDuration), false);
    QCOMPARE(framesText(result), expectedFrames);
    // Every row asks for no more minutes than remain, so the frames must add up to the request
    // exactly.
    QCOMPARE(totalMinutes(result), minutes);
    manager->setEnabled(false);
}

void SpotMarketPlanningTest::dayListsFollowProvider()
{
    QScopedPointer<SpotMarketManager> manager(
        createManagerWithMock(":/resources/dataset-1.json", at("12:00")));
    QVERIFY(manager);
    auto *mock = qobject_cast<SpotMarketDataProviderMock *>(manager->currentProvider());
    mock->refreshData();
    // At noon the offer holds 12 hours of the test day and all 24 hours of the next day; the third
    // day lies outside it.
    QCOMPARE(manager->weightedScoreEntries(testDay).count(), 12);
    QCOMPARE(manager->weightedScoreEntries(testDay.addDays(1)).count(), 24);
    QVERIFY(manager->weightedScoreEntries(testDay.addDays(2)).isEmpty());

    // The whole list weighted at once: one best and one worst hour over both days.
    ScoreEntries whole = manager->weightedScoreEntries(QDate());
    // 12 + 24 entries.
    QCOMPARE(whole.count(), 36);
    // Sorting puts the best entry first, so the two ends show a single scale across both days.
    whole.sortByWeighting();
    QCOMPARE(whole.first().weighting(), 1.0f);
    QCOMPARE(whole.last().weighting(), 0.0f);

    // A list that starts on the next day drops the day that has passed.
    mock->setCurrentDateTime(at("24:00"));
    QVERIFY(manager->weightedScoreEntries(testDay).isEmpty());
    const ScoreEntries tomorrow = manager->weightedScoreEntries(testDay.addDays(1));
    QCOMPARE(tomorrow.count(), 24);
    QCOMPARE(tomorrow.first().startDateTime(), at("24:00"));

    // Without a current provider there is nothing to weight.
    delete mock;
    QVERIFY(!manager->currentProvider());
    QVERIFY(manager->weightedScoreEntries(QDate()).isEmpty());
    QVERIFY(manager->weightedScoreEntries(testDay.addDays(1)).isEmpty());
    QCOMPARE(manager->availableProviders().count(), 2);
    manager->setEnabled(false);
}

SpotMarketManager *SpotMarketPlanningTest::createManagerWithMock(const QString &dataset,
                                                                 const QDateTime &start)
{
    auto *manager = new SpotMarketManager(nullptr);
    auto *mock = new SpotMarketDataProviderMock(nullptr, manager);
    // The && chain stops at the first step that fails: the manager must start switched off, then
    // the mock prepares the dataset from start, is registered, and is made the current provider.
    const bool ready = !manager->enabled() && mock->prepareResourceData(dataset, start)
        && manager->registerProvider(mock) && manager->changeProvider(mock->providerId());
    if (!ready) {
        // On any failure the manager is deleted and nullptr is returned, which every caller checks
        // with QVERIFY.
        delete manager;
        return nullptr;
    }
    // The clock is set before the manager is switched on. A provider that is off only stores the
    // time, as mockRefreshTriggers shows, so the tests call refreshData() to get the first offer.
    mock->setCurrentDateTime(start);
    // The caller owns the returned manager; the tests hold it in a QScopedPointer and switch it
    // off before it is deleted.
    manager->setEnabled(true);
    return manager;
}

QTEST_MAIN(SpotMarketPlanningTest)
#include "spotmarketplanningtest.moc"

/*
 * Drives the energy log sampler across real clock changes in several time zones. Each row selects
 * its zone through TestZone::use, and cleanup restores it after every row. The sampler is built on
 * an energy manager with in-memory logs and a thing manager. sample(now) is called every 20 s over
 * five hours, and each time the newest one-minute power-balance entry and the sampler's own QTimer
 * are checked.
 */
#include "energylogsampler.h"
#include "energymanagerimplementation.h"
#include "memoryenergylogs.h"
#include "testzone.h"

#include <tevracore/thingmanagerimplementation.h>

#include <QTimer>
#include <QtTest>

using namespace tevraserver;

class EnergyLogSamplerTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every row, so one row's time zone never carries into the next.
    void cleanup();
    void minuteWhereTheClocksChange_data();
    void minuteWhereTheClocksChange();

private:
    TestZone m_zone;
};

void EnergyLogSamplerTest::cleanup()
{
    m_zone.restore();
}

void EnergyLogSamplerTest::minuteWhereTheClocksChange_data()
{
    QTest::addColumn<QByteArray>("zone");
    // From three hours before the change to two after it.
    QTest::addColumn<QDateTime>("first");
    QTest::addColumn<QDateTime>("last");

    // Parses ISO text ending in Z and returns it with UTC time spec.
    const auto utc = [](const char *text) {
        return QDateTime::fromString(QLatin1String(text), Qt::ISODate).toUTC();
    };
    QTest::newRow("Vienna, spring") << QByteArray("Europe/Vienna") << utc("2022-03-26T22:00:00Z")
                                    << utc("2022-03-27T03:00:00Z");
    QTest::newRow("Vienna, autumn") << QByteArray("Europe/Vienna") << utc("2022-10-29T22:00:00Z")
                                    << utc("2022-10-30T03:00:00Z");
    QTest::newRow("Moscow") << QByteArray("Europe/Moscow") << utc("2014-10-25T19:00:00Z")
                            << utc("2014-10-26T00:00:00Z");
    QTest::newRow("Volgograd") << QByteArray("Europe/Volgograd") << utc("2020-12-26T19:00:00Z")
                               << utc("2020-12-27T00:00:00Z");
    QTest::newRow("Juba") << QByteArray("Africa/Juba") << utc("2021-01-31T18:00:00Z")
                          << utc("2021-01-31T23:00:00Z");
    QTest::newRow("Ciudad Juarez") << QByteArray("America/Ciudad_Juarez")
                                   << utc("2022-11-30T03:00:00Z") << utc("2022-11-30T08:00:00Z");
    QTest::newRow("Almaty") << QByteArray("Asia/Almaty") << utc("2024-02-29T15:00:00Z")
                            << utc("2024-02-29T20:00:00Z");
    QTest::newRow("Lord Howe, spring")
        << QByteArray("Australia/Lord_Howe") << utc("2022-10-01T12:30:00Z")
        << utc("2022-10-01T17:30:00Z");
    QTest::newRow("Lord Howe, autumn")
        << QByteArray("Australia/Lord_Howe") << utc("2022-04-02T12:00:00Z")
        << utc("2022-04-02T17:00:00Z");
}

void EnergyLogSamplerTest::minuteWhereTheClocksChange()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, first);
    QFETCH(QDateTime, last);
    TestZone::use(zone);
    ThingManagerImplementation thingManager;
    EnergyManagerImplementation energyManager(&thingManager);
    auto *logs = static_cast<MemoryEnergyLogs *>(energyManager.logs());
    EnergyLogSampler sampler(&energyManager, logs, &thingManager);
    // The sampler's only QTimer child is taken as the one that schedules the next sample.
    auto *timer = sampler.findChild<QTimer *>();
    QVERIFY(timer);
    // The C library's mktime remembers the offset of its last conversion;
    // neither side's may matter.
    const QDateTime before = first.toLocalTime();
    const QDateTime after = last.toLocalTime();

    // A 20000 ms step over five hours gives 901 samples, three per minute.
    for (qint64 ms = first.toMSecsSinceEpoch(); ms <= last.toMSecsSinceEpoch(); ms += 20000) {
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        (ms % 40000 == 0 ? before : after).toMSecsSinceEpoch();

        sampler.sample(now);

        const QDateTime minute
            = logs->powerBalanceLogs(EnergyLogs::SampleRate1Min).last().timestamp();
        const QByteArray context = now.toString(Qt::ISODate).toLatin1() + " sampled "
            + minute.toString(Qt::ISODate).toLatin1() + ", next in "
            + QByteArray::number(timer->interval()) + " ms";
        // The entry must be at most 60 s old and never later than now.
        QVERIFY2(minute <= now && minute.msecsTo(now) < 60000, context.constData());
        QCOMPARE(minute.time().second(), 0);
        // The next minute's entries follow within a minute.
        QVERIFY2(timer->isActive() && timer->interval() > 0 && timer->interval() <= 60100,
                 context.constData());
    }
}

QTEST_GUILESS_MAIN(EnergyLogSamplerTest)
#include "energylogsamplertest.moc"

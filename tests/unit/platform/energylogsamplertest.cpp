#include "energylogsampler.h"
#include "energymanagerimplementation.h"
#include "memoryenergylogs.h"

#include <tevra/localtime.h>
#include <tevracore/thingmanagerimplementation.h>

#include <QtTest>

#include <ctime>

using namespace tevraserver;

class EnergyLogSamplerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void minuteWhereTheClocksChange_data();
    void minuteWhereTheClocksChange();
};

void EnergyLogSamplerTest::initTestCase()
{
    qputenv("TZ", "Europe/Vienna");
    tzset();
}

void EnergyLogSamplerTest::minuteWhereTheClocksChange_data()
{
    QTest::addColumn<QDate>("day");
    QTest::newRow("spring") << QDate(2022, 3, 27);
    QTest::newRow("autumn") << QDate(2022, 10, 30);
}

void EnergyLogSamplerTest::minuteWhereTheClocksChange()
{
    QFETCH(QDate, day);
    ThingManagerImplementation thingManager;
    EnergyManagerImplementation energyManager(&thingManager);
    auto *logs = static_cast<MemoryEnergyLogs *>(energyManager.logs());
    EnergyLogSampler sampler(&energyManager, logs, &thingManager);
    // The C library's mktime remembers whether its last conversion was summer
    // or winter time; neither may matter.
    const QDateTime summerTime = QDateTime(QDate(2022, 10, 30), QTime(0, 30), Qt::UTC);
    const QDateTime winterTime = summerTime.addSecs(3600);

    const qint64 first = LocalTime::at(day, QTime(0, 0)).toMSecsSinceEpoch();
    const qint64 last = LocalTime::at(day, QTime(5, 0)).toMSecsSinceEpoch();
    for (qint64 ms = first; ms <= last; ms += 20000) {
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
        (ms % 40000 == 0 ? summerTime : winterTime).toLocalTime();

        sampler.sample(now);

        const QDateTime minute
            = logs->powerBalanceLogs(EnergyLogs::SampleRate1Min).last().timestamp();
        const QByteArray context = now.toUTC().toString(Qt::ISODate).toLatin1() + " sampled "
            + minute.toUTC().toString(Qt::ISODate).toLatin1();
        QVERIFY2(minute <= now && minute.msecsTo(now) < 60000, context.constData());
        QCOMPARE(minute.time().second(), 0);
    }
}

QTEST_GUILESS_MAIN(EnergyLogSamplerTest)
#include "energylogsamplertest.moc"

// Prints what the simulation's energy logger costs for a week of one thing's
// one-minute samples: each minute's row, and at the end of every period of a
// configured rate the downsampling and the trimming that a sample pass runs.
// Run with -callgrind for the instructions of the week; run.sh divides them by
// its samples.

#include "energylogger.h"
#include "testzone.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

namespace {

const ThingId thing(QStringLiteral("{11111111-0000-4000-8000-000000000001}"));
constexpr int weekMinutes = 7 * 24 * 60;

} // namespace

class EnergyLoggerBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void week();
};

void EnergyLoggerBenchmark::initTestCase()
{
    TestZone::use("Europe/Vienna");
    // What the logger does, not what its debug lines cost to format.
    QLoggingCategory::setFilterRules(QStringLiteral("EnergyExperience.debug=false"));
    qInfo("%d one-minute samples in a week", weekMinutes);
}

void EnergyLoggerBenchmark::week()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    EnergyLogger logger(dir.filePath(QStringLiteral("energylogs.sqlite")));
    const QMap<EnergyLogs::SampleRate, EnergyLogger::SampleConfig> configs = logger.sampleConfigs();
    QVERIFY(!configs.isEmpty());
    // A Monday's midnight in summer time, so that the week has no change of the clocks.
    const QDateTime start(QDate(2022, 6, 20), QTime(0, 0));
    QMap<EnergyLogs::SampleRate, QDateTime> nextSamples;
    for (auto config = configs.cbegin(); config != configs.cend(); ++config)
        nextSamples.insert(config.key(), EnergyLogger::nextSampleTimestamp(config.key(), start));

    QBENCHMARK_ONCE
    {
        QDateTime minuteEnd = start;
        for (int minute = 0; minute < weekMinutes; ++minute) {
            minuteEnd = EnergyLogger::nextSampleTimestamp(EnergyLogs::SampleRate1Min, minuteEnd);
            logger.insertThingPower(minuteEnd, EnergyLogs::SampleRate1Min, thing, minute % 600,
                                    minute, 0);
            QList<EnergyLogs::SampleRate> dueRates;
            for (auto config = configs.cbegin(); config != configs.cend(); ++config) {
                if (nextSamples.value(config.key()) <= minuteEnd) {
                    dueRates.append(config.key());
                    logger.sampleThingPower(thing, config.key(), config->baseSampleRate,
                                            nextSamples.value(config.key()));
                }
            }
            logger.trimThingPower(thing, EnergyLogs::SampleRate1Min,
                                  minuteEnd.addMSecs(qint64(logger.minuteRetention()) * -60000));
            for (EnergyLogs::SampleRate rate : qAsConst(dueRates)) {
                const QDateTime sampleEnd = nextSamples.value(rate);
                logger.trimThingPower(thing, rate,
                                      EnergyLogger::calculateSampleStart(
                                          sampleEnd, rate, configs.value(rate).maxSamples));
                nextSamples.insert(rate, EnergyLogger::nextSampleTimestamp(rate, sampleEnd));
            }
        }
    }
    QCOMPARE(logger.thingPowerLogs(EnergyLogs::SampleRate1Week, {thing}).count(), 1);
}

QTEST_GUILESS_MAIN(EnergyLoggerBenchmark)
#include "energyloggerbenchmark.moc"

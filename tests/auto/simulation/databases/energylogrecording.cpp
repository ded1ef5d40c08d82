#include "energylogrecording.h"
#include "energylogwriter.h"
#include "seriesdownsampler.h"

#include <QDir>
#include <QUuid>

#include <algorithm>
#include <functional>

namespace {

constexpr qint64 minuteMs = 60000;

// Written into every log's metadata: the simulation holds the expected test
// points measured on the recorded days strictly only on logs without it.
const QString standInGenerator = QStringLiteral("tevra simulation stand-in generator");

struct SeriesConfig
{
    int sampleRate;
    int baseSampleRate;
    int maxSamples;
};

// The logger's downsampled series, finest first.
const QVector<SeriesConfig> seriesConfigs = {
    {15, 1, 2688},      {60, 15, 672},      {180, 15, 224},      {1440, 60, 1095},
    {10080, 1440, 168}, {43200, 1440, 240}, {525600, 43200, 20},
};

// The one-minute samples of a thing, one per call: its mean power and its
// energy counters in kWh, integrated from the means. What flows in counts as
// consumed, what flows out as produced.
std::function<LogSample()> thingMinutes(qint64 firstMinuteEnd, const QVector<double> &power)
{
    return [firstMinuteEnd, &power, index = 0, consumed = 0.0, produced = 0.0]() mutable {
        const double mean = power.at(index);
        consumed += std::max(0.0, mean) / 60000.0;
        produced += std::max(0.0, -mean) / 60000.0;
        LogSample sample;
        sample.timestamp = firstMinuteEnd + index++ * minuteMs;
        sample.powers = {mean, 0.0, 0.0, 0.0};
        sample.totals = {consumed, produced, 0.0, 0.0};
        return sample;
    };
}

// The one-minute power-balance samples, one per call. Without a home battery
// the grid supplies exactly what the panels do not.
std::function<LogSample()> powerBalanceMinutes(const EnergySite::Powers &powers)
{
    return [&powers, index = 0, totals = std::array<double, 4> {}]() mutable {
        const double consumption = powers.consumption.at(index);
        const double production = powers.production.at(index);
        const double acquisition = consumption + production;
        totals[0] += consumption / 60000.0;
        totals[1] += -production / 60000.0;
        totals[2] += std::max(0.0, acquisition) / 60000.0;
        totals[3] += std::max(0.0, -acquisition) / 60000.0;
        LogSample sample;
        sample.timestamp = powers.firstMinuteEnd + index++ * minuteMs;
        sample.powers = {consumption, production, acquisition, 0.0};
        sample.totals = totals;
        return sample;
    };
}

QString thingId(const QString &site, const QString &thing)
{
    static const QUuid logNamespace(QStringLiteral("{6f1c2d7e-93a4-4b58-8e0a-2c5d3b7f9a11}"));
    return QUuid::createUuidV5(logNamespace, site + QLatin1Char('/') + thing).toString();
}

} // namespace

EnergyLogRecording::EnergyLogRecording(const QString &fileName, EnergySite *site,
                                       qint64 recordingStart, qint64 firstMinute, qint64 lastMinute,
                                       const QTimeZone &timeZone)
    : m_fileName(fileName)
    , m_site(site)
    , m_recordingStart(recordingStart)
    , m_firstMinute(firstMinute)
    , m_lastMinute(lastMinute)
    , m_schedule(timeZone)
{ }

QString EnergyLogRecording::fileName() const
{
    return m_fileName;
}

LogSample EnergyLogRecording::addSeries(int series, int minuteCount,
                                        const std::function<LogSample()> &nextMinute,
                                        QVector<Row> *rows) const
{
    // The quarter hours are summed up on the way, so that years of minutes
    // never have to be held at once; their periods end on whole quarters of
    // UTC as on the local clock.
    QMap<int, QVector<LogSample>> samples;
    QVector<LogSample> &quarterHours = samples[15];
    LogSample minute;
    std::array<double, 4> sums {};
    for (int i = 0; i < minuteCount; ++i) {
        minute = nextMinute();
        if (minute.timestamp >= m_firstMinute && minute.timestamp <= m_lastMinute)
            rows->append({1, series, minute});
        for (size_t power = 0; power < sums.size(); ++power)
            sums[power] += minute.powers[power];
        if (minute.timestamp % (15 * minuteMs) == 0) {
            LogSample quarterHour {minute.timestamp, sums, minute.totals};
            for (double &power : quarterHour.powers)
                power /= 15.0;
            quarterHours.append(quarterHour);
            sums = {};
        }
    }

    const SeriesDownsampler downsampler(m_schedule);
    for (const SeriesConfig &config : seriesConfigs) {
        if (config.baseSampleRate != 1) {
            samples.insert(config.sampleRate,
                           downsampler.downsample(samples.value(config.baseSampleRate),
                                                  config.baseSampleRate, config.sampleRate,
                                                  m_recordingStart, m_lastMinute));
        }
        const QVector<LogSample> coarse = samples.value(config.sampleRate);
        if (coarse.isEmpty())
            continue;
        const qint64 retainedFrom = m_schedule.sampleStart(
            config.sampleRate, coarse.constLast().timestamp, config.maxSamples);
        for (const LogSample &sample : coarse) {
            if (sample.timestamp >= retainedFrom)
                rows->append({config.sampleRate, series, sample});
        }
    }
    return minute;
}

bool EnergyLogRecording::write(const QString &directory, QString *error) const
{
    // The first minute whose whole period lies in the recording.
    const qint64 firstMinuteEnd = ((m_recordingStart + minuteMs - 1) / minuteMs + 1) * minuteMs;
    const EnergySite::Powers powers = m_site->powers(firstMinuteEnd, m_lastMinute);
    const QStringList things = m_site->thingNames();

    const int minuteCount = powers.consumption.size();
    QVector<Row> rows;
    addSeries(-1, minuteCount, powerBalanceMinutes(powers), &rows);
    QVector<std::array<double, 4>> finalTotals;
    for (int thing = 0; thing < things.size(); ++thing) {
        const LogSample last = addSeries(
            thing, minuteCount, thingMinutes(firstMinuteEnd, powers.things.at(thing)), &rows);
        finalTotals.append(last.totals);
    }
    // In the order the logger's sampling passes wrote them.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &left, const Row &right) {
        if (left.sample.timestamp != right.sample.timestamp)
            return left.sample.timestamp < right.sample.timestamp;
        if (left.sampleRate != right.sampleRate)
            return left.sampleRate < right.sampleRate;
        return left.series < right.series;
    });

    QStringList thingIds;
    for (const QString &thing : things)
        thingIds.append(thingId(m_site->name(), thing));

    EnergyLogWriter writer(QDir(directory).filePath(m_fileName), standInGenerator);
    bool written = writer.create();
    for (auto row = rows.cbegin(); written && row != rows.cend(); ++row) {
        written = row->series < 0
            ? writer.addPowerBalance(row->sampleRate, row->sample)
            : writer.addThingPower(row->sampleRate, thingIds.at(row->series), row->sample);
    }
    for (int thing = 0; written && thing < things.size(); ++thing) {
        written = writer.addThingCache(thingIds.at(thing), finalTotals.at(thing)[0],
                                       finalTotals.at(thing)[1]);
    }
    written = written && writer.commit();
    if (!written)
        *error = writer.lastError();
    return written;
}

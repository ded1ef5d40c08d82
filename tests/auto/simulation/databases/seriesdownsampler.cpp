/*
 * Turns an ascending base series into a coarser one. Each period end that the schedule yields
 * after recordingStart, up to recordingEnd, becomes one sample. Its powers are the base powers in
 * (start, end], summed and scaled by baseRate over sampleRate. Its counters come from the newest
 * base sample at or before the end.
 */
#include "seriesdownsampler.h"

#include <algorithm>

SeriesDownsampler::SeriesDownsampler(const SampleSchedule &schedule)
    : m_schedule(schedule)
{ }

QVector<LogSample> SeriesDownsampler::downsample(const QVector<LogSample> &base, int baseRate,
                                                 int sampleRate, qint64 recordingStart,
                                                 qint64 recordingEnd) const
{
    // Comparing time < timestamp makes upper_bound return the first sample after a time, so
    // first..last holds exactly the timestamps in (start, end].
    const auto after = [](qint64 time, const LogSample &sample) { return time < sample.timestamp; };
    QVector<LogSample> samples;
    for (qint64 end = m_schedule.nextSampleEnd(sampleRate, recordingStart); end <= recordingEnd;
         end = m_schedule.nextSampleEnd(sampleRate, end)) {
        const qint64 start = m_schedule.sampleStart(sampleRate, end, 1);
        const auto first = std::upper_bound(base.cbegin(), base.cend(), start, after);
        const auto last = std::upper_bound(base.cbegin(), base.cend(), end, after);

        LogSample sample;
        sample.timestamp = end;
        for (auto row = first; row != last; ++row) {
            for (size_t i = 0; i < sample.powers.size(); ++i)
                sample.powers[i] += row->powers[i];
        }
        // E.g. base rate 1, rate 15 and ten base samples of 300 W give 3000 * 1 / 15 = 200 W.
        for (double &power : sample.powers)
            power = power * baseRate / sampleRate;
        // Counters of the newest base sample up to the end, also when the
        // period itself has none.
        if (last != base.cbegin())
            sample.totals = (last - 1)->totals;
        samples.append(sample);
    }
    return samples;
}

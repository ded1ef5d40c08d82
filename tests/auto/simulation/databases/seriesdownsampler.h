#ifndef SERIESDOWNSAMPLER_H
#define SERIESDOWNSAMPLER_H

#include "logsample.h"
#include "sampleschedule.h"

#include <QVector>

// Builds a coarser series from its base series the way the energy logger
// does when it samples: the mean is the sum of the base samples in the
// period times base rate over rate, so a missing base sample counts as 0 W;
// the counters are those of the period's last base sample.
class SeriesDownsampler
{
public:
    explicit SeriesDownsampler(const SampleSchedule &schedule);

    // Every sample of the rate whose period ends after recordingStart and no
    // later than recordingEnd; base must be in ascending time.
    QVector<LogSample> downsample(const QVector<LogSample> &base, int baseRate, int sampleRate,
                                  qint64 recordingStart, qint64 recordingEnd) const;

private:
    SampleSchedule m_schedule;
};

#endif // SERIESDOWNSAMPLER_H

#ifndef SAMPLESCHEDULE_H
#define SAMPLESCHEDULE_H

#include "localclock.h"

// The periods of the coarser log series as the energy logger lays them out:
// on the local clock of the recording household, each sample stamped with
// the end of its period.
class SampleSchedule
{
public:
    explicit SampleSchedule(const QTimeZone &timeZone);

    // End of the period of the given rate (minutes) that contains the time.
    qint64 nextSampleEnd(int sampleRate, qint64 msecsSinceEpoch) const;
    // The instant count periods before the sample end.
    qint64 sampleStart(int sampleRate, qint64 sampleEnd, int count) const;

private:
    LocalClock m_clock;
};

#endif // SAMPLESCHEDULE_H

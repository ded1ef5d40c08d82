#ifndef ENERGYLOGRECORDING_H
#define ENERGYLOGRECORDING_H

#include "energysite.h"
#include "logsample.h"
#include "sampleschedule.h"

#include <QMap>

#include <functional>

// One energy log as the logger of a household would have left it: recorded
// from recordingStart, with its one-minute rows kept for the given span
// (whose last minute ends the recording) and every coarser series trimmed
// to its retention.
class EnergyLogRecording
{
public:
    EnergyLogRecording(const QString &fileName, EnergySite *site, qint64 recordingStart,
                       qint64 firstMinute, qint64 lastMinute, const QTimeZone &timeZone);

    QString fileName() const;
    bool write(const QString &directory, QString *error) const;

private:
    struct Row
    {
        int sampleRate;
        int series; // -1 for the power balance, else the thing's index
        LogSample sample;
    };

    // Adds every retained row of one series, from its one-minute samples
    // handed out one per call; answers the last of them.
    LogSample addSeries(int series, int minuteCount, const std::function<LogSample()> &nextMinute,
                        QVector<Row> *rows) const;

    QString m_fileName;
    EnergySite *m_site;
    qint64 m_recordingStart;
    qint64 m_firstMinute;
    qint64 m_lastMinute;
    SampleSchedule m_schedule;
};

#endif // ENERGYLOGRECORDING_H

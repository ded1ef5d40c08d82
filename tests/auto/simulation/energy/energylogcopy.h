#ifndef ENERGYLOGCOPY_H
#define ENERGYLOGCOPY_H

#include <tevraenergy/energylogs.h>

#include <QString>

class QFile;

// A run's own writable copy of an energy log. While SQLite writes a database
// it keeps a rollback journal or a write-ahead log beside it; a run that was
// killed leaves them behind, and SQLite would apply them to the next copy
// under the same name. So an earlier copy goes together with them, and the
// new copy is opened once to see that it holds a readable power balance with
// entries of the sample rate that the replay reads, and every column that the
// replay reads.
class EnergyLogCopy
{
public:
    EnergyLogCopy(const QString &sourcePath, const QString &copyPath,
                  EnergyLogs::SampleRate replaySampleRate);

    // False, with a warning and error() saying what failed, when no usable
    // copy could be made.
    bool make();
    QString error() const;
    // What the log's metadata names as its generator: the stand-in logs name
    // one, a recorded log none (empty).
    QString generator() const;

private:
    bool copySource(QFile &source);
    bool writeCopy(QFile &source);
    bool removeEarlierCopy();
    bool checkCopy();
    bool fail(const QString &message);

    QString m_sourcePath;
    QString m_copyPath;
    EnergyLogs::SampleRate m_replaySampleRate;
    QString m_error;
    QString m_generator;
};

#endif // ENERGYLOGCOPY_H

#ifndef SETTINGSFILEWRITE_H
#define SETTINGSFILEWRITE_H

#include "settingsformatmemory.h"
#include "settingswritelock.h"

#include <QString>

class QSettings;
class SettingsChange;
class SettingsCopy;

// One try at storing a change in one of the energy plug-in's INI files
// ("energy.conf", the score cache), made only while this process holds the
// settings write lock, so that the plug-in's writers in other processes take
// turns. QSettings reports its accesses only through its status: a file it
// cannot access reads as empty and a write to it is lost, a malformed one
// reads only in part, and Qt 5.15 writes through a QSaveFile that, when the
// disk is full, replaces the file with the part that reached the disk and
// reports no error. So Qt writes a copy beside the file (SettingsCopy), which
// is checked and then renamed over the file.
class SettingsFileWrite
{
public:
    using MalformedFile = SettingsFormatMemory::MalformedFile;

    enum class Outcome {
        Stored,
        // The file holds the change already, and stays as it is.
        NothingToStore,
        // Another process holds the lock: nothing was written.
        LockHeld,
        // A writer that takes no lock stored the file during the write.
        Outdated,
        Unreadable,
        NotStored
    };

    struct Result
    {
        Outcome outcome = Outcome::NotStored;
        // What failed, for a warning.
        QString failure;
        // The folder locked, and whether this try waited out its holder.
        QString folder;
        bool waitedOut = false;
        // Qt keeps a change that it could not write at all (no space left)
        // and writes it with the next write of the copy's name: the change is
        // worth another try, and none other may be made before it.
        bool qtKeepsChange = false;
    };

    // An empty change only removes what stopped writers left and a byte-order
    // mark.
    static Result store(const QString &fileName, MalformedFile malformedFile,
                        const SettingsChange &change, SettingsWriteLock::Waiting waiting);

private:
    SettingsFileWrite(const QString &fileName, MalformedFile malformedFile,
                      const SettingsChange &change, bool mayWait);

    Outcome replace();
    Outcome writeCopy(QString *copyName);
    bool write(QSettings &written, const SettingsCopy &copy, bool startEmpty);
    // Whether the write goes on, and whether it starts from an empty file.
    bool prepareMalformed(bool *startEmpty);

    const QString m_fileName;
    // The file itself, where m_fileName is a symbolic link to it.
    const QString m_target;
    const MalformedFile m_malformedFile;
    const SettingsChange &m_change;
    const bool m_mayWait;
    QString m_failure;
};

#endif // SETTINGSFILEWRITE_H

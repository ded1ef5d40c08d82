#ifndef SETTINGSFILEWRITE_H
#define SETTINGSFILEWRITE_H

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
    // What becomes of a malformed file when it is next written.
    enum class MalformedFile {
        // The file as it is stays beside it under a name of its own: it holds
        // what the user stored.
        KeepCopy,
        // The file is written anew without what QSettings read of it: it holds
        // nothing that cannot be made again.
        StartAfresh
    };

    enum class Outcome {
        Stored,
        // The file holds the change already, and stays as it is.
        NothingToStore,
        // Another process holds the lock: nothing was written.
        LockHeld,
        // A writer that takes no lock stored the file during the write.
        Outdated,
        Unreadable,
        // Qt could not write the copy at all, as where no space is left: the
        // change is worth another try.
        Unwritten,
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
    };

    // An empty change only removes what stopped writers left and a byte-order
    // mark.
    static Result store(const QString &fileName, MalformedFile malformedFile,
                        const SettingsChange &change, SettingsWriteLock::Waiting waiting);

private:
    static Outcome replace(const QString &fileName, const QString &target,
                           MalformedFile malformedFile, const SettingsChange &change,
                           QString *failure);
    static Outcome writeCopy(const QString &fileName, const QString &target,
                             MalformedFile malformedFile, const SettingsChange &change,
                             QString *copyName, QString *failure);
    static bool write(QSettings &written, const SettingsCopy &copy, const QString &target,
                      bool startEmpty, const SettingsChange &change, QString *failure);
    // Whether the write goes on, and whether it starts from an empty file.
    static bool prepareMalformed(const QString &fileName, MalformedFile malformedFile,
                                 bool *startEmpty, QString *failure);
};

#endif // SETTINGSFILEWRITE_H

#ifndef SETTINGSLOCK_H
#define SETTINGSLOCK_H

#include <QString>

class QLockFile;

// The lock that QSettings keeps beside a file it writes, "<file>.lock" in
// QLockFile's format (process id, application name, host name, one a line).
// A process stopped between creating the lock and writing its id leaves it
// empty, and QLockFile waits for a lock that names no process until the lock
// is 30 s old.
class SettingsLock
{
public:
    static QString pathBeside(const QString &settingsFilePath);

    // Removes the lock beside the settings file when no live process holds
    // it: empty, unreadable, naming a process that no longer runs on this
    // host, or naming this process while no one holds its native lock. Call
    // it only while holding the settings write lock: the energy plug-in's
    // writers create the lock only while they hold that, so none of them is
    // between creating the lock and writing its id.
    static void releaseAbandoned(const QString &settingsFilePath);

private:
    static bool namesLiveProcess(const QLockFile &lock);
};

#endif // SETTINGSLOCK_H

#ifndef SETTINGSLOCK_H
#define SETTINGSLOCK_H

#include <QString>

class QLockFile;

// The lock that QSettings keeps beside a file it writes, "<file>.lock" in
// QLockFile's format (process id, application name, host name, one a line).
// A process stopped between creating the lock and writing its id leaves it
// empty, and QLockFile waits for a lock that names no process until the lock
// is 30 s old. A process stopped while it writes keeps the lock's native
// lock, and QLockFile waits for it for as long as it stays stopped.
class SettingsLock
{
public:
    static QString pathBeside(const QString &settingsFilePath);

    // Removes the lock beside the settings file when no running process holds
    // it: empty, unreadable, naming a process that no longer runs on this
    // host, naming this process while no one holds its native lock, or naming
    // a process of this host that is stopped (a signal or a debugger). Call
    // it only while holding the settings write lock: the energy plug-in's
    // writers create the lock only while they hold that, so none of them is
    // between creating the lock and writing its id.
    static void releaseAbandoned(const QString &settingsFilePath);

private:
    enum class Holder { None, Running, Stopped };

    static Holder holderNamedIn(const QLockFile &lock, qint64 *processId);
    static bool isStopped(qint64 processId);
};

#endif // SETTINGSLOCK_H

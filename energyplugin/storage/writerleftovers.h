#ifndef WRITERLEFTOVERS_H
#define WRITERLEFTOVERS_H

#include <QString>
#include <QStringList>

class QLockFile;
class SettingsWriteLock;

// What writers of a stored file leave beside it when they are stopped during
// a write: the copies of the energy plug-in's writers (see SettingsCopy), and
// the lock that QSettings keeps beside a file it writes itself, "<file>.lock"
// in QLockFile's format (process id, application name, host name, one a
// line). A process stopped between creating that lock and writing its id
// leaves it empty, and QLockFile waits for a lock that names no process until
// the lock is 30 s old.
class WriterLeftovers
{
public:
    static QString qtLockOf(const QString &fileName);

    // Whether a copy or a Qt lock lies beside the file, a live writer's or not.
    static bool lieBeside(const QString &fileName, const QString &target);

    // Removes what no live writer holds. Copies: the plug-in's writers make
    // them while they hold the settings write lock, so where this hold took
    // the folder's lock, they are a stopped writer's (a writer that could not
    // lock the folder may lose its copy, and warns that its write failed); and
    // so are the ones under this process's id in any case, as this process
    // makes one copy of a file at a time. Qt's lock beside the file: when it
    // is empty, unreadable, names a process that no longer runs on this host,
    // or names this process while no one holds its native lock (an earlier
    // run under the same id).
    static void remove(const QString &fileName, const QString &target,
                       const SettingsWriteLock &lock);

private:
    static QStringList copiesBeside(const QString &target, bool ownOnly);
    static void releaseAbandonedQtLock(const QString &fileName);
    static bool namesLiveProcess(const QLockFile &lock);
};

#endif // WRITERLEFTOVERS_H

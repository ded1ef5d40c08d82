#ifndef WRITERLEFTOVERS_H
#define WRITERLEFTOVERS_H

#include <QString>
#include <QStringList>

class QLockFile;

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

    // Whether a stopped writer's copy, or Qt's lock, lies beside the file.
    static bool lieBeside(const QString &fileName, const QString &target);

    // Removes what no live writer holds. Copies: those under this process's
    // id, as this process makes one copy of a file at a time, and those whose
    // process no longer runs. A running process's copy stays, also where the
    // folder's lock is held: a writer that could not lock the folder writes
    // without it, and a copy taken from under it before Qt read it would
    // replace the file with the write's changes alone. Qt's lock beside
    // the file: when it is empty, unreadable, names a process that no longer
    // runs on this host, or names this process while no one holds its native
    // lock (an earlier run under the same id).
    static void remove(const QString &fileName, const QString &target);

private:
    // The copies that no running process of this host holds.
    static QStringList abandonedCopies(const QString &target);
    static void releaseAbandonedQtLock(const QString &fileName);
    static bool namesLiveProcess(const QLockFile &lock);
    static bool runs(qint64 processId);
};

#endif // WRITERLEFTOVERS_H

#ifndef WRITERLEFTOVERS_H
#define WRITERLEFTOVERS_H

#include <QByteArrayList>
#include <QString>

class QLockFile;

// What writers of a stored file leave beside it when they are stopped during
// a write, found by one listing of the file's folder: the names that the
// energy plug-in's writers make (see SettingsCopy), "<file>.writing-<process
// id>" and Qt's save file "….XXXXXX", lock "….lock" and lock removal lock
// "….lock.rmlock" of it, each a file; and the lock that QSettings keeps beside
// a file it writes itself, "<file>.lock" in QLockFile's format (process id,
// application name, host name, one a line). A process stopped between
// creating that lock and writing its id leaves it empty, and QLockFile waits
// for a lock that names no process until the lock is 30 s old. Nothing else
// beside the file is touched, whatever its name.
class WriterLeftovers
{
public:
    WriterLeftovers(const QString &fileName, const QString &target);

    static QString qtLockOf(const QString &fileName);

    bool isEmpty() const { return m_abandonedCopies.isEmpty() && !m_qtLockBeside; }

    // Removes what no live writer holds, and logs each removal. Copies: those
    // under this process's id, as this process makes one copy of a file at a
    // time, and those whose process no longer runs. A running process's copy
    // stays, also where the folder's lock is held: a writer that could not
    // lock the folder writes without it, and a copy taken from under it before
    // Qt read it would replace the file with the write's changes alone. Qt's
    // lock beside the file: when it is empty, unreadable, names a process that
    // no longer runs on this host, or names this process while no one holds
    // its native lock (an earlier run under the same id).
    void remove() const;

private:
    // The process id in a name that a writer makes; 0 for any other name.
    static qint64 writerOf(const QByteArray &name, const QByteArray &copyPrefix);
    void releaseAbandonedQtLock() const;
    static bool namesLiveProcess(const QLockFile &lock);
    static bool runs(qint64 processId);

    const QString m_fileName;
    QByteArrayList m_abandonedCopies;
    bool m_qtLockBeside = false;
};

#endif // WRITERLEFTOVERS_H

#ifndef WRITERLEFTOVERS_H
#define WRITERLEFTOVERS_H

#include <QByteArrayList>
#include <QString>

class QLockFile;

// What writers of a stored file leave beside it when they are stopped during
// a write, found by one listing of the file's folder: the names that the
// energy plug-in's writers make (see SettingsCopy), "<file>.writing-<process
// id>" and Qt's save file "….XXXXXX", lock "….lock" and lock removal lock
// "….lock.rmlock" of it, each a regular file; and the lock that QSettings
// keeps beside a file it writes itself, "<file>.lock" in QLockFile's format
// (process id, application name, host name, one a line), where it is a
// regular file. A process stopped between creating that lock and writing its
// id leaves it empty, and QLockFile waits for a lock that names no process
// until the lock is 30 s old. Nothing else beside the file is touched,
// whatever its name.
//
// The plug-in's writers make their names only while they hold the settings
// write lock, so whoever holds it may remove every such name: a process that
// made one then is stopped or gone, whatever its id means in this process's
// view (a core in a container of its own may be process 1 there too).
class WriterLeftovers
{
public:
    WriterLeftovers(const QString &fileName, const QString &target);

    static QString qtLockOf(const QString &fileName);
    // Whether an entry stands at the name that is not a regular file, which
    // Qt would open (a FIFO blocks it) or fail to create its lock at.
    static bool isOtherThanFile(const QString &name, QString *kind = nullptr);

    bool isEmpty() const { return m_copies.isEmpty() && !m_qtLockBeside; }

    // For a holder of the settings write lock: removes the writers' names,
    // and Qt's lock beside the file where it is empty, unreadable, names a
    // process that no longer runs on this host, or names this process while
    // no one holds its native lock (an earlier run under the same id). Logs
    // each removal.
    void remove() const;

private:
    static bool isWriterName(const QByteArray &name, const QByteArray &copyPrefix);
    void releaseAbandonedQtLock() const;
    static bool namesLiveProcess(const QLockFile &lock);

    const QString m_fileName;
    QByteArrayList m_copies;
    bool m_qtLockBeside = false;
};

#endif // WRITERLEFTOVERS_H

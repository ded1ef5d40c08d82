#include "settingswritelock.h"
#include "settingscopy.h"
#include "tevraenergylogging.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRecursiveMutex>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Another core's write of a large energy.conf holds the lock for tens of
// milliseconds; a holder that keeps it for seconds is stopped or hangs. Two
// seconds delay a minute cycle or an overload check once, without skipping it.
constexpr int waitBoundMs = 2000;
constexpr int pollIntervalMs = 5;

// Device and inode.
using FolderId = QPair<quint64, quint64>;

struct FolderLock
{
    int descriptor = -1;
    int holds = 0;
};

QHash<FolderId, FolderLock> &folderLocks()
{
    static QHash<FolderId, FolderLock> locks;
    return locks;
}

// The folders whose lock another process kept past a wait, each with the time
// since that wait began.
QHash<FolderId, QElapsedTimer> &heldElsewhere()
{
    static QHash<FolderId, QElapsedTimer> folders;
    return folders;
}

// 0 once locked, else the error of the last try.
int lockWithin(int descriptor, int waitMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            return 0;
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK || waited.elapsed() >= waitMs)
            return error;
        QThread::msleep(pollIntervalMs);
    }
}

void warnUnlocked(const QString &folder, const QString &settingsFilePath, int error)
{
    qCWarning(dcTevraEnergy()) << "Cannot lock the folder" << folder
                               << "against the other writers of" << settingsFilePath << ":"
                               << qUtf8Printable(QString::fromLocal8Bit(std::strerror(error))
                                                 + QLatin1Char('.'));
}

bool take(int descriptor, const FolderId &folderId, const QString &folder,
          const QString &settingsFilePath)
{
    QHash<FolderId, QElapsedTimer> &held = heldElsewhere();
    const auto heldBefore = held.constFind(folderId);
    const bool waitedBefore = heldBefore != held.constEnd();
    QElapsedTimer waited;
    waited.start();
    const int error = lockWithin(descriptor, waitedBefore ? 0 : waitBoundMs);
    if (error == 0) {
        held.remove(folderId);
        return true;
    }
    if (error != EWOULDBLOCK) {
        warnUnlocked(folder, settingsFilePath, error);
        return false;
    }
    if (waitedBefore) {
        qCWarning(dcTevraEnergy())
            << "The folder" << folder << "has been locked by another process for"
            << qUtf8Printable(QString::number(heldBefore->elapsed() / 1000.0, 'f', 1))
            << "s; storing in" << settingsFilePath
            << "without the lock and without waiting, until the lock is free again.";
        return false;
    }
    held.insert(folderId, waited);
    qCWarning(dcTevraEnergy())
        << "Waited" << qUtf8Printable(QString::number(waited.elapsed() / 1000.0, 'f', 1))
        << "s for another process to let go of its lock on the folder" << folder << "; storing in"
        << settingsFilePath
        << "without the lock. Later writes in the folder do not wait for it until it is free "
           "again.";
    return false;
}

} // namespace

SettingsWriteLock::SettingsWriteLock(const QString &settingsFilePath, Waiting waiting)
{
    processMutex().lock();
    // QSettings creates a missing folder when it writes.
    QDir().mkpath(QFileInfo(settingsFilePath).absolutePath());
    const QString folder = QFileInfo(SettingsCopy::targetOf(settingsFilePath)).absolutePath();
    const int descriptor
        = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status;
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0) {
        warnUnlocked(folder, settingsFilePath, errno);
        if (descriptor >= 0)
            ::close(descriptor);
        return;
    }
    m_folderId = FolderId(status.st_dev, status.st_ino);
    m_counted = true;
    FolderLock &lock = folderLocks()[m_folderId];
    if (lock.holds++ > 0) {
        ::close(descriptor);
        return;
    }
    lock.descriptor = descriptor;
    m_outermost = waiting == Waiting::None ? ::flock(descriptor, LOCK_EX | LOCK_NB) == 0
                                           : take(descriptor, m_folderId, folder, settingsFilePath);
}

QRecursiveMutex &SettingsWriteLock::processMutex()
{
    static QRecursiveMutex mutex;
    return mutex;
}

SettingsWriteLock::~SettingsWriteLock()
{
    if (m_counted) {
        FolderLock &lock = folderLocks()[m_folderId];
        if (--lock.holds == 0) {
            ::close(lock.descriptor);
            folderLocks().remove(m_folderId);
        }
    }
    processMutex().unlock();
}

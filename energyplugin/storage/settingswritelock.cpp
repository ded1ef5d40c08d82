#include "settingswritelock.h"
#include "tevraenergylogging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRecursiveMutex>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

struct FolderLock
{
    int descriptor = -1;
    int holds = 0;
};

// Threads of one process wait here, as flock() does not set them apart.
QRecursiveMutex &processMutex()
{
    static QRecursiveMutex mutex;
    return mutex;
}

QHash<QString, FolderLock> &folderLocks()
{
    static QHash<QString, FolderLock> locks;
    return locks;
}

int lockFolder(const QString &folder)
{
    // QSettings creates a missing folder when it writes.
    QDir().mkpath(folder);
    const int descriptor
        = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    int result;
    do
        result = ::flock(descriptor, LOCK_EX);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return descriptor;
    ::close(descriptor);
    return -1;
}

} // namespace

SettingsWriteLock::SettingsWriteLock(const QString &settingsFilePath)
    : m_folder(QFileInfo(settingsFilePath).absolutePath())
{
    processMutex().lock();
    FolderLock &lock = folderLocks()[m_folder];
    if (lock.holds++ > 0)
        return;
    lock.descriptor = lockFolder(m_folder);
    m_outermost = lock.descriptor >= 0;
    if (!m_outermost)
        qCWarning(dcTevraEnergy())
            << "Cannot lock the folder" << m_folder << "against the other writers of"
            << settingsFilePath << "; what a stopped writer left beside it stays there.";
}

SettingsWriteLock::~SettingsWriteLock()
{
    FolderLock &lock = folderLocks()[m_folder];
    if (--lock.holds == 0) {
        if (lock.descriptor >= 0)
            ::close(lock.descriptor);
        folderLocks().remove(m_folder);
    }
    processMutex().unlock();
}

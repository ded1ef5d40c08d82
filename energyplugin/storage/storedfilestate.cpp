/*
 * Reads a file's device, inode, size and modification time through stat or fstat into a
 * StoredFileState, compares states by identity plus size and millisecond time, and can push a
 * replaced file's time one millisecond past an earlier state.
 */
#include "storedfilestate.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

StoredFileState StoredFileState::of(const QString &fileName)
{
    struct stat status = {};
    // stat follows a symbolic link, so this is the state of its target.
    return fromStatus(::stat(QFile::encodeName(fileName).constData(), &status), status);
}

StoredFileState StoredFileState::of(int descriptor)
{
    struct stat status = {};
    return fromStatus(descriptor < 0 ? -1 : ::fstat(descriptor, &status), status);
}

// In milliseconds, as QSettings compares them.
StoredFileState StoredFileState::fromStatus(int result, const struct stat &status)
{
    StoredFileState state;
    // A failed call keeps size -1, which exists() reads as no file, with device and inode 0.
    if (result != 0)
        return state;
    state.m_device = status.st_dev;
    state.m_inode = status.st_ino;
    state.m_size = status.st_size;
    // Example: 5 s and 2,500,000 ns give 5002 ms; anything below a millisecond is dropped.
    state.m_modifiedMs = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
    return state;
}

bool StoredFileState::isSameFile(const StoredFileState &other) const
{
    return exists() == other.exists() && m_device == other.m_device && m_inode == other.m_inode;
}

bool StoredFileState::operator==(const StoredFileState &other) const
{
    return isSameFile(other) && m_size == other.m_size && m_modifiedMs == other.m_modifiedMs;
}

void StoredFileState::advancePast(const QString &fileName, const StoredFileState &before)
{
    // Nothing is done when there was no earlier file or its time already moved past.
    if (!before.exists() || of(fileName).m_modifiedMs > before.m_modifiedMs)
        return;
    const qint64 milliseconds = before.m_modifiedMs + 1;
    // UTIME_OMIT keeps the access time; 5002 ms becomes 5003, set as 5 s and 3,000,000 ns.
    const timespec times[2]
        = {{0, UTIME_OMIT}, {time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000}};
    ::utimensat(AT_FDCWD, QFile::encodeName(fileName).constData(), times, 0);
}

#include "storedfilestate.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

StoredFileState StoredFileState::of(const QString &fileName)
{
    const QFileInfo file(fileName);
    StoredFileState state;
    if (file.exists()) {
        state.m_size = file.size();
        state.m_modified = file.lastModified();
    }
    return state;
}

bool StoredFileState::operator==(const StoredFileState &other) const
{
    return m_size == other.m_size && m_modified == other.m_modified;
}

void StoredFileState::advancePast(const QString &fileName, const StoredFileState &before)
{
    if (!before.m_modified.isValid() || of(fileName).m_modified > before.m_modified)
        return;
    const qint64 milliseconds = before.m_modified.toMSecsSinceEpoch() + 1;
    const timespec times[2]
        = {{0, UTIME_OMIT}, {time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000}};
    ::utimensat(AT_FDCWD, QFile::encodeName(fileName).constData(), times, 0);
}

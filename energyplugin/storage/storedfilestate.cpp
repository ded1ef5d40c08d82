#include "storedfilestate.h"

#include <QFileInfo>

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

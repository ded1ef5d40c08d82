#ifndef STOREDFILESTATE_H
#define STOREDFILESTATE_H

#include <QDateTime>
#include <QString>

// What tells one state of a file on disk from another without reading it: its
// size and modification time. A file that does not exist has a state too.
class StoredFileState
{
public:
    StoredFileState() = default;

    static StoredFileState of(const QString &fileName);

    bool operator==(const StoredFileState &other) const;
    bool operator!=(const StoredFileState &other) const { return !(*this == other); }

private:
    qint64 m_size = -1;
    QDateTime m_modified;
};

#endif // STOREDFILESTATE_H

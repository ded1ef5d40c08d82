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

    // Gives a file that a write has just replaced a modification time later
    // than it had in the state `before`, where the write left it the same: the
    // kernel's file clock moves in steps of some milliseconds, and QSettings in
    // every process keeps its parse of a file whose size and modification
    // time are as they were.
    static void advancePast(const QString &fileName, const StoredFileState &before);

    bool exists() const { return m_size >= 0; }

    bool operator==(const StoredFileState &other) const;
    bool operator!=(const StoredFileState &other) const { return !(*this == other); }

private:
    qint64 m_size = -1;
    QDateTime m_modified;
};

#endif // STOREDFILESTATE_H

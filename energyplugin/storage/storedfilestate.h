#ifndef STOREDFILESTATE_H
#define STOREDFILESTATE_H

#include <QString>

// What tells one state of a file on disk from another without reading it:
// which file it is (device and inode: a write that replaces a file makes a
// new one) and its size and modification time (an edit in place). A file that
// does not exist has a state too. A symbolic link stands for its target.
class StoredFileState
{
public:
    StoredFileState() = default;

    static StoredFileState of(const QString &fileName);
    // Of the file open on the descriptor; none for -1.
    static StoredFileState of(int descriptor);

    // Gives a file that a write has just replaced a modification time later
    // than it had in the state `before`, where the write left it the same: the
    // kernel's file clock moves in steps of some milliseconds, and QSettings in
    // every process keeps its parse of a file whose size and modification
    // time are as they were.
    static void advancePast(const QString &fileName, const StoredFileState &before);

    bool exists() const { return m_size >= 0; }
    qint64 size() const { return m_size; }
    // Whether both are the one file, which may have changed in between.
    bool isSameFile(const StoredFileState &other) const;

    bool operator==(const StoredFileState &other) const;
    bool operator!=(const StoredFileState &other) const { return !(*this == other); }

private:
    static StoredFileState fromStatus(int result, const struct stat &status);

    quint64 m_device = 0;
    quint64 m_inode = 0;
    qint64 m_size = -1;
    qint64 m_modifiedMs = 0;
};

#endif // STOREDFILESTATE_H

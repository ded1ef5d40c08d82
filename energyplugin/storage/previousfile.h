#ifndef PREVIOUSFILE_H
#define PREVIOUSFILE_H

#include <QString>

// A stored file as it was before a write, kept beside it as
// "<file>.before-write" (a hard link, or a copy where no link can be made)
// until the write is checked: a write can fail and still replace the file, and
// the kept file then puts it back. Create one right before the write; when it
// goes out of scope, it lets go of the kept file unless that was put back.
// A kept file that a stopped process left is dealt with first: removed when
// it holds what the file holds, else set aside under a name of its own.
// Where the file is a symbolic link, the file it leads to is kept, beside it.
class PreviousFile
{
public:
    explicit PreviousFile(const QString &fileName);
    ~PreviousFile();
    PreviousFile(const PreviousFile &) = delete;
    PreviousFile &operator=(const PreviousFile &) = delete;

    // Whether the file as it was is kept; also true when there was no file.
    bool isKept() const { return m_state != State::NotKept; }
    // Puts the file as it was back in its place (removes the file where
    // there was none). When that fails, the kept file stays under its name.
    bool putBack();
    QString fileName() const { return m_fileName; }
    QString keptName() const { return m_keptName; }

private:
    enum class State { NoFile, Kept, NotKept, PutBack };

    bool setAsideAbandoned() const;

    const QString m_fileName;
    const QString m_keptName;
    State m_state = State::NotKept;
};

#endif // PREVIOUSFILE_H

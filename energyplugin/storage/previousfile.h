#ifndef PREVIOUSFILE_H
#define PREVIOUSFILE_H

#include "storedfilestate.h"

#include <QString>

class QSettings;
class SettingsWriteLock;

// A stored file as it was before a write, kept beside it as
// "<file>.before-write" (a hard link, or a copy where no link can be made)
// until the write is checked: a write can fail and still replace the file, and
// the kept file then puts it back. Create one right before the write, while
// holding the settings write lock, and settle() it after the write; when it
// goes out of scope, it lets go of the kept file unless that was put back.
// Where the file is a symbolic link, the file it leads to is kept, beside it.
//
// A kept file that the lock's holder finds was left by a stopped writer. It
// is removed, unless the file may have lost something in the stopped write
// (it ends within a line, or lacks a key that the kept file has): then it
// stays as "<file>.interrupted-write", in place of an earlier such copy.
class PreviousFile
{
public:
    PreviousFile(const QString &fileName, const SettingsWriteLock &lock);
    // Deals with a kept file that a stopped writer left beside the file, as a
    // write does, also for an opening that need not write; call it holding
    // the lock. Returns whether no kept file is left beside the file.
    static bool clearAbandoned(const QString &fileName, const SettingsWriteLock &lock);
    // Whether a kept file lies beside the file: a writer's, live or stopped.
    static bool isKeptBeside(const QString &fileName);
    ~PreviousFile();
    PreviousFile(const PreviousFile &) = delete;
    PreviousFile &operator=(const PreviousFile &) = delete;

    // Whether the file as it was is kept; also true when there was no file.
    bool isKept() const { return m_state != State::NotKept; }
    QString keptName() const { return m_keptName; }

    // Checks the write, `written` being a settings object on the file outside
    // any group. Where the file on disk is not all that Qt wrote, puts the
    // file as it was back in its place (removes the file where there was
    // none) and warns that the change holds only until the next start.
    void settle(const QSettings &written);

private:
    // LeftBeside: the kept file could not be put back, and stays for the user.
    enum class State { NoFile, Kept, NotKept, PutBack, LeftBeside };

    bool putBack();
    void warnNotStored();
    static bool setAsideAbandoned(const QString &fileName, const QString &keptName);
    static bool mayHaveLostInStoppedWrite(const QString &fileName, const QString &keptName);
    static void removeStoppedSaveFile(const QString &fileName, const QString &keptName);

    const QString m_fileName;
    const QString m_keptName;
    StoredFileState m_before;
    State m_state = State::NotKept;
};

#endif // PREVIOUSFILE_H

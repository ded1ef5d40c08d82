#ifndef SETTINGSCOPY_H
#define SETTINGSCOPY_H

#include "storedfilestate.h"

#include <QString>

// The copy of a stored file that a write changes and checks beside the file,
// "<file>.writing-<process id>", before it is renamed over the file at once
// and whole: the file as it was stays in place until the new one holds. Qt
// writes the copy through a save file "<copy>.XXXXXX" that it renames onto
// the copy, and takes the lock "<copy>.lock" meanwhile; every file named so
// is a writer's (see WriterLeftovers). A copy that does not replace the file
// is removed when this goes out of scope.
class SettingsCopy
{
public:
    // Unchanged: nothing wrote the copy. Outdated: the file is no longer the
    // one the copy was made of, as a writer that takes no lock (an editor)
    // stored it meanwhile.
    enum class Replacement { Replaced, Unchanged, Outdated, Failed };

    // `target`: the file itself, not a symbolic link to it.
    explicit SettingsCopy(const QString &target);
    ~SettingsCopy();
    SettingsCopy(const SettingsCopy &) = delete;
    SettingsCopy &operator=(const SettingsCopy &) = delete;

    // The file that a write of `fileName` replaces: Qt's save file follows
    // symbolic links, and a rename over the link would cut it.
    static QString targetOf(const QString &fileName);

    QString name() const { return m_name; }

    // Makes the copy: a second name of the file (a hard link, for which no
    // byte need be free), or a copy of its bytes where the file begins with a
    // byte-order mark, which the copy leaves out, or where no link can be
    // made. Where there is no file, neither is there a copy until Qt writes
    // one. Returns false, with what failed in `failure`, when it cannot be
    // made, as where its name or its lock's is taken by what it may not remove.
    bool make(QString *failure);

    // Renames the copy over the file, where something wrote the copy, while
    // the file is still the one it was made of. It takes the file's owner,
    // group and mode first, each where the process may set them, and is
    // otherwise left as Qt wrote it.
    Replacement replaceFile(QString *failure);

private:
    bool removeFromOwnName(const QString &name, QString *failure) const;
    bool copyBytes(QString *failure);
    static int openToRead(const QString &fileName);
    void keepOwnerAndMode(const QByteArray &copyName) const;

    const QString m_target;
    const QString m_name;
    // The file that the copy was made of, as it was then, held open while
    // this lives: deleted meanwhile, it would give its inode, by which it is
    // told apart, to the next new file.
    StoredFileState m_source;
    int m_sourceDescriptor = -1;
};

#endif // SETTINGSCOPY_H

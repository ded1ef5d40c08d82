#ifndef FILEBESIDE_H
#define FILEBESIDE_H

#include <QDateTime>
#include <QString>

// Names beside a stored file, for what is kept of it there.
class FileBeside
{
public:
    // A name that no file has yet, for a copy that must not overwrite an
    // earlier one: "<file><suffix>", else "<file><suffix>-2" and so on.
    static QString spareName(const QString &fileName, const QString &suffix);

    // Gives the file a second name, which keeps it as it is when a write
    // replaces the file: a hard link, or a copy where no link can be made.
    static bool keepAs(const QString &fileName, const QString &name);

    // Whether the two names lead to one file (hard links of each other).
    static bool isSameFile(const QString &fileName, const QString &name);

    // Removes what Qt's save file left of a write that was stopped before it
    // replaced the file: "<file>.XXXXXX" (six letters or digits), written
    // while the stopped write can have run. Other files of such a name are
    // not the write's, and stay.
    static void removeSaveFilesSince(const QString &fileName, const QDateTime &writeBegan);
};

#endif // FILEBESIDE_H

#ifndef FAILEDACCESSCAUSE_H
#define FAILEDACCESSCAUSE_H

#include <QString>

// Finds why QSettings failed an access to a settings file, which it reports
// only as an access error: makes the calls that it makes on the file and its
// folder once more, in its order, and names the first that fails with the
// error the system reported, as in: writing a new file in the folder "..."
// failed: No space left on device.
class FailedAccessCause
{
public:
    // Opening and reading the file; empty when both succeed now, also where
    // there is no file, which QSettings reads as empty.
    static QString ofRead(const QString &fileName);
    // Opening the file for writing; empty when it succeeds, or where there
    // is no file.
    static QString ofOpeningForWriting(const QString &fileName);
    // Opening the file for writing, then creating and writing a new file
    // beside it, as the lock and the save file are. Where each succeeds when
    // tried again, it says so.
    static QString ofWrite(const QString &fileName);

    // A call on a file or folder that failed, in the form that the causes
    // take: what was done, on which name, and the error.
    // Writes all of `content` to a new file's descriptor and syncs it; empty
    // when that succeeds, else the failed write in the file's folder.
    static QString ofWritingNewFile(int descriptor, const QByteArray &content,
                                    const QString &folder);

    static QString failedCall(const QString &call, const QString &name, const QString &error);
    static QString failedCall(const QString &call, const QString &name, int error);

private:
    static QString ofNewFileBeside(const QString &fileName);
};

#endif // FAILEDACCESSCAUSE_H

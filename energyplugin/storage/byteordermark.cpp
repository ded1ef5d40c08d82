#include "byteordermark.h"
#include "failedaccesscause.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray mark("\xEF\xBB\xBF");

} // namespace

bool ByteOrderMark::beginsFile(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) && file.read(mark.size()) == mark;
}

bool ByteOrderMark::removeFrom(const QString &fileName, QByteArray &content, QString *failure)
{
    if (!content.startsWith(mark))
        return true;
    const QByteArray withoutMark = content.mid(mark.size());
    // Unbuffered, a failed write fails the commit, which then leaves the file
    // as it is.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        || file.write(withoutMark) != withoutMark.size()) {
        *failure = FailedAccessCause::failedCall(QStringLiteral("writing a file to replace"),
                                                 fileName, file.errorString());
        return false;
    }
    if (!keepModeAndOwner(file.handle(), fileName, failure))
        return false;
    if (!file.commit()) {
        *failure = FailedAccessCause::failedCall(QStringLiteral("replacing"), fileName,
                                                 file.errorString());
        return false;
    }
    content = withoutMark;
    return true;
}

// The replacement is a new file of this process. It takes the file's owner
// and group before its mode, as a change of owner may clear the mode's
// set-user and set-group bits.
bool ByteOrderMark::keepModeAndOwner(int descriptor, const QString &fileName, QString *failure)
{
    const auto callFailed = [&](const char *call) {
        *failure = FailedAccessCause::failedCall(QString::fromLatin1(call), fileName,
                                                 qt_error_string(errno));
        return false;
    };
    struct stat original = {};
    struct stat replacement = {};
    if (::stat(QFile::encodeName(fileName).constData(), &original) != 0
        || ::fstat(descriptor, &replacement) != 0)
        return callFailed("reading the owner and mode of");
    const bool sameOwner
        = original.st_uid == replacement.st_uid && original.st_gid == replacement.st_gid;
    if (!sameOwner && ::fchown(descriptor, original.st_uid, original.st_gid) != 0)
        return callFailed("giving the owner and group to the replacement of");
    if (::fchmod(descriptor, original.st_mode & 07777) != 0)
        return callFailed("giving the mode to the replacement of");
    return true;
}

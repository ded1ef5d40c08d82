/*
 * Repeats QSettings' file calls with the POSIX open, read, mkostemp, write and fsync calls, to
 * name the first that fails along with its errno text. The read check opens the file and reads one
 * byte. The write check opens the file for writing, then creates, unlinks, fills and syncs a
 * temporary file beside it. ofWrite chains these and stops at the first non-empty cause.
 */
#include "failedaccesscause.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

QString FailedAccessCause::ofRead(const QString &fileName)
{
    const int descriptor = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    // ENOENT gives an empty cause, since a missing file reads as empty; errno is passed on before
    // any other call can change it.
    if (descriptor < 0)
        return errno == ENOENT ? QString() : failedCall(QStringLiteral("opening"), fileName, errno);
    // A directory opens, and fails at the first read.
    char byte = 0;
    const bool read = ::read(descriptor, &byte, 1) >= 0;
    // Saved before close(), which may overwrite errno.
    const int error = errno;
    ::close(descriptor);
    return read ? QString() : failedCall(QStringLiteral("reading"), fileName, error);
}

QString FailedAccessCause::ofOpeningForWriting(const QString &fileName)
{
    const int descriptor = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CLOEXEC);
    // A missing file passes, like a successful open; any other open error is the cause.
    if (descriptor < 0 && errno != ENOENT)
        return failedCall(QStringLiteral("opening for writing"), fileName, errno);
    if (descriptor >= 0)
        ::close(descriptor);
    return QString();
}

QString FailedAccessCause::ofWrite(const QString &fileName)
{
    QString cause = ofOpeningForWriting(fileName);
    if (cause.isEmpty())
        cause = ofNewFileBeside(fileName);
    // Every check passed on this second try, so the failure did not last.
    if (cause.isEmpty())
        cause = QStringLiteral("QSettings failed an access to it that succeeds when tried again");
    return cause;
}

// Written with what a lock holds, so that a write of a few bytes fails here
// where it failed for the lock.
QString FailedAccessCause::ofNewFileBeside(const QString &fileName)
{
    const QString folder = QFileInfo(fileName).absolutePath();
    // mkostemp replaces the six X's in this buffer in place, so name then holds the path it
    // created.
    QByteArray name = QFile::encodeName(fileName + QStringLiteral(".access-XXXXXX"));
    const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0)
        return failedCall(QStringLiteral("creating a file in the folder"), folder, errno);
    // Written while unnamed, it leaves nothing behind.
    ::unlink(name.constData());
    const QByteArray lockContent = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
        + QCoreApplication::applicationName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8()
        + '\n';
    const QString cause = ofWritingNewFile(descriptor, lockContent, folder);
    ::close(descriptor);
    return cause;
}

QString FailedAccessCause::ofWritingNewFile(int descriptor, const QByteArray &content,
                                            const QString &folder)
{
    qint64 written = 0;
    ssize_t bytes = 0;
    // Loops because write() may write fewer bytes than asked; it stops at the first return of 0 or
    // -1.
    while (written < content.size()
           && (bytes = ::write(descriptor, content.constData() + written,
                               size_t(content.size() - written)))
               > 0)
        written += bytes;
    // A short write or a failed fsync both fall through to report errno from the last call.
    if (written == content.size() && ::fsync(descriptor) == 0)
        return QString();
    return failedCall(QStringLiteral("writing a new file in the folder"), folder, errno);
}

QString FailedAccessCause::failedCall(const QString &call, const QString &name,
                                      const QString &error)
{
    return QStringLiteral("%1 \"%2\" failed: %3").arg(call, name, error);
}

QString FailedAccessCause::failedCall(const QString &call, const QString &name, int error)
{
    return failedCall(call, name, qt_error_string(error));
}

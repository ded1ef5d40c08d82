#include "writerleftovers.h"
#include "tevraenergylogging.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#include <algorithm>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The kernel's highest process id: a larger number in a name is not a
// writer's.
constexpr qint64 processIdLimit = 4194303;

// In ASCII, whatever the locale.
bool isDigit(char character)
{
    return character >= '0' && character <= '9';
}

bool isLetterOrDigit(char character)
{
    return isDigit(character) || (character >= 'a' && character <= 'z')
        || (character >= 'A' && character <= 'Z');
}

bool allOf(const QByteArray &text, bool (*test)(char))
{
    return std::all_of(text.cbegin(), text.cend(), test);
}

bool isRegularFile(const QByteArray &path)
{
    struct stat status = {};
    return ::lstat(path.constData(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

WriterLeftovers::WriterLeftovers(const QString &fileName, const QString &target)
    : m_fileName(fileName)
    , m_qtLockBeside(isRegularFile(QFile::encodeName(qtLockOf(fileName))))
{
    const QFileInfo file(target);
    const QByteArray folder = QFile::encodeName(file.absolutePath()) + '/';
    const QByteArray copyPrefix = QFile::encodeName(file.fileName() + QStringLiteral(".writing-"));
    DIR *listing = ::opendir(folder.constData());
    if (!listing)
        return;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name
            = QByteArray::fromRawData(entry->d_name, int(std::strlen(entry->d_name)));
        if (isWriterName(name, copyPrefix) && isRegularFile(folder + name))
            m_copies.append(folder + name);
    }
    ::closedir(listing);
}

QString WriterLeftovers::qtLockOf(const QString &fileName)
{
    return fileName + QStringLiteral(".lock");
}

bool WriterLeftovers::isOtherThanFile(const QString &name, QString *kind)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(name).constData(), &status) != 0 || S_ISREG(status.st_mode))
        return false;
    if (kind)
        *kind = S_ISDIR(status.st_mode) ? QStringLiteral("a folder")
            : S_ISLNK(status.st_mode)   ? QStringLiteral("a symbolic link")
            : S_ISFIFO(status.st_mode)  ? QStringLiteral("a FIFO")
                                        : QStringLiteral("no regular file");
    return true;
}

void WriterLeftovers::remove() const
{
    for (const QByteArray &copy : m_copies) {
        if (::unlink(copy.constData()) == 0)
            qCInfo(dcTevraEnergy()) << "Removed" << QFile::decodeName(copy)
                                    << "that a writer which no longer runs left beside the file.";
    }
    if (m_qtLockBeside)
        releaseAbandonedQtLock();
}

// A process id as a process has it (digits without a leading zero, up to the
// limit) and an ending that a writer gives: none (the copy), Qt's lock of it
// and the lock Qt takes to remove a stale one, or Qt's save file.
bool WriterLeftovers::isWriterName(const QByteArray &name, const QByteArray &copyPrefix)
{
    if (!name.startsWith(copyPrefix))
        return false;
    const int dot = name.indexOf('.', copyPrefix.size());
    const QByteArray digits = name.mid(copyPrefix.size(), dot < 0 ? -1 : dot - copyPrefix.size());
    const QByteArray ending = dot < 0 ? QByteArray() : name.mid(dot);
    const bool saveFile = ending.size() == 7 && allOf(ending.mid(1), isLetterOrDigit);
    if (digits.isEmpty() || digits.size() > 7 || digits.startsWith('0') || !allOf(digits, isDigit)
        || !(ending.isEmpty() || ending == ".lock" || ending == ".lock.rmlock" || saveFile))
        return false;
    return digits.toLongLong() <= processIdLimit;
}

void WriterLeftovers::releaseAbandonedQtLock() const
{
    const QString lockFilePath = qtLockOf(m_fileName);
    if (!isRegularFile(QFile::encodeName(lockFilePath)))
        return;
    QLockFile lock(lockFilePath);
    if (namesLiveProcess(lock))
        return;
    // Removal takes the lock file's native lock first, so that a writer of
    // another program that holds it keeps it.
    if (lock.removeStaleLockFile())
        qCWarning(dcTevraEnergy()) << "Removed the abandoned settings lock" << lockFilePath;
}

bool WriterLeftovers::namesLiveProcess(const QLockFile &lock)
{
    qint64 processId = 0;
    QString hostName;
    QString applicationName;
    if (!lock.getLockInfo(&processId, &hostName, &applicationName))
        return false;
    // A process on another host cannot be looked up from here.
    if (!hostName.isEmpty() && hostName != QSysInfo::machineHostName())
        return true;
    // This process is only opening the file, so an earlier run under the same
    // id left the lock: a service that always runs as process 1 finds its own
    // id after a restart. Should this process hold the lock after all, its
    // native lock keeps it. A process of another user runs too, though it may
    // not be signalled.
    return processId != QCoreApplication::applicationPid() && processId > 0
        && (::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM);
}

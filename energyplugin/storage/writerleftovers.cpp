#include "writerleftovers.h"
#include "tevraenergylogging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSysInfo>

#include <cerrno>
#include <csignal>

QString WriterLeftovers::qtLockOf(const QString &fileName)
{
    return fileName + QStringLiteral(".lock");
}

bool WriterLeftovers::lieBeside(const QString &fileName, const QString &target)
{
    return QFileInfo::exists(qtLockOf(fileName)) || !abandonedCopies(target).isEmpty();
}

void WriterLeftovers::remove(const QString &fileName, const QString &target)
{
    const QString folder = QFileInfo(target).absolutePath() + QLatin1Char('/');
    for (const QString &copy : abandonedCopies(target))
        QFile::remove(folder + copy);
    releaseAbandonedQtLock(fileName);
}

// "<file>.writing-<process id>", and Qt's save file and lock beside it, of
// this process or of one that no longer runs.
QStringList WriterLeftovers::abandonedCopies(const QString &target)
{
    const QFileInfo file(target);
    const QRegularExpression copyName(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(file.fileName())
                                            + QStringLiteral("\\.writing-([0-9]+)(\\..*)?")));
    QStringList copies = file.dir().entryList({file.fileName() + QStringLiteral(".writing-*")},
                                              QDir::Files | QDir::Hidden | QDir::System);
    copies.erase(std::remove_if(copies.begin(), copies.end(),
                                [&copyName](const QString &name) {
                                    const QRegularExpressionMatch match = copyName.match(name);
                                    if (!match.hasMatch())
                                        return true;
                                    const qint64 processId = match.captured(1).toLongLong();
                                    return processId != QCoreApplication::applicationPid()
                                        && runs(processId);
                                }),
                 copies.end());
    return copies;
}

void WriterLeftovers::releaseAbandonedQtLock(const QString &fileName)
{
    const QString lockFilePath = qtLockOf(fileName);
    if (!QFileInfo::exists(lockFilePath))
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
    // native lock keeps it.
    return processId != QCoreApplication::applicationPid() && runs(processId);
}

// A process of another user runs too, though it may not be signalled.
bool WriterLeftovers::runs(qint64 processId)
{
    return processId > 0 && (::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM);
}

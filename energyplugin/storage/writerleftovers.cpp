#include "writerleftovers.h"
#include "settingswritelock.h"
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
    return QFileInfo::exists(qtLockOf(fileName)) || !copiesBeside(target, false).isEmpty();
}

void WriterLeftovers::remove(const QString &fileName, const QString &target,
                             const SettingsWriteLock &lock)
{
    const QString folder = QFileInfo(target).absolutePath() + QLatin1Char('/');
    for (const QString &copy : copiesBeside(target, !lock.isOutermost()))
        QFile::remove(folder + copy);
    releaseAbandonedQtLock(fileName);
}

// "<file>.writing-<process id>", and Qt's save file and lock beside it.
QStringList WriterLeftovers::copiesBeside(const QString &target, bool ownOnly)
{
    const QFileInfo file(target);
    const QString processId
        = ownOnly ? QString::number(QCoreApplication::applicationPid()) : QStringLiteral("[0-9]+");
    const QRegularExpression copyName(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(file.fileName()) + QStringLiteral("\\.writing-") + processId
        + QStringLiteral("(\\..*)?")));
    QStringList copies = file.dir().entryList({file.fileName() + QStringLiteral(".writing-*")},
                                              QDir::Files | QDir::Hidden | QDir::System);
    copies.erase(std::remove_if(
                     copies.begin(), copies.end(),
                     [&copyName](const QString &name) { return !copyName.match(name).hasMatch(); }),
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
    if (processId == QCoreApplication::applicationPid())
        return false;
    return ::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}

#include "settingslock.h"
#include "tevraenergylogging.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#include <cerrno>
#include <csignal>

QString SettingsLock::pathBeside(const QString &settingsFilePath)
{
    return settingsFilePath + QStringLiteral(".lock");
}

void SettingsLock::releaseAbandoned(const QString &settingsFilePath)
{
    const QString lockFilePath = pathBeside(settingsFilePath);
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

bool SettingsLock::namesLiveProcess(const QLockFile &lock)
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

#include "settingslock.h"
#include "tevraenergylogging.h"

#include <QCoreApplication>
#include <QFile>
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
    qint64 processId = 0;
    switch (holderNamedIn(lock, &processId)) {
    case Holder::Running:
        return;
    case Holder::Stopped:
        // Its native lock stays with it, so the lock file goes by its name. A
        // holder that is let go on later finds its write replaced by others.
        if (QFile::remove(lockFilePath))
            qCWarning(dcTevraEnergy())
                << "Removed the settings lock" << lockFilePath << "of the stopped process"
                << processId << "; QSettings would wait for it for as long as it stays stopped.";
        return;
    case Holder::None:
        // Removal takes the lock file's native lock first, so that a writer of
        // another program that holds it keeps it.
        if (lock.removeStaleLockFile())
            qCWarning(dcTevraEnergy()) << "Removed the abandoned settings lock" << lockFilePath;
        return;
    }
}

SettingsLock::Holder SettingsLock::holderNamedIn(const QLockFile &lock, qint64 *processId)
{
    QString hostName;
    QString applicationName;
    if (!lock.getLockInfo(processId, &hostName, &applicationName))
        return Holder::None;
    // A process on another host cannot be looked up from here.
    if (!hostName.isEmpty() && hostName != QSysInfo::machineHostName())
        return Holder::Running;
    // This process is only opening the file, so an earlier run under the same
    // id left the lock: a service that always runs as process 1 finds its own
    // id after a restart. Should this process hold the lock after all, its
    // native lock keeps it.
    if (*processId == QCoreApplication::applicationPid())
        return Holder::None;
    if (::kill(static_cast<pid_t>(*processId), 0) != 0 && errno != EPERM)
        return Holder::None;
    return isStopped(*processId) ? Holder::Stopped : Holder::Running;
}

// Its state in /proc: "T" stopped by a signal, "t" by a debugger.
bool SettingsLock::isStopped(qint64 processId)
{
    QFile status(QStringLiteral("/proc/%1/stat").arg(processId));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    // "<id> (<name>) <state> ...", where the name may hold any character.
    const QByteArray line = status.readLine();
    const int stateAt = line.lastIndexOf(')') + 2;
    const char state = stateAt >= 2 && stateAt < line.size() ? line.at(stateAt) : '\0';
    return state == 'T' || state == 't';
}

#include "settingsfilewrite.h"
#include "failedaccesscause.h"
#include "settingscopy.h"
#include "settingswritelock.h"
#include "tevraenergylogging.h"
#include "writerleftovers.h"
#include "writtenfilecheck.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLockFile>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QScopeGuard>
#include <QSettings>

namespace {

// Writers of other programs hold Qt's lock for the milliseconds of a write;
// one that holds it longer is not waited for without end.
constexpr int qtLockWaitMilliseconds = 2000;

const char *const unstoredWrite
    = "the copy written beside it does not hold what was written to it, as when the disk is "
      "full";

// Where the lock cannot be created, no writer of Qt's can take it either. A
// write that could not take the settings write lock has waited already, for a
// process that may be stopped: it does not wait for Qt's lock as well.
void lockAgainstQt(QLockFile &qtLock, const QString &name, bool mayWait)
{
    const int wait = mayWait ? qtLockWaitMilliseconds : 0;
    if (!qtLock.tryLock(wait) && qtLock.error() == QLockFile::LockFailedError)
        qCWarning(dcTevraEnergy()) << "The settings lock" << name << "is held for more than" << wait
                                   << "ms; writing without it.";
}

} // namespace

SettingsFileWrite::Outcome SettingsFileWrite::store(const QString &fileName, const QString &group,
                                                    bool startEmpty, const Changes &changes,
                                                    QString *failure)
{
    const QString target = SettingsCopy::targetOf(fileName);
    const QMutexLocker locker(&SettingsWriteLock::processMutex());
    if (writing().contains(target)) {
        *failure = QStringLiteral("this process writes it already, in a write that this one is "
                                  "made within");
        return Outcome::NotStored;
    }
    *failure = FailedAccessCause::ofRead(target);
    if (!failure->isEmpty())
        return Outcome::Unreadable;
    writing().insert(target);
    const auto written = qScopeGuard([&target]() { writing().remove(target); });
    const SettingsWriteLock lock(target);
    WriterLeftovers::remove(fileName, target);
    return replace(fileName, target, lock, group, startEmpty, changes, failure)
        ? Outcome::Stored
        : Outcome::NotStored;
}

void SettingsFileWrite::prepareOpening(const QString &fileName)
{
    const QString target = SettingsCopy::targetOf(fileName);
    const QMutexLocker locker(&SettingsWriteLock::processMutex());
    if (writing().contains(target))
        return;
    QString failure;
    // Where Qt fails to store the kept change again, it keeps it.
    if (keptChanges().count(target) > 0
        && store(fileName, QString(), false, nullptr, &failure) != Outcome::Stored
        && keptChanges().count(target) == 0)
        warnNotStored(fileName, failure);
    // Qt's lock beside the file is taken by the plug-in's writers under the
    // settings write lock, and is empty for a moment after it is created.
    if (WriterLeftovers::lieBeside(fileName, target)) {
        const SettingsWriteLock lock(target);
        WriterLeftovers::remove(fileName, target);
    }
}

void SettingsFileWrite::warnNotStored(const QString &fileName, const QString &failure)
{
    qCWarning(dcTevraEnergy()) << "Cannot store settings in" << fileName << ":"
                               << qUtf8Printable(failure + QLatin1Char('.'))
                               << "The file is left as it is; the change holds only until the "
                                  "next start.";
}

bool SettingsFileWrite::replace(const QString &fileName, const QString &target,
                                const SettingsWriteLock &lock, const QString &group,
                                bool startEmpty, const Changes &changes, QString *failure)
{
    // A file that may not be written is not replaced either.
    *failure = FailedAccessCause::ofOpeningForWriting(target);
    if (!failure->isEmpty())
        return false;
    const QString qtLockName = WriterLeftovers::qtLockOf(fileName);
    QLockFile qtLock(qtLockName);
    lockAgainstQt(qtLock, qtLockName, lock.isOutermost());
    SettingsCopy copy(target);
    if (!copy.make(failure))
        return false;
    if ((changes || keptChanges().count(target) > 0)
        && !write(target, copy, group, startEmpty, changes, failure))
        return false;
    return copy.replaceFile(failure);
}

// The copy's settings object stores a change that Qt keeps for it when it is
// created; what Qt wrote it reads outside any group.
bool SettingsFileWrite::write(const QString &target, const SettingsCopy &copy, const QString &group,
                              bool startEmpty, const Changes &changes, QString *failure)
{
    auto written = std::make_unique<QSettings>(copy.name(), QSettings::IniFormat);
    keptChanges().erase(target);
    if (changes) {
        if (startEmpty)
            written->clear();
        written->beginGroup(group);
        changes(*written);
        written->endGroup();
    }
    written->sync();
    if (written->status() == QSettings::AccessError) {
        *failure = FailedAccessCause::ofWrite(copy.name());
        // Qt would store it on its own at the next turn of the event loop,
        // in a new file under the copy's name, past the check and beside the
        // file; only a later write stores it.
        QCoreApplication::removePostedEvents(written.get(), QEvent::UpdateRequest);
        keptChanges()[target] = std::move(written);
        return false;
    }
    if (!WrittenFileCheck::holds(*written)) {
        *failure = QString::fromLatin1(unstoredWrite);
        return false;
    }
    return true;
}

std::map<QString, std::unique_ptr<QSettings>> &SettingsFileWrite::keptChanges()
{
    static std::map<QString, std::unique_ptr<QSettings>> kept;
    return kept;
}

QSet<QString> &SettingsFileWrite::writing()
{
    static QSet<QString> files;
    return files;
}

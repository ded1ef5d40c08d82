#include "settingsfilewrite.h"
#include "failedaccesscause.h"
#include "guardedsettingsfile.h"
#include "settingscopy.h"
#include "settingsformatmemory.h"
#include "settingswritelock.h"
#include "tevraenergylogging.h"
#include "writerleftovers.h"
#include "writtenfilecheck.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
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

// Another writer replaces the file during a write only where the lock's
// holder was stopped; one that does so at every try is not followed further.
constexpr int triesAtMost = 5;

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

// Qt keeps its parse of a small file for as long as the file's size and
// modification time are as they were, and a later copy under the same name
// may match one that did not replace the file; a settings object on the name
// while no file has it drops that parse.
void forgetParseOf(const QString &fileName)
{
    const QSettings none(fileName, QSettings::IniFormat);
}

// A name that no file has yet, for a copy that must not overwrite an earlier
// one: "<file>.malformed", else "<file>.malformed-2" and so on.
QString spareCopyName(const QString &fileName)
{
    const QString base = fileName + QStringLiteral(".malformed");
    QString name = base;
    for (int number = 2; QFileInfo::exists(name); ++number)
        name = base + QLatin1Char('-') + QString::number(number);
    return name;
}

} // namespace

void SettingsFileWrite::store(GuardedSettingsFile &settings, const Changes &changes)
{
    const QString fileName = settings.fileName();
    bool startEmpty = false;
    if (!prepareMalformed(settings, &startEmpty))
        return;
    QString failure;
    switch (run(fileName, settings.group(), startEmpty, changes, &failure)) {
    case Outcome::Stored:
        // What Qt wrote it reads whole.
        SettingsFormatMemory::markSound(fileName);
        settings.sync();
        return;
    case Outcome::Unreadable:
        qCWarning(dcTevraEnergy())
            << "Not storing settings in" << fileName
            << "as it could not be read:" << qUtf8Printable(failure + QLatin1Char('.'))
            << "The file is left as it is.";
        return;
    case Outcome::NotStored:
        warnNotStored(fileName, failure);
        return;
    }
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
        && run(fileName, QString(), false, nullptr, &failure) != Outcome::Stored
        && keptChanges().count(target) == 0)
        warnNotStored(fileName, failure);
    const WriterLeftovers leftovers(fileName, target);
    if (leftovers.isEmpty())
        return;
    // Qt's lock beside the file is taken by the plug-in's writers under the
    // settings write lock, and is empty for a moment after it is created.
    // Where a writer holds the folder, the next write removes the leftovers.
    const SettingsWriteLock lock(target, SettingsWriteLock::Waiting::None);
    if (lock.isOutermost())
        leftovers.remove();
}

bool SettingsFileWrite::removeByteOrderMark(const QString &fileName, QString *failure)
{
    return run(fileName, QString(), false, nullptr, failure) == Outcome::Stored;
}

SettingsFileWrite::Outcome SettingsFileWrite::run(const QString &fileName, const QString &group,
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
    WriterLeftovers(fileName, target).remove();
    return replace(fileName, target, lock, group, startEmpty, changes, failure)
        ? Outcome::Stored
        : Outcome::NotStored;
}

void SettingsFileWrite::warnNotStored(const QString &fileName, const QString &failure)
{
    qCWarning(dcTevraEnergy()) << "Cannot store settings in" << fileName << ":"
                               << qUtf8Printable(failure + QLatin1Char('.'))
                               << "The file is left as it is; the change holds only until the "
                                  "next start.";
}

// A change kept from an earlier write is merged into the first try's copy
// alone; where another writer stored the file meanwhile, it is lost.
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
    bool keptChange = keptChanges().count(target) > 0;
    for (int tries = 1; tries <= triesAtMost; ++tries) {
        const SettingsCopy::Replacement replacement
            = replaceOnce(target, group, startEmpty, changes, keptChange, failure);
        // A settings object on the copy holds a change that Qt keeps.
        if (keptChanges().count(target) == 0)
            forgetParseOf(SettingsCopy::nameFor(target));
        if (replacement != SettingsCopy::Replacement::Outdated)
            return replacement != SettingsCopy::Replacement::Failed;
        if (keptChange)
            qCWarning(dcTevraEnergy())
                << "A change of" << fileName
                << "that an earlier write could not store is lost: another process stored the "
                   "file while it was written. It holds only until the next start.";
        keptChange = false;
    }
    *failure = QStringLiteral("another process stored it while this write was made, at each of "
                              "%1 tries")
                   .arg(triesAtMost);
    return false;
}

SettingsCopy::Replacement SettingsFileWrite::replaceOnce(const QString &target,
                                                         const QString &group, bool startEmpty,
                                                         const Changes &changes, bool keptChange,
                                                         QString *failure)
{
    SettingsCopy copy(target);
    if (!copy.make(failure)
        || ((changes || keptChange) && !write(target, copy, group, startEmpty, changes, failure)))
        return SettingsCopy::Replacement::Failed;
    return copy.replaceFile(failure);
}

// The copy's settings object stores a change that Qt keeps for it when it is
// created; what Qt wrote it reads outside any group. A copy that Qt did not
// write anew holds what the file held, as a user may have written it.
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
    if (copy.isRewritten() && !WrittenFileCheck::holds(*written)) {
        *failure = QString::fromLatin1(unstoredWrite);
        return false;
    }
    return true;
}

// QSettings writes back only what it could read of a malformed file.
bool SettingsFileWrite::prepareMalformed(GuardedSettingsFile &settings, bool *startEmpty)
{
    const QString fileName = settings.fileName();
    if (!SettingsFormatMemory::isMalformed(fileName))
        return true;
    if (settings.malformedFile() == GuardedSettingsFile::MalformedFile::StartAfresh) {
        *startEmpty = true;
        return true;
    }
    const QString copy = spareCopyName(fileName);
    if (!QFile::copy(fileName, copy)) {
        qCWarning(dcTevraEnergy())
            << "Not storing settings in the malformed" << fileName
            << "as a copy of it cannot be kept beside it. The file is left as it is.";
        return false;
    }
    SettingsFormatMemory::markSound(fileName);
    qCWarning(dcTevraEnergy()) << "Kept the malformed" << fileName << "as it was in" << copy
                               << "before storing settings in it; the copy holds what QSettings "
                                  "could not read.";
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

#include "settingsfilewrite.h"
#include "byteordermark.h"
#include "failedaccesscause.h"
#include "settingschange.h"
#include "settingscopy.h"
#include "settingsformatmemory.h"
#include "tevraenergylogging.h"
#include "writerleftovers.h"
#include "writtenfilecheck.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>
#include <QSettings>

namespace {

// Writers of other programs hold Qt's lock for the milliseconds of a write;
// one that holds it longer is not waited for without end.
constexpr int qtLockWaitMilliseconds = 2000;

// The files whose copy Qt keeps a change for that it could not store: it
// stores that change at the next settings object on the copy's name.
QSet<QString> &unstoredCopies()
{
    static QSet<QString> files;
    return files;
}

// Keeps plain QSettings writers of other programs out. An entry at the lock's
// name that is no file is no lock that any writer holds.
void lockAgainstQt(QLockFile &qtLock, const QString &name)
{
    QString kind;
    if (WriterLeftovers::isOtherThanFile(name, &kind)) {
        qCWarning(dcTevraEnergy()) << "The settings lock" << name << "is" << qUtf8Printable(kind)
                                   << "rather than a lock file; writing without it.";
        return;
    }
    if (!qtLock.tryLock(qtLockWaitMilliseconds) && qtLock.error() == QLockFile::LockFailedError)
        qCWarning(dcTevraEnergy()) << "The settings lock" << name << "is held for more than"
                                   << qtLockWaitMilliseconds << "ms; writing without it.";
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

SettingsFileWrite::Result SettingsFileWrite::store(const QString &fileName,
                                                   MalformedFile malformedFile,
                                                   const SettingsChange &change,
                                                   SettingsWriteLock::Waiting waiting)
{
    const QString target = SettingsCopy::targetOf(fileName);
    const SettingsWriteLock lock(target, waiting);
    Result result;
    result.folder = lock.folder();
    result.waitedOut = lock.waitedOut();
    if (lock.state() == SettingsWriteLock::State::HeldElsewhere) {
        result.outcome = Outcome::LockHeld;
        return result;
    }
    if (lock.state() == SettingsWriteLock::State::Held)
        WriterLeftovers(fileName, target).remove();
    result.failure = FailedAccessCause::ofRead(target);
    result.outcome = result.failure.isEmpty()
        ? replace(fileName, target, malformedFile, change, &result.failure)
        : Outcome::Unreadable;
    return result;
}

// Qt's parse of the copy's name stays from the last write that replaced the
// file, and stands for the file as long as no other writer changed it.
SettingsFileWrite::Outcome SettingsFileWrite::replace(const QString &fileName,
                                                      const QString &target,
                                                      MalformedFile malformedFile,
                                                      const SettingsChange &change,
                                                      QString *failure)
{
    QString copyName;
    const Outcome outcome = writeCopy(fileName, target, malformedFile, change, &copyName, failure);
    // What Qt wrote it reads whole.
    if (outcome == Outcome::Stored && !change.isEmpty())
        SettingsFormatMemory::markSound(fileName);
    if (outcome != Outcome::Stored && outcome != Outcome::NothingToStore
        && !unstoredCopies().contains(target))
        forgetParseOf(copyName);
    return outcome;
}

// A file that holds the change already is not written, whatever its layout;
// one that begins with a byte-order mark is, without the mark.
SettingsFileWrite::Outcome SettingsFileWrite::writeCopy(const QString &fileName,
                                                        const QString &target,
                                                        MalformedFile malformedFile,
                                                        const SettingsChange &change,
                                                        QString *copyName, QString *failure)
{
    const bool mayHoldChange
        = !unstoredCopies().contains(target) && !ByteOrderMark::beginsFile(target);
    SettingsCopy copy(target);
    *copyName = copy.name();
    if (!copy.make(failure)) {
        QSettings current(target, QSettings::IniFormat);
        return mayHoldChange && change.isHeldBy(current) ? Outcome::NothingToStore
                                                         : Outcome::NotStored;
    }
    QSettings written(copy.name(), QSettings::IniFormat);
    if (mayHoldChange && change.isHeldBy(written))
        return Outcome::NothingToStore;
    bool startEmpty = false;
    if (!prepareMalformed(fileName, malformedFile, &startEmpty, failure))
        return Outcome::NotStored;
    // A file that may not be written is not replaced either.
    *failure = FailedAccessCause::ofOpeningForWriting(target);
    if (!failure->isEmpty())
        return Outcome::NotStored;
    QLockFile qtLock(WriterLeftovers::qtLockOf(fileName));
    lockAgainstQt(qtLock, WriterLeftovers::qtLockOf(fileName));
    if (!change.isEmpty() && !write(written, copy, target, startEmpty, change, failure))
        return unstoredCopies().contains(target) ? Outcome::Unwritten : Outcome::NotStored;
    switch (copy.replaceFile(failure)) {
    case SettingsCopy::Replacement::Replaced:
    case SettingsCopy::Replacement::Unchanged:
        return Outcome::Stored;
    case SettingsCopy::Replacement::Outdated:
        return Outcome::Outdated;
    case SettingsCopy::Replacement::Failed:
        break;
    }
    return Outcome::NotStored;
}

// What Qt wrote it reads outside any group. A change that Qt could not store
// at all stays in its cache of the copy, which stores it at the next settings
// object on the copy's name; the change made again after it leaves the same.
bool SettingsFileWrite::write(QSettings &written, const SettingsCopy &copy, const QString &target,
                              bool startEmpty, const SettingsChange &change, QString *failure)
{
    if (startEmpty)
        written.clear();
    change.applyTo(written);
    written.sync();
    if (written.status() == QSettings::AccessError) {
        *failure = FailedAccessCause::ofWrite(copy.name());
        unstoredCopies().insert(target);
        return false;
    }
    unstoredCopies().remove(target);
    if (!WrittenFileCheck::holds(written)) {
        *failure = QStringLiteral("the copy written beside it does not hold what was written to "
                                  "it, as when the disk is full");
        return false;
    }
    return true;
}

// QSettings writes back only what it could read of a malformed file.
bool SettingsFileWrite::prepareMalformed(const QString &fileName, MalformedFile malformedFile,
                                         bool *startEmpty, QString *failure)
{
    if (!SettingsFormatMemory::isMalformed(fileName))
        return true;
    if (malformedFile == MalformedFile::StartAfresh) {
        *startEmpty = true;
        return true;
    }
    const QString copy = spareCopyName(fileName);
    if (!QFile::copy(fileName, copy)) {
        *failure = QStringLiteral("it is malformed, and a copy of it cannot be kept beside it as "
                                  "\"%1\"")
                       .arg(copy);
        return false;
    }
    SettingsFormatMemory::markSound(fileName);
    qCWarning(dcTevraEnergy()) << "Kept the malformed" << fileName << "as it was in" << copy
                               << "before storing settings in it; the copy holds what QSettings "
                                  "could not read.";
    return true;
}

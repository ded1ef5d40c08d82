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

#include <sys/stat.h>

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

// Keeps plain QSettings writers of other programs out. Such a writer holds
// Qt's lock for the milliseconds of a write: one that holds it longer is
// waited for once, by a write that may wait, and then written past. An entry
// at the lock's name, or at the name at which Qt removes a stale lock, that
// is not a file is no lock that any writer holds, and Qt would block reading
// a FIFO there.
void lockAgainstQt(QLockFile &qtLock, const QString &name, bool mayWait)
{
    for (const QString &entry : {name, name + QStringLiteral(".rmlock")}) {
        QString kind;
        if (WriterLeftovers::isOtherThanFile(entry, &kind)) {
            qCWarning(dcTevraEnergy())
                << "The settings lock" << entry << "is" << qUtf8Printable(kind)
                << "rather than a lock file; writing without it.";
            return;
        }
    }
    static QSet<QPair<quint64, quint64>> waitedOut;
    struct stat status = {};
    const QPair<quint64, quint64> held = ::stat(QFile::encodeName(name).constData(), &status) == 0
        ? qMakePair(quint64(status.st_dev), quint64(status.st_ino))
        : qMakePair(quint64(0), quint64(0));
    const bool wait = mayWait && !waitedOut.contains(held);
    if (qtLock.tryLock(wait ? qtLockWaitMilliseconds : 0)
        || qtLock.error() != QLockFile::LockFailedError || !wait)
        return;
    waitedOut.insert(held);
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

SettingsFileWrite::SettingsFileWrite(const QString &fileName, MalformedFile malformedFile,
                                     const SettingsChange &change, bool mayWait)
    : m_fileName(fileName)
    , m_target(SettingsCopy::targetOf(fileName))
    , m_malformedFile(malformedFile)
    , m_change(change)
    , m_mayWait(mayWait)
{ }

SettingsFileWrite::Result SettingsFileWrite::store(const QString &fileName,
                                                   MalformedFile malformedFile,
                                                   const SettingsChange &change,
                                                   SettingsWriteLock::Waiting waiting)
{
    SettingsFileWrite write(fileName, malformedFile, change,
                            waiting != SettingsWriteLock::Waiting::None);
    const SettingsWriteLock lock(write.m_target, waiting);
    Result result;
    result.folder = lock.folder();
    result.waitedOut = lock.waitedOut();
    if (lock.state() == SettingsWriteLock::State::HeldElsewhere) {
        result.outcome = Outcome::LockHeld;
        return result;
    }
    if (lock.state() == SettingsWriteLock::State::Held)
        WriterLeftovers(fileName, write.m_target).remove();
    result.failure = FailedAccessCause::ofRead(write.m_target);
    if (result.failure.isEmpty()) {
        result.outcome = write.replace();
        result.failure = write.m_failure;
    } else {
        result.outcome = Outcome::Unreadable;
    }
    result.qtKeepsChange = unstoredCopies().contains(write.m_target);
    return result;
}

// Qt's parse of the copy's name stays from the last write that replaced the
// file, and stands for the file as long as no other writer changed it.
SettingsFileWrite::Outcome SettingsFileWrite::replace()
{
    QString copyName;
    const Outcome outcome = writeCopy(&copyName);
    // What Qt wrote it reads whole.
    if (outcome == Outcome::Stored && !m_change.isEmpty())
        SettingsFormatMemory::markSound(m_fileName);
    if (outcome != Outcome::Stored && outcome != Outcome::NothingToStore
        && !unstoredCopies().contains(m_target))
        forgetParseOf(copyName);
    return outcome;
}

// A file that holds the change already is not written, whatever its layout;
// one that begins with a byte-order mark is, without the mark.
SettingsFileWrite::Outcome SettingsFileWrite::writeCopy(QString *copyName)
{
    const bool mayHoldChange
        = !unstoredCopies().contains(m_target) && !ByteOrderMark::beginsFile(m_target);
    SettingsCopy copy(m_target);
    *copyName = copy.name();
    if (!copy.make(&m_failure)) {
        QSettings current(m_target, QSettings::IniFormat);
        return mayHoldChange && m_change.isHeldBy(current) ? Outcome::NothingToStore
                                                           : Outcome::NotStored;
    }
    QSettings written(copy.name(), QSettings::IniFormat);
    if (mayHoldChange && m_change.isHeldBy(written))
        return Outcome::NothingToStore;
    bool startEmpty = false;
    if (!prepareMalformed(&startEmpty))
        return Outcome::NotStored;
    // A file that may not be written is not replaced either.
    m_failure = FailedAccessCause::ofOpeningForWriting(m_target);
    if (!m_failure.isEmpty())
        return Outcome::NotStored;
    const QString qtLockName = WriterLeftovers::qtLockOf(m_fileName);
    QLockFile qtLock(qtLockName);
    lockAgainstQt(qtLock, qtLockName, m_mayWait);
    if (!m_change.isEmpty() && !write(written, copy, startEmpty))
        return Outcome::NotStored;
    switch (copy.replaceFile(&m_failure)) {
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
bool SettingsFileWrite::write(QSettings &written, const SettingsCopy &copy, bool startEmpty)
{
    if (startEmpty)
        written.clear();
    m_change.applyTo(written);
    written.sync();
    if (written.status() == QSettings::AccessError) {
        m_failure = FailedAccessCause::ofWrite(copy.name());
        unstoredCopies().insert(m_target);
        return false;
    }
    unstoredCopies().remove(m_target);
    if (!WrittenFileCheck::holds(written)) {
        m_failure = QStringLiteral("the copy written beside it does not hold what was written to "
                                   "it, as when the disk is full");
        return false;
    }
    return true;
}

// QSettings writes back only what it could read of a malformed file. A file
// changed since it was opened is looked at here, under the lock.
bool SettingsFileWrite::prepareMalformed(bool *startEmpty)
{
    SettingsFormatMemory::lookAt(m_fileName, m_malformedFile);
    if (!SettingsFormatMemory::isMalformed(m_fileName))
        return true;
    if (m_malformedFile == MalformedFile::StartAfresh) {
        *startEmpty = true;
        return true;
    }
    const QString copy = spareCopyName(m_fileName);
    if (!QFile::copy(m_fileName, copy)) {
        m_failure = QStringLiteral("it is malformed, and a copy of it cannot be kept beside it "
                                   "as \"%1\"")
                        .arg(copy);
        return false;
    }
    SettingsFormatMemory::markSound(m_fileName);
    qCWarning(dcTevraEnergy()) << "Kept the malformed" << m_fileName << "as it was in" << copy
                               << "before storing settings in it; the copy holds what QSettings "
                                  "could not read.";
    return true;
}

#include "settingsfileguard.h"
#include "failedaccesscause.h"
#include "filebeside.h"
#include "previousfile.h"
#include "settingsformatmemory.h"
#include "tevraenergylogging.h"
#include "writtenfilecheck.h"

#include <QFile>
#include <QFileInfo>

namespace {

const char *const unstoredWrite
    = "the file on disk does not hold what was written to it, as when the disk is full.";

const QString copySuffix = QStringLiteral(".malformed");

} // namespace

void SettingsFileGuard::write(GuardedSettingsFile &settings,
                              const std::function<void(QSettings &)> &changes)
{
    const QString fileName = settings.fileName();
    if (settings.status() == QSettings::AccessError) {
        warnNotWritten(fileName);
        return;
    }
    if (!SettingsFormatMemory::removeByteOrderMark(fileName))
        return;
    PreviousFile previous(fileName);
    if (!previous.isKept()) {
        qCWarning(dcTevraEnergy())
            << "Not storing settings in" << fileName
            << "as the file as it is cannot be kept beside it in" << previous.keptName()
            << "until the write is checked:"
            << qUtf8Printable(FailedAccessCause::ofWrite(fileName) + QLatin1Char('.'))
            << "The file is left as it is.";
        return;
    }
    // Shares the caller's parse of the file, outside the caller's group: after
    // the write it holds what Qt wrote.
    const QSettings whole(fileName, QSettings::IniFormat);
    if (!prepareMalformed(settings))
        return;
    changes(settings);
    settings.sync();
    if (settings.status() == QSettings::AccessError) {
        unstored().insert(fileName);
        qCWarning(dcTevraEnergy())
            << "Cannot store settings in" << fileName << ":"
            << qUtf8Printable(FailedAccessCause::ofWrite(fileName) + QLatin1Char('.'))
            << "The change holds only until the next start.";
        return;
    }
    if (!WrittenFileCheck::holds(whole))
        putBack(previous);
}

QString SettingsFileGuard::prepareOpen(const QString &fileName)
{
    if (unstored().isEmpty())
        return fileName;
    // As QSettings names the file it opens.
    const QString absolutePath = QFileInfo(fileName).absoluteFilePath();
    if (unstored().contains(absolutePath))
        openings().insert(absolutePath, std::make_shared<PreviousFile>(absolutePath));
    return fileName;
}

void SettingsFileGuard::checkOpen(const GuardedSettingsFile &settings)
{
    const std::shared_ptr<PreviousFile> previous = openings().take(settings.fileName());
    // Qt could not store its change once more, and keeps it.
    if (!previous || settings.status() == QSettings::AccessError)
        return;
    // Stored now, or, should the check fail, given up for the file as it was.
    unstored().remove(settings.fileName());
    if (!WrittenFileCheck::holds(settings))
        putBack(*previous);
}

// Qt 5.15 replaces the file with what reached the disk, even when that is
// not all it wrote.
void SettingsFileGuard::putBack(PreviousFile &previous)
{
    if (previous.putBack()) {
        qCWarning(dcTevraEnergy())
            << "Cannot store settings in" << previous.fileName() << ":" << unstoredWrite
            << "It is put back as it was before the write; the change holds only until the next "
               "start.";
        return;
    }
    qCWarning(dcTevraEnergy()) << "Cannot store settings in" << previous.fileName() << ":"
                               << unstoredWrite
                               << "It cannot be put back as it was before the write, which is "
                                  "kept in"
                               << previous.keptName()
                               << "; the change holds only until the next start.";
}

// QSettings fails an access to a file that cannot be read, and an access that
// stores what an earlier write could not store (Qt keeps it and tries again).
void SettingsFileGuard::warnNotWritten(const QString &fileName)
{
    const QString readFailure = FailedAccessCause::ofRead(fileName);
    if (readFailure.isEmpty()) {
        qCWarning(dcTevraEnergy())
            << "Not storing settings in" << fileName
            << "as an earlier change could not be stored in it:"
            << qUtf8Printable(FailedAccessCause::ofWrite(fileName) + QLatin1Char('.'))
            << "The file is left as it is.";
        return;
    }
    qCWarning(dcTevraEnergy()) << "Not storing settings in" << fileName
                               << "as it could not be read:"
                               << qUtf8Printable(readFailure + QLatin1Char('.'))
                               << "The file is left as it is.";
}

// QSettings writes back only what it could read of a malformed file.
bool SettingsFileGuard::prepareMalformed(GuardedSettingsFile &settings)
{
    const QString fileName = settings.fileName();
    if (!SettingsFormatMemory::isMalformed(fileName))
        return true;
    if (settings.malformedFile() == GuardedSettingsFile::MalformedFile::StartAfresh) {
        settings.clear();
        return true;
    }
    const QString copy = FileBeside::spareName(fileName, copySuffix);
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

void SettingsFileGuard::warnIfMalformed(const GuardedSettingsFile &settings)
{
    const SettingsFormatMemory::Finding finding = SettingsFormatMemory::lookAt(settings.fileName());
    if (!finding.malformed)
        return;
    const char *const outcome
        = settings.malformedFile() == GuardedSettingsFile::MalformedFile::KeepCopy
        ? "The file as it is will be kept beside it before a change is stored in it."
        : "It is written anew at the next change.";
    const char *const malformed
        = "malformed and reads only a part of it; settings stored in the rest may read as absent.";
    const SpanningValue &spanning = finding.spanningValue;
    if (spanning.isFound()) {
        qCWarning(dcTevraEnergy())
            << "QSettings finds" << settings.fileName() << malformed << "On line" << spanning.line()
            << "it reads the value of" << spanning.key()
            << "together with the lines after it: a double quote is not closed on that line, or "
               "a backslash ends it."
            << outcome;
        return;
    }
    qCWarning(dcTevraEnergy()) << "QSettings finds" << settings.fileName() << malformed << outcome;
}

QSet<QString> &SettingsFileGuard::unstored()
{
    static QSet<QString> files;
    return files;
}

QHash<QString, std::shared_ptr<PreviousFile>> &SettingsFileGuard::openings()
{
    static QHash<QString, std::shared_ptr<PreviousFile>> previousFiles;
    return previousFiles;
}

void SettingsFileGuard::warnIfUnreadable(const QSettings &settings)
{
    if (settings.status() == QSettings::AccessError)
        qCWarning(dcTevraEnergy())
            << "The stored settings in" << settings.fileName()
            << "are not used, since it cannot be read:"
            << qUtf8Printable(FailedAccessCause::ofRead(settings.fileName()) + QLatin1Char('.'));
}

#include "settingsfileguard.h"
#include "failedaccesscause.h"
#include "filebeside.h"
#include "previousfile.h"
#include "settingsformatmemory.h"
#include "settingslock.h"
#include "settingswritelock.h"
#include "tevraenergylogging.h"

#include <QFile>
#include <QFileInfo>

namespace {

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
    const SettingsWriteLock lock(fileName);
    SettingsLock::releaseAbandoned(fileName);
    if (!SettingsFormatMemory::removeByteOrderMark(fileName))
        return;
    PreviousFile previous(fileName, lock);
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
        SettingsOpening::noteUnstoredChange(fileName);
        qCWarning(dcTevraEnergy())
            << "Cannot store settings in" << fileName << ":"
            << qUtf8Printable(FailedAccessCause::ofWrite(fileName) + QLatin1Char('.'))
            << "The change holds only until the next start.";
        return;
    }
    previous.settle(whole);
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

void SettingsFileGuard::warnIfUnreadable(const QSettings &settings)
{
    if (settings.status() == QSettings::AccessError)
        qCWarning(dcTevraEnergy())
            << "The stored settings in" << settings.fileName()
            << "are not used, since it cannot be read:"
            << qUtf8Printable(FailedAccessCause::ofRead(settings.fileName()) + QLatin1Char('.'));
}

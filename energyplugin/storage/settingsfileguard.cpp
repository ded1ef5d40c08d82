#include "settingsfileguard.h"
#include "settingsformatmemory.h"
#include "tevraenergylogging.h"

#include <QFile>

namespace {

// QSettings tells no more than that an access failed.
const char *const accessFailure
    = "the file or its folder cannot be read or written (a directory in its place, or "
      "missing permissions).";

const QString copySuffix = QStringLiteral(".malformed");

} // namespace

void SettingsFileGuard::write(GuardedSettingsFile &settings,
                              const std::function<void(QSettings &)> &changes)
{
    if (settings.status() == QSettings::AccessError) {
        qCWarning(dcTevraEnergy())
            << "Not storing settings in" << settings.fileName()
            << "as it could not be read:" << accessFailure << "The file is left as it is.";
        return;
    }
    if (!prepareMalformed(settings))
        return;
    changes(settings);
    settings.sync();
    if (settings.status() == QSettings::AccessError)
        qCWarning(dcTevraEnergy())
            << "Cannot store settings in" << settings.fileName() << ":" << accessFailure
            << "The change holds only until the next start.";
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
    const QString copy = keepCopy(fileName);
    if (copy.isEmpty()) {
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

QString SettingsFileGuard::keepCopy(const QString &fileName)
{
    const QString base = fileName + copySuffix;
    QString copy = base;
    for (int number = 2; QFile::exists(copy); ++number)
        copy = base + QLatin1Char('-') + QString::number(number);
    return QFile::copy(fileName, copy) ? copy : QString();
}

void SettingsFileGuard::warnIfMalformed(const GuardedSettingsFile &settings)
{
    if (!SettingsFormatMemory::lookAt(settings.fileName()))
        return;
    const char *const outcome
        = settings.malformedFile() == GuardedSettingsFile::MalformedFile::KeepCopy
        ? "The file as it is will be kept beside it before a change is stored in it."
        : "It is written anew at the next change.";
    qCWarning(dcTevraEnergy()) << "QSettings finds" << settings.fileName()
                               << "malformed and reads only a part of it; settings stored in "
                                  "the rest read as absent."
                               << outcome;
}

void SettingsFileGuard::warnIfUnreadable(const QSettings &settings)
{
    if (settings.status() == QSettings::AccessError)
        qCWarning(dcTevraEnergy()) << "The stored settings in" << settings.fileName()
                                   << "are not used, since it cannot be read:" << accessFailure;
}

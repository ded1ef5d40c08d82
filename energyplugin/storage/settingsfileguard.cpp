/*
 * Guards a QSettings write against a malformed settings file, then runs the checked store and
 * reacts to its outcome. Before anything is stored, a malformed file is either copied aside under
 * a spare name or marked so the write starts from empty, depending on the choice the settings
 * object carries. Only then does SettingsFileWrite::store run. Its outcome decides whether the
 * file is remembered as sound and the object resynced, or a warning is logged and the file left
 * untouched. warnIfUnreadable stands apart and only reports a file that could not be read.
 */
#include "settingsfileguard.h"
#include "failedaccesscause.h"
#include "settingsfilewrite.h"
#include "settingsformatmemory.h"
#include "tevraenergylogging.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A name that no file has yet, for a copy that must not overwrite an earlier
// one: "<file>.malformed", else "<file>.malformed-2" and so on.
QString spareCopyName(const QString &fileName)
{
    const QString base = fileName + QStringLiteral(".malformed");
    QString name = base;
    // For example, when "a.conf.malformed" and "a.conf.malformed-2" both exist, the loop tries
    // "-2", then "-3", and returns "a.conf.malformed-3".
    for (int number = 2; QFileInfo::exists(name); ++number)
        name = base + QLatin1Char('-') + QString::number(number);
    return name;
}

} // namespace

void SettingsFileGuard::write(GuardedSettingsFile &settings,
                              const std::function<void(QSettings &)> &changes)
{
    const QString fileName = settings.fileName();
    bool startEmpty = false;
    // A false return means a malformed file could not be copied aside, so nothing is stored; a
    // sound file always passes with startEmpty left false.
    if (!prepareMalformed(settings, &startEmpty))
        return;
    QString failure;
    switch (SettingsFileWrite::store(fileName, settings.group(), startEmpty, changes, &failure)) {
    case SettingsFileWrite::Outcome::Stored:
        // What Qt wrote it reads whole.
        SettingsFormatMemory::markSound(fileName);
        // markSound runs first, so the state it records is the one just written and a later look
        // does not report the file as malformed again.
        settings.sync();
        return;
    case SettingsFileWrite::Outcome::Unreadable:
        qCWarning(dcTevraEnergy())
            << "Not storing settings in" << fileName
            << "as it could not be read:" << qUtf8Printable(failure + QLatin1Char('.'))
            << "The file is left as it is.";
        return;
    case SettingsFileWrite::Outcome::NotStored:
        SettingsFileWrite::warnNotStored(fileName, failure);
        return;
    }
}

// QSettings writes back only what it could read of a malformed file.
bool SettingsFileGuard::prepareMalformed(GuardedSettingsFile &settings, bool *startEmpty)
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
    // Although the file on disk is still malformed, it now counts as sound: its unread part lives
    // in the copy, and the store may replace it with what QSettings read.
    SettingsFormatMemory::markSound(fileName);
    qCWarning(dcTevraEnergy()) << "Kept the malformed" << fileName << "as it was in" << copy
                               << "before storing settings in it; the copy holds what QSettings "
                                  "could not read.";
    return true;
}

void SettingsFileGuard::warnIfUnreadable(const QSettings &settings)
{
    // Only an access error is reported here; a format error on the same object passes silently.
    if (settings.status() == QSettings::AccessError)
        qCWarning(dcTevraEnergy())
            << "The stored settings in" << settings.fileName()
            << "are not used, since it cannot be read:"
            << qUtf8Printable(FailedAccessCause::ofRead(settings.fileName()) + QLatin1Char('.'));
}

#include "guardedsettingsfile.h"
#include "failedaccesscause.h"
#include "keptsettingschanges.h"
#include "settingsformatmemory.h"
#include "tevraenergylogging.h"

GuardedSettingsFile::GuardedSettingsFile(const QString &fileName, MalformedFile malformedFile)
    : QSettings(fileName, QSettings::IniFormat)
    , m_malformedFile(malformedFile)
{
    KeptSettingsChanges::prepareOpening(fileName, malformedFile);
    warnIfMalformed();
    // A kept change stored, or a byte-order mark removed, replaced the file
    // that this object read.
    sync();
}

void GuardedSettingsFile::store(const SettingsChange &change)
{
    KeptSettingsChanges::store(fileName(), m_malformedFile, change.within(group()));
    sync();
}

void GuardedSettingsFile::warnIfMalformed() const
{
    const SettingsFormatMemory::Finding finding = SettingsFormatMemory::lookAt(fileName());
    if (!finding.malformed)
        return;
    const char *const outcome = m_malformedFile == MalformedFile::KeepCopy
        ? "The file as it is will be kept beside it before a change is stored in it."
        : "It is written anew at the next change.";
    const char *const malformed
        = "malformed and reads only a part of it; settings stored in the rest may read as absent.";
    const IniDamage &damage = finding.damage;
    if (damage.spansLines()) {
        qCWarning(dcTevraEnergy())
            << "QSettings finds" << fileName() << malformed << "On line" << damage.spanningLine()
            << "it reads the value of" << damage.spanningKey()
            << "together with the lines after it: a double quote is not closed on that line, or "
               "a backslash ends it."
            << outcome;
        return;
    }
    qCWarning(dcTevraEnergy()) << "QSettings finds" << fileName() << malformed << outcome;
}

void GuardedSettingsFile::warnIfUnreadable() const
{
    if (status() == QSettings::AccessError)
        qCWarning(dcTevraEnergy())
            << "The stored settings in" << fileName() << "are not used, since it cannot be read:"
            << qUtf8Printable(FailedAccessCause::ofRead(fileName()) + QLatin1Char('.'));
}

/*
 * Wraps QSettings so that opening first settles kept changes and the file's format, and writes go
 * through KeptSettingsChanges. The sync() afterwards rereads the file that those steps may have
 * replaced.
 */
#include "guardedsettingsfile.h"
#include "failedaccesscause.h"
#include "keptsettingschanges.h"
#include "settingsformatmemory.h"
#include "tevraenergylogging.h"

GuardedSettingsFile::GuardedSettingsFile(const QString &fileName, MalformedFile malformedFile)
    : QSettings(fileName, QSettings::IniFormat)
    , m_malformedFile(malformedFile)
{
    // Uses the name as QSettings holds it, so the kept-change table is keyed the same way as in
    // store().
    KeptSettingsChanges::prepareOpening(this->fileName(), malformedFile);
    SettingsFormatMemory::lookAt(this->fileName(), malformedFile);
    // A kept change stored, or a byte-order mark removed, replaced the file
    // that this object read.
    sync();
}

void GuardedSettingsFile::store(const SettingsChange &change)
{
    KeptSettingsChanges::store(fileName(), m_malformedFile, change.within(group()));
    sync();
}

void GuardedSettingsFile::warnIfUnreadable() const
{
    if (status() == QSettings::AccessError)
        qCWarning(dcTevraEnergy())
            << "The stored settings in" << fileName() << "are not used, since it cannot be read:"
            << qUtf8Printable(FailedAccessCause::ofRead(fileName()) + QLatin1Char('.'));
}

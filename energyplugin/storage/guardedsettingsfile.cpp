#include "guardedsettingsfile.h"
#include "settingsfileguard.h"
#include "settingslock.h"

GuardedSettingsFile::GuardedSettingsFile(const QString &fileName, MalformedFile malformedFile)
    : QSettings(SettingsFileGuard::prepareOpen(SettingsLock::releaseAbandoned(fileName)),
                QSettings::IniFormat)
    , m_malformedFile(malformedFile)
{
    SettingsFileGuard::checkOpen(*this);
    SettingsFileGuard::warnIfMalformed(*this);
}

/*
 * Opens energy.conf under the platform settings path in INI format, after releasing an abandoned
 * lock.
 */
#include "energysettings.h"
#include "settingsfileguard.h"
#include "settingslock.h"

#include <tevra/tevrasettings.h>

// The lock release runs inside the base-class initializer, so it happens before QSettings reads
// the file. The malformed-file check runs afterwards.
EnergySettings::EnergySettings()
    : QSettings(SettingsLock::releaseAbandoned(TevraSettings::settingsPath()
                                               + QStringLiteral("/energy.conf")),
                QSettings::IniFormat)
{
    SettingsFileGuard::warnIfMalformed(*this, SettingsFileGuard::MalformedFile::KeepCopy);
}

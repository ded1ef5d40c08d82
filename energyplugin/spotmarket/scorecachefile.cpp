/*
 * Opens the shared score cache as an INI-format QSettings.
 */
#include "scorecachefile.h"
#include "settingsfileguard.h"
#include "settingslock.h"

#include <tevra/tevrasettings.h>

ScoreCacheFile::ScoreCacheFile()
    : QSettings(SettingsLock::releaseAbandoned(path()), QSettings::IniFormat)
{
    SettingsFileGuard::warnIfMalformed(*this, SettingsFileGuard::MalformedFile::StartAfresh);
}

QString ScoreCacheFile::path()
{
    return TevraSettings::cachePath() + QStringLiteral("/tevra-energy-spotmarket-data.cache");
}

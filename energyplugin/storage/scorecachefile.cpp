/*
 * Opens the score cache file in the platform's cache path as a guarded settings file, with
 * StartAfresh as its handling of a malformed file.
 */
#include "scorecachefile.h"

#include <tevra/tevrasettings.h>

ScoreCacheFile::ScoreCacheFile()
    : GuardedSettingsFile(path(), MalformedFile::StartAfresh)
{ }

QString ScoreCacheFile::path()
{
    return TevraSettings::cachePath() + QStringLiteral("/tevra-energy-spotmarket-data.cache");
}

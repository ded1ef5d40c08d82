/*
 * Opens energy.conf under the platform settings path, keeping a copy when malformed.
 */
#include "energysettings.h"

#include <tevra/tevrasettings.h>

EnergySettings::EnergySettings()
    : GuardedSettingsFile(TevraSettings::settingsPath() + QStringLiteral("/energy.conf"),
                          MalformedFile::KeepCopy)
{ }

#include "energysettings.h"

#include <tevra/tevrasettings.h>

EnergySettings::EnergySettings()
    : QSettings(TevraSettings::settingsPath() + QStringLiteral("/energy.conf"),
                QSettings::IniFormat)
{ }

#ifndef ENERGYSETTINGS_H
#define ENERGYSETTINGS_H

#include "guardedsettingsfile.h"

// The user settings file "energy.conf" in the platform's settings path. Create
// one for each access and let it go out of scope; nothing keeps one open.
// It holds what the user stored, so a malformed one is kept beside it before
// it is written.
class EnergySettings : public GuardedSettingsFile
{
    Q_OBJECT

public:
    EnergySettings();
};

#endif // ENERGYSETTINGS_H

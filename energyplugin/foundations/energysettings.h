#ifndef ENERGYSETTINGS_H
#define ENERGYSETTINGS_H

#include <QSettings>

// The user settings file "energy.conf" in the platform's settings path. Create
// one for each access and let it go out of scope; nothing keeps one open.
// Opening it removes a lock that a killed writer left beside it and warns when
// the file is malformed. Writes go through SettingsFileGuard, which tells when
// they cannot be stored and keeps a malformed file before it is replaced.
class EnergySettings : public QSettings
{
    Q_OBJECT

public:
    EnergySettings();
};

#endif // ENERGYSETTINGS_H

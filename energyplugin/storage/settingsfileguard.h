#ifndef SETTINGSFILEGUARD_H
#define SETTINGSFILEGUARD_H

#include "guardedsettingsfile.h"

#include <functional>

// Looks at the outcome of the energy plug-in's accesses to its INI files
// ("energy.conf" and the score cache), which QSettings reports only through
// its status. A file it cannot access (a directory in its place, missing
// permissions) reads as empty, and a write to it is lost. A malformed file
// reads only in part, and a write replaces it with that part. A write on a
// full disk can replace the file with an empty or cut one and report nothing.
class SettingsFileGuard
{
public:
    // Makes the changes within the settings object's group and stores them at
    // once, checked (see SettingsFileWrite); the object then reads what the
    // file holds. When they cannot be stored, the file is left as it is and a
    // warning names the file and what failed; the caller's change then holds
    // only in the running process. A file that cannot be read is not written
    // at all, and a malformed one is first dealt with as its kind asks.
    static void write(GuardedSettingsFile &settings,
                      const std::function<void(QSettings &)> &changes);

    // Logs a warning that the stored settings are not used when the file
    // exists but could not be read.
    static void warnIfUnreadable(const QSettings &settings);

private:
    // Whether the write goes on, and whether it starts from an empty file.
    static bool prepareMalformed(GuardedSettingsFile &settings, bool *startEmpty);
};

#endif // SETTINGSFILEGUARD_H

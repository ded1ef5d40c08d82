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
    // Makes the changes and stores them in the file at once, then checks
    // that the file on disk holds them and puts the file back as it was when
    // it does not; all under the settings write lock, so that the plug-in's
    // writers in other processes neither change the file in between nor take
    // what this one keeps beside it as left by a stopped writer. When they cannot be stored, logs a
    // warning naming the file and the reason; the caller's change then holds only in the running
    // process. A file that could not be read is not written at all: what the
    // settings object holds is not what the file holds. Neither is a file
    // whose earlier change could not be stored, a file that keeps a
    // byte-order mark, a malformed file whose copy cannot be kept, or a file
    // that cannot be kept until the write is checked.
    static void write(GuardedSettingsFile &settings,
                      const std::function<void(QSettings &)> &changes);

    // Logs a warning that the stored settings are not used when the file
    // exists but could not be read.
    static void warnIfUnreadable(const QSettings &settings);

private:
    static void warnNotWritten(const QString &fileName);
    static bool prepareMalformed(GuardedSettingsFile &settings);
};

#endif // SETTINGSFILEGUARD_H

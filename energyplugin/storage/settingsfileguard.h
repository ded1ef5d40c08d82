#ifndef SETTINGSFILEGUARD_H
#define SETTINGSFILEGUARD_H

#include "guardedsettingsfile.h"

#include <functional>

// Looks at the outcome of the energy plug-in's accesses to its INI files
// ("energy.conf" and the score cache), which QSettings reports only through
// its status. A file it cannot access (a directory in its place, missing
// permissions) reads as empty, and a write to it is lost. A malformed file
// reads only in part, and a write replaces it with that part.
class SettingsFileGuard
{
public:
    // Makes the changes and stores them in the file at once. When they cannot
    // be stored, logs a warning naming the file and the reason; the caller's
    // change then holds only in the running process. A file that could not be
    // read is not written at all: what the settings object holds is not what
    // the file holds. Neither is a malformed file whose copy cannot be kept.
    static void write(GuardedSettingsFile &settings,
                      const std::function<void(QSettings &)> &changes);

    // Logs a warning naming the file that the settings object has just opened
    // when QSettings finds it malformed, once for each state of the file.
    static void warnIfMalformed(const GuardedSettingsFile &settings);

    // Logs a warning that the stored settings are not used when the file
    // exists but could not be read.
    static void warnIfUnreadable(const QSettings &settings);

private:
    static bool prepareMalformed(GuardedSettingsFile &settings);
    // Copies the file beside it under a name that no file has yet; returns
    // the copy's name, or an empty text when it cannot be made.
    static QString keepCopy(const QString &fileName);
};

#endif // SETTINGSFILEGUARD_H

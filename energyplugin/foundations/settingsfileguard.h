#ifndef SETTINGSFILEGUARD_H
#define SETTINGSFILEGUARD_H

#include <QSettings>

#include <functional>

// Looks at the outcome of the energy plug-in's accesses to its INI files
// ("energy.conf" and the score cache), which QSettings reports only through
// its status. A file it cannot access (a directory in its place, missing
// permissions) reads as empty, and a write to it is lost.
class SettingsFileGuard
{
public:
    // Makes the changes and stores them in the file at once. When they cannot
    // be stored, logs a warning naming the file and the reason; the caller's
    // change then holds only in the running process. A file that could not be
    // read is not written at all: what the settings object holds is not what
    // the file holds.
    static void write(QSettings &settings, const std::function<void(QSettings &)> &changes);

    // Logs a warning that the stored settings are not used when the file
    // exists but could not be read.
    static void warnIfUnreadable(const QSettings &settings);
};

#endif // SETTINGSFILEGUARD_H

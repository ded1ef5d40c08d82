#ifndef SETTINGSREPARSE_H
#define SETTINGSREPARSE_H

#include <QString>

// Makes this process's QSettings parse a settings file anew at its next
// opening, as a process that starts does. QSettings keeps one parse of a file
// for the whole process, also of a file that it wrote itself, while the
// file's size and time stamp stay; a file that was absent counts as changed.
class SettingsReparse
{
public:
    // Takes the file away, opens it while it is absent and puts its text
    // back. False where the file cannot be read or written again.
    static bool atNextOpen(const QString &path);
};

#endif // SETTINGSREPARSE_H

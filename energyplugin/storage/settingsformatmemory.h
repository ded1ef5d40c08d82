#ifndef SETTINGSFORMATMEMORY_H
#define SETTINGSFORMATMEMORY_H

#include "inidamage.h"
#include "storedfilestate.h"

#include <QHash>
#include <QString>

// Remembers for each INI file whether it is malformed, for as long as the file
// on disk stays as it was then (same size and modification time): QSettings
// rejects a line of it, or reads a value together with the lines after it
// (IniDamage). QSettings parses a file lazily, and would report a malformed
// part (QSettings::FormatError) only on the settings object whose read parses
// that part; its text tells at once.
class SettingsFormatMemory
{
public:
    // What a look at a file found that was not known before.
    struct Finding
    {
        bool malformed = false;
        IniDamage damage;
    };

    // Looks at a file that a settings object has just opened, unless it was
    // looked at as it is on disk.
    static Finding lookAt(const QString &fileName);
    // Whether the file was looked at as it is on disk.
    static bool isKnown(const QString &fileName);
    // Whether the file as it is on disk was found malformed.
    static bool isMalformed(const QString &fileName);
    // Takes the file as it is on disk now as sound, once what QSettings could
    // not read of it is kept elsewhere or given up.
    static void markSound(const QString &fileName);

private:
    struct Look
    {
        StoredFileState state;
        bool malformed = false;
    };

    static QHash<QString, Look> &looks();
};

#endif // SETTINGSFORMATMEMORY_H

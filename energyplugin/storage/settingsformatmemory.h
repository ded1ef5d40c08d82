#ifndef SETTINGSFORMATMEMORY_H
#define SETTINGSFORMATMEMORY_H

#include "storedfilestate.h"

#include <QHash>
#include <QString>

// Remembers for each INI file whether QSettings found it malformed, for as long
// as the file on disk stays as it was then (same size and modification time).
// QSettings parses a file lazily and keeps it parsed for the whole process; it
// reports a malformed part (QSettings::FormatError) only on the settings object
// whose read parses that part, never on one opened while the file is parsed.
class SettingsFormatMemory
{
public:
    // Looks at a file that a settings object has just opened, unless it is
    // known to be sound as it is on disk: a settings object of its own reads all
    // keys, which parses the whole file. As the caller's object shares the
    // parsed file, it never meets the damage itself, and its status keeps
    // telling whether its accesses fail. Returns true when it found the file
    // malformed now and did not know that before.
    static bool lookAt(const QString &fileName);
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

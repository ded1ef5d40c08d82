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
    // What becomes of a malformed file when it is next written.
    enum class MalformedFile {
        // The file as it is stays beside it under a name of its own: it holds
        // what the user stored.
        KeepCopy,
        // The file is written anew without what QSettings read of it: it holds
        // nothing that cannot be made again.
        StartAfresh
    };

    // Looks at a file unless it was looked at as it is on disk, and warns,
    // once for each state of it, where it is malformed.
    static void lookAt(const QString &fileName, MalformedFile malformedFile);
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

    static void warnMalformed(const QString &fileName, MalformedFile malformedFile,
                              const IniDamage &damage);

    static QHash<QString, Look> &looks();
};

#endif // SETTINGSFORMATMEMORY_H

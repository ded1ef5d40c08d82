#ifndef SETTINGSFORMATMEMORY_H
#define SETTINGSFORMATMEMORY_H

#include "spanningvalue.h"
#include "storedfilestate.h"

#include <QHash>
#include <QString>

// Remembers for each INI file whether it is malformed, for as long as the file
// on disk stays as it was then (same size and modification time): QSettings
// found it malformed, or it holds a value that QSettings reads together with
// the lines after it. QSettings parses a file lazily and keeps it parsed for
// the whole process; it reports a malformed part (QSettings::FormatError) only
// on the settings object whose read parses that part, never on one opened
// while the file is parsed.
class SettingsFormatMemory
{
public:
    // What a look at a file found that was not known before.
    struct Finding
    {
        bool malformed = false;
        // The value that takes in the lines after it, where one does.
        SpanningValue spanningValue;
    };

    // Looks at a file that a settings object has just opened, unless it is
    // known to be sound as it is on disk. A new or changed file is read whole
    // and freed of a byte-order mark first; then a settings object of its own
    // reads all keys, which parses the whole file. As the caller's object
    // shares the parsed file, it never meets the damage itself, reads the file
    // as freed of the mark, and its status keeps telling whether its accesses
    // fail.
    static Finding lookAt(const QString &fileName);
    // Frees the file of a byte-order mark that could not be removed when it
    // was looked at, before a write: Qt would store the first key under a name
    // that begins with the mark. Looks at the file anew once it is freed.
    // Returns false, with a warning naming the file, when it keeps the mark.
    static bool removeByteOrderMark(const QString &fileName);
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

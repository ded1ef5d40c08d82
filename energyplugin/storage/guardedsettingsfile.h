#ifndef GUARDEDSETTINGSFILE_H
#define GUARDEDSETTINGSFILE_H

#include "settingsformatmemory.h"

#include <QSettings>

class SettingsChange;

// An INI file of the energy plug-in ("energy.conf", the score cache), opened
// for one access: create one and let it go out of scope. Opening it stores a
// change kept from an earlier write, removes what a stopped writer left
// beside it and frees it of a byte-order mark, where the settings write lock
// is free, and warns when the file is malformed. Its changes are stored
// through store(), never through QSettings' own setters.
class GuardedSettingsFile : public QSettings
{
public:
    using MalformedFile = SettingsFormatMemory::MalformedFile;

    // Stores the change, made within the current group, at once where this
    // process can take the settings write lock, else as soon as it can (see
    // KeptSettingsChanges); this object then reads what the file holds.
    void store(const SettingsChange &change);

    // Logs a warning that the stored settings are not used when the file
    // exists but could not be read.
    void warnIfUnreadable() const;

protected:
    GuardedSettingsFile(const QString &fileName, MalformedFile malformedFile);

private:
    const MalformedFile m_malformedFile;
};

#endif // GUARDEDSETTINGSFILE_H

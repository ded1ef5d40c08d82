#ifndef GUARDEDSETTINGSFILE_H
#define GUARDEDSETTINGSFILE_H

#include <QSettings>

// An INI file of the energy plug-in ("energy.conf", the score cache), opened
// for one access: create one and let it go out of scope. Opening it removes
// what a stopped writer left beside it, stores a change that an earlier write
// could not store, frees a new or changed file of a byte-order mark and warns
// when the file is malformed. Writes go through SettingsFileWrite, which does
// with a malformed file what the file's kind asks.
class GuardedSettingsFile : public QSettings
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

    MalformedFile malformedFile() const { return m_malformedFile; }

    // Logs a warning that the stored settings are not used when the file
    // exists but could not be read.
    void warnIfUnreadable() const;

protected:
    GuardedSettingsFile(const QString &fileName, MalformedFile malformedFile);

private:
    // Once for each state of the file.
    void warnIfMalformed() const;

    const MalformedFile m_malformedFile;
};

#endif // GUARDEDSETTINGSFILE_H

#ifndef KEPTSETTINGSCHANGES_H
#define KEPTSETTINGSCHANGES_H

#include "settingschange.h"
#include "settingsfilewrite.h"

#include <QHash>
#include <QString>

// The changes of the energy plug-in's INI files that could not be stored yet,
// by file, and when each is tried again. A change is stored only while this
// process holds the settings write lock. Where another process holds it past
// the lock's bound, the change is kept, warned once for that holder, and
// stored on the event loop as soon as the lock is free, on the file as it is
// then, so that what the other writer stored stays. A change that Qt could
// not write at all (no space left) is kept and tried again with the next
// write or opening of the file; one that failed otherwise (a read-only file)
// is warned and holds only until the next start. A process that ends with a
// change still kept makes one bounded try, and otherwise names what is lost.
class KeptSettingsChanges
{
public:
    using MalformedFile = SettingsFormatMemory::MalformedFile;

    // Stores the change, after what was kept for the file before.
    static void store(const QString &fileName, MalformedFile malformedFile,
                      const SettingsChange &change);
    // For an opening of the file, without waiting for the lock: stores a kept
    // change, removes what stopped writers left beside the file and frees a
    // new or changed file of a byte-order mark, where any of them is there.
    static void prepareOpening(const QString &fileName, MalformedFile malformedFile);
    // What a change kept for the file does to the key (with its group).
    static SettingsChange::Effect effectOn(const QString &fileName, const QString &key,
                                           QVariant *value);
    // Whether a change of any file waits to be stored.
    static bool isEmpty() { return kept().isEmpty(); }

private:
    struct Kept
    {
        SettingsChange change;
        MalformedFile malformedFile = MalformedFile::KeepCopy;
        // Kept while another writer held the lock, or stored the file.
        bool awaitsOtherWriter = false;
        // Warned as not stored.
        bool warned = false;
    };

    enum class Occasion { Write, Opening, Retry, Exit };

    static void tryToStore(const QString &fileName, Occasion occasion);
    static void warnNotStored(const QString &fileName, const SettingsFileWrite::Result &result,
                              Occasion occasion);
    static void retrySoon();
    static void retry();
    static void storeBeforeExit();
    static QHash<QString, Kept> &kept();
};

#endif // KEPTSETTINGSCHANGES_H

#ifndef SETTINGSFILEWRITE_H
#define SETTINGSFILEWRITE_H

#include "settingscopy.h"

#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class GuardedSettingsFile;
class QSettings;
class SettingsWriteLock;

// The one way in which the energy plug-in writes its INI files ("energy.conf",
// the score cache). QSettings reports their accesses only through its status:
// a file it cannot access reads as empty and a write to it is lost, a
// malformed one reads only in part, and Qt 5.15 writes through a QSaveFile
// that, when the disk is full, replaces the file with the part that reached
// the disk and reports no error.
//
// A write runs under the settings write lock, so that the plug-in's writers
// in other processes take turns. Qt writes a copy beside the file
// (SettingsCopy), which is checked and then renamed over the file while the
// file is still the one the copy was made of; a write that a stall kept past
// the lock makes its change again on what another writer stored meanwhile. A
// change that Qt could not store at all it keeps in its cache of the copy,
// and the next settings object on the copy stores it: at the next write, or
// at the next opening of the file.
class SettingsFileWrite
{
public:
    using Changes = std::function<void(QSettings &)>;

    // Makes the changes within the settings object's group and stores them at
    // once; the object then reads what the file holds. When they cannot be
    // stored, the file is left as it is and a warning names the file and what
    // failed; the caller's change then holds only in the running process. A
    // file that cannot be read is not written at all, and a malformed one is
    // first dealt with as its kind asks. The changes are made once more for
    // each time another writer stored the file meanwhile, up to a bound.
    static void store(GuardedSettingsFile &settings, const Changes &changes);

    // For an opening of the file: removes what stopped writers left beside it
    // where no writer holds the folder now, and stores a kept change; warns
    // where that change is lost.
    static void prepareOpening(const QString &fileName);

    // Stores the file without the byte-order mark that it begins with; false,
    // with what failed in `failure`, where it cannot.
    static bool removeByteOrderMark(const QString &fileName, QString *failure);

private:
    enum class Outcome { Stored, Unreadable, NotStored };

    // Makes the changes within `group`, with a change kept from an earlier
    // write; with `startEmpty`, without what the file holds. No changes:
    // stores only a kept change, and the file freed of a byte-order mark.
    static Outcome run(const QString &fileName, const QString &group, bool startEmpty,
                       const Changes &changes, QString *failure);
    static bool replace(const QString &fileName, const QString &target,
                        const SettingsWriteLock &lock, const QString &group, bool startEmpty,
                        const Changes &changes, QString *failure);
    static SettingsCopy::Replacement replaceOnce(const QString &target, const QString &group,
                                                 bool startEmpty, const Changes &changes,
                                                 bool keptChange, QString *failure);
    static bool write(const QString &target, const SettingsCopy &copy, const QString &group,
                      bool startEmpty, const Changes &changes, QString *failure);
    // Whether the write goes on, and whether it starts from an empty file.
    static bool prepareMalformed(GuardedSettingsFile &settings, bool *startEmpty);
    // Logs that a change could not be stored in the file, and what failed.
    static void warnNotStored(const QString &fileName, const QString &failure);

    // Settings objects on copies whose change Qt keeps, by the file.
    static std::map<QString, std::unique_ptr<QSettings>> &keptChanges();
    // The files that this process writes now; as the settings objects above,
    // used under the settings write lock's process mutex.
    static QSet<QString> &writing();
};

#endif // SETTINGSFILEWRITE_H

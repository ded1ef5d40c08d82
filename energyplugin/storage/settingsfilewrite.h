#ifndef SETTINGSFILEWRITE_H
#define SETTINGSFILEWRITE_H

#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QSettings;
class SettingsCopy;
class SettingsWriteLock;

// One write of a stored INI file, under the settings write lock so that the
// plug-in's writers in other processes take turns. Qt writes a copy beside the
// file (SettingsCopy), which is checked and then renamed over the file, so the
// file as it was stays in place until the new one holds: Qt 5.15 writes
// through a QSaveFile that, when the disk is full, replaces the file it writes
// with the part that reached the disk and reports no error. A change that Qt
// could not store at all it keeps in its cache of the copy, and the next
// settings object on the copy stores it: at the next write, or at the next
// opening of the file.
class SettingsFileWrite
{
public:
    using Changes = std::function<void(QSettings &)>;
    enum class Outcome { Stored, Unreadable, NotStored };

    // Makes the changes within `group` and stores them, with a change kept
    // from an earlier write; with `startEmpty`, without what the file holds.
    // No changes: stores only a kept change, and the file freed of a
    // byte-order mark. Unless stored, `failure` tells what failed and the
    // error the system reported.
    static Outcome store(const QString &fileName, const QString &group, bool startEmpty,
                         const Changes &changes, QString *failure);

    // For an opening of the file: removes what a stopped writer left beside
    // it and stores a kept change; warns where that change is lost.
    static void prepareOpening(const QString &fileName);

    // Logs that a change could not be stored in the file, and what failed.
    static void warnNotStored(const QString &fileName, const QString &failure);

private:
    static bool replace(const QString &fileName, const QString &target,
                        const SettingsWriteLock &lock, const QString &group, bool startEmpty,
                        const Changes &changes, QString *failure);
    static bool write(const QString &target, const SettingsCopy &copy, const QString &group,
                      bool startEmpty, const Changes &changes, QString *failure);

    // Settings objects on copies whose change Qt keeps, by the file.
    static std::map<QString, std::unique_ptr<QSettings>> &keptChanges();
    // The files that this process writes now; as the settings objects above,
    // used under the settings write lock's process mutex.
    static QSet<QString> &writing();
};

#endif // SETTINGSFILEWRITE_H

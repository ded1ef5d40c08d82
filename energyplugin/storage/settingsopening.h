#ifndef SETTINGSOPENING_H
#define SETTINGSOPENING_H

#include <QSet>
#include <QString>

#include <memory>

class PreviousFile;
class QSettings;
class SettingsWriteLock;

// What an opening of one of the energy plug-in's settings files does around
// QSettings' constructor. Before it: a lock that a stopped writer left beside
// the file goes, as QLockFile would wait for an empty one until it is 30 s old,
// and so does the file it kept (see PreviousFile), also where nothing is
// written after. And Qt keeps a change that it could not store in its cache of the file,
// shared by the whole process, and stores it in the constructor of the next
// settings object on the file, where no write is checked: such an opening
// keeps the file as it was, and finishOpening() checks it as a write. All of
// it runs under the settings write lock, which finishOpening() lets go of.
class SettingsOpening
{
public:
    // Notes that Qt keeps a change to the file that it could not store.
    static void noteUnstoredChange(const QString &fileName);
    // Whether Qt keeps such a change, which any settings object that opens
    // the file stores in its constructor.
    static bool keepsUnstoredChange(const QString &fileName);

protected:
    explicit SettingsOpening(const QString &fileName);
    ~SettingsOpening();
    SettingsOpening(const SettingsOpening &) = delete;
    SettingsOpening &operator=(const SettingsOpening &) = delete;

    // Call right after QSettings' constructor, with the object it built.
    void finishOpening(const QSettings &opened);

private:
    static QSet<QString> &unstored();

    std::unique_ptr<SettingsWriteLock> m_lock;
    std::unique_ptr<PreviousFile> m_previous;
};

#endif // SETTINGSOPENING_H

#ifndef SETTINGSWRITELOCK_H
#define SETTINGSWRITELOCK_H

#include <QString>

// Keeps the energy plug-in's other writers of the settings files in a folder
// out, in this process and in any other, for as long as it lives: an advisory
// lock (flock) on the folder. The kernel lets go of it when its holder dies, so
// whatever a writer leaves beside a file while it holds the lock (a kept file,
// QSettings' own lock) is abandoned for sure when another holder finds it.
// Nested holds within one process share one lock; a hold on another thread
// waits.
class SettingsWriteLock
{
public:
    explicit SettingsWriteLock(const QString &settingsFilePath);
    ~SettingsWriteLock();
    SettingsWriteLock(const SettingsWriteLock &) = delete;
    SettingsWriteLock &operator=(const SettingsWriteLock &) = delete;

    // Whether this hold took the lock rather than nesting in a hold of this
    // process: only then is what lies beside the file no live writer's.
    bool isOutermost() const { return m_outermost; }

private:
    const QString m_folder;
    bool m_outermost = false;
};

#endif // SETTINGSWRITELOCK_H

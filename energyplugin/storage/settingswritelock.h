#ifndef SETTINGSWRITELOCK_H
#define SETTINGSWRITELOCK_H

#include <QPair>
#include <QString>

class QRecursiveMutex;

// Keeps the energy plug-in's other writers of the settings files in a folder
// out, in this process and in any other, for as long as it lives: an advisory
// lock (flock) on the folder of the file that a write replaces, which is the
// folder of the file a symbolic link leads to. The kernel lets go of it when
// its holder dies. Nested holds within one process share one lock,
// also where they name the folder differently; a hold on another thread waits.
//
// The wait for another process is short: a holder that was stopped would
// stop the event loop with it. Past the wait, the hold goes on without the
// lock, and later holds on that folder only try it, until it is taken again.
// A hold that need not lock the folder only tries it, and says nothing.
class SettingsWriteLock
{
public:
    enum class Waiting { Bounded, None };

    explicit SettingsWriteLock(const QString &settingsFilePath, Waiting waiting = Waiting::Bounded);
    ~SettingsWriteLock();
    SettingsWriteLock(const SettingsWriteLock &) = delete;
    SettingsWriteLock &operator=(const SettingsWriteLock &) = delete;

    // Whether this hold took the lock rather than nesting in a hold of this
    // process or going on without it after a wait.
    bool isOutermost() const { return m_outermost; }

    // Threads of one process take turns here, as flock() does not set them
    // apart; a hold takes it, and so may what surrounds a hold.
    static QRecursiveMutex &processMutex();

private:
    // The folder's device and inode.
    QPair<quint64, quint64> m_folderId;
    bool m_counted = false;
    bool m_outermost = false;
};

#endif // SETTINGSWRITELOCK_H

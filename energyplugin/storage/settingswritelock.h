#ifndef SETTINGSWRITELOCK_H
#define SETTINGSWRITELOCK_H

#include <QString>

// Keeps the energy plug-in's other writers of the settings files in a folder
// out, in any process, for as long as it lives: an advisory lock (flock) on
// the folder of the file that a write replaces, which is the folder of the
// file a symbolic link leads to. The kernel lets go of it when its holder
// dies. Writers hold it for milliseconds; one that keeps it for seconds is
// stopped or hangs, and would stop the event loop with it. So a hold waits
// at most 2 s, and only the first hold that meets a holder waits: later holds
// only try, until the lock is next taken here.
class SettingsWriteLock
{
public:
    enum class Waiting {
        // Up to the bound, unless a hold has waited out the present holder.
        Bounded,
        // Up to the bound in any case: the last try of a process that ends.
        BoundedAgain,
        None
    };
    // Unlockable: the folder cannot be locked at all (its file system knows
    // no such lock, or this process may not open it), so no writer holds it.
    enum class State { Held, HeldElsewhere, Unlockable };

    explicit SettingsWriteLock(const QString &settingsFilePath, Waiting waiting = Waiting::Bounded);
    ~SettingsWriteLock();
    SettingsWriteLock(const SettingsWriteLock &) = delete;
    SettingsWriteLock &operator=(const SettingsWriteLock &) = delete;

    State state() const { return m_state; }
    // Whether this hold waited out another holder: the first to meet it.
    bool waitedOut() const { return m_waitedOut; }
    QString folder() const { return m_folder; }

private:
    QString m_folder;
    int m_descriptor = -1;
    State m_state = State::Unlockable;
    bool m_waitedOut = false;
};

#endif // SETTINGSWRITELOCK_H

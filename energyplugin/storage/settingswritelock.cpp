#include "settingswritelock.h"
#include "settingscopy.h"
#include "tevraenergylogging.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Another core's write of a large energy.conf holds the lock for tens of
// milliseconds. Two seconds delay a minute cycle or an overload check once,
// without skipping it.
constexpr int waitBoundMs = 2000;
constexpr int pollIntervalMs = 5;

// The folders whose holder a hold has waited out, until the lock is taken.
QSet<QString> &heldElsewhere()
{
    static QSet<QString> folders;
    return folders;
}

// 0 once locked, else the error of the last try.
int lockWithin(int descriptor, int waitMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            return 0;
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK || waited.elapsed() >= waitMs)
            return error;
        QThread::msleep(pollIntervalMs);
    }
}

// Once a folder: every write there goes on without the lock.
void warnUnlockable(const QString &folder, const QString &settingsFilePath, int error)
{
    static QSet<QString> warned;
    if (warned.contains(folder))
        return;
    warned.insert(folder);
    qCWarning(dcTevraEnergy()) << "Cannot lock the folder" << folder
                               << "against the other writers of" << settingsFilePath << ":"
                               << qUtf8Printable(QString::fromLocal8Bit(std::strerror(error))
                                                 + QLatin1Char('.'))
                               << "Writing without the lock.";
}

} // namespace

SettingsWriteLock::SettingsWriteLock(const QString &settingsFilePath, Waiting waiting)
{
    // QSettings creates a missing folder when it writes.
    QDir().mkpath(QFileInfo(settingsFilePath).absolutePath());
    // Of the folder itself: a file that does not exist yet has no canonical path.
    const QString folder = QFileInfo(SettingsCopy::targetOf(settingsFilePath)).absolutePath();
    m_folder = QDir(folder).canonicalPath();
    if (m_folder.isEmpty())
        m_folder = folder;
    m_descriptor
        = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_descriptor < 0) {
        warnUnlockable(m_folder, settingsFilePath, errno);
        return;
    }
    const bool mayWait = waiting == Waiting::BoundedAgain
        || (waiting == Waiting::Bounded && !heldElsewhere().contains(m_folder));
    const int error = lockWithin(m_descriptor, mayWait ? waitBoundMs : 0);
    if (error == 0) {
        heldElsewhere().remove(m_folder);
        m_state = State::Held;
    } else if (error == EWOULDBLOCK) {
        m_state = State::HeldElsewhere;
        m_waitedOut = mayWait;
        if (mayWait)
            heldElsewhere().insert(m_folder);
    } else {
        warnUnlockable(m_folder, settingsFilePath, error);
    }
}

SettingsWriteLock::~SettingsWriteLock()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

#include "settingscopy.h"
#include "byteordermark.h"
#include "failedaccesscause.h"
#include "tevraenergylogging.h"
#include "writerleftovers.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

SettingsCopy::SettingsCopy(const QString &target)
    : m_target(target)
    , m_name(target + QStringLiteral(".writing-")
             + QString::number(QCoreApplication::applicationPid()))
{ }

SettingsCopy::~SettingsCopy()
{
    if (m_sourceDescriptor >= 0)
        ::close(m_sourceDescriptor);
    // Gone where it replaced the file.
    ::unlink(QFile::encodeName(m_name).constData());
}

// As QSaveFile finds the file it replaces: it follows symbolic links (a
// relative one from the link's folder), and replaces a link that loops itself.
QString SettingsCopy::targetOf(const QString &fileName)
{
    QFileInfo file(QFileInfo(fileName).absoluteFilePath());
    for (int depth = 0; depth < 128 && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    return file.isSymLink() ? QFileInfo(fileName).absoluteFilePath() : file.filePath();
}

// Qt waits for its lock on the copy without end, so nothing may stand where
// it takes it: the holder of the settings write lock owns these names.
bool SettingsCopy::make(QString *failure)
{
    if (!removeFromOwnName(m_name, failure)
        || !removeFromOwnName(WriterLeftovers::qtLockOf(m_name), failure))
        return false;
    if (ByteOrderMark::beginsFile(m_target))
        return copyBytes(failure);
    if (::link(QFile::encodeName(m_target).constData(), QFile::encodeName(m_name).constData())
        == 0) {
        m_sourceDescriptor = openToRead(m_name);
        if (m_sourceDescriptor < 0) {
            *failure = FailedAccessCause::failedCall(QStringLiteral("opening"), m_name, errno);
            return false;
        }
    } else if (errno != ENOENT) {
        return copyBytes(failure);
    }
    m_source = StoredFileState::of(m_sourceDescriptor);
    return true;
}

bool SettingsCopy::removeFromOwnName(const QString &name, QString *failure) const
{
    QString kind = QStringLiteral("the file");
    WriterLeftovers::isOtherThanFile(name, &kind);
    if (::unlink(QFile::encodeName(name).constData()) == 0) {
        qCInfo(dcTevraEnergy()) << "Removed" << qUtf8Printable(kind) << name
                                << "that stood at a name of the write's own.";
        return true;
    }
    if (errno == ENOENT)
        return true;
    *failure = FailedAccessCause::failedCall(
        QStringLiteral("removing the entry in the way of the write's copy"), name, errno);
    return false;
}

bool SettingsCopy::copyBytes(QString *failure)
{
    m_sourceDescriptor = openToRead(m_target);
    QFile file;
    if (m_sourceDescriptor < 0
        || !file.open(m_sourceDescriptor, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        *failure = FailedAccessCause::failedCall(QStringLiteral("reading"), m_target, errno);
        return false;
    }
    m_source = StoredFileState::of(m_sourceDescriptor);
    QByteArray content = file.readAll();
    if (content.startsWith(ByteOrderMark::bytes))
        content.remove(0, ByteOrderMark::bytes.size());
    const QString folder = QFileInfo(m_target).absolutePath();
    const int made = ::open(QFile::encodeName(m_name).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made < 0) {
        *failure = FailedAccessCause::failedCall(QStringLiteral("creating a file in the folder"),
                                                 folder, errno);
        return false;
    }
    *failure = FailedAccessCause::ofWritingNewFile(made, content, folder);
    ::close(made);
    return failure->isEmpty();
}

int SettingsCopy::openToRead(const QString &fileName)
{
    return ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
}

SettingsCopy::Replacement SettingsCopy::replaceFile(QString *failure)
{
    // A second name of the file that nothing wrote, or no copy of no file.
    if (StoredFileState::of(m_name).isSameFile(m_source))
        return Replacement::Unchanged;
    const QByteArray copyName = QFile::encodeName(m_name);
    if (m_source.exists())
        keepOwnerAndMode(copyName);
    // Right before the rename, as a writer that takes no lock may store it
    // any time.
    if (StoredFileState::of(m_target) != m_source)
        return Replacement::Outdated;
    if (::rename(copyName.constData(), QFile::encodeName(m_target).constData()) != 0) {
        *failure = FailedAccessCause::failedCall(QStringLiteral("replacing"), m_target, errno);
        return Replacement::Failed;
    }
    StoredFileState::advancePast(m_target, m_source);
    return Replacement::Replaced;
}

// Owner and group go first, as a change of owner may clear the mode's
// set-user and set-group bits. A process that is not root may give a file
// only a group of its own.
void SettingsCopy::keepOwnerAndMode(const QByteArray &copyName) const
{
    struct stat original = {};
    struct stat copy = {};
    const int descriptor = ::open(copyName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0 || ::stat(QFile::encodeName(m_target).constData(), &original) != 0
        || ::fstat(descriptor, &copy) != 0) {
        if (descriptor >= 0)
            ::close(descriptor);
        return;
    }
    const bool sameOwner = copy.st_uid == original.st_uid && copy.st_gid == original.st_gid;
    if (!sameOwner && ::fchown(descriptor, original.st_uid, original.st_gid) != 0
        && ::fchown(descriptor, uid_t(-1), original.st_gid) != 0)
        qCDebug(dcTevraEnergy()) << "The replacement of" << m_target
                                 << "keeps this process's owner and group:"
                                 << qt_error_string(errno);
    if (::fchmod(descriptor, original.st_mode & 07777) != 0)
        qCDebug(dcTevraEnergy()) << "The replacement of" << m_target
                                 << "keeps the mode Qt gave it:" << qt_error_string(errno);
    ::close(descriptor);
}

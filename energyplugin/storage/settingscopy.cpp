#include "settingscopy.h"
#include "byteordermark.h"
#include "failedaccesscause.h"
#include "tevraenergylogging.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

SettingsCopy::SettingsCopy(const QString &target)
    : m_target(target)
    , m_name(nameFor(target))
{ }

SettingsCopy::~SettingsCopy()
{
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

QString SettingsCopy::nameFor(const QString &target)
{
    return target + QStringLiteral(".writing-")
        + QString::number(QCoreApplication::applicationPid());
}

bool SettingsCopy::make(QString *failure)
{
    m_before = StoredFileState::of(m_target);
    // Left by a stopped process that had this process's id.
    ::unlink(QFile::encodeName(m_name).constData());
    if (!m_before.exists())
        return true;
    if (!ByteOrderMark::beginsFile(m_target)
        && ::link(QFile::encodeName(m_target).constData(), QFile::encodeName(m_name).constData())
            == 0)
        return true;
    return copyBytes(failure);
}

bool SettingsCopy::copyBytes(QString *failure) const
{
    QFile file(m_target);
    if (!file.open(QIODevice::ReadOnly)) {
        *failure = FailedAccessCause::failedCall(QStringLiteral("reading"), m_target,
                                                 file.errorString());
        return false;
    }
    QByteArray content = file.readAll();
    if (content.startsWith(ByteOrderMark::bytes))
        content.remove(0, ByteOrderMark::bytes.size());
    const QString folder = QFileInfo(m_target).absolutePath();
    const int descriptor = ::open(QFile::encodeName(m_name).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        *failure = FailedAccessCause::failedCall(QStringLiteral("creating a file in the folder"),
                                                 folder, errno);
        return false;
    }
    *failure = FailedAccessCause::ofWritingNewFile(descriptor, content, folder);
    ::close(descriptor);
    return failure->isEmpty();
}

bool SettingsCopy::replaceFile(QString *failure)
{
    const QByteArray copyName = QFile::encodeName(m_name);
    const QByteArray targetName = QFile::encodeName(m_target);
    struct stat copy = {};
    struct stat original = {};
    // Nothing was written where there was no file.
    if (::stat(copyName.constData(), &copy) != 0 && !m_before.exists())
        return true;
    const bool hasFile = ::stat(targetName.constData(), &original) == 0;
    if (hasFile && copy.st_dev == original.st_dev && copy.st_ino == original.st_ino)
        return true;
    if (hasFile)
        keepOwnerAndMode(copyName);
    if (::rename(copyName.constData(), targetName.constData()) != 0) {
        *failure = FailedAccessCause::failedCall(QStringLiteral("replacing"), m_target, errno);
        return false;
    }
    StoredFileState::advancePast(m_target, m_before);
    return true;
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

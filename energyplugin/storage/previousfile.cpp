#include "previousfile.h"
#include "filebeside.h"
#include "storedfilestate.h"
#include "tevraenergylogging.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// The file that a write replaces: Qt's QSaveFile follows symbolic links, and
// a link to it, or a rename over the link, would keep and put back nothing.
QString linkTarget(const QString &fileName)
{
    QString target = fileName;
    QFileInfo file(target);
    for (int depth = 0; file.isSymLink() && depth < 64; ++depth) {
        target = file.symLinkTarget();
        file.setFile(target);
    }
    return target;
}

} // namespace

PreviousFile::PreviousFile(const QString &fileName)
    : m_fileName(linkTarget(fileName))
    , m_keptName(m_fileName + QStringLiteral(".before-write"))
{
    if (QFileInfo::exists(m_keptName) && !setAsideAbandoned())
        return;
    // Anything but a file (a directory in its place) is no one's to keep, and
    // the write fails on it with an error of its own.
    if (!QFileInfo(m_fileName).isFile())
        m_state = State::NoFile;
    else if (FileBeside::keepAs(m_fileName, m_keptName))
        m_state = State::Kept;
}

PreviousFile::~PreviousFile()
{
    if (m_state == State::Kept)
        QFile::remove(m_keptName);
}

bool PreviousFile::putBack()
{
    const bool putBack = m_state == State::NoFile
        ? !QFileInfo::exists(m_fileName) || QFile::remove(m_fileName)
        : ::rename(QFile::encodeName(m_keptName).constData(),
                   QFile::encodeName(m_fileName).constData())
            == 0;
    if (putBack)
        m_state = State::PutBack;
    return putBack;
}

// A process stopped between keeping the file and checking its write. Unless
// the file is still the one kept, the write may have replaced it with less
// than it held, so the file as it was stays where the user finds it.
bool PreviousFile::setAsideAbandoned() const
{
    if (StoredFileState::of(m_keptName) == StoredFileState::of(m_fileName))
        return QFile::remove(m_keptName);
    const QString aside = FileBeside::spareName(m_fileName, QStringLiteral(".interrupted-write"));
    if (!QFile::rename(m_keptName, aside)) {
        qCWarning(dcTevraEnergy())
            << "Cannot set aside" << m_keptName << "as" << aside << "; it holds" << m_fileName
            << "as it was before a write that was stopped.";
        return false;
    }
    qCWarning(dcTevraEnergy()) << "A write to" << m_fileName
                               << "was stopped before it was checked; the file as it was before "
                                  "that write is kept in"
                               << aside;
    return true;
}

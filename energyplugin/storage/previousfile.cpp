#include "previousfile.h"
#include "filebeside.h"
#include "initext.h"
#include "settingsformatmemory.h"
#include "settingswritelock.h"
#include "tevraenergylogging.h"
#include "writtenfilecheck.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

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

const char *const unstoredWrite
    = "the file on disk does not hold what was written to it, as when the disk is full.";

} // namespace

PreviousFile::PreviousFile(const QString &fileName, const SettingsWriteLock &lock)
    : m_fileName(linkTarget(fileName))
    , m_keptName(m_fileName + QStringLiteral(".before-write"))
    , m_before(StoredFileState::of(m_fileName))
{
    // Within a hold of this process, the kept file is this process's own.
    if (QFileInfo::exists(m_keptName) && (!lock.isOutermost() || !setAsideAbandoned()))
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

void PreviousFile::settle(const QSettings &written)
{
    if (WrittenFileCheck::holds(written)) {
        StoredFileState::advancePast(m_fileName, m_before);
        // What Qt wrote it reads whole.
        SettingsFormatMemory::markSound(written.fileName());
        return;
    }
    warnNotStored();
}

// Qt 5.15 replaces the file with what reached the disk, even when that is
// not all it wrote.
void PreviousFile::warnNotStored()
{
    if (putBack()) {
        qCWarning(dcTevraEnergy())
            << "Cannot store settings in" << m_fileName << ":" << unstoredWrite
            << "It is put back as it was before the write; the change holds only until the next "
               "start.";
        return;
    }
    qCWarning(dcTevraEnergy()) << "Cannot store settings in" << m_fileName << ":" << unstoredWrite
                               << "It cannot be put back as it was before the write, which is "
                                  "kept in"
                               << m_keptName << "; the change holds only until the next start.";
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

// A writer stopped between keeping the file and checking its write. Qt's
// save file replaces the file whole, so only a write that the disk cut short
// can have lost anything; one stopped before the replacement leaves the save
// file's new text beside the file.
bool PreviousFile::setAsideAbandoned() const
{
    // Keeping the file as a second name changed its status, so the status
    // change tells when the stopped write began.
    FileBeside::removeSaveFilesSince(m_fileName, QFileInfo(m_keptName).metadataChangeTime());
    if (!mayHaveLostInStoppedWrite())
        return QFile::remove(m_keptName);
    const QString aside = m_fileName + QStringLiteral(".interrupted-write");
    if (::rename(QFile::encodeName(m_keptName).constData(), QFile::encodeName(aside).constData())
        != 0) {
        qCWarning(dcTevraEnergy())
            << "Cannot set aside" << m_keptName << "as" << aside << "; it holds" << m_fileName
            << "as it was before a write that was stopped.";
        return false;
    }
    qCWarning(dcTevraEnergy()) << "A write to" << m_fileName
                               << "was stopped before it was checked, and the file may have lost "
                                  "settings in it; the file as it was before that write is kept in"
                               << aside;
    return true;
}

bool PreviousFile::mayHaveLostInStoppedWrite() const
{
    if (StoredFileState::of(m_keptName) == StoredFileState::of(m_fileName))
        return false;
    const IniText file = IniText::of(m_fileName);
    return !file.endsWithWholeLine() || !file.keys().contains(IniText::of(m_keptName).keys());
}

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

QString keptNameOf(const QString &fileName)
{
    return fileName + QStringLiteral(".before-write");
}

const char *const unstoredWrite
    = "the file on disk does not hold what was written to it, as when the disk is full.";

} // namespace

PreviousFile::PreviousFile(const QString &fileName, const SettingsWriteLock &lock)
    : m_fileName(linkTarget(fileName))
    , m_keptName(keptNameOf(m_fileName))
    , m_before(StoredFileState::of(m_fileName))
{
    if (!clearAbandoned(m_fileName, lock))
        return;
    // Anything but a file (a directory in its place) is no one's to keep, and
    // the write fails on it with an error of its own.
    if (!QFileInfo(m_fileName).isFile())
        m_state = State::NoFile;
    else if (FileBeside::keepAs(m_fileName, m_keptName))
        m_state = State::Kept;
}

bool PreviousFile::clearAbandoned(const QString &fileName, const SettingsWriteLock &lock)
{
    const QString target = linkTarget(fileName);
    const QString keptName = keptNameOf(target);
    // Within a hold of this process, the kept file is this process's own.
    return !QFileInfo::exists(keptName)
        || (lock.isOutermost() && setAsideAbandoned(target, keptName));
}

bool PreviousFile::isKeptBeside(const QString &fileName)
{
    return QFileInfo::exists(keptNameOf(linkTarget(fileName)));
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
    else if (m_state == State::Kept)
        m_state = State::LeftBeside;
    return putBack;
}

// A writer stopped between keeping the file and checking its write. Qt's
// save file replaces the file whole, so only a write that the disk cut short
// can have lost anything.
bool PreviousFile::setAsideAbandoned(const QString &fileName, const QString &keptName)
{
    removeStoppedSaveFile(fileName, keptName);
    if (!mayHaveLostInStoppedWrite(fileName, keptName))
        return QFile::remove(keptName);
    const QString aside = fileName + QStringLiteral(".interrupted-write");
    if (::rename(QFile::encodeName(keptName).constData(), QFile::encodeName(aside).constData())
        != 0) {
        qCWarning(dcTevraEnergy())
            << "Cannot set aside" << keptName << "as" << aside << "; it holds" << fileName
            << "as it was before a write that was stopped.";
        return false;
    }
    qCWarning(dcTevraEnergy()) << "A write to" << fileName
                               << "was stopped before it was checked, and the file may have lost "
                                  "settings in it; the file as it was before that write is kept in"
                               << aside;
    return true;
}

// A write stopped before it replaced the file leaves the file as it was kept,
// and may leave the save file's new text beside it. Giving the file its kept
// name changed its status, which tells when that write began.
void PreviousFile::removeStoppedSaveFile(const QString &fileName, const QString &keptName)
{
    if (FileBeside::isSameFile(fileName, keptName))
        FileBeside::removeSaveFilesSince(fileName, QFileInfo(keptName).metadataChangeTime());
}

bool PreviousFile::mayHaveLostInStoppedWrite(const QString &fileName, const QString &keptName)
{
    if (StoredFileState::of(keptName) == StoredFileState::of(fileName))
        return false;
    const IniText file = IniText::of(fileName);
    return !file.endsWithWholeLine() || !file.keys().contains(IniText::of(keptName).keys());
}

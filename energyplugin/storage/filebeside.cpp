/*
 * Works on names beside a settings file: finds an unused numbered name, keeps the file under a
 * second name, compares two names by device and inode, and deletes save-file leftovers whose
 * timestamps fall in a write's window.
 */
#include "filebeside.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A write of a settings file takes milliseconds; a file of such a name written
// later than this after the write began is someone else's.
constexpr int longestWriteSeconds = 5;

} // namespace

QString FileBeside::spareName(const QString &fileName, const QString &suffix)
{
    const QString base = fileName + suffix;
    QString name = base;
    // Example: with "a.conf.bak" taken, it tries "a.conf.bak-2", then "-3", until one does not
    // exist.
    for (int number = 2; QFileInfo::exists(name); ++number)
        name = base + QLatin1Char('-') + QString::number(number);
    return name;
}

bool FileBeside::keepAs(const QString &fileName, const QString &name)
{
    // A hard link shares the file's data without copying; where link fails, as across file
    // systems, a copy is made.
    return ::link(QFile::encodeName(fileName).constData(), QFile::encodeName(name).constData()) == 0
        || QFile::copy(fileName, name);
}

bool FileBeside::isSameFile(const QString &fileName, const QString &name)
{
    struct stat file = {};
    struct stat other = {};
    return ::stat(QFile::encodeName(fileName).constData(), &file) == 0
        && ::stat(QFile::encodeName(name).constData(), &other) == 0 && file.st_dev == other.st_dev
        && file.st_ino == other.st_ino;
}

void FileBeside::removeSaveFilesSince(const QString &fileName, const QDateTime &writeBegan)
{
    const QFileInfo file(fileName);
    const QRegularExpression saveFileName(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(file.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    const QFileInfoList candidates = file.dir().entryInfoList(
        {file.fileName() + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &candidate : candidates) {
        const QDateTime written = candidate.lastModified();
        // Only files written within five seconds after the write began count as its leftovers.
        if (saveFileName.match(candidate.fileName()).hasMatch() && written >= writeBegan
            && written <= writeBegan.addSecs(longestWriteSeconds))
            QFile::remove(candidate.filePath());
    }
}

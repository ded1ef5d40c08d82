#include "settingsformatmemory.h"
#include "byteordermark.h"
#include "settingsopening.h"
#include "settingswritelock.h"
#include "tevraenergylogging.h"

#include <QFile>
#include <QSettings>

namespace {

QByteArray contentOf(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaced under the write lock, the file loses no other writer's change made
// since it was read. `content` is what it holds afterwards.
bool freeOfMark(const QString &fileName, QByteArray &content, QString &failure)
{
    const SettingsWriteLock lock(fileName);
    content = contentOf(fileName);
    return ByteOrderMark::removeFrom(fileName, content, &failure);
}

QByteArray contentFreedOfMark(const QString &fileName)
{
    if (!ByteOrderMark::beginsFile(fileName))
        return contentOf(fileName);
    QByteArray content;
    QString failure;
    if (!freeOfMark(fileName, content, failure))
        qCWarning(dcTevraEnergy())
            << "Cannot remove the byte-order mark at the start of" << fileName << ":"
            << qUtf8Printable(failure + QLatin1Char('.'))
            << "QSettings reads the mark as a part of the first line, and a key there reads "
               "as absent. The mark is removed before the next change is stored in the file.";
    return content;
}

} // namespace

SettingsFormatMemory::Finding SettingsFormatMemory::lookAt(const QString &fileName)
{
    const Look known = looks().value(fileName);
    Look current {StoredFileState::of(fileName)};
    const bool unchanged = known.state == current.state;
    // The probe's constructor would store a change that Qt keeps for the file,
    // unchecked; the file is looked at once that is stored.
    if ((unchanged && !known.malformed) || SettingsOpening::keepsUnstoredChange(fileName))
        return Finding();
    Finding finding;
    if (!unchanged) {
        const QByteArray content = contentFreedOfMark(fileName);
        finding.spanningValue = SpanningValue::firstIn(content);
        current.state = StoredFileState::of(fileName);
    }
    // A file known to be malformed is parsed again all the same: QSettings may
    // have dropped it from its cache and read it anew, and the caller's object
    // would meet the damage then. A file freed of its mark is read anew here.
    QSettings probe(fileName, QSettings::IniFormat);
    probe.allKeys();
    if (unchanged)
        return Finding();
    current.malformed = probe.status() == QSettings::FormatError || finding.spanningValue.isFound();
    looks().insert(fileName, current);
    finding.malformed = current.malformed;
    return finding;
}

bool SettingsFormatMemory::removeByteOrderMark(const QString &fileName)
{
    if (!ByteOrderMark::beginsFile(fileName))
        return true;
    QByteArray content;
    QString failure;
    if (!freeOfMark(fileName, content, failure)) {
        qCWarning(dcTevraEnergy())
            << "Not storing settings in" << fileName
            << "as the byte-order mark at its start cannot be removed:"
            << qUtf8Printable(failure + QLatin1Char('.'))
            << "Qt would store the first key under a name that begins with the mark. The file is "
               "left as it is.";
        return false;
    }
    lookAt(fileName);
    return true;
}

bool SettingsFormatMemory::isMalformed(const QString &fileName)
{
    const Look known = looks().value(fileName);
    return known.malformed && known.state == StoredFileState::of(fileName);
}

void SettingsFormatMemory::markSound(const QString &fileName)
{
    looks().insert(fileName, Look {StoredFileState::of(fileName)});
}

QHash<QString, SettingsFormatMemory::Look> &SettingsFormatMemory::looks()
{
    static QHash<QString, Look> looks;
    return looks;
}

#include "settingsformatmemory.h"
#include "byteordermark.h"
#include "settingsfilewrite.h"
#include "tevraenergylogging.h"

#include <QFile>

namespace {

QByteArray contentOf(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Removed by a write without changes, which replaces the file with a copy
// without the mark.
QByteArray contentFreedOfMark(const QString &fileName)
{
    if (!ByteOrderMark::beginsFile(fileName))
        return contentOf(fileName);
    QString failure;
    if (!SettingsFileWrite::removeByteOrderMark(fileName, &failure))
        qCWarning(dcTevraEnergy())
            << "Cannot remove the byte-order mark at the start of" << fileName << ":"
            << qUtf8Printable(failure + QLatin1Char('.'))
            << "The key on the first line reads as written all the same; the mark is removed "
               "when the file is next written.";
    return contentOf(fileName);
}

} // namespace

SettingsFormatMemory::Finding SettingsFormatMemory::lookAt(const QString &fileName)
{
    if (looks().value(fileName).state == StoredFileState::of(fileName))
        return Finding();
    Finding finding;
    finding.damage = IniDamage::in(contentFreedOfMark(fileName));
    finding.malformed = finding.damage.rejectsLine() || finding.damage.spansLines();
    looks().insert(fileName, Look {StoredFileState::of(fileName), finding.malformed});
    return finding;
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

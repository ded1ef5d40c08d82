#include "settingsformatmemory.h"

#include <QFile>

namespace {

QByteArray contentOf(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

SettingsFormatMemory::Finding SettingsFormatMemory::lookAt(const QString &fileName)
{
    if (isKnown(fileName))
        return Finding();
    Finding finding;
    finding.damage = IniDamage::in(contentOf(fileName));
    finding.malformed = finding.damage.rejectsLine() || finding.damage.spansLines();
    looks().insert(fileName, Look {StoredFileState::of(fileName), finding.malformed});
    return finding;
}

bool SettingsFormatMemory::isKnown(const QString &fileName)
{
    return looks().value(fileName).state == StoredFileState::of(fileName);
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

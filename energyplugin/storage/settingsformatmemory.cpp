#include "settingsformatmemory.h"

#include <QSettings>

bool SettingsFormatMemory::lookAt(const QString &fileName)
{
    const Look known = looks().value(fileName);
    Look current {StoredFileState::of(fileName)};
    const bool unchanged = known.state == current.state;
    if (unchanged && !known.malformed)
        return false;
    // A file known to be malformed is parsed again all the same: QSettings may
    // have dropped it from its cache and read it anew, and the caller's object
    // would meet the damage then.
    QSettings probe(fileName, QSettings::IniFormat);
    probe.allKeys();
    if (unchanged)
        return false;
    current.malformed = probe.status() == QSettings::FormatError;
    looks().insert(fileName, current);
    return current.malformed;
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

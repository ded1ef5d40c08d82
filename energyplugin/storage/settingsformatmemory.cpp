#include "settingsformatmemory.h"

#include <QFileInfo>
#include <QSettings>

bool SettingsFormatMemory::lookAt(const QString &fileName)
{
    const Look known = looks().value(fileName);
    Look current = currentLook(fileName);
    const bool unchanged = sameFile(known, current);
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
    return known.malformed && sameFile(known, currentLook(fileName));
}

void SettingsFormatMemory::markSound(const QString &fileName)
{
    looks().insert(fileName, currentLook(fileName));
}

SettingsFormatMemory::Look SettingsFormatMemory::currentLook(const QString &fileName)
{
    const QFileInfo file(fileName);
    Look look;
    if (file.exists()) {
        look.size = file.size();
        look.modified = file.lastModified();
    }
    return look;
}

bool SettingsFormatMemory::sameFile(const Look &a, const Look &b)
{
    return a.size == b.size && a.modified == b.modified;
}

QHash<QString, SettingsFormatMemory::Look> &SettingsFormatMemory::looks()
{
    static QHash<QString, Look> looks;
    return looks;
}

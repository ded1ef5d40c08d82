#include "settingsopening.h"
#include "previousfile.h"
#include "settingslock.h"
#include "settingswritelock.h"

#include <QFileInfo>
#include <QSettings>

void SettingsOpening::noteUnstoredChange(const QString &fileName)
{
    unstored().insert(fileName);
}

bool SettingsOpening::keepsUnstoredChange(const QString &fileName)
{
    return unstored().contains(fileName);
}

SettingsOpening::SettingsOpening(const QString &fileName)
{
    // As QSettings names the file it opens.
    const QString absolutePath = QFileInfo(fileName).absoluteFilePath();
    const bool storesUnstored = unstored().contains(absolutePath);
    if (!storesUnstored && !QFileInfo::exists(SettingsLock::pathBeside(fileName))
        && !PreviousFile::isKeptBeside(fileName))
        return;
    m_lock = std::make_unique<SettingsWriteLock>(fileName);
    SettingsLock::releaseAbandoned(fileName);
    if (storesUnstored)
        m_previous = std::make_unique<PreviousFile>(absolutePath, *m_lock);
    else
        PreviousFile::clearAbandoned(fileName, *m_lock);
}

SettingsOpening::~SettingsOpening() = default;

void SettingsOpening::finishOpening(const QSettings &opened)
{
    // Unless Qt could not store its change once more, and keeps it.
    if (m_previous && opened.status() != QSettings::AccessError) {
        // Stored now, or, should the check fail, given up for the file as it was.
        unstored().remove(opened.fileName());
        m_previous->settle(opened);
    }
    m_previous.reset();
    m_lock.reset();
}

QSet<QString> &SettingsOpening::unstored()
{
    static QSet<QString> files;
    return files;
}

/*
 * Makes QSettings see the file as changed: it deletes the file, parses it while it is absent, then
 * writes the saved bytes back.
 */
#include "tevratests/settingsreparse.h"

#include <QFile>
#include <QSettings>

bool SettingsReparse::atNextOpen(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = file.readAll();
    file.close();
    if (!file.remove())
        return false;
    QSettings(path, QSettings::IniFormat).allKeys();
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

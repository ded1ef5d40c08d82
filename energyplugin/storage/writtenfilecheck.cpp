#include "writtenfilecheck.h"
#include "initext.h"

#include <QFileInfo>

bool WrittenFileCheck::holds(const QSettings &written)
{
    if (!QFileInfo::exists(written.fileName()))
        return written.allKeys().isEmpty();
    const IniText text = IniText::of(written.fileName());
    return text.endsWithWholeLine() && text.keyLineCount() == lineCountOf(written.allKeys());
}

// Qt writes a key below the group named up to its first slash, so that a key
// read from a file as "/name" shares its line with "name".
int WrittenFileCheck::lineCountOf(const QStringList &keys)
{
    int lines = keys.size();
    for (const QString &key : keys) {
        if (key.startsWith(QLatin1Char('/')) && key.indexOf(QLatin1Char('/'), 1) < 0
            && keys.contains(key.mid(1)))
            --lines;
    }
    return lines;
}

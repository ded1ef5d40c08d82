#include "writtenfilecheck.h"

#include <QFile>

bool WrittenFileCheck::holds(const QSettings &written)
{
    QFile file(written.fileName());
    if (!file.exists())
        return written.allKeys().isEmpty();
    const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    return (content.isEmpty() || content.endsWith('\n'))
        && keyLineCount(content) == lineCountOf(written.allKeys());
}

int WrittenFileCheck::keyLineCount(const QByteArray &content)
{
    const char *const data = content.constData();
    int count = 0;
    int start = 0;
    while (start < content.size()) {
        int end = content.indexOf('\n', start);
        if (end < 0)
            end = content.size();
        int first = start;
        while (first < end && (data[first] == ' ' || data[first] == '\t' || data[first] == '\r'))
            ++first;
        if (first < end && data[first] != '[' && data[first] != ';')
            ++count;
        start = end + 1;
    }
    return count;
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

/*
 * Defines the mark's three bytes, tests a file's start for them, and prefixes a key with them.
 */
#include "byteordermark.h"

#include <QFile>

const QByteArray ByteOrderMark::bytes("\xEF\xBB\xBF");

bool ByteOrderMark::beginsFile(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) && file.read(bytes.size()) == bytes;
}

QString ByteOrderMark::keyAsRead(const QString &key)
{
    return QString::fromLatin1(bytes) + key;
}

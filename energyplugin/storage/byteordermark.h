#ifndef BYTEORDERMARK_H
#define BYTEORDERMARK_H

#include <QByteArray>
#include <QString>

// The UTF-8 byte-order mark with which some editors begin a file. QSettings
// reads it as a part of the first line: the first key's name then begins with
// it, and a write stores that key under a name of its own. A write leaves the
// mark out of the copy it replaces the file with (SettingsCopy).
class ByteOrderMark
{
public:
    static const QByteArray bytes;

    // Whether the file begins with the mark; reads no more than the mark.
    static bool beginsFile(const QString &fileName);

    // The name under which QSettings reads a key on the first line of a file
    // that begins with the mark: the mark's bytes as Latin-1 before the key.
    static QString keyAsRead(const QString &key);
};

#endif // BYTEORDERMARK_H

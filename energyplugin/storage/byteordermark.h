#ifndef BYTEORDERMARK_H
#define BYTEORDERMARK_H

#include <QByteArray>
#include <QString>

// The UTF-8 byte-order mark with which some editors begin a file. QSettings
// reads it as a part of the first line: the first key's name then begins with
// it, so that key reads as absent and a write stores it beside the key, and a
// first "[General]" makes the file malformed.
class ByteOrderMark
{
public:
    // Replaces a file that begins with the mark by the same bytes without it,
    // at once and whole, or not at all; `content` is what the file holds.
    // Returns what the file holds afterwards. When the file cannot be
    // replaced, it is read with the mark, and a warning names it.
    static QByteArray removeFrom(const QString &fileName, const QByteArray &content);
};

#endif // BYTEORDERMARK_H

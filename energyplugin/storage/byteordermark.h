#ifndef BYTEORDERMARK_H
#define BYTEORDERMARK_H

#include <QByteArray>
#include <QString>

// The UTF-8 byte-order mark with which some editors begin a file. QSettings
// reads it as a part of the first line: the first key's name then begins with
// it, so that key reads as absent and a write stores it under a name of its
// own, and a first "[General]" makes the file malformed.
class ByteOrderMark
{
public:
    // Whether the file begins with the mark; reads no more than the mark.
    static bool beginsFile(const QString &fileName);

    // Replaces a file that begins with the mark by the same bytes without it,
    // at once and whole, or not at all. The file keeps its mode, owner and
    // group. `content` is what the file holds and loses the mark with it.
    // Returns false when the file keeps the mark; `failure` then tells what
    // failed, with the error the system reported.
    static bool removeFrom(const QString &fileName, QByteArray &content, QString *failure);

private:
    static bool keepModeAndOwner(int descriptor, const QString &fileName, QString *failure);
};

#endif // BYTEORDERMARK_H

#ifndef TEVRACORE_JSONKEY_H
#define TEVRACORE_JSONKEY_H

#include <QByteArray>
#include <QString>

namespace tevraserver {

class JsonStringScanner;

// A key of a JSON object as Qt's parser keeps it, to compare keys as its
// objects do.
//
// The parser keeps a key without escapes as its UTF-8 bytes, and a key with an
// escape as UTF-16 read from its escapes and the UTF-8 around them. It compares
// two keys kept alike byte by byte or unit by unit, and a UTF-8 key with a
// UTF-16 one by their characters, a lone surrogate reading as U+FFFD. Both
// kinds are held here as the UTF-8 of their characters so read, and a UTF-16
// key holding a lone surrogate also as its units, which only another UTF-16
// key must match.
//
// Two UTF-8 keys, though, it compares as C strings of their size, which end
// at a NUL byte: written raw, "\0a" and "\0b" are one key to it, while the
// escaped "\u0000a" matches only the first. So a UTF-8 key with a NUL byte is
// held twice: as itself, and in a prefix form that only such a form matches.
class JsonKey
{
public:
    // From the text between its quotes, which the parser reads without an
    // error (valid UTF-8 and escapes it knows), as the scanner that followed
    // it found it.
    static JsonKey fromWritten(const char *written, int size, const JsonStringScanner &scanned);

    // Whether the parser compares this key with another UTF-8 key only up to
    // a NUL byte in it.
    bool hasPrefixForm() const { return m_form == Utf8WithNul; }
    // The key's bytes up to its first NUL, and NUL bytes for the rest; equal
    // only to the prefix form of another key.
    JsonKey prefixForm() const;

    bool operator==(const JsonKey &other) const;

private:
    friend uint qHash(const JsonKey &key, uint seed);

    enum Form : char {
        Utf8,
        Utf8WithNul,
        Utf16,
        Prefix,
    };

    QByteArray m_text;
    // Of a UTF-16 key with a lone surrogate; empty otherwise.
    QString m_units;
    Form m_form = Utf8;
};

uint qHash(const JsonKey &key, uint seed = 0);

} // namespace tevraserver

#endif // TEVRACORE_JSONKEY_H

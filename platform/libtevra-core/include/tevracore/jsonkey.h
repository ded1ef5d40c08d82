#ifndef TEVRACORE_JSONKEY_H
#define TEVRACORE_JSONKEY_H

#include <QByteArray>
#include <QString>

namespace tevraserver {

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
class JsonKey
{
public:
    // From the text between its quotes, which the parser reads without an
    // error: valid UTF-8 and escapes it knows.
    static JsonKey fromWritten(const char *written, int size);

    bool operator==(const JsonKey &other) const;

private:
    friend uint qHash(const JsonKey &key, uint seed);

    QByteArray m_text;
    // Of a UTF-16 key with a lone surrogate; empty otherwise.
    QString m_units;
    bool m_utf16 = false;
};

uint qHash(const JsonKey &key, uint seed = 0);

} // namespace tevraserver

#endif // TEVRACORE_JSONKEY_H

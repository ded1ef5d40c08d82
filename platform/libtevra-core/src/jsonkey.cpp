#include "tevracore/jsonkey.h"

#include "tevracore/jsonstringscanner.h"

#include <QHashFunctions>

namespace tevraserver {

// Appends a code point as the parser does, which splits anything beyond U+FFFF
// into two units without checking that it is a character.
static void appendCodePoint(uint codePoint, QString &units)
{
    if (codePoint < 0x10000) {
        units += QChar(ushort(codePoint));
        return;
    }
    units += QChar(ushort((codePoint >> 10) + 0xD7C0));
    units += QChar(ushort(codePoint % 0x400 + 0xDC00));
}

// The code point of the valid UTF-8 sequence at byte; moves byte past it.
static uint decodedUtf8(const char *&byte)
{
    const uchar lead = uchar(*byte++);
    if (lead < 0x80)
        return lead;
    const int continuationBytes = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    uint codePoint = lead & (0x3F >> continuationBytes);
    for (int i = 0; i < continuationBytes; ++i)
        codePoint = (codePoint << 6) | (uchar(*byte++) & 0x3F);
    return codePoint;
}

// The code point of the escape at byte (its backslash); moves byte past it.
static uint decodedEscape(const char *&byte)
{
    const char letter = byte[1];
    byte += 2;
    if (letter == 'u') {
        const uint unit = QByteArray(byte, 4).toUInt(nullptr, 16);
        byte += 4;
        return unit;
    }
    const int named = QByteArrayLiteral("bfnrt").indexOf(letter);
    if (named >= 0)
        return uchar("\b\f\n\r\t"[named]);
    // An unknown escape stands for its letter, which the parser widens from a
    // char, as here: where char is signed, a byte from 0x80 on becomes
    // 0xFFFFFFxx, and so the units U+D7BF U+DFxx.
    return uint(int(letter));
}

// Replaces each lone surrogate with U+FFFD; returns whether there was one.
static bool replaceLoneSurrogates(QString &units)
{
    bool replaced = false;
    for (int i = 0; i < units.size(); ++i) {
        const QChar unit = units.at(i);
        if (unit.isHighSurrogate() && i + 1 < units.size() && units.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (unit.isSurrogate()) {
            units[i] = QChar::ReplacementCharacter;
            replaced = true;
        }
    }
    return replaced;
}

JsonKey JsonKey::fromWritten(const char *written, int size, const JsonStringScanner &scanned)
{
    JsonKey key;
    if (!scanned.hasEscape()) {
        key.m_text = QByteArray(written, size);
        key.m_form = scanned.hasNul() ? Utf8WithNul : Utf8;
        return key;
    }
    const char *const end = written + size;
    QString units;
    for (const char *byte = written; byte < end;)
        appendCodePoint(*byte == '\\' ? decodedEscape(byte) : decodedUtf8(byte), units);
    QString characters = units;
    if (replaceLoneSurrogates(characters))
        key.m_units = units;
    key.m_text = characters.toUtf8();
    key.m_form = Utf16;
    return key;
}

JsonKey JsonKey::prefixForm() const
{
    JsonKey prefix;
    prefix.m_text = m_text.left(m_text.indexOf('\0')).leftJustified(m_text.size(), '\0');
    prefix.m_form = Prefix;
    return prefix;
}

bool JsonKey::operator==(const JsonKey &other) const
{
    return m_text == other.m_text && (m_form == Prefix) == (other.m_form == Prefix)
        && (m_form != Utf16 || other.m_form != Utf16 || m_units == other.m_units);
}

uint qHash(const JsonKey &key, uint seed)
{
    return ::qHash(key.m_text, seed);
}

} // namespace tevraserver

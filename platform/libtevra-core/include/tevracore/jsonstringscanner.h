#ifndef TEVRACORE_JSONSTRINGSCANNER_H
#define TEVRACORE_JSONSTRINGSCANNER_H

#include <array>

namespace tevraserver {

// Follows one JSON string byte by byte after its opening quote: where it ends,
// whether Qt's parser reads it, and what in it decides how the parser compares
// it as a key. The parser refuses a string with invalid UTF-8 (a stray or
// missing continuation byte, an overlong form, a surrogate, anything beyond
// U+10FFFF) or with "\u" not followed by four hex digits; any other escape
// stands for the byte after the backslash.
class JsonStringScanner
{
public:
    // Begins a string after its opening quote.
    void start() { *this = JsonStringScanner(); }
    // Takes the string's next byte; false for the quote that ends it.
    bool take(char byte) { return takesPlain(byte) || takeOther(byte); }
    // Whether byte is plain text here: ASCII, neither quote, backslash nor NUL,
    // and no part of an escape or of a longer UTF-8 sequence. Most bytes are.
    bool takesPlain(char byte) const
    {
        return m_expected == Text && plainBytes[static_cast<unsigned char>(byte)];
    }
    // Whether the parser reads the string, once it ended.
    bool isReadable() const { return m_readable; }
    // Whether it held an escape, or a NUL byte outside one, once it ended: the
    // parser keeps a key with an escape as UTF-16, and compares two others
    // only up to a NUL byte (see JsonKey).
    bool hasEscape() const { return m_hasEscape; }
    bool hasNul() const { return m_hasNul; }

private:
    // ASCII but the quote, the backslash and NUL.
    static constexpr std::array<bool, 256> plainBytes = [] {
        std::array<bool, 256> plain {};
        for (int byte = 0; byte < 0x80; ++byte)
            plain[byte] = byte != '"' && byte != '\\' && byte != '\0';
        return plain;
    }();

    enum Expected : char {
        Text,
        EscapeLetter,
        HexDigit,
        Continuation,
    };

    bool takeOther(char byte);
    bool takeHexDigit(char byte);
    bool takeContinuation(unsigned char byte);
    void takeUtf8Lead(unsigned char byte);

    Expected m_expected = Text;
    bool m_readable = true;
    bool m_hasEscape = false;
    bool m_hasNul = false;
    // Hex digits or continuation bytes still expected.
    char m_remaining = 0;
    // The range of the next continuation byte.
    unsigned char m_lowest = 0x80;
    unsigned char m_highest = 0xBF;
};

} // namespace tevraserver

#endif // TEVRACORE_JSONSTRINGSCANNER_H

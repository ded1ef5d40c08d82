#include "tevracore/jsonstringscanner.h"

namespace tevraserver {

static bool isHexDigit(char byte)
{
    return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f')
        || (byte >= 'A' && byte <= 'F');
}

bool JsonStringScanner::takeOther(char byte)
{
    if (m_expected == HexDigit && takeHexDigit(byte))
        return true;
    if (m_expected == EscapeLetter) {
        // The byte after a backslash is the escape's, whatever it is.
        m_expected = byte == 'u' ? HexDigit : Text;
        m_remaining = 4;
        return true;
    }
    const auto unsignedByte = static_cast<unsigned char>(byte);
    if (m_expected == Continuation && takeContinuation(unsignedByte))
        return true;
    if (byte == '"')
        return false;
    if (byte == '\\') {
        m_expected = EscapeLetter;
        m_hasEscape = true;
    } else if (byte == '\0') {
        m_hasNul = true;
    } else if (unsignedByte >= 0x80) {
        takeUtf8Lead(unsignedByte);
    }
    return true;
}

// A byte that is no hex digit leaves the escape unfinished, and is read as
// any other byte of the string.
bool JsonStringScanner::takeHexDigit(char byte)
{
    if (!isHexDigit(byte)) {
        m_readable = false;
        m_expected = Text;
        return false;
    }
    if (--m_remaining == 0)
        m_expected = Text;
    return true;
}

// A byte out of range leaves the sequence unfinished, and is read as any other
// byte of the string.
bool JsonStringScanner::takeContinuation(unsigned char byte)
{
    if (byte < m_lowest || byte > m_highest) {
        m_readable = false;
        m_expected = Text;
        return false;
    }
    if (--m_remaining == 0)
        m_expected = Text;
    m_lowest = 0x80;
    m_highest = 0xBF;
    return true;
}

// The lead byte fixes the length, and the first continuation byte's range
// keeps out overlong forms, surrogates and code points beyond U+10FFFF.
void JsonStringScanner::takeUtf8Lead(unsigned char byte)
{
    if (byte < 0xC2 || byte > 0xF4) {
        m_readable = false;
        return;
    }
    m_expected = Continuation;
    m_remaining = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    m_lowest = byte == 0xE0 ? 0xA0 : byte == 0xF0 ? 0x90 : 0x80;
    m_highest = byte == 0xED ? 0x9F : byte == 0xF4 ? 0x8F : 0xBF;
}

} // namespace tevraserver

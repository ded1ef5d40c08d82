#include "inidamage.h"

namespace {

bool isLineEnd(char character)
{
    return character == '\n' || character == '\r';
}

bool isBlank(char character)
{
    return character == ' ' || character == '\t' || character == '\v' || character == '\f'
        || isLineEnd(character);
}

// The characters that end or change a line as QSettings splits the text.
bool isSpecial(char character)
{
    return isLineEnd(character) || character == '"' || character == '=' || character == ';'
        || character == '\\';
}

// "\r\n" and "\n\r" end one line, as QSettings reads them: whether the line
// end at the position is the first of such a pair.
bool beginsPair(const char *data, int position, int limit)
{
    return position + 1 < limit && isLineEnd(data[position + 1])
        && data[position + 1] != data[position];
}

int lineNumberAt(const char *data, int position)
{
    int line = 1;
    for (int i = 0; i < position; ++i) {
        if (!isLineEnd(data[i]))
            continue;
        ++line;
        if (beginsPair(data, i, position))
            ++i;
    }
    return line;
}

// Where one line, as QSettings splits the text, ends: at a line end or a
// semicolon (a comment follows) outside double quotes. A backslash takes the
// character after it into the line, a line end too.
struct IniLine
{
    int end = 0;
    int equals = -1; // the first '=' outside quotes
    int firstLineEnd = -1; // the first line end within it

    static IniLine from(const char *data, int size, int start)
    {
        IniLine line;
        bool quoted = false;
        int i = start;
        for (; i < size; ++i) {
            const char character = data[i];
            if (!isSpecial(character))
                continue;
            if (isLineEnd(character)) {
                if (!quoted)
                    break;
                line.noteLineEnd(i);
            } else if (character == '"') {
                quoted = !quoted;
            } else if (character == '=') {
                if (!quoted && line.equals < 0)
                    line.equals = i;
            } else if (character == ';') {
                if (!quoted)
                    break;
            } else if (i + 1 < size) {
                ++i;
                if (isLineEnd(data[i])) {
                    line.noteLineEnd(i);
                    if (beginsPair(data, i, size))
                        ++i;
                }
            }
        }
        line.end = i;
        return line;
    }

    void noteLineEnd(int position)
    {
        if (firstLineEnd < 0)
            firstLineEnd = position;
    }
};

} // namespace

IniDamage IniDamage::in(const QByteArray &content)
{
    IniDamage damage;
    const char *const data = content.constData();
    const int size = content.size();
    QByteArray group;
    int start = 0;
    while (true) {
        while (start < size && isBlank(data[start]))
            ++start;
        if (start == size)
            return damage;
        if (data[start] == ';') {
            while (start < size && !isLineEnd(data[start]))
                ++start;
            continue;
        }
        const IniLine line = IniLine::from(data, size, start);
        const bool takesInMore = line.firstLineEnd >= 0
            && !content.mid(line.firstLineEnd, line.end - line.firstLineEnd).trimmed().isEmpty();
        const bool keyed = line.equals >= 0 && (!takesInMore || line.equals < line.firstLineEnd);
        if (takesInMore) {
            damage.m_spanningLine = lineNumberAt(data, start);
            const int keyEnd = keyed ? line.equals : line.firstLineEnd;
            const QByteArray key = content.mid(start, keyEnd - start).trimmed();
            damage.m_spanningKey
                = QString::fromUtf8(keyed && !group.isEmpty() ? group + '/' + key : key);
            return damage;
        }
        if (data[start] == '[') {
            const int close = content.indexOf(']', start);
            damage.m_rejectsLine |= close < 0 || close >= line.end;
            group = content.mid(start + 1,
                                (close < 0 || close > line.end ? line.end : close) - start - 1);
            if (group.toLower() == "general")
                group.clear();
        } else {
            damage.m_rejectsLine |= !keyed;
        }
        start = line.end;
    }
}

#include "spanningvalue.h"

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

// "\r\n" and "\n\r" end one line, as QSettings reads them: whether the line
// end at the position is the first of such a pair.
bool beginsPair(const QByteArray &content, int position, int limit)
{
    return position + 1 < limit && isLineEnd(content.at(position + 1))
        && content.at(position + 1) != content.at(position);
}

int lineNumberAt(const QByteArray &content, int position)
{
    int line = 1;
    for (int i = 0; i < position; ++i) {
        if (!isLineEnd(content.at(i)))
            continue;
        ++line;
        if (beginsPair(content, i, position))
            ++i;
    }
    return line;
}

// Where one line, as QSettings splits the file, ends: at a line end or a
// semicolon (a comment follows) outside double quotes. A backslash takes the
// character after it into the line, a line end too.
struct IniLine
{
    int end = 0;
    int equals = -1; // the first '=' outside quotes
    int firstLineEnd = -1; // the first line end within it

    static IniLine from(const QByteArray &content, int start)
    {
        IniLine line;
        const int size = content.size();
        bool quoted = false;
        int i = start;
        for (; i < size; ++i) {
            const char character = content.at(i);
            if (isLineEnd(character)) {
                if (!quoted)
                    break;
                line.noteLineEnd(i);
            } else if (character == '"') {
                quoted = !quoted;
            } else if (character == '=' && !quoted && line.equals < 0) {
                line.equals = i;
            } else if (character == ';' && !quoted) {
                break;
            } else if (character == '\\' && i + 1 < size) {
                ++i;
                if (isLineEnd(content.at(i))) {
                    line.noteLineEnd(i);
                    if (beginsPair(content, i, size))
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

SpanningValue SpanningValue::firstIn(const QByteArray &content)
{
    const int size = content.size();
    QByteArray group;
    int start = 0;
    while (true) {
        while (start < size && isBlank(content.at(start)))
            ++start;
        if (start == size)
            return SpanningValue();
        if (content.at(start) == ';') {
            while (start < size && !isLineEnd(content.at(start)))
                ++start;
            continue;
        }
        const IniLine line = IniLine::from(content, start);
        const bool takesInMore = line.firstLineEnd >= 0
            && !content.mid(line.firstLineEnd, line.end - line.firstLineEnd).trimmed().isEmpty();
        if (takesInMore) {
            SpanningValue value;
            value.m_line = lineNumberAt(content, start);
            const bool keyed = line.equals >= 0 && line.equals < line.firstLineEnd;
            const QByteArray key = keyed ? content.mid(start, line.equals - start).trimmed()
                                         : content.mid(start, line.firstLineEnd - start).trimmed();
            value.m_key = QString::fromUtf8(keyed && !group.isEmpty() ? group + '/' + key : key);
            return value;
        }
        if (content.at(start) == '[') {
            const int close = content.indexOf(']', start);
            group = content.mid(start + 1,
                                (close < 0 || close > line.end ? line.end : close) - start - 1);
            if (group.toLower() == "general")
                group.clear();
        }
        start = line.end;
    }
}

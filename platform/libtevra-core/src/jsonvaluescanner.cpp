#include "tevracore/jsonvaluescanner.h"

#include <QTextCodec>

namespace tevraserver {

// Qt's parser refuses a value nested deeper than this before it finishes any
// object at such a depth, so deeper keys cannot leak; not keeping them keeps a
// deeply nested message from costing more than its bytes.
static const int parserDepthLimit = 1024;

// Appends what the escape whose letter is at position stands for, as Qt's
// parser reads it (an unknown escape stands for its letter); returns the bytes
// it took.
static int appendEscape(const QByteArray &written, int position, QString &key)
{
    const char letter = written.at(position);
    if (letter == 'u') {
        const QByteArray digits = written.mid(position + 1, 4);
        bool ok = false;
        const ushort unit = digits.toUShort(&ok, 16);
        // One UTF-16 unit: a pair of them compares equal to the same character
        // written in UTF-8. Without four digits the parser refuses the key, so
        // any reading will do.
        if (ok && digits.size() == 4) {
            key += QChar(unit);
            return 5;
        }
    }
    const int named = QByteArrayLiteral("bfnrt").indexOf(letter);
    key += QLatin1Char(named >= 0 ? "\b\f\n\r\t"[named] : letter);
    return 1;
}

// Text between escapes. Unlike QString::fromUtf8, which drops a leading
// U+FEFF as a byte order mark, the parser keeps it as part of the key.
static QString decodedRun(const QByteArray &written, int start, int end)
{
    static const QTextCodec *const utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return utf8->toUnicode(written.constData() + start, end - start, &state);
}

// The key as Qt's parser reads it from its written form.
static QString decodedKey(const QByteArray &written)
{
    QString key;
    int runStart = 0;
    // A key ends at an unescaped quote, so every backslash has its letter.
    for (int i = written.indexOf('\\'); i >= 0; i = written.indexOf('\\', runStart)) {
        key += decodedRun(written, runStart, i);
        runStart = i + 1 + appendEscape(written, i + 1, key);
    }
    key += decodedRun(written, runStart, written.size());
    return key;
}

void JsonValueScanner::start(char bracket)
{
    reset();
    open(bracket == '{');
}

void JsonValueScanner::take(char byte)
{
    if (m_inString) {
        takeInString(byte);
        return;
    }
    switch (byte) {
    case '"':
        m_inString = true;
        m_inKey = m_awaitingKey && m_comparingKeys;
        break;
    case '{':
    case '[':
        open(byte == '{');
        break;
    case '}':
    case ']':
        close();
        break;
    case ',':
        m_awaitingKey = inObject();
        break;
    }
}

bool JsonValueScanner::isClosed() const
{
    return m_depth == 0;
}

bool JsonValueScanner::repeatsKey() const
{
    return m_repeatsKey;
}

void JsonValueScanner::stopComparingKeys()
{
    for (Level &level : m_levels)
        level.keys = QSet<QString>();
    m_key.clear();
    m_inKey = false;
    m_comparingKeys = false;
}

void JsonValueScanner::reset()
{
    m_levels.clear();
    m_depth = 0;
    m_awaitingKey = false;
    m_comparingKeys = true;
    m_inString = false;
    m_inKey = false;
    m_escaped = false;
    m_repeatsKey = false;
    m_key.clear();
}

void JsonValueScanner::takeInString(char byte)
{
    if (m_escaped) {
        m_escaped = false;
    } else if (byte == '\\') {
        m_escaped = true;
    } else if (byte == '"') {
        m_inString = false;
        m_awaitingKey = false;
        if (m_inKey)
            takeKey();
        return;
    }
    if (m_inKey)
        m_key.append(byte);
}

void JsonValueScanner::open(bool object)
{
    ++m_depth;
    if (m_depth <= parserDepthLimit)
        m_levels.append(Level {object, {}});
    m_awaitingKey = inObject();
}

void JsonValueScanner::close()
{
    if (m_depth <= parserDepthLimit)
        m_levels.removeLast();
    --m_depth;
    m_awaitingKey = false;
}

void JsonValueScanner::takeKey()
{
    QSet<QString> &keys = m_levels.last().keys;
    const int keyCount = keys.size();
    keys.insert(decodedKey(m_key));
    if (keys.size() == keyCount) {
        // The message is refused: its other keys do not matter.
        m_repeatsKey = true;
        m_comparingKeys = false;
    }
    m_key.clear();
    m_inKey = false;
}

bool JsonValueScanner::inObject() const
{
    return m_depth <= parserDepthLimit && m_levels.last().object;
}

} // namespace tevraserver

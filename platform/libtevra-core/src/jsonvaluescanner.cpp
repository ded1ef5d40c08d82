#include "tevracore/jsonvaluescanner.h"

#include <algorithm>

namespace tevraserver {

// Qt's parser refuses a value nested deeper than this before it finishes any
// object at such a depth, so deeper keys cannot leak; not keeping them keeps a
// deeply nested message from costing more than its bytes.
static const int parserDepthLimit = 1024;
// Keys of one object searched one by one; more are hashed.
static const int linearSearchLimit = 16;

void JsonValueScanner::start(char bracket)
{
    reset();
    open(bracket == '{');
}

void JsonValueScanner::takeOther(char byte)
{
    if (m_inString) {
        takeInString(byte);
        return;
    }
    switch (byte) {
    case '"':
        m_inString = true;
        m_string.start();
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

bool JsonValueScanner::repeatsKey() const
{
    return m_repeatsKey;
}

void JsonValueScanner::stopComparingKeys()
{
    for (Level &level : m_levels) {
        level.firstKey = 0;
        level.index = QSet<JsonKey>();
    }
    forgetKeys();
    m_comparingKeys = false;
}

void JsonValueScanner::reset()
{
    m_levels.clear();
    m_depth = 0;
    m_awaitingKey = false;
    m_comparingKeys = true;
    m_inString = false;
    m_repeatsKey = false;
    forgetKeys();
}

void JsonValueScanner::takeInString(char byte)
{
    if (m_string.take(byte)) {
        if (m_inKey)
            m_key.append(byte);
        return;
    }
    m_inString = false;
    m_awaitingKey = false;
    // The parser stops here: no later key reaches it.
    if (m_comparingKeys && !m_string.isReadable())
        stopComparingKeys();
    else if (m_inKey)
        takeKey();
}

void JsonValueScanner::open(bool object)
{
    ++m_depth;
    if (m_depth <= parserDepthLimit)
        m_levels.append(Level {object, false, m_keys.size(), {}});
    m_awaitingKey = inObject();
}

void JsonValueScanner::close()
{
    if (m_depth <= parserDepthLimit) {
        const bool repeatsKey = m_levels.last().repeatsKey;
        dropKeysFrom(m_levels.last().firstKey);
        m_levels.removeLast();
        if (repeatsKey && m_comparingKeys) {
            // The message is refused: its other keys do not matter.
            m_repeatsKey = true;
            stopComparingKeys();
        }
    }
    --m_depth;
    m_awaitingKey = false;
}

void JsonValueScanner::takeKey()
{
    Level &level = m_levels.last();
    const JsonKey key = JsonKey::fromWritten(m_key.constData(), m_key.size(), m_string);
    const bool added
        = insertKey(level, key) && (!key.hasPrefixForm() || insertKey(level, key.prefixForm()));
    level.repeatsKey = level.repeatsKey || !added;
    m_key.clear();
    m_inKey = false;
}

bool JsonValueScanner::insertKey(Level &level, const JsonKey &key)
{
    const JsonKey *const first = m_keys.cbegin() + level.firstKey;
    if (m_keys.cend() - first < linearSearchLimit) {
        if (std::find(first, m_keys.cend(), key) != m_keys.cend())
            return false;
        m_keys.append(key);
        return true;
    }
    if (level.index.isEmpty())
        level.index = QSet<JsonKey>(first, m_keys.cend());
    const int keyCount = level.index.size();
    level.index.insert(key);
    return level.index.size() > keyCount;
}

// Unlike resize(), keeps the storage as it is.
void JsonValueScanner::dropKeysFrom(int first)
{
    while (m_keys.size() > first)
        m_keys.removeLast();
}

// Frees what many or long keys took, too; the storage within the scanner stays.
void JsonValueScanner::forgetKeys()
{
    dropKeysFrom(0);
    if (m_keys.capacity() > keysInPlace)
        m_keys.squeeze();
    m_key.clear();
    if (m_key.capacity() > keyBytesInPlace)
        m_key.squeeze();
    m_inKey = false;
}

bool JsonValueScanner::inObject() const
{
    return m_depth <= parserDepthLimit && m_levels.last().object;
}

} // namespace tevraserver

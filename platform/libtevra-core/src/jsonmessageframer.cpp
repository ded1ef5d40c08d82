#include "tevracore/jsonmessageframer.h"

#include <QJsonDocument>

namespace tevraserver {

// White space as trimming a message removes it: what the parser never sees.
static bool isWhiteSpace(char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f'
        || byte == '\r';
}

QList<JsonMessageFramer::Message> JsonMessageFramer::append(const QByteArray &data)
{
    QList<Message> messages;
    int position = m_pending.size();
    m_pending.append(data);
    int messageStart = 0;
    for (; position < m_pending.size(); ++position) {
        const char byte = m_pending.at(position);
        if (byte != '\n') {
            track(byte);
            // A discarded message may end with its value as well.
            if (!m_discarding || m_valueState != ValueClosed)
                continue;
        } else if (!m_discarding) {
            const QByteArray message
                = m_pending.mid(messageStart, position - messageStart).trimmed();
            if (!message.isEmpty())
                messages.append({message, m_value.repeatsKey()});
        }
        messageStart = position + 1;
        startMessage();
    }
    if (m_discarding)
        m_pending.clear();
    else
        m_pending.remove(0, messageStart);
    if (m_valueState == ValueClosed)
        takeClosedValue(messages);
    return messages;
}

int JsonMessageFramer::pendingBytes() const
{
    return m_pending.size();
}

void JsonMessageFramer::discardPendingMessage()
{
    m_pending.clear();
    m_value.stopComparingKeys();
    m_discarding = true;
}

void JsonMessageFramer::track(char byte)
{
    switch (m_valueState) {
    case AwaitingValue:
        trackBeforeValue(byte);
        break;
    case InValue:
        m_value.take(byte);
        if (m_value.isClosed())
            m_valueState = ValueClosed;
        break;
    case ValueClosed:
        if (!isWhiteSpace(byte))
            m_valueState = NoValue;
        break;
    case NoValue:
        break;
    }
}

// The parser skips one byte order mark before the value, so a message that
// begins with one is scanned like any other.
void JsonMessageFramer::trackBeforeValue(char byte)
{
    static const char byteOrderMark[] = "\xEF\xBB\xBF";
    if (m_byteOrderMarkBytes < 3 && byte == byteOrderMark[m_byteOrderMarkBytes]) {
        ++m_byteOrderMarkBytes;
    } else if (m_byteOrderMarkBytes == 1 || m_byteOrderMarkBytes == 2) {
        m_valueState = NoValue;
    } else if (byte == '{' || byte == '[') {
        m_valueState = InValue;
        m_value.start(byte);
    } else if (!isWhiteSpace(byte)) {
        m_valueState = NoValue;
    }
}

void JsonMessageFramer::startMessage()
{
    m_valueState = AwaitingValue;
    m_value.reset();
    m_byteOrderMarkBytes = 0;
    m_discarding = false;
}

void JsonMessageFramer::takeClosedValue(QList<Message> &messages)
{
    if (!m_value.repeatsKey() && QJsonDocument::fromJson(m_pending).isNull()) {
        m_valueState = NoValue;
        return;
    }
    messages.append({m_pending.trimmed(), m_value.repeatsKey()});
    m_pending.clear();
    startMessage();
}

} // namespace tevraserver

#include "tevracore/jsonmessageframer.h"

#include <QJsonDocument>

namespace tevraserver {

static bool isJsonWhiteSpace(char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
}

QList<QByteArray> JsonMessageFramer::append(const QByteArray &data)
{
    QList<QByteArray> messages;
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
                messages.append(message);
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
    m_discarding = true;
}

void JsonMessageFramer::track(char byte)
{
    switch (m_valueState) {
    case AwaitingValue:
        if (byte == '{' || byte == '[') {
            m_valueState = InValue;
            m_depth = 1;
        } else if (!isJsonWhiteSpace(byte)) {
            m_valueState = NoValue;
        }
        break;
    case InValue:
        trackInValue(byte);
        break;
    case ValueClosed:
        if (!isJsonWhiteSpace(byte))
            m_valueState = NoValue;
        break;
    case NoValue:
        break;
    }
}

void JsonMessageFramer::trackInValue(char byte)
{
    if (m_inString) {
        if (m_escaped)
            m_escaped = false;
        else if (byte == '\\')
            m_escaped = true;
        else if (byte == '"')
            m_inString = false;
        return;
    }
    if (byte == '"')
        m_inString = true;
    else if (byte == '{' || byte == '[')
        ++m_depth;
    else if ((byte == '}' || byte == ']') && --m_depth == 0)
        m_valueState = ValueClosed;
}

void JsonMessageFramer::startMessage()
{
    m_valueState = AwaitingValue;
    m_depth = 0;
    m_inString = false;
    m_escaped = false;
    m_discarding = false;
}

void JsonMessageFramer::takeClosedValue(QList<QByteArray> &messages)
{
    if (QJsonDocument::fromJson(m_pending).isNull()) {
        m_valueState = NoValue;
        return;
    }
    messages.append(m_pending.trimmed());
    m_pending.clear();
    startMessage();
}

} // namespace tevraserver

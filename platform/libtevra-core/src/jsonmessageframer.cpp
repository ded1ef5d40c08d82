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
    // Kept in registers: every byte costs a few instructions more otherwise.
    const int end = m_pending.size();
    int messageStart = 0;
    // Where the message goes over the limit; none for the rest of a refused one.
    qint64 firstByteOverLimit = m_discarding ? -1 : maximumMessageBytes;
    for (; position < end; ++position) {
        if (endsMessage(messageStart, position, messages)) {
            messageStart = position + 1;
            firstByteOverLimit = qint64(messageStart) + maximumMessageBytes;
            startMessage();
        } else if (position == firstByteOverLimit) {
            refuseMessage(messages);
        }
    }
    if (m_discarding)
        m_pending.clear();
    else
        m_pending.remove(0, messageStart);
    return messages;
}

// Decided byte by byte, never by where a piece of the stream ends, so that the
// same bytes give the same messages however they are split.
bool JsonMessageFramer::endsMessage(int messageStart, int position, QList<Message> &messages)
{
    const char byte = m_pending.at(position);
    if (byte == '\n') {
        if (!m_discarding)
            takeLine(m_pending.mid(messageStart, position - messageStart), messages);
        return true;
    }
    if (!closesValue(byte))
        return false;
    // A dropped message may end with its value as well.
    return m_discarding
        || takeClosedValue(m_pending.mid(messageStart, position + 1 - messageStart), messages);
}

bool JsonMessageFramer::closesValue(char byte)
{
    if (m_valueState == AwaitingValue)
        trackBeforeValue(byte);
    else if (m_valueState == InValue)
        m_value.take(byte);
    return m_valueState == InValue && m_value.isClosed();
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
        // Of a refused message only the end is looked for.
        if (m_discarding)
            m_value.stopComparingKeys();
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

void JsonMessageFramer::takeLine(const QByteArray &line, QList<Message> &messages) const
{
    const QByteArray message = line.trimmed();
    if (!message.isEmpty())
        messages.append({message, m_value.repeatsKey(), QJsonDocument()});
}

bool JsonMessageFramer::takeClosedValue(const QByteArray &text, QList<Message> &messages)
{
    // The parser takes a form feed or a vertical tab for no white space; the
    // framer skipped them before the value, so they are trimmed off here too.
    const QByteArray message = text.trimmed();
    if (m_value.repeatsKey()) {
        messages.append({message, true, QJsonDocument()});
        return true;
    }
    const QJsonDocument document = QJsonDocument::fromJson(message);
    if (document.isNull()) {
        m_valueState = NoValue;
        return false;
    }
    messages.append({message, false, document});
    return true;
}

void JsonMessageFramer::refuseMessage(QList<Message> &messages)
{
    Message refused;
    refused.tooLong = true;
    messages.append(refused);
    m_value.stopComparingKeys();
    m_discarding = true;
}

} // namespace tevraserver

#ifndef TEVRACORE_JSONMESSAGEFRAMER_H
#define TEVRACORE_JSONMESSAGEFRAMER_H

#include "tevracore/jsonvaluescanner.h"

#include <QByteArray>
#include <QList>

namespace tevraserver {

// Cuts one client's byte stream into JSON-RPC messages. A message ends at a
// newline, or without one once the bytes since the previous message are one
// complete JSON object or array followed by white space only.
//
// The structure of the unfinished message (nesting depth, inside a string or
// not, the keys of its open objects) is kept between pieces, so every byte is
// looked at once however the stream is split, and a message is parsed once
// when it is complete: the cost stays in proportion to the bytes received.
class JsonMessageFramer
{
public:
    struct Message
    {
        QByteArray text;
        // An object in it repeats a key: not to be parsed (see JsonValueScanner).
        bool repeatsKey = false;
    };

    // The messages that data completes, in order, without surrounding white
    // space; empty lines are left out.
    QList<Message> append(const QByteArray &data);
    // Bytes of the unfinished message.
    int pendingBytes() const;
    // Drops the unfinished message and the rest of it still to come: bytes
    // up to its newline, or up to the end of its JSON value, are skipped.
    void discardPendingMessage();

private:
    enum ValueState {
        AwaitingValue, // white space only so far
        InValue,
        ValueClosed, // white space only after the value
        NoValue, // not one object or array: only a newline ends it
    };

    void track(char byte);
    void trackBeforeValue(char byte);
    void startMessage();
    // A closed value that parses is a message, and so is one that repeats a
    // key, unparsed; any other stays NoValue.
    void takeClosedValue(QList<Message> &messages);

    QByteArray m_pending;
    ValueState m_valueState = AwaitingValue;
    JsonValueScanner m_value;
    int m_byteOrderMarkBytes = 0;
    bool m_discarding = false;
};

} // namespace tevraserver

#endif // TEVRACORE_JSONMESSAGEFRAMER_H

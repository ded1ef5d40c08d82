#ifndef TEVRACORE_JSONMESSAGEFRAMER_H
#define TEVRACORE_JSONMESSAGEFRAMER_H

#include "tevracore/jsonvaluescanner.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QList>

namespace tevraserver {

// Cuts one client's byte stream into JSON-RPC messages. A message ends at a
// newline, or without one at the bracket that closes the JSON object or array
// it begins with (after white space) when the parser takes that as a whole or
// it repeats a key; the bytes after it begin the next message.
//
// A message's bytes run from the one after the previous message's end to the
// byte that ends it, which is not counted: white space after a message counts
// for the next one, and white space alone up to a newline is an empty message.
// Once more than maximumMessageBytes of a message have arrived without its end,
// it is refused and the rest of it is skipped: the same bytes give the same
// messages however they are split, and a client that never ends a message is
// not buffered forever.
//
// The structure of the unfinished message (nesting depth, inside a string or
// not, the keys of its open objects) is kept between pieces, so every byte is
// looked at once however the stream is split, and a message is parsed once
// when it is complete: the cost stays in proportion to the bytes received.
class JsonMessageFramer
{
public:
    // Bytes of a message taken before its end; a longer one is refused, which
    // the server answers with "Message too long".
    static constexpr int maximumMessageBytes = 4 * 1024 * 1024;

    struct Message
    {
        // Empty for a message that is too long.
        QByteArray text;
        // An object in it repeats a key: not to be parsed (see JsonValueScanner).
        bool repeatsKey = false;
        // The parsed message when it ended at its closing bracket, which the
        // framer parses to see that it is whole; null otherwise.
        QJsonDocument document;
        // More bytes than the limit: refused, the rest of it skipped.
        bool tooLong = false;
    };

    // The messages that data completes or finds too long, in order, without
    // surrounding white space; empty lines are left out.
    QList<Message> append(const QByteArray &data);

private:
    enum ValueState {
        AwaitingValue, // white space only so far
        InValue,
        NoValue, // not one object or array: only a newline ends it
    };

    // Whether the byte at position ends the message that begins at
    // messageStart; a message that ends and is not dropped goes to messages.
    bool endsMessage(int messageStart, int position, QList<Message> &messages);
    // Whether byte closes the message's object or array.
    bool closesValue(char byte);
    void trackBeforeValue(char byte);
    void startMessage();
    void takeLine(const QByteArray &line, QList<Message> &messages) const;
    // A closed value that parses is a message, with its document, and so is
    // one that repeats a key, unparsed; any other makes the message NoValue
    // and returns false.
    bool takeClosedValue(const QByteArray &text, QList<Message> &messages);
    // Drops the message and the rest of it still to come: bytes up to its
    // newline, or up to the end of its JSON value, are skipped.
    void refuseMessage(QList<Message> &messages);

    QByteArray m_pending;
    ValueState m_valueState = AwaitingValue;
    JsonValueScanner m_value;
    int m_byteOrderMarkBytes = 0;
    bool m_discarding = false;
};

} // namespace tevraserver

#endif // TEVRACORE_JSONMESSAGEFRAMER_H

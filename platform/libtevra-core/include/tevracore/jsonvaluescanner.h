#ifndef TEVRACORE_JSONVALUESCANNER_H
#define TEVRACORE_JSONVALUESCANNER_H

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QVector>

namespace tevraserver {

// Follows one JSON object or array byte by byte: where it closes, and whether
// an object in it repeats a key.
//
// Qt's parser keeps the later of two values under one key and leaks the
// earlier one when that is an array or an object, so such a message must not
// reach it. Keys are compared as the parser reads them, after their escapes:
// "a" and "\u0061" are one key.
class JsonValueScanner
{
public:
    // Begins a value with its opening '{' or '['.
    void start(char bracket);
    // Takes the value's next byte; none after it closed.
    void take(char byte);
    bool isClosed() const;
    bool repeatsKey() const;
    // For a value that is dropped: frees its keys and keeps no more, so that
    // only its end is followed, in constant memory however long it goes on.
    void stopComparingKeys();
    // Forgets the value, so that no key counts as repeated.
    void reset();

private:
    struct Level
    {
        bool object = false;
        QSet<QString> keys;
    };

    void takeInString(char byte);
    void open(bool object);
    void close();
    void takeKey();
    bool inObject() const;

    // Open containers; keys are kept only as deep as the parser goes.
    QVector<Level> m_levels;
    int m_depth = 0;
    bool m_awaitingKey = false;
    // Until a key repeated or the value is dropped.
    bool m_comparingKeys = true;
    bool m_inString = false;
    bool m_inKey = false;
    bool m_escaped = false;
    bool m_repeatsKey = false;
    // The key being read, as written: escapes still in it.
    QByteArray m_key;
};

} // namespace tevraserver

#endif // TEVRACORE_JSONVALUESCANNER_H

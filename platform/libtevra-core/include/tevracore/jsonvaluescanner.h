#ifndef TEVRACORE_JSONVALUESCANNER_H
#define TEVRACORE_JSONVALUESCANNER_H

#include "tevracore/jsonkey.h"
#include "tevracore/jsonstringscanner.h"

#include <QSet>
#include <QVarLengthArray>
#include <QVector>

namespace tevraserver {

// Follows one JSON object or array byte by byte: where it closes, and whether
// an object in it repeats a key.
//
// Qt's parser keeps the later of two values under one key and leaks the
// earlier one when that is an array or an object, so such a message must not
// reach it. Keys are compared as the parser compares them (see JsonKey): "a"
// and "\u0061" are one key. The parser drops a repeated key when it finishes
// the object, and stops at a string it cannot read: a repeat counts once its
// object closes before any such string. (The parser finds only repeats that
// its sort puts side by side, which with lone surrogates or raw NUL bytes,
// where its comparison is not transitive, may miss one; any two keys that
// compare equal count here.)
class JsonValueScanner
{
public:
    // Begins a value with its opening '{' or '['.
    void start(char bracket);
    // Takes the value's next byte; none after it closed.
    void take(char byte)
    {
        // Most bytes are plain text in strings: taken inline, in the caller's loop.
        if (m_inString && m_string.takesPlain(byte)) {
            if (m_inKey)
                m_key.append(byte);
            return;
        }
        takeOther(byte);
    }
    bool isClosed() const { return m_depth == 0; }
    bool repeatsKey() const;
    // For a value that is dropped or that the parser stops reading: frees its
    // keys and keeps no more, so that only its end is followed, in constant
    // memory however long it goes on.
    void stopComparingKeys();
    // Forgets the value, so that no key counts as repeated.
    void reset();

private:
    struct Level
    {
        bool object = false;
        bool repeatsKey = false;
        // Where the object's keys begin in m_keys.
        int firstKey = 0;
        // All its keys once they are too many to search one by one.
        QSet<JsonKey> index;
    };

    void takeOther(char byte);
    void takeInString(char byte);
    void open(bool object);
    void close();
    void takeKey();
    // Whether the object had no such key yet.
    bool insertKey(Level &level, const JsonKey &key);
    void dropKeysFrom(int first);
    void forgetKeys();
    bool inObject() const;

    // Open containers; keys are kept only as deep as the parser goes.
    QVector<Level> m_levels;
    // The keys of the open objects, the innermost's last; most objects have
    // few, and a search through them costs less than hashing them.
    static const int keysInPlace = 16;
    QVarLengthArray<JsonKey, keysInPlace> m_keys;
    int m_depth = 0;
    bool m_awaitingKey = false;
    // Until a repeat counts, the value is dropped or the parser stops reading it.
    bool m_comparingKeys = true;
    bool m_inString = false;
    JsonStringScanner m_string;
    bool m_inKey = false;
    bool m_repeatsKey = false;
    // The key being read, as written: escapes still in it.
    static const int keyBytesInPlace = 64;
    QVarLengthArray<char, keyBytesInPlace> m_key;
};

} // namespace tevraserver

#endif // TEVRACORE_JSONVALUESCANNER_H

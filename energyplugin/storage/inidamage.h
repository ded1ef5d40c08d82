#ifndef INIDAMAGE_H
#define INIDAMAGE_H

#include <QByteArray>
#include <QString>

// What QSettings reads otherwise than a user wrote it in an INI file's text,
// found by splitting the text into lines as QSettings does, without parsing
// it. A line that it rejects (a group header not closed on its line, or a
// line that is neither a comment nor holds an equals sign outside double
// quotes) makes it report the file malformed and read only the rest. A double
// quote opened and not closed on its line, or a backslash at its end, makes
// it take every following line, later groups included, into that one value
// until the quote closes, and report no error: the keys in the lines taken in
// read as absent, and a write stores them as a part of that value.
class IniDamage
{
public:
    static IniDamage in(const QByteArray &content);

    bool rejectsLine() const { return m_rejectsLine; }

    // Whether a line takes in a line after it that holds more than blanks;
    // the first such line's key as the file names it, with its group
    // ("SpotMarket/providerId"), or for a line without a key, the line as it
    // stands; and the number of the line on which it begins, from 1.
    bool spansLines() const { return m_spanningLine > 0; }
    QString spanningKey() const { return m_spanningKey; }
    int spanningLine() const { return m_spanningLine; }

private:
    bool m_rejectsLine = false;
    QString m_spanningKey;
    int m_spanningLine = 0;
};

#endif // INIDAMAGE_H

#ifndef SPANNINGVALUE_H
#define SPANNINGVALUE_H

#include <QByteArray>
#include <QString>

// A line of an INI file that QSettings reads together with the lines after it:
// a double quote opened and not closed on its line, or a backslash at its end,
// makes QSettings take every following line, later groups included, into that
// one value until the quote closes, and report no error. The keys in the lines
// taken in read as absent, and a write stores them as a part of that value.
class SpanningValue
{
public:
    // The first such line in the file's content; none when no line takes in a
    // line after it that holds more than blanks.
    static SpanningValue firstIn(const QByteArray &content);

    bool isFound() const { return m_line > 0; }
    // The key as the file names it, with its group ("SpotMarket/providerId");
    // for a line without a key, the line as it stands.
    QString key() const { return m_key; }
    // The number of the line on which it begins, from 1.
    int line() const { return m_line; }

private:
    QString m_key;
    int m_line = 0;
};

#endif // SPANNINGVALUE_H

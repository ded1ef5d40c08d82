#ifndef STATEQUERY_H
#define STATEQUERY_H

#include <QUrlQuery>
#include <QVariant>

// The query of a set-states request, read the way the mock things expect: the first
// item of a key counts, and a value that does not convert reads as 0 or false.
class StateQuery
{
public:
    enum Conversion { Boolean, Integer, Unsigned, Decimal, Text };

    explicit StateQuery(const QUrlQuery &query);

    bool contains(const QString &key) const;
    // The first of the two keys that the query holds, else the empty text.
    QString firstPresent(const QString &key, const QString &alternative) const;

    QString text(const QString &key) const;
    // False for the empty text, "0" and "false" in any letter case; true otherwise.
    bool boolean(const QString &key) const;
    int integer(const QString &key) const;
    uint unsignedInteger(const QString &key) const;
    // A finite decimal with "." as the decimal point.
    double decimal(const QString &key) const;
    QVariant value(const QString &key, Conversion conversion) const;

private:
    QUrlQuery m_query;
};

#endif // STATEQUERY_H

#include "statequery.h"

#include <QtNumeric>

StateQuery::StateQuery(const QUrlQuery &query)
    : m_query(query)
{ }

bool StateQuery::contains(const QString &key) const
{
    return m_query.hasQueryItem(key);
}

QString StateQuery::firstPresent(const QString &key, const QString &alternative) const
{
    if (contains(key))
        return key;
    if (contains(alternative))
        return alternative;
    return QString();
}

QString StateQuery::text(const QString &key) const
{
    return m_query.queryItemValue(key);
}

bool StateQuery::boolean(const QString &key) const
{
    const QString value = text(key);
    return !(value.isEmpty() || value == QLatin1String("0")
             || value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

// QString's conversions read the C locale and allow whitespace at both ends; a failed
// conversion yields 0.
int StateQuery::integer(const QString &key) const
{
    return text(key).toInt();
}

uint StateQuery::unsignedInteger(const QString &key) const
{
    return text(key).toUInt();
}

// "nan", "inf" and literals beyond the range of a double convert to non-finite values,
// which no arithmetic downstream can compare: they are no numbers here either.
double StateQuery::decimal(const QString &key) const
{
    const double value = text(key).toDouble();
    return qIsFinite(value) ? value : 0.0;
}

QVariant StateQuery::value(const QString &key, Conversion conversion) const
{
    switch (conversion) {
    case Boolean:
        return boolean(key);
    case Integer:
        return integer(key);
    case Unsigned:
        return unsignedInteger(key);
    case Decimal:
        return decimal(key);
    case Text:
        break;
    }
    return text(key);
}

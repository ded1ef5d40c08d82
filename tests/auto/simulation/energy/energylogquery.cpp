/*
 * Builds parameterised SELECT statements over the powerBalance and thingPower tables and runs them
 * on a QSqlQuery. Each factory starts from a fixed text with the sample rate as its first bound
 * value, then appends one placeholder per thing id and the optional time bounds. Because text and
 * values grow together, the order of the "?" marks always matches the order of m_boundValues that
 * exec() binds.
 */
#include "energylogquery.h"

#include <QSqlQuery>
#include <QStringList>

EnergyLogQuery::EnergyLogQuery(const QString &text, const QVariantList &boundValues)
    : m_text(text)
    , m_boundValues(boundValues)
{ }

EnergyLogQuery EnergyLogQuery::powerBalanceSeries(int sampleRate, const QDateTime &from,
                                                  const QDateTime &to)
{
    EnergyLogQuery query(QStringLiteral("SELECT * FROM powerBalance WHERE sampleRate = ?"),
                         {sampleRate});
    query.appendBounds(from, to);
    return query;
}

QList<EnergyLogQuery> EnergyLogQuery::thingPowerSeries(int sampleRate, const QList<QUuid> &thingIds,
                                                       const QDateTime &from, const QDateTime &to)
{
    // The rate and the two bounds take three of the statement's values.
    const int idsPerStatement = maxBoundValues - 3;
    QList<EnergyLogQuery> queries;
    int next = 0;
    // A do-while, so that an empty id list still yields exactly one query, with no thingId
    // condition, over every thing.
    do {
        const QList<QUuid> chunk = thingIds.mid(next, idsPerStatement);
        next += idsPerStatement;
        EnergyLogQuery query(QStringLiteral("SELECT * FROM thingPower WHERE sampleRate = ?"),
                             {sampleRate});
        if (!chunk.isEmpty()) {
            QStringList conditions;
            for (const QUuid &thingId : chunk) {
                conditions.append(QStringLiteral("thingId = ?"));
                query.m_boundValues.append(thingId);
            }
            query.m_text += QStringLiteral(" AND (") + conditions.join(QStringLiteral(" OR "))
                + QStringLiteral(" )");
        }
        query.appendBounds(from, to);
        queries.append(query);
    } while (next < thingIds.count());
    return queries;
}

QString EnergyLogQuery::text() const
{
    return m_text;
}

QVariantList EnergyLogQuery::boundValues() const
{
    return m_boundValues;
}

bool EnergyLogQuery::exec(QSqlQuery &query) const
{
    // A failed prepare returns before any value is bound or the statement is run.
    if (!query.prepare(m_text))
        return false;
    for (const QVariant &value : m_boundValues)
        query.addBindValue(value);
    return query.exec();
}

void EnergyLogQuery::appendBounds(const QDateTime &from, const QDateTime &to)
{
    // Both bounds are compared against the timestamp column as milliseconds since the epoch, and
    // both are inclusive.
    if (!from.isNull()) {
        m_text += QStringLiteral(" AND timestamp >= ?");
        m_boundValues.append(from.toMSecsSinceEpoch());
    }
    if (!to.isNull()) {
        m_text += QStringLiteral(" AND timestamp <= ?");
        m_boundValues.append(to.toMSecsSinceEpoch());
    }
}

#ifndef ENERGYLOGQUERY_H
#define ENERGYLOGQUERY_H

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <QVariantList>

class QSqlQuery;

// One statement of the energy log with its bound values. Every value reaches
// SQLite as a bound parameter; the text never carries outside input.
class EnergyLogQuery
{
public:
    // Bound values a statement may carry on every SQLite build.
    static constexpr int maxBoundValues = 999;

    EnergyLogQuery(const QString &text, const QVariantList &boundValues = {});

    // "SELECT * FROM powerBalance" for one sample rate, bounds inclusive, a null
    // bound leaving that side open.
    static EnergyLogQuery powerBalanceSeries(int sampleRate, const QDateTime &from,
                                             const QDateTime &to);
    // The same over "thingPower" for the given things (all when empty). Long id
    // lists are split so that no statement exceeds maxBoundValues.
    static QList<EnergyLogQuery> thingPowerSeries(int sampleRate, const QList<QUuid> &thingIds,
                                                  const QDateTime &from, const QDateTime &to);

    QString text() const;
    QVariantList boundValues() const;

    // Prepares the statement on the query's connection, binds the values in
    // order and runs it.
    bool exec(QSqlQuery &query) const;

private:
    void appendBounds(const QDateTime &from, const QDateTime &to);

    QString m_text;
    QVariantList m_boundValues;
};

#endif // ENERGYLOGQUERY_H

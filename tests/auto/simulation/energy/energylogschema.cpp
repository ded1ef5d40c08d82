/*
 * Brings an SQLite energy log up to the schema that the logger and a replay need. A static table
 * list pairs each table with statements run only when the table is missing and statements run on
 * every open. create() walks that list in order and runs each statement through run(), which logs
 * the first failure. missingReplayColumns() checks the tables that are present against the columns
 * a replay reads.
 */
#include "energylogschema.h"
#include "energyexperiencelogging.h"
#include "energylogstatements.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

namespace {

struct Statement
{
    const char *sql;
    const char *failure;
};

struct Table
{
    const char *name;
    // For metadata this list includes the version insert, so the version row is written only when
    // that table is first made.
    QList<Statement> creation; // run only when the table is missing
    QList<Statement> always; // run on every open; no-ops when present
    // What a replay reads from the table, filters included. The metadata
    // generator is optional and the version and the thing cache are never read.
    QList<const char *> replayColumns;
};

const QList<Table> &tables()
{
    using namespace EnergyLogStatements;
    // The list order is the order of creation: metadata comes first. Each table is handled in
    // turn, even when an earlier one already existed.
    static const QList<Table> all {
        {"metadata",
         {{createMetadata, "Error creating metadata table in energy log database. Query:"},
          {insertVersion, "Error writing metadata table in energy log database. Query:"}},
         {},
         {}},
        {"powerBalance",
         {{createPowerBalance, "Error creating powerBalance table in energy log database."}},
         {{indexPowerBalance,
           "Error creating powerBalance table index in energy log database. Query:"}},
         {"timestamp", "sampleRate", "consumption", "production", "acquisition", "storage",
          "totalConsumption", "totalProduction", "totalAcquisition", "totalReturn"}},
        {"thingPower",
         {{createThingPower, "Error creating thingPower table in energy log database. Query:"}},
         {{indexThingPower,
           "Error creating thingPower table index in energy log database. Query:"}},
         {"timestamp", "sampleRate", "thingId", "currentPower", "totalConsumption",
          "totalProduction"}},
        {"thingCache",
         {{createThingCache, "Error creating thingCache table in energy log database. Query:"}},
         {},
         {}},
    };
    return all;
}

bool run(QSqlDatabase &database, const Statement &statement)
{
    QSqlQuery query(database);
    // The statement texts are Latin-1 constants with nothing bound.
    if (query.exec(QString::fromLatin1(statement.sql)))
        return true;
    // One warning carries the failure text, the query, and both the driver and database error
    // texts of the connection.
    qCWarning(dcEnergyExperience())
        << statement.failure << query.lastQuery() << query.lastError().text()
        << "Driver error:" << database.lastError().driverText()
        << "Database error:" << database.lastError().databaseText();
    return false;
}

} // namespace

bool EnergyLogSchema::create(QSqlDatabase &database)
{
    const QStringList existing = database.tables();
    for (const Table &table : tables()) {
        const QString name = QString::fromLatin1(table.name);
        QList<Statement> statements;
        // Example: a recorded log that holds powerBalance and thingPower without indexes skips
        // their creation statements. It gets both indexes from the always lists and gains the
        // metadata and thingCache tables whole.
        if (!existing.contains(name)) {
            qCDebug(dcEnergyExperience()).noquote()
                << QStringLiteral("No \"%1\" table in database. Creating it.").arg(name);
            statements = table.creation;
        }
        statements.append(table.always);
        for (const Statement &statement : statements) {
            // Returns at once, so the tables after a failing statement are left as they are.
            if (!run(database, statement))
                return false;
        }
    }
    return true;
}

QStringList EnergyLogSchema::missingReplayColumns(const QSqlDatabase &database)
{
    QStringList missing;
    for (const Table &table : tables()) {
        const QString name = QString::fromLatin1(table.name);
        // A table without columns is absent, and create() adds it whole.
        const QSqlRecord columns = database.record(name);
        if (columns.isEmpty())
            continue;
        // metadata and thingCache have empty replay lists, so they never add to the result.
        for (const char *column : table.replayColumns) {
            if (!columns.contains(QLatin1String(column)))
                missing.append(QStringLiteral("column \"%1\" of table \"%2\"")
                                   .arg(QLatin1String(column), name));
        }
    }
    return missing;
}

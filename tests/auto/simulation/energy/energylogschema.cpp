#include "energylogschema.h"
#include "energyexperiencelogging.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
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
    QList<Statement> creation; // run only when the table is missing
    QList<Statement> always; // run on every open; no-ops when present
};

const QList<Table> &tables()
{
    static const QList<Table> all {
        {"metadata",
         {{"CREATE TABLE IF NOT EXISTS metadata (version INT);",
           "Error creating metadata table in energy log database. Query:"},
          {"INSERT INTO metadata (version) VALUES (1);",
           "Error writing metadata table in energy log database. Query:"}},
         {}},
        {"powerBalance",
         {{"CREATE TABLE IF NOT EXISTS powerBalance (timestamp BIGINT,sampleRate "
           "INT,consumption FLOAT,production FLOAT,acquisition FLOAT,storage "
           "FLOAT,totalConsumption FLOAT,totalProduction FLOAT,totalAcquisition "
           "FLOAT,totalReturn FLOAT);",
           "Error creating powerBalance table in energy log database."}},
         {{"CREATE INDEX IF NOT EXISTS idx_powerBalance ON powerBalance(sampleRate, "
           "timestamp);",
           "Error creating powerBalance table index in energy log database. Query:"}}},
        {"thingPower",
         {{"CREATE TABLE IF NOT EXISTS thingPower (timestamp BIGINT,sampleRate INT,thingId "
           "VARCHAR(38),currentPower FLOAT,totalConsumption FLOAT,totalProduction FLOAT);",
           "Error creating thingPower table in energy log database. Query:"}},
         {{"CREATE INDEX IF NOT EXISTS idx_thingPower ON thingPower(thingId, sampleRate, "
           "timestamp);",
           "Error creating thingPower table index in energy log database. Query:"}}},
        {"thingCache",
         {{"CREATE TABLE IF NOT EXISTS thingCache (thingId VARCHAR(38) PRIMARY "
           "KEY,totalEnergyConsumed FLOAT,totalEnergyProduced FLOAT);",
           "Error creating thingCache table in energy log database. Query:"}},
         {}},
    };
    return all;
}

bool run(QSqlDatabase &database, const Statement &statement)
{
    QSqlQuery query(database);
    if (query.exec(QString::fromLatin1(statement.sql)))
        return true;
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
        if (!existing.contains(name)) {
            qCDebug(dcEnergyExperience()).noquote()
                << QStringLiteral("No \"%1\" table in database. Creating it.").arg(name);
            statements = table.creation;
        }
        statements.append(table.always);
        for (const Statement &statement : statements) {
            if (!run(database, statement))
                return false;
        }
    }
    return true;
}

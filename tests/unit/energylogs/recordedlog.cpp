/*
 * Builds and reads an SQLite energy log for tests through a connection of its own. The constructor
 * opens the file and, in Create mode, writes the metadata row and three data tables. The add
 * methods insert rows, and every statement, exec included, runs through column. column prepares
 * the statement, binds values by position and stops the program with qFatal on any failure. The
 * destructor closes and removes the connection.
 */
#include "recordedlog.h"

#include <QSqlError>
#include <QSqlQuery>

RecordedLog::RecordedLog(const QString &path, Mode mode)
    : m_path(path)
    , m_connectionName(QStringLiteral("recordedlog-") + QUuid::createUuid().toString())
{
    // Each instance gets a connection name with a UUID suffix. Because of that, two logs can be
    // open at once without one replacing the other's connection in the global registry.
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    database.setDatabaseName(path);
    if (!database.open())
        qFatal("Cannot open %s", qPrintable(path));
    // Open mode skips the schema, so an existing file is inspected as it is. Running the CREATE
    // TABLE statements again would fail, since they carry no IF NOT EXISTS.
    if (mode == Open)
        return;
    // Column lists as the recordings carry them, written differently from the
    // logger's statements so that a re-created table would show.
    exec(QStringLiteral("CREATE TABLE metadata (version INT)"), {});
    exec(QStringLiteral("INSERT INTO metadata (version) VALUES (1)"), {});
    exec(QStringLiteral("CREATE TABLE powerBalance (timestamp BIGINT, sampleRate INT, consumption "
                        "FLOAT, production FLOAT, acquisition FLOAT, storage FLOAT, "
                        "totalConsumption FLOAT, totalProduction FLOAT, totalAcquisition FLOAT, "
                        "totalReturn FLOAT)"),
         {});
    exec(QStringLiteral("CREATE TABLE thingPower (timestamp BIGINT, sampleRate INT, thingId "
                        "VARCHAR(38), currentPower FLOAT, totalConsumption FLOAT, "
                        "totalProduction FLOAT)"),
         {});
    exec(QStringLiteral("CREATE TABLE thingCache (thingId VARCHAR(38) PRIMARY KEY, "
                        "totalEnergyConsumed FLOAT, totalEnergyProduced FLOAT)"),
         {});
}

RecordedLog::~RecordedLog()
{
    // The handle from database() is a temporary that is gone by the next line. This leaves no
    // QSqlDatabase copy alive when removeDatabase runs.
    QSqlDatabase::database(m_connectionName, false).close();
    QSqlDatabase::removeDatabase(m_connectionName);
}

QString RecordedLog::path() const
{
    return m_path;
}

void RecordedLog::addPowerBalance(const QDateTime &timestamp, int sampleRate, double consumption,
                                  double totalConsumption, double totalReturn)
{
    // Production, acquisition, storage, totalProduction and totalAcquisition are always 0 here.
    // The timestamp is stored in milliseconds, so a 12:15 row is 900000 above a 12:00 row.
    exec(QStringLiteral("INSERT INTO powerBalance VALUES (?, ?, ?, 0, 0, 0, ?, 0, 0, ?)"),
         {timestamp.toMSecsSinceEpoch(), sampleRate, consumption, totalConsumption, totalReturn});
}

void RecordedLog::addThingPower(const QDateTime &timestamp, int sampleRate, const QUuid &thingId,
                                double currentPower, double totalConsumption,
                                double totalProduction)
{
    exec(QStringLiteral("INSERT INTO thingPower VALUES (?, ?, ?, ?, ?, ?)"),
         {timestamp.toMSecsSinceEpoch(), sampleRate, thingId, currentPower, totalConsumption,
          totalProduction});
}

QVariant RecordedLog::scalar(const QString &statement, const QVariantList &boundValues)
{
    const QStringList values = column(statement, boundValues);
    // Only the first row's first column is kept, as a string. A statement with no rows gives a
    // null QVariant.
    return values.isEmpty() ? QVariant() : QVariant(values.first());
}

QStringList RecordedLog::column(const QString &statement, const QVariantList &boundValues)
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    query.prepare(statement);
    // Values bind by position in list order, so the list must follow the order of the ?
    // placeholders.
    for (const QVariant &value : boundValues)
        query.addBindValue(value);
    if (!query.exec())
        qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
    QStringList values;
    // Only column 0 of each row is read, and it is converted with toString.
    while (query.next())
        values.append(query.value(0).toString());
    return values;
}

void RecordedLog::exec(const QString &statement, const QVariantList &boundValues)
{
    // Statements without a result set return an empty list, which is dropped here; failures still
    // abort inside column.
    column(statement, boundValues);
}

/*
 * Writes one SQLite energy log through a Qt connection named after its path. create() deletes any
 * old file, opens the database, turns off journaling and syncing, opens a transaction, creates the
 * tables, adds the metadata row and prepares three insert queries. The add calls then only rebind
 * and run those queries. commit() builds the indexes, commits and closes the database. Every step
 * returns false on failure and leaves its text in lastError(); the destructor drops the queries
 * before it removes the connection.
 */
#include "energylogwriter.h"
#include "energylogstatements.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

// Putting the path into the connection name gives each file its own connection in Qt's global
// registry.
EnergyLogWriter::EnergyLogWriter(const QString &path, const QString &generator)
    : m_path(path)
    , m_generator(generator)
    , m_connectionName(QStringLiteral("energylog-writer-") + path)
{ }

EnergyLogWriter::~EnergyLogWriter()
{
    // The connection goes only once no query uses it.
    m_powerBalanceInsert = QSqlQuery();
    m_thingPowerInsert = QSqlQuery();
    m_thingCacheInsert = QSqlQuery();
    {
        // Passing false keeps database() from reopening a connection that commit() already closed.
        // The block ends this copy before removeDatabase, which warns while a handle is still
        // alive.
        QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
        if (database.isOpen())
            database.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool EnergyLogWriter::create()
{
    // An old file must go, because CREATE TABLE without IF NOT EXISTS fails on tables that already
    // exist.
    if (QFile::exists(m_path) && !QFile::remove(m_path)) {
        m_lastError = QStringLiteral("cannot remove the old file");
        return false;
    }
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    database.setDatabaseName(m_path);
    if (!database.open()) {
        m_lastError = database.lastError().text();
        return false;
    }
    // A build step writes into a scratch file: nothing to protect from a crash.
    using namespace EnergyLogStatements;
    // The && chain stops at the first failing step, so m_lastError names that step. The
    // transaction opened here stays open across every add call until commit(), so all rows go in
    // as one transaction.
    return exec(QStringLiteral("PRAGMA journal_mode = OFF;"))
        && exec(QStringLiteral("PRAGMA synchronous = OFF;")) && database.transaction()
        && exec(QStringLiteral("CREATE TABLE metadata (version INT, generator TEXT);"))
        && insertMetadata(database) && exec(QLatin1String(createPowerBalance))
        && exec(QLatin1String(createThingPower)) && exec(QLatin1String(createThingCache))
        && prepareInserts(database);
}

bool EnergyLogWriter::insertMetadata(const QSqlDatabase &database)
{
    QSqlQuery insert(database);
    // The version is fixed at 1; only the generator is bound.
    insert.prepare(QStringLiteral("INSERT INTO metadata (version, generator) VALUES (1, ?);"));
    insert.addBindValue(m_generator);
    return exec(insert);
}

bool EnergyLogWriter::prepareInserts(const QSqlDatabase &database)
{
    // The queries are prepared once on this connection and reused for every row, so the add calls
    // only rebind positions.
    m_powerBalanceInsert = QSqlQuery(database);
    m_thingPowerInsert = QSqlQuery(database);
    m_thingCacheInsert = QSqlQuery(database);
    const bool prepared = m_powerBalanceInsert.prepare(QStringLiteral(
                              "INSERT INTO powerBalance (timestamp, sampleRate, consumption, "
                              "production, acquisition, storage, totalConsumption, "
                              "totalProduction, totalAcquisition, totalReturn) VALUES (?, ?, "
                              "?, ?, ?, ?, ?, ?, ?, ?);"))
        && m_thingPowerInsert.prepare(
            QStringLiteral("INSERT INTO thingPower (timestamp, sampleRate, thingId, currentPower, "
                           "totalConsumption, totalProduction) VALUES (?, ?, ?, ?, ?, ?);"))
        && m_thingCacheInsert.prepare(
            QStringLiteral("INSERT INTO thingCache (thingId, totalEnergyConsumed, "
                           "totalEnergyProduced) VALUES (?, ?, ?);"));
    // A failed prepare is reported with the database's error text.
    if (!prepared)
        m_lastError = database.lastError().text();
    return prepared;
}

bool EnergyLogWriter::addPowerBalance(int sampleRate, const LogSample &sample)
{
    // Positions follow the column list: 0 timestamp, 1 rate, 2–5 the powers, 6–9 the totals. For
    // example, i = 1 binds powers[1] to position 3 and totals[1] to position 7.
    m_powerBalanceInsert.bindValue(0, sample.timestamp);
    m_powerBalanceInsert.bindValue(1, sampleRate);
    for (int i = 0; i < 4; ++i) {
        m_powerBalanceInsert.bindValue(2 + i, sample.powers[i]);
        m_powerBalanceInsert.bindValue(6 + i, sample.totals[i]);
    }
    return exec(m_powerBalanceInsert);
}

bool EnergyLogWriter::addThingPower(int sampleRate, const QString &thingId, const LogSample &sample)
{
    m_thingPowerInsert.bindValue(0, sample.timestamp);
    m_thingPowerInsert.bindValue(1, sampleRate);
    m_thingPowerInsert.bindValue(2, thingId);
    // Thing rows carry one power and two counters; the other array slots are ignored.
    m_thingPowerInsert.bindValue(3, sample.powers[0]);
    m_thingPowerInsert.bindValue(4, sample.totals[0]);
    m_thingPowerInsert.bindValue(5, sample.totals[1]);
    return exec(m_thingPowerInsert);
}

bool EnergyLogWriter::addThingCache(const QString &thingId, double totalConsumed,
                                    double totalProduced)
{
    m_thingCacheInsert.bindValue(0, thingId);
    m_thingCacheInsert.bindValue(1, totalConsumed);
    m_thingCacheInsert.bindValue(2, totalProduced);
    return exec(m_thingCacheInsert);
}

bool EnergyLogWriter::commit()
{
    // Finishing the reused statements means the driver holds no statement still in progress when
    // the indexes are created and the commit runs.
    m_powerBalanceInsert.finish();
    m_thingPowerInsert.finish();
    m_thingCacheInsert.finish();
    // Built once here, after the rows, so that no copy of the log builds them again.
    using namespace EnergyLogStatements;
    if (!exec(QLatin1String(indexPowerBalance)) || !exec(QLatin1String(indexThingPower)))
        return false;
    // Without a second argument database() opens the connection if needed; here it is still open
    // from create().
    QSqlDatabase database = QSqlDatabase::database(m_connectionName);
    if (!database.commit()) {
        m_lastError = database.lastError().text();
        return false;
    }
    // After this close, the destructor finds the connection closed and only removes it.
    database.close();
    return true;
}

QString EnergyLogWriter::lastError() const
{
    return m_lastError;
}

bool EnergyLogWriter::exec(const QString &statement)
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    if (!query.exec(statement)) {
        // The failing statement comes first in the error, followed by the driver's text.
        m_lastError = statement + QLatin1Char(' ') + query.lastError().text();
        return false;
    }
    return true;
}

bool EnergyLogWriter::exec(QSqlQuery &query)
{
    if (!query.exec()) {
        m_lastError = query.lastQuery() + QLatin1Char(' ') + query.lastError().text();
        return false;
    }
    return true;
}

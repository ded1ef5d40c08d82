/*
 * Keeps the simulation's energy logs in SQLite on a connection of its own. Readings from
 * logPowerBalance and logThingPower collect in in-memory live logs. sample() turns each period
 * that has come due into rows: the 1-minute series from live-log means, and each configured
 * coarser series from its base series' rows. It then trims rows beyond each series' retention and
 * schedules the next end. Power balance writes do nothing here, so only thing power is stored. Gap
 * rectification fills missed periods with zero-power rows, and the query methods read series back.
 */
#include "energylogger.h"
#include "energyexperiencelogging.h"
#include "energylogquery.h"
#include "energylogschema.h"

#include <tevra/localtime.h>

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Rows store milliseconds since the epoch; this reads them as UTC and shows them in the local
// zone.
QDateTime localFromMSecs(const QVariant &msecs)
{
    return LocalTime::of(QDateTime::fromMSecsSinceEpoch(msecs.toLongLong(), Qt::UTC));
}

// Kept in UTC. powerBalanceEntryFromRecord and both latestLogEntry overloads use this, while the
// other readers use localFromMSecs.
QDateTime utcFromMSecs(const QVariant &msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs.toLongLong(), Qt::UTC);
}

// Each logger gets its own name, e.g. "energylogs-1" then "energylogs-2", since Qt keeps named
// connections per process and adding one under an existing name replaces it.
QString nextConnectionName()
{
    static quint64 count = 0;
    return QStringLiteral("energylogs-%1").arg(++count);
}

} // namespace

// The connection name is fixed here, so initDB and the destructor both refer to this logger's own
// connection.
EnergyLogger::EnergyLogger(const QString &databasePath, QObject *parent)
    : EnergyLogs(parent)
    , m_databasePath(databasePath)
    , m_connectionName(nextConnectionName())
{
    // When the database cannot be opened, the constructor returns before any config or live log is
    // set up. m_configs then stays empty, so sample() finds no coarser series due.
    if (!initDB()) {
        qCCritical(dcEnergyExperience())
            << "Unable to open energy log. Energy logs will not be available.";
        return;
    }
    // 1-minute rows older than 15 minutes before the sampled minute's end are trimmed in sample().
    m_minuteRetention = 15;
    // Each config names a rate, the finer rate it is built from and how many periods trimming
    // keeps; 2688 quarter hours are 2688 * 15 min = 28 days.
    addConfig(SampleRate15Mins, SampleRate1Min, 2688); // 28 days
    addConfig(SampleRate1Hour, SampleRate15Mins, 672); // 28 days
    addConfig(SampleRate3Hours, SampleRate15Mins, 224); // 28 days
    addConfig(SampleRate1Day, SampleRate1Hour, 1095); // 1095 days
    addConfig(SampleRate1Week, SampleRate1Day, 168); // 168 weeks
    addConfig(SampleRate1Month, SampleRate1Day, 240); // 240 months
    addConfig(SampleRate1Year, SampleRate1Month, 20); // 20 years

    // Every thing with stored rows gets a live log seeded with its newest 1-minute row.
    // knownThings therefore lists it, and latestLogEntry(SampleRateAny, ...) has totals before any
    // new reading arrives; a thing without such a row is seeded with a default entry.
    const QList<ThingId> thingIds = loadThingIds();
    for (const ThingId &thingId : thingIds)
        m_thingPowerLiveLogs[thingId].add(latestLogEntry(SampleRate1Min, thingId),
                                          LocalTime::now());
}

EnergyLogger::~EnergyLogger()
{
    // Queries on the connection are gone by now; release the handle before
    // removing it so that no later logger inherits this file.
    m_db.close();
    // Assigning a default handle drops this object's reference to the connection; removeDatabase
    // warns while a reference is still held.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool EnergyLogger::initDB()
{
    // Closing first lets initDB run on an already open logger; addDatabase under the same name
    // then replaces the connection.
    m_db.close();
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(m_databasePath);
    m_db.setConnectOptions(QStringLiteral("QSQLITE_ENABLE_SHARED_CACHE;"));
    if (!m_db.open()) {
        qCWarning(dcEnergyExperience())
            << "Cannot open energy log DB at" << m_db.databaseName() << m_db.lastError().text();
        return false;
    }
    // A schema that cannot be created counts as a failed init, just like a database that cannot be
    // opened.
    if (!EnergyLogSchema::create(m_db))
        return false;
    qCDebug(dcEnergyExperience()) << "Initialized logging DB successfully." << m_db.databaseName();
    return true;
}

void EnergyLogger::addConfig(SampleRate sampleRate, SampleRate baseSampleRate, int maxSamples)
{
    // QMap::insert replaces a config already held for the rate.
    m_configs.insert(sampleRate, {baseSampleRate, maxSamples});
}

int EnergyLogger::minuteRetention() const
{
    return m_minuteRetention;
}

QMap<EnergyLogs::SampleRate, EnergyLogger::SampleConfig> EnergyLogger::sampleConfigs() const
{
    return m_configs;
}

QList<ThingId> EnergyLogger::knownThings() const
{
    // Things with a live log: those found at startup plus any logged since, minus removed ones.
    return m_thingPowerLiveLogs.keys();
}

// ---- Queries ---------------------------------------------------------------

PowerBalanceLogEntries EnergyLogger::powerBalanceLogs(SampleRate sampleRate, const QDateTime &from,
                                                      const QDateTime &to) const
{
    const EnergyLogQuery statement = EnergyLogQuery::powerBalanceSeries(sampleRate, from, to);
    qCDebug(dcEnergyExperience()) << "Fetching logs. Timestamp:" << from << from.isNull();
    qCDebug(dcEnergyExperience()) << "Executing" << statement.text() << statement.boundValues();
    QSqlQuery query(m_db);
    PowerBalanceLogEntries entries;
    // A failed statement gives the same empty list as a period without rows; only the warning
    // tells them apart.
    if (!statement.exec(query)) {
        qCWarning(dcEnergyExperience())
            << "Error fetching power balance logs:" << query.lastError().text()
            << query.executedQuery();
        return entries;
    }
    while (query.next())
        entries.append(powerBalanceEntryFromRecord(query.record()));
    return entries;
}

ThingPowerLogEntries EnergyLogger::thingPowerLogs(SampleRate sampleRate,
                                                  const QList<ThingId> &thingIds,
                                                  const QDateTime &from, const QDateTime &to) const
{
    qCDebug(dcEnergyExperience()) << "Fetching thing power logs for" << thingIds;
    // The ThingIds are copied into plain uuids for the query builder.
    const QList<QUuid> ids(thingIds.cbegin(), thingIds.cend());
    ThingPowerLogEntries entries;
    // The builder may yield several statements. Their rows are appended in statement order, and
    // any failure discards what the earlier statements returned.
    for (const EnergyLogQuery &statement :
         EnergyLogQuery::thingPowerSeries(sampleRate, ids, from, to)) {
        QSqlQuery query(m_db);
        if (!statement.exec(query)) {
            qCWarning(dcEnergyExperience())
                << "Error fetching thing power logs:" << query.lastError().text()
                << query.executedQuery();
            return ThingPowerLogEntries();
        }
        while (query.next()) {
            entries.append(ThingPowerLogEntry(
                localFromMSecs(query.value("timestamp")), ThingId(query.value("thingId").toUuid()),
                query.value("currentPower").toDouble(), query.value("totalConsumption").toDouble(),
                query.value("totalProduction").toDouble()));
        }
    }
    return entries;
}

// The record must carry columns named as below; a missing one reads as an invalid QVariant and so
// as 0.
PowerBalanceLogEntry EnergyLogger::powerBalanceEntryFromRecord(const QSqlRecord &record)
{
    return PowerBalanceLogEntry(
        utcFromMSecs(record.value("timestamp")), record.value("consumption").toDouble(),
        record.value("production").toDouble(), record.value("acquisition").toDouble(),
        record.value("storage").toDouble(), record.value("totalConsumption").toDouble(),
        record.value("totalProduction").toDouble(), record.value("totalAcquisition").toDouble(),
        record.value("totalReturn").toDouble());
}

PowerBalanceLogEntry EnergyLogger::latestLogEntry(SampleRate sampleRate) const
{
    // The newest live entry answers SampleRateAny when there is one; otherwise the database
    // answers across all rates.
    if (sampleRate == SampleRateAny && !m_powerBalanceLiveLog.isEmpty())
        return m_powerBalanceLiveLog.newest();

    // SQLite takes the bare columns next to MAX(timestamp) from the row holding that maximum, so
    // all of them belong to the newest entry.
    QString text = QStringLiteral(
        "SELECT MAX(timestamp), consumption, production, acquisition, storage, "
        "totalConsumption, totalProduction, totalAcquisition, totalReturn FROM powerBalance");
    QVariantList values;
    if (sampleRate != SampleRateAny) {
        text += QStringLiteral(" WHERE sampleRate = ?");
        values.append(sampleRate);
    }
    text += QStringLiteral(";");
    QSqlQuery query(m_db);
    if (!EnergyLogQuery(text, values).exec(query)) {
        qCWarning(dcEnergyExperience())
            << "Error obtaining latest log entry from DB:" << query.lastError().text()
            << query.executedQuery();
        return PowerBalanceLogEntry();
    }
    // An aggregate over no rows still yields one row, with NULL in MAX(timestamp); that case means
    // there is no entry.
    if (!query.next() || query.value(0).isNull()) {
        qCDebug(dcEnergyExperience())
            << "No power balance log entry in DB for sample rate:" << sampleRate;
        return PowerBalanceLogEntry();
    }
    return PowerBalanceLogEntry(
        utcFromMSecs(query.value(0)), query.value("consumption").toDouble(),
        query.value("production").toDouble(), query.value("acquisition").toDouble(),
        query.value("storage").toDouble(), query.value("totalConsumption").toDouble(),
        query.value("totalProduction").toDouble(), query.value("totalAcquisition").toDouble(),
        query.value("totalReturn").toDouble());
}

ThingPowerLogEntry EnergyLogger::latestLogEntry(SampleRate sampleRate, const ThingId &thingId) const
{
    // QMap::value hands back a default live log for an unknown thing; it is empty, so the query
    // runs instead.
    if (sampleRate == SampleRateAny && !m_thingPowerLiveLogs.value(thingId).isEmpty())
        return m_thingPowerLiveLogs.value(thingId).newest();

    QSqlQuery query(m_db);
    // Unlike the power balance overload, this always filters by rate, so SampleRateAny with an
    // empty live log matches only rows stored under that value.
    const EnergyLogQuery statement(
        QStringLiteral("SELECT MAX(timestamp), currentPower, totalConsumption, "
                       "totalProduction from thingPower WHERE sampleRate = ? AND thingId = "
                       "?;"),
        {sampleRate, QUuid(thingId)});
    if (!statement.exec(query)) {
        qCWarning(dcEnergyExperience())
            << "Error fetching latest thing log entry from DB:" << query.lastError().text()
            << query.executedQuery();
        return ThingPowerLogEntry();
    }
    if (!query.next() || query.value(0).isNull()) {
        qCDebug(dcEnergyExperience())
            << "No thing power log entry in DB for sample rate:" << sampleRate;
        return ThingPowerLogEntry();
    }
    return ThingPowerLogEntry(
        utcFromMSecs(query.value(0)), thingId, query.value("currentPower").toDouble(),
        query.value("totalConsumption").toDouble(), query.value("totalProduction").toDouble());
}

// Null for a failed statement, no row, or a NULL aggregate (MIN or MAX over no rows); otherwise
// the named column read as local time.
QDateTime EnergyLogger::queryTimestamp(const QString &statement, const QVariantList &boundValues,
                                       const QString &column) const
{
    QSqlQuery query(m_db);
    if (!EnergyLogQuery(statement, boundValues).exec(query) || !query.next()
        || query.value(column).isNull())
        return QDateTime();
    return localFromMSecs(query.value(column));
}

QDateTime EnergyLogger::oldestPowerBalanceTimestamp(SampleRate sampleRate) const
{
    return queryTimestamp(QStringLiteral("SELECT MIN(timestamp) AS oldestTimestamp FROM "
                                         "powerBalance WHERE sampleRate = ?;"),
                          {sampleRate}, QStringLiteral("oldestTimestamp"));
}

QDateTime EnergyLogger::newestPowerBalanceTimestamp(SampleRate sampleRate) const
{
    return queryTimestamp(QStringLiteral("SELECT MAX(timestamp) AS latestTimestamp FROM "
                                         "powerBalance WHERE sampleRate = ?;"),
                          {sampleRate}, QStringLiteral("latestTimestamp"));
}

QDateTime EnergyLogger::oldestThingPowerTimestamp(const ThingId &thingId,
                                                  SampleRate sampleRate) const
{
    return queryTimestamp(QStringLiteral("SELECT MIN(timestamp) AS oldestTimestamp FROM "
                                         "thingPower WHERE thingId = ? AND sampleRate = ?;"),
                          {QUuid(thingId), sampleRate}, QStringLiteral("oldestTimestamp"));
}

QDateTime EnergyLogger::newestThingPowerTimestamp(const ThingId &thingId,
                                                  SampleRate sampleRate) const
{
    return queryTimestamp(QStringLiteral("SELECT MAX(timestamp) AS newestTimestamp FROM "
                                         "thingPower WHERE thingId = ? AND sampleRate = ?;"),
                          {QUuid(thingId), sampleRate}, QStringLiteral("newestTimestamp"));
}

// ---- Things ----------------------------------------------------------------

QList<ThingId> EnergyLogger::loadThingIds() const
{
    QList<ThingId> thingIds;
    QSqlQuery query(m_db);
    // A failed query gives no things, so the constructor then seeds no live logs.
    if (!query.exec(QStringLiteral("SELECT DISTINCT thingId FROM thingPower;"))) {
        qCWarning(dcEnergyExperience())
            << "Failed to load existing things from logs:" << query.lastError().text();
        return thingIds;
    }
    while (query.next())
        thingIds.append(ThingId(query.value("thingId").toUuid()));
    return thingIds;
}

void EnergyLogger::storeThingCacheEntry(const ThingId &thingId, double totalEnergyConsumed,
                                        double totalEnergyProduced)
{
    QSqlQuery query(m_db);
    const EnergyLogQuery statement(
        QStringLiteral("INSERT OR REPLACE INTO thingCache (thingId, totalEnergyConsumed, "
                       "totalEnergyProduced) VALUES (?, ?, ?);"),
        {QUuid(thingId), totalEnergyConsumed, totalEnergyProduced});
    // A failed write is only logged; the caller is not told.
    if (!statement.exec(query))
        qCWarning(dcEnergyExperience())
            << "Failed to store thing cache entry:" << query.lastError().text()
            << query.executedQuery();
}

ThingPowerLogEntry EnergyLogger::retrieveThingCacheEntry(const ThingId &thingId) const
{
    QSqlQuery query(m_db);
    const EnergyLogQuery statement(QStringLiteral("SELECT * FROM thingCache WHERE thingId = ?;"),
                                   {QUuid(thingId)});
    if (!statement.exec(query)) {
        qCWarning(dcEnergyExperience())
            << "Failed to retrieve thing cache entry:" << query.lastError().text()
            << query.executedQuery();
        return ThingPowerLogEntry();
    }
    if (!query.next()) {
        qCDebug(dcEnergyExperience()) << "No cached thing entry for" << thingId;
        return ThingPowerLogEntry();
    }
    // Only the two totals carry data; the timestamp is null and the power is 0.
    return ThingPowerLogEntry(QDateTime(), thingId, 0,
                              query.value("totalEnergyConsumed").toDouble(),
                              query.value("totalEnergyProduced").toDouble());
}

void EnergyLogger::removeThingLogs(const ThingId &thingId)
{
    // The live log goes first, so the thing leaves knownThings and stops being sampled even if the
    // delete fails.
    m_thingPowerLiveLogs.remove(thingId);
    QSqlQuery query(m_db);
    const EnergyLogQuery statement(QStringLiteral("DELETE FROM thingPower WHERE thingId = ?;"),
                                   {QUuid(thingId)});
    if (!statement.exec(query))
        qCWarning(dcEnergyExperience())
            << "Error removing thing energy logs for thing id" << thingId
            << query.lastError().text() << query.executedQuery();
}

// ---- Sampling --------------------------------------------------------------

QDateTime EnergyLogger::nextSampleTimestamp(SampleRate sampleRate, const QDateTime &dateTime)
{
    // Periods follow the local calendar whatever zone the caller's time is in.
    const QDate date = LocalTime::of(dateTime).date();
    const QTime midnight(0, 0);
    switch (sampleRate) {
    case SampleRateAny:
        qCWarning(dcEnergyExperience())
            << "Cannot calculate next sample timestamp without a sample rate";
        return QDateTime();
    case SampleRate1Min:
    case SampleRate15Mins:
    case SampleRate1Hour:
    case SampleRate3Hours:
        // Rates up to three hours step to the next multiple of the rate that LocalTime computes.
        return LocalTime::nextMultiple(dateTime, sampleRate);
    case SampleRate1Day:
        // Calendar rates end at the local midnight after the date, so a time exactly at midnight
        // gets the next day's end, not its own.
        return LocalTime::at(date.addDays(1), midnight);
    case SampleRate1Week:
        // Weeks end at the midnight that starts a Monday. dayOfWeek runs from 1 for Monday to 7
        // for Sunday, so a Wednesday (3) adds 5 days and a Sunday (7) adds 1.
        return LocalTime::at(date.addDays(8 - date.dayOfWeek()), midnight);
    case SampleRate1Month:
        // Steps one month on from the first of the current month, so a day 31 never overflows into
        // a short month.
        return LocalTime::at(QDate(date.year(), date.month(), 1).addMonths(1), midnight);
    case SampleRate1Year:
        return LocalTime::at(QDate(date.year() + 1, 1, 1), midnight);
    }
    return QDateTime();
}

QDateTime EnergyLogger::calculateSampleStart(const QDateTime &sampleEnd, SampleRate sampleRate,
                                             int sampleCount)
{
    // Every period begins where the one before it ended, also when the clocks
    // change in between.
    switch (sampleRate) {
    case SampleRate1Month:
        return LocalTime::addMonths(sampleEnd, -sampleCount);
    case SampleRate1Year:
        return LocalTime::addYears(sampleEnd, -sampleCount);
    case SampleRate1Day:
    case SampleRate1Week:
        // Days and weeks step back in whole days: the rate's value divided by SampleRate1Day's
        // gives the days per period, which is multiplied by sampleCount.
        return LocalTime::addDays(sampleEnd, -qint64(sampleCount) * sampleRate / SampleRate1Day);
    case SampleRate1Min:
    case SampleRate15Mins:
    case SampleRate1Hour:
    case SampleRate3Hours:
        return LocalTime::previousMultiple(sampleEnd, sampleRate, sampleCount);
    case SampleRateAny:
        break;
    }
    // Only SampleRateAny reaches this; it steps back sampleCount times the rate, treating the
    // rate's value as minutes.
    return sampleEnd.addMSecs(qint64(sampleCount) * sampleRate * -60000);
}

double EnergyLogger::basePeriodCount(const QDateTime &sampleStart, const QDateTime &sampleEnd,
                                     SampleRate baseSampleRate)
{
    // The base-period count is the divisor of a sample's mean. Month bases count calendar months
    // from the dates, e.g. January to the next January gives 12.
    if (baseSampleRate == SampleRate1Month) {
        const QDate start = sampleStart.date();
        const QDate end = sampleEnd.date();
        return (end.year() - start.year()) * 12 + end.month() - start.month();
    }
    // Calendar days count whole, also on the days the clock changes.
    if (baseSampleRate >= SampleRate1Day)
        return double(sampleStart.daysTo(sampleEnd)) * SampleRate1Day / baseSampleRate;
    // Shorter bases count the multiples of the base rate between the two times, as LocalTime
    // computes them.
    return LocalTime::multiplesBetween(sampleStart, sampleEnd, baseSampleRate);
}

void EnergyLogger::scheduleNextSample(SampleRate sampleRate, const QDateTime &now)
{
    // The end after now is stored for sample() and rectifySamples to read.
    const QDateTime next = nextSampleTimestamp(sampleRate, now);
    m_nextSamples.insert(sampleRate, next);
    qCDebug(dcEnergyExperience()) << "Next sample for" << sampleRate << "scheduled at" << next;
}

// Runs on each tick. It writes a row at the scheduled end of every series whose end has passed,
// then trims and reschedules only those series.
void EnergyLogger::sample()
{
    const QDateTime now = LocalTime::now();
    // A series without a next-sample time has never been scheduled and is not due.
    auto isDue = [this, &now](SampleRate rate) {
        const QDateTime next = m_nextSamples.value(rate);
        return next.isValid() && next <= now;
    };
    // All due rates are found before anything is written, trimmed or rescheduled, so one tick
    // works from a single schedule.
    const bool minuteDue = isDue(SampleRate1Min);
    QList<SampleRate> dueRates;
    // dueRates follows m_configs' ascending key order, so a base whose key sorts before the rate
    // it feeds has its row for this end written first.
    for (auto config = m_configs.cbegin(); config != m_configs.cend(); ++config) {
        if (isDue(config.key()))
            dueRates.append(config.key());
    }

    // The minute row goes first, so a due 15-minute sample, which is built from 1-minute rows,
    // includes the row for its own end.
    if (minuteDue)
        sampleMinute(m_nextSamples.value(SampleRate1Min));
    for (SampleRate rate : qAsConst(dueRates)) {
        const QDateTime sampleEnd = m_nextSamples.value(rate);
        samplePowerBalance(rate, m_configs.value(rate).baseSampleRate, sampleEnd);
        sampleThingsPower(rate, m_configs.value(rate).baseSampleRate, sampleEnd);
    }
    // Trimming waits until all sampling is done, so no base row that a coarser sample still reads
    // is deleted first.
    const QList<ThingId> things = knownThings();
    if (minuteDue) {
        // E.g. the minute ending 12:00 gives a limit of 11:45, and only rows before 11:45 are
        // deleted.
        const QDateTime limit
            = m_nextSamples.value(SampleRate1Min).addMSecs(qint64(m_minuteRetention) * -60000);
        trimPowerBalance(SampleRate1Min, limit);
        for (const ThingId &thingId : things)
            trimThingPower(thingId, SampleRate1Min, limit);
    }
    for (SampleRate rate : qAsConst(dueRates)) {
        // Each due series keeps maxSamples periods back from this end; for the daily series that
        // means 1095 days before it.
        const QDateTime limit = calculateSampleStart(m_nextSamples.value(rate), rate,
                                                     m_configs.value(rate).maxSamples);
        trimPowerBalance(rate, limit);
        for (const ThingId &thingId : things)
            trimThingPower(thingId, rate, limit);
    }
    // Scheduling comes last because the trim limits above read the end that was just sampled.
    if (minuteDue)
        scheduleNextSample(SampleRate1Min);
    for (SampleRate rate : qAsConst(dueRates))
        scheduleNextSample(rate);
}

void EnergyLogger::sampleMinute(const QDateTime &sampleEnd)
{
    // The minute covers the 60 s before its end; the frames the live log reports are only logged.
    const QDateTime sampleStart = sampleEnd.addMSecs(-60000);
    auto logFrame = [](int index, qint64 duration, double value, const QDateTime &start,
                       const QDateTime &end) {
        qCDebug(dcEnergyExperience()) << "Frame" << index << "duration:" << duration
                                      << "value:" << value << "start" << start << "end" << end;
    };

    qCDebug(dcEnergyExperience()) << "Sampling power balance for 1 min" << sampleEnd;
    // The callback picks consumption, production, acquisition and storage in that order, which is
    // how means[0] to means[3] are read below.
    const std::array<double, 4> means = m_powerBalanceLiveLog.means<4>(
        sampleStart, sampleEnd,
        [](const PowerBalanceLogEntry &entry) {
            return std::array<double, 4> {entry.consumption(), entry.production(),
                                          entry.acquisition(), entry.storage()};
        },
        logFrame);
    // Totals come from the newest live entry, or from the database when the live log is empty.
    const PowerBalanceLogEntry totals = latestLogEntry(SampleRateAny);
    qCDebug(dcEnergyExperience()) << "Sampled power balance:" << SampleRate1Min << "🔥:" << means[0]
                                  << "🌞:" << means[1] << "💵:" << means[2] << "🔋:" << means[3]
                                  << "Totals:"
                                  << "🔥:" << totals.totalConsumption()
                                  << "🌞:" << totals.totalProduction()
                                  << "💵↓:" << totals.totalAcquisition()
                                  << "💵↑:" << totals.totalReturn();
    // insertPowerBalance writes nothing in this logger, so no 1-minute power balance row is
    // stored.
    insertPowerBalance(sampleEnd, SampleRate1Min, means[0], means[1], means[2], means[3],
                       totals.totalConsumption(), totals.totalProduction(),
                       totals.totalAcquisition(), totals.totalReturn());

    for (const ThingId &thingId : knownThings()) {
        qCDebug(dcEnergyExperience())
            << "Sampling thing power for" << thingId << SampleRate1Min << sampleEnd;
        // Each known thing gets a 1-minute row every minute, with its mean over the same window.
        const std::array<double, 1> mean = m_thingPowerLiveLogs.value(thingId).means<1>(
            sampleStart, sampleEnd,
            [](const ThingPowerLogEntry &entry) {
                return std::array<double, 1> {entry.currentPower()};
            },
            logFrame);
        // Thing totals come the same way: from the newest live entry or else from the database.
        const ThingPowerLogEntry thingTotals = latestLogEntry(SampleRateAny, thingId);
        qCDebug(dcEnergyExperience())
            << "Sampled thing power for" << thingId << SampleRate1Min << "🔥/🌞:" << mean[0]
            << "Totals:"
            << "🔥:" << thingTotals.totalConsumption() << "🌞:" << thingTotals.totalProduction();
        insertThingPower(sampleEnd, SampleRate1Min, thingId, mean[0],
                         thingTotals.totalConsumption(), thingTotals.totalProduction());
    }
}

// Returning true lets sample() and rectification carry on as if the period had been written.
bool EnergyLogger::samplePowerBalance(SampleRate, SampleRate, const QDateTime &)
{
    // The replayed power balance is recorded; this logger writes none.
    return true;
}

// Also does nothing, so rectifyPowerBalance's fillers are counted but not stored.
bool EnergyLogger::insertPowerBalance(const QDateTime &, SampleRate, double, double, double, double,
                                      double, double, double, double)
{
    return true;
}

bool EnergyLogger::sampleThingsPower(SampleRate sampleRate, SampleRate baseSampleRate,
                                     const QDateTime &sampleEnd)
{
    bool allSampled = true;
    // sampleThingPower is called before the &&, so every thing is sampled even after one fails;
    // the result is false if any one failed.
    for (const ThingId &thingId : knownThings())
        allSampled = sampleThingPower(thingId, sampleRate, baseSampleRate, sampleEnd) && allSampled;
    return allSampled;
}

// Builds one period of a coarser thing series from its base rows: the mean over base periods and
// the newest totals.
bool EnergyLogger::sampleThingPower(const ThingId &thingId, SampleRate sampleRate,
                                    SampleRate baseSampleRate, const QDateTime &sampleEnd)
{
    // The period spans (start, end] of the base rows, matching the > and <= in the query.
    const QDateTime sampleStart = calculateSampleStart(sampleEnd, sampleRate, 1);
    qCDebug(dcEnergyExperience()) << "Sampling thing power for" << thingId << sampleRate << "from"
                                  << sampleStart << "to" << sampleEnd;
    QSqlQuery query(m_db);
    const EnergyLogQuery statement(
        QStringLiteral("SELECT * FROM thingPower WHERE thingId = ? AND sampleRate = ? AND "
                       "timestamp > ? AND timestamp <= ?;"),
        {QUuid(thingId), baseSampleRate, sampleStart.toMSecsSinceEpoch(),
         sampleEnd.toMSecsSinceEpoch()});
    if (!statement.exec(query)) {
        qCWarning(dcEnergyExperience())
            << "Error fetching thing power samples for" << baseSampleRate << "from" << sampleStart
            << "to" << sampleEnd;
        qCWarning(dcEnergyExperience()) << "SQL error was:" << query.lastError().text()
                                        << "executed query:" << query.executedQuery();
        return false;
    }
    // The SQLite driver cannot count rows ahead, so size() logs -1 here.
    qCDebug(dcEnergyExperience()) << "Query:" << query.executedQuery()
                                  << "Results:" << query.size();

    double sum = 0;
    int rows = 0;
    double totalConsumption = 0;
    double totalProduction = 0;
    while (query.next()) {
        sum += query.value("currentPower").toDouble();
        ++rows;
        // The totals are overwritten on each row, so the last row read supplies them.
        totalConsumption = query.value("totalConsumption").toDouble();
        totalProduction = query.value("totalProduction").toDouble();
        qCDebug(dcEnergyExperience()) << "Frame:" << query.value("currentPower").toDouble()
                                      << localFromMSecs(query.value("timestamp"));
    }

    // E.g. a quarter hour built from 1-minute rows divides by 15, so ten rows of 300 W give 3000 /
    // 15 = 200 W.
    double mean = 0;
    if (rows > 0) {
        // Missing base samples count as 0 W.
        mean = sum / basePeriodCount(sampleStart, sampleEnd, baseSampleRate);
    } else {
        // With no base row in the period, the power stays 0 and the totals come from the newest
        // base row of any time; if there is none at all, they stay 0.
        QSqlQuery newest(m_db);
        const EnergyLogQuery newestStatement(
            QStringLiteral("SELECT MAX(timestamp), currentPower, totalConsumption, "
                           "totalProduction FROM thingPower WHERE thingId = ? AND "
                           "sampleRate = ?;"),
            {QUuid(thingId), baseSampleRate});
        if (!newestStatement.exec(newest)) {
            qCWarning(dcEnergyExperience())
                << "Error fetching newest thing power sample for" << thingId << baseSampleRate;
            qCWarning(dcEnergyExperience()) << "SQL error was:" << newest.lastError().text()
                                            << "executed query:" << newest.executedQuery();
            return false;
        }
        // MAX over no rows yields NULL, hence the check before the totals are read.
        if (newest.next() && !newest.value(0).isNull()) {
            totalConsumption = newest.value("totalConsumption").toDouble();
            totalProduction = newest.value("totalProduction").toDouble();
        }
    }
    qCDebug(dcEnergyExperience()) << "Sampled:" << thingId << sampleRate
                                  << "median currentPower:" << mean
                                  << "total consumption:" << totalConsumption
                                  << "total production:" << totalProduction;
    return insertThingPower(sampleEnd, sampleRate, thingId, mean, totalConsumption,
                            totalProduction);
}

// Timestamps are stored as milliseconds since the epoch, the form the readers above convert back.
bool EnergyLogger::insertThingPower(const QDateTime &timestamp, SampleRate sampleRate,
                                    const ThingId &thingId, double currentPower,
                                    double totalConsumption, double totalProduction)
{
    QSqlQuery query(m_db);
    const EnergyLogQuery statement(
        QStringLiteral("INSERT INTO thingPower (timestamp, sampleRate, thingId, "
                       "currentPower, totalConsumption, totalProduction) values (?, ?, ?, "
                       "?, ?, ?);"),
        {timestamp.toMSecsSinceEpoch(), sampleRate, QUuid(thingId), currentPower, totalConsumption,
         totalProduction});
    if (!statement.exec(query)) {
        qCWarning(dcEnergyExperience())
            << "Error logging thing power sample:" << query.lastError().text()
            << query.executedQuery();
        return false;
    }
    // Listeners hear of the row only after it is stored.
    emit thingPowerEntryAdded(
        sampleRate,
        ThingPowerLogEntry(timestamp, thingId, currentPower, totalConsumption, totalProduction));
    return true;
}

int EnergyLogger::trim(const QString &statement, const QVariantList &boundValues)
{
    QSqlQuery query(m_db);
    // A failed delete also counts as 0, like a delete that matched nothing.
    if (!EnergyLogQuery(statement, boundValues).exec(query))
        return 0;
    return query.numRowsAffected();
}

void EnergyLogger::trimPowerBalance(SampleRate sampleRate, const QDateTime &beforeTime)
{
    // Only rows strictly older than beforeTime go; a row exactly at the limit stays.
    const int trimmed = trim(QStringLiteral("DELETE FROM powerBalance WHERE sampleRate = ? AND "
                                            "timestamp < ?;"),
                             {sampleRate, beforeTime.toMSecsSinceEpoch()});
    if (trimmed > 0)
        qCDebug(dcEnergyExperience()).nospace()
            << "Trimmed " << trimmed << " from power balance series: " << sampleRate
            << " (Older than: " << beforeTime << ")";
}

void EnergyLogger::trimThingPower(const ThingId &thingId, SampleRate sampleRate,
                                  const QDateTime &beforeTime)
{
    const int trimmed = trim(QStringLiteral("DELETE FROM thingPower WHERE thingId = ? AND "
                                            "sampleRate = ? AND timestamp < ?;"),
                             {QUuid(thingId), sampleRate, beforeTime.toMSecsSinceEpoch()});
    if (trimmed > 0)
        qCDebug(dcEnergyExperience()).nospace()
            << "Trimmed " << trimmed << " from thing power series for: " << thingId << sampleRate
            << " (Older than: " << beforeTime << ")";
}

void EnergyLogger::logPowerBalance(double consumption, double production, double acquisition,
                                   double storage, double totalConsumption, double totalProduction,
                                   double totalAcquisition, double totalReturn)
{
    // Live entries are stamped with the local time of the call.
    const QDateTime now = LocalTime::now();
    // The live log returns the entries it drops when the new one arrives; they are only logged.
    const QList<PowerBalanceLogEntry> dropped = m_powerBalanceLiveLog.add(
        PowerBalanceLogEntry(now, consumption, production, acquisition, storage, totalConsumption,
                             totalProduction, totalAcquisition, totalReturn),
        now);
    for (const PowerBalanceLogEntry &entry : dropped)
        qCDebug(dcEnergyExperience()) << "Discarding livelog entry from" << entry.timestamp();
}

void EnergyLogger::logThingPower(const ThingId &thingId, double currentPower,
                                 double totalConsumption, double totalProduction)
{
    const QDateTime now = LocalTime::now();
    // operator[] creates a live log for a new thing, which makes it known and so sampled from the
    // next due minute on.
    const QList<ThingPowerLogEntry> dropped = m_thingPowerLiveLogs[thingId].add(
        ThingPowerLogEntry(now, thingId, currentPower, totalConsumption, totalProduction), now);
    for (const ThingPowerLogEntry &entry : dropped)
        qCDebug(dcEnergyExperience()) << "Discarding thing power livelog entry for thing" << thingId
                                      << "from" << entry.timestamp();
}

// ---- Gap rectification -----------------------------------------------------

void EnergyLogger::rectifySamples(SampleRate sampleRate, SampleRate baseSampleRate)
{
    // A rate never scheduled gets an invalid next-sample time, before which no
    // gap lies: its series stay as they are.
    const QDateTime nextSample = m_nextSamples[sampleRate];
    // operator[] leaves an invalid entry behind for an unscheduled rate, which isDue in sample()
    // treats as not due.
    rectifyPowerBalance(sampleRate, baseSampleRate, nextSample);
    for (const ThingId &thingId : knownThings())
        rectifyThingPower(thingId, sampleRate, baseSampleRate, nextSample);
}

// Returns the end of the first period missing after newestSample, or null when none is missing
// before nextSample.
QDateTime EnergyLogger::nextMissingSample(SampleRate sampleRate, const QDateTime &newestSample,
                                          const QDateTime &nextSample)
{
    // There is no gap when there is no newest sample, no scheduled end, or when the period after
    // the newest already ends at or after the scheduled one.
    if (newestSample.isNull() || !nextSample.isValid()
        || nextSampleTimestamp(sampleRate, newestSample) >= nextSample)
        return QDateTime();
    // Stepping one second past the newest passes over it, in case an end counts as its own next.
    // E.g. daily with the newest at midnight of day 1 and the next end at midnight of day 4: the
    // fillers come at day 2 and day 3, and from day 3 the next end, day 4, is no longer before day
    // 4.
    const QDateTime missing = nextSampleTimestamp(sampleRate, newestSample.addMSecs(1000));
    // Gap filling steps on from each sample it adds: one that does not lie
    // after the newest would repeat for ever.
    if (missing <= newestSample) {
        qCWarning(dcEnergyExperience())
            << "Stopped filling the gap of the" << sampleRate << "series at" << newestSample
            << "as its next period end" << missing << "does not lie after it";
        return QDateTime();
    }
    return missing;
}

QDateTime EnergyLogger::rectificationStart(const QDateTime &newestSample, SampleRate sampleRate,
                                           const QDateTime &nextSample) const
{
    // Without a newest sample there is nothing to start from, and the null value passes through.
    if (newestSample.isNull())
        return newestSample;
    // No filler lies before the point from which trimming keeps samples.
    const QDateTime retained
        = calculateSampleStart(nextSample, sampleRate, m_configs.value(sampleRate).maxSamples);
    // E.g. for the daily series with 1095 periods, a gap of several years is filled only over the
    // last 1095 days before the next end, which is what trimming keeps.
    return qMax(newestSample, retained);
}

void EnergyLogger::rectifyPowerBalance(SampleRate sampleRate, SampleRate baseSampleRate,
                                       const QDateTime &nextSample)
{
    // The oldest base row becomes the starting point when this rate has no row yet.
    const QDateTime oldestBase = oldestPowerBalanceTimestamp(baseSampleRate);
    QDateTime newest = newestPowerBalanceTimestamp(sampleRate);
    QElapsedTimer timer;
    timer.start();
    qCDebug(dcEnergyExperience()) << "Checking for missing power balance samples for" << sampleRate;
    qCDebug(dcEnergyExperience()) << "Newest sample:" << newest
                                  << "Oldest base sample:" << oldestBase;
    if (newest.isNull()) {
        qCDebug(dcEnergyExperience()) << "No sample at all so far. Using base as starting point.";
        newest = oldestBase;
    }
    if (!newest.isNull()) {
        // Only the first missing period is built from base rows; the rest become fillers.
        const QDateTime sampleEnd = nextMissingSample(sampleRate, newest, nextSample);
        if (sampleEnd.isValid()) {
            samplePowerBalance(sampleRate, baseSampleRate, sampleEnd);
            newest = sampleEnd;
        }
    }
    // This is read after that sample, so the fillers carry its totals with zero power.
    const PowerBalanceLogEntry latest = latestLogEntry(sampleRate);
    newest = rectificationStart(newest, sampleRate, nextSample);

    // Each filler moves newest on by one period, so the loop ends once the next period reaches the
    // scheduled end.
    const int count = insertFillers(QStringLiteral("the power balance"), [&] {
        int inserted = 0;
        for (QDateTime filler = nextMissingSample(sampleRate, newest, nextSample); filler.isValid();
             filler = nextMissingSample(sampleRate, newest, nextSample)) {
            insertPowerBalance(filler, sampleRate, 0, 0, 0, 0, latest.totalConsumption(),
                               latest.totalProduction(), latest.totalAcquisition(),
                               latest.totalReturn());
            newest = filler;
            ++inserted;
        }
        return inserted;
    });
    qCDebug(dcEnergyExperience()) << "Done rectifying" << count << "power balance samples for"
                                  << sampleRate << "in" << timer.elapsed() << "ms";
}

void EnergyLogger::rectifyThingPower(const ThingId &thingId, SampleRate sampleRate,
                                     SampleRate baseSampleRate, const QDateTime &nextSample)
{
    const QDateTime oldestBase = oldestThingPowerTimestamp(thingId, baseSampleRate);
    QDateTime newest = newestThingPowerTimestamp(thingId, sampleRate);
    QElapsedTimer timer;
    timer.start();
    qCDebug(dcEnergyExperience()) << "Checking for missing thing samples for" << sampleRate
                                  << "for thing" << thingId;
    qCDebug(dcEnergyExperience()) << "Newest sample:" << newest
                                  << "Oldest base sample:" << oldestBase;
    if (newest.isNull()) {
        qCDebug(dcEnergyExperience()) << "No sample at all so far. Using base as starting point.";
        // Unlike the power balance, a thing with no rows in either series is skipped outright.
        if (oldestBase.isNull()) {
            qCDebug(dcEnergyExperience())
                << "Base series doesn't have any samples either. Skipping resampling for"
                << sampleRate << "for" << thingId;
            return;
        }
        newest = oldestBase;
    }
    const QDateTime sampleEnd = nextMissingSample(sampleRate, newest, nextSample);
    if (sampleEnd.isValid()) {
        sampleThingPower(thingId, sampleRate, baseSampleRate, sampleEnd);
        newest = sampleEnd;
    }
    const ThingPowerLogEntry latest = latestLogEntry(sampleRate, thingId);
    newest = rectificationStart(newest, sampleRate, nextSample);

    const int count = insertFillers(QStringLiteral("thing ") + thingId.toString(), [&] {
        int inserted = 0;
        for (QDateTime filler = nextMissingSample(sampleRate, newest, nextSample); filler.isValid();
             filler = nextMissingSample(sampleRate, newest, nextSample)) {
            // Fillers go through insertThingPower, so each one is also announced by
            // thingPowerEntryAdded.
            insertThingPower(filler, sampleRate, thingId, 0, latest.totalConsumption(),
                             latest.totalProduction());
            newest = filler;
            ++inserted;
        }
        return inserted;
    });
    qCDebug(dcEnergyExperience()) << "Done rectifying" << count << "thing power samples for"
                                  << sampleRate << " for" << thingId << "in" << timer.elapsed()
                                  << "ms";
}

// insert does the writing and returns how many fillers it added.
int EnergyLogger::insertFillers(const QString &series, const std::function<int()> &insert)
{
    // One transaction per series, so that a long gap costs one commit. Without
    // it the fillers are still written, one commit each.
    const bool inTransaction = m_db.transaction();
    if (!inTransaction)
        qCWarning(dcEnergyExperience())
            << "Failed to begin the transaction for the filler samples of" << series
            << m_db.lastError().text();
    const int count = insert();
    // A failed commit is rolled back, yet the count of fillers is still returned.
    if (inTransaction && !m_db.commit()) {
        qCWarning(dcEnergyExperience())
            << "Failed to commit the filler samples of" << series << m_db.lastError().text();
        m_db.rollback();
    }
    return count;
}

#include "energylogcopy.h"
#include "energyexperiencelogging.h"
#include "energylogschema.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// The files SQLite keeps beside a database: rollback journal, write-ahead
// log and its shared-memory index.
const QStringList companionSuffixes
    = {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};

QString unreadablePowerBalance(const QString &reason)
{
    return QStringLiteral("holds no readable table \"powerBalance\": %1").arg(reason);
}

// Empty when the power balance holds an entry of the sample rate that the
// replay reads: a run without one would step through nothing and fail only
// where it plots the empty day.
QString replayEntriesProblem(QSqlDatabase &database, EnergyLogs::SampleRate replaySampleRate)
{
    QSqlQuery query(database);
    query.prepare(QStringLiteral("SELECT 1 FROM powerBalance WHERE sampleRate = ? LIMIT 1;"));
    query.addBindValue(replaySampleRate);
    if (!query.exec())
        return unreadablePowerBalance(query.lastError().text());
    if (!query.next())
        return QStringLiteral("holds no entries of sample rate %1 in table \"powerBalance\", "
                              "which the replay reads")
            .arg(replaySampleRate);
    return QString();
}

// Empty when the power balance reads, no table lacks a column that the replay
// reads and the power balance holds entries for the replay; SQLite applies any
// journal it finds beside the file on this first read.
QString logProblem(QSqlDatabase &database, EnergyLogs::SampleRate replaySampleRate)
{
    if (!database.open())
        return unreadablePowerBalance(database.lastError().text());
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("SELECT * FROM powerBalance LIMIT 1;")))
        return unreadablePowerBalance(query.lastError().text());
    const QStringList missing = EnergyLogSchema::missingReplayColumns(database);
    if (!missing.isEmpty())
        return QStringLiteral("lacks what the replay reads: %1")
            .arg(missing.join(QStringLiteral(", ")));
    return replayEntriesProblem(database, replaySampleRate);
}

QString metadataGenerator(QSqlDatabase &database)
{
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("SELECT generator FROM metadata LIMIT 1;")) || !query.next())
        return QString();
    return query.value(0).toString();
}

} // namespace

EnergyLogCopy::EnergyLogCopy(const QString &sourcePath, const QString &copyPath,
                             EnergyLogs::SampleRate replaySampleRate)
    : m_sourcePath(sourcePath)
    , m_copyPath(copyPath)
    , m_replaySampleRate(replaySampleRate)
{ }

bool EnergyLogCopy::make()
{
    QFile source(m_sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Failed to load energy log db %1 %2")
                        .arg(m_sourcePath, source.errorString()));
    if (!copySource(source))
        return false;
    const QFile::Permissions ownerReadWrite
        = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    if (!QFile::setPermissions(m_copyPath, ownerReadWrite))
        return fail(
            QStringLiteral("Failed to make copied energy log writable: %1").arg(m_copyPath));
    return checkCopy();
}

QString EnergyLogCopy::error() const
{
    return m_error;
}

QString EnergyLogCopy::generator() const
{
    return m_generator;
}

bool EnergyLogCopy::copySource(QFile &source)
{
    // A log that already lies at the copy path is its own copy: removing the
    // "old copy" first would delete the only data there is.
    const QString sourceFile = QFileInfo(m_sourcePath).canonicalFilePath();
    if (!sourceFile.isEmpty() && sourceFile == QFileInfo(m_copyPath).canonicalFilePath()) {
        qCWarning(dcEnergyExperience()) << "Energy log db" << m_sourcePath
                                        << "already lies at the copy path; using it in place";
        return true;
    }
    if (!removeEarlierCopy())
        return false;
    return writeCopy(source);
}

bool EnergyLogCopy::writeCopy(QFile &source)
{
    // The copy lives for one run only, so it is written without the sync to disk
    // that QFile::copy() does, which can hold a run up for tens of milliseconds, and
    // in one piece straight from the mapped source (a resource maps without a copy).
    QFile copy(m_copyPath);
    const uchar *mapped = source.map(0, source.size());
    const QByteArray content = mapped
        ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped),
                                  static_cast<int>(source.size()))
        : source.readAll();
    if (content.size() == source.size() && copy.open(QIODevice::WriteOnly)
        && copy.write(content) == content.size() && copy.flush())
        return true;
    const QString reason
        = copy.error() != QFileDevice::NoError ? copy.errorString() : source.errorString();
    copy.remove();
    return fail(QStringLiteral("Failed to copy energy log db %1 -> %2 %3")
                    .arg(m_sourcePath, m_copyPath, reason));
}

bool EnergyLogCopy::removeEarlierCopy()
{
    for (const QString &suffix : QStringList {QString()} + companionSuffixes) {
        QFile file(m_copyPath + suffix);
        if (file.exists() && !file.remove())
            return fail(QStringLiteral("Failed to remove %1 before copying the energy log: %2")
                            .arg(file.fileName(), file.errorString()));
    }
    return true;
}

bool EnergyLogCopy::checkCopy()
{
    const QString connectionName = QStringLiteral("energylog-copy-check-") + m_copyPath;
    QString problem;
    {
        QSqlDatabase database
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        database.setDatabaseName(m_copyPath);
        problem = logProblem(database, m_replaySampleRate);
        if (problem.isEmpty())
            m_generator = metadataGenerator(database);
        database.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    if (!problem.isEmpty())
        return fail(QStringLiteral("The energy log copy %1 %2").arg(m_copyPath, problem));
    return true;
}

bool EnergyLogCopy::fail(const QString &message)
{
    m_error = message;
    qCWarning(dcEnergyExperience()).noquote() << message;
    return false;
}

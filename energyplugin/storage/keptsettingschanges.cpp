/*
 * Keeps, for each settings file, the changes that could not yet be written, in a process-wide
 * table. It tries to store them on a write, on opening, on a timed retry and at application exit.
 * Each try goes through SettingsFileWrite::store, with a waiting mode chosen by the occasion. The
 * outcome decides whether the entry is dropped, kept and retried while another process holds the
 * lock, or warned about. Retries run one second apart on the application's event loop.
 */
#include "keptsettingschanges.h"
#include "byteordermark.h"
#include "settingscopy.h"
#include "settingsformatmemory.h"
#include "tevraenergylogging.h"
#include "writerleftovers.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

// A retry only tries the lock, so it may come often; a writer lets go of the
// lock within milliseconds of its write.
constexpr int retryIntervalMs = 1000;

using Outcome = SettingsFileWrite::Outcome;
using Waiting = SettingsWriteLock::Waiting;

} // namespace

void KeptSettingsChanges::store(const QString &fileName, MalformedFile malformedFile,
                                const SettingsChange &change)
{
    // Appends to any change already kept for the file, so changes made while the lock was held are
    // stored together; the latest malformed-file setting wins.
    Kept &entry = kept()[fileName];
    entry.change.append(change);
    entry.malformedFile = malformedFile;
    tryToStore(fileName, Occasion::Write);
}

void KeptSettingsChanges::prepareOpening(const QString &fileName, MalformedFile malformedFile)
{
    // A mark that could not be removed from the file as it is goes at the
    // next write.
    if (!kept().contains(fileName)
        && WriterLeftovers(fileName, SettingsCopy::targetOf(fileName)).isEmpty()
        && (SettingsFormatMemory::isKnown(fileName) || !ByteOrderMark::beginsFile(fileName)))
        return;
    // Creates an entry where none exists, so the try can clean up the file even with no change to
    // store.
    kept()[fileName].malformedFile = malformedFile;
    tryToStore(fileName, Occasion::Opening);
}

SettingsChange::Effect KeptSettingsChanges::effectOn(const QString &fileName, const QString &key,
                                                     QVariant *value)
{
    const auto entry = kept().constFind(fileName);
    return entry == kept().constEnd() ? SettingsChange::Effect::None
                                      : entry->change.effectOn(key, value);
}

void KeptSettingsChanges::tryToStore(const QString &fileName, Occasion occasion)
{
    Kept &entry = kept()[fileName];
    // A write waits Bounded, the exit try waits BoundedAgain, and opening and retry use None.
    const Waiting waiting = occasion == Occasion::Write ? Waiting::Bounded
        : occasion == Occasion::Exit                    ? Waiting::BoundedAgain
                                                        : Waiting::None;
    const SettingsFileWrite::Result result
        = SettingsFileWrite::store(fileName, entry.malformedFile, entry.change, waiting);
    switch (result.outcome) {
    case Outcome::Stored:
    case Outcome::NothingToStore:
        if (entry.awaitsOtherWriter)
            qCInfo(dcTevraEnergy()) << "Stored the settings kept for" << fileName
                                    << "now that no other writer holds it.";
        kept().remove(fileName);
        return;
    case Outcome::LockHeld:
    case Outcome::Outdated:
        // With no change to store there is nothing to lose, so the entry goes.
        if (entry.change.isEmpty()) {
            kept().remove(fileName);
            return;
        }
        entry.awaitsOtherWriter = true;
        // At exit no later retry comes, so it falls through to the warning and the removal.
        if (occasion == Occasion::Exit)
            break;
        if (result.waitedOut)
            qCWarning(dcTevraEnergy())
                << "Not storing settings in" << fileName
                << "yet: another process has held the lock on the folder" << result.folder
                << "for 2 s. The change is kept, and stored once the lock is free.";
        // The entry stays, and awaitsOtherWriter marks it for retry().
        retrySoon();
        return;
    case Outcome::Unreadable:
    case Outcome::NotStored:
        entry.awaitsOtherWriter = false;
        break;
    }
    // The entry stays only where result.qtKeepsChange is set, there is something to store, and the
    // process is not ending.
    const bool keptStill
        = result.qtKeepsChange && !entry.change.isEmpty() && occasion != Occasion::Exit;
    // A change that an opening tries again, and keeps, was warned about when
    // it failed first.
    if (occasion != Occasion::Opening || !entry.warned || !keptStill)
        warnNotStored(fileName, result, occasion);
    entry.warned = true;
    if (!keptStill)
        kept().remove(fileName);
}

void KeptSettingsChanges::warnNotStored(const QString &fileName,
                                        const SettingsFileWrite::Result &result, Occasion occasion)
{
    const SettingsChange &change = kept().value(fileName).change;
    if (occasion == Occasion::Exit) {
        const QString cause = result.outcome == Outcome::LockHeld
            ? QStringLiteral("another process holds the lock on the folder \"%1\"")
                  .arg(result.folder)
            : QStringLiteral("a writer that takes no lock stores it");
        qCWarning(dcTevraEnergy())
            << "Settings not stored in" << fileName << "before this process ends are lost:"
            << qUtf8Printable((result.failure.isEmpty() ? cause : result.failure)
                              + QLatin1Char('.'))
            << "Not stored:" << qUtf8Printable(change.keys().join(QStringLiteral(", ")));
    } else if (change.isEmpty()) {
        // Only a byte-order mark was to go.
        if (ByteOrderMark::beginsFile(fileName))
            qCWarning(dcTevraEnergy())
                << "Cannot remove the byte-order mark at the start of" << fileName << ":"
                << qUtf8Printable(result.failure + QLatin1Char('.'))
                << "The key on the first line reads as written all the same; the mark is "
                   "removed when the file is next written.";
    } else if (result.outcome == Outcome::Unreadable) {
        qCWarning(dcTevraEnergy())
            << "Not storing settings in" << fileName
            << "as it could not be read:" << qUtf8Printable(result.failure + QLatin1Char('.'))
            << "The file is left as it is.";
    } else {
        qCWarning(dcTevraEnergy()) << "Cannot store settings in" << fileName << ":"
                                   << qUtf8Printable(result.failure + QLatin1Char('.'))
                                   << "The file is left as it is; the change holds only until "
                                      "the next start.";
    }
}

// On the event loop of the application, from whatever thread a write ran on.
void KeptSettingsChanges::retrySoon()
{
    // Set while a retry is queued or on its timer, so repeated failures schedule only one; without
    // an application there is no event loop to run it.
    static bool armed = false;
    QCoreApplication *application = QCoreApplication::instance();
    if (armed || !application)
        return;
    // Queues the lambda onto the application's thread, where the timer is started; armed stays
    // false if the queueing fails.
    armed = QMetaObject::invokeMethod(
        application,
        [] {
            QTimer::singleShot(retryIntervalMs, QCoreApplication::instance(), [] {
                // Cleared before retry(), so a retry that fails again can schedule the next one.
                armed = false;
                retry();
            });
        },
        Qt::QueuedConnection);
}

void KeptSettingsChanges::retry()
{
    // Iterates over a copy of the keys, since tryToStore removes entries from the hash.
    const QStringList fileNames = kept().keys();
    for (const QString &fileName : fileNames) {
        if (kept().value(fileName).awaitsOtherWriter)
            tryToStore(fileName, Occasion::Retry);
    }
}

void KeptSettingsChanges::storeBeforeExit()
{
    const QStringList fileNames = kept().keys();
    // Tries every entry, not only those awaiting another writer, since no retry comes after this.
    for (const QString &fileName : fileNames)
        tryToStore(fileName, Occasion::Exit);
}

QHash<QString, KeptSettingsChanges::Kept> &KeptSettingsChanges::kept()
{
    static QHash<QString, Kept> changes;
    // Registers storeBeforeExit once, at the first use of the table, to run when QCoreApplication
    // is destroyed.
    static const bool triedAtExit = (qAddPostRoutine(storeBeforeExit), true);
    Q_UNUSED(triedAtExit)
    return changes;
}

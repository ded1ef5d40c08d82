#include "scorecachewriter.h"
#include "scorecachekeys.h"

#include <QSettings>

void ScoreCacheWriter::write(QSettings &cache, const QString &arrayName,
                             const ScoreEntries &entries)
{
    // Keys that QSettings found in damage may have names that no single
    // removal reaches (an empty one removes the whole group), so the file is
    // cleared and the arrays to keep are written back.
    const QVariantMap kept = otherArrays(cache, arrayName);
    cache.clear();
    for (auto key = kept.cbegin(); key != kept.cend(); ++key)
        cache.setValue(key.key(), key.value());

    cache.beginWriteArray(arrayName, entries.count());
    for (int i = 0; i < entries.count(); ++i) {
        cache.setArrayIndex(i);
        // In UTC: QSettings writes a local date-time without its offset, so
        // the hour that the clocks repeat would read back as the other one.
        cache.setValue(ScoreCacheKeys::startDateTime, entries.at(i).startDateTime().toUTC());
        cache.setValue(ScoreCacheKeys::endDateTime, entries.at(i).endDateTime().toUTC());
        cache.setValue(ScoreCacheKeys::value, entries.at(i).value());
    }
    cache.endArray();
}

QVariantMap ScoreCacheWriter::otherArrays(QSettings &cache, const QString &arrayName)
{
    QVariantMap kept;
    const QStringList groups = cache.childGroups();
    for (const QString &group : groups) {
        if (group == arrayName || !cache.contains(group + QLatin1Char('/') + ScoreCacheKeys::size))
            continue;
        cache.beginGroup(group);
        const QStringList keys = cache.allKeys();
        for (const QString &key : keys)
            kept.insert(group + QLatin1Char('/') + key, cache.value(key));
        cache.endGroup();
    }
    return kept;
}

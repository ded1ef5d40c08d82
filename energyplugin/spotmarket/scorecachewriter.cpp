#include "scorecachewriter.h"
#include "scorecachekeys.h"

SettingsChange ScoreCacheWriter::change(const QString &arrayName, const ScoreEntries &entries)
{
    SettingsChange change;
    change.removeAllButArrays();
    change.remove(arrayName);
    change.beginGroup(arrayName);
    change.setValue(ScoreCacheKeys::size, entries.count());
    for (int i = 0; i < entries.count(); ++i) {
        change.beginGroup(QString::number(i + 1));
        // In UTC: QSettings writes a local date-time without its offset, so
        // the hour that the clocks repeat would read back as the other one.
        change.setValue(ScoreCacheKeys::startDateTime, entries.at(i).startDateTime().toUTC());
        change.setValue(ScoreCacheKeys::endDateTime, entries.at(i).endDateTime().toUTC());
        change.setValue(ScoreCacheKeys::value, entries.at(i).value());
        change.endGroup();
    }
    change.endGroup();
    return change;
}

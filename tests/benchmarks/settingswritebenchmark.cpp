// Prints what a setter's write of one value costs on an "energy.conf" of 200
// charger groups (215 KB): the guarded write with its check, and beside it the
// plain QSettings write of the same change that the setters did before the
// file was checked. Beside them, what a price provider's write of its list to
// the score cache costs. Run with -callgrind for instruction counts; run.sh
// prints them and the ratio of the first two.

#include "chargergroupsfile.h"
#include "energysettings.h"
#include "scorecachefile.h"
#include "scorecachereader.h"
#include "scorecachewriter.h"
#include "settingschange.h"

#include <tevra/tevrasettings.h>

#include <QDir>
#include <QTest>

namespace {

const QString limitKey = QStringLiteral("phasePowerConsumptionLimit");
// Two providers' names as they name their arrays in the score cache.
const QString providerName = QStringLiteral("aWATTar AT");
const QString otherProviderName = QStringLiteral("aWATTar DE");

QString energySettingsPath()
{
    return TevraSettings::settingsPath() + QStringLiteral("/energy.conf");
}

// A two-day price list of hourly slots in UTC, each priced apart from the
// others, from `firstPrice` on.
ScoreEntries priceList(double firstPrice)
{
    const QDateTime midnight(QDate(2026, 6, 1), QTime(0, 0), Qt::UTC);
    ScoreEntries entries;
    for (int i = 0; i < 48; ++i) {
        ScoreEntry entry;
        entry.setStartDateTime(midnight.addSecs(3600 * i));
        entry.setEndDateTime(midnight.addSecs(3600 * (i + 1)));
        entry.setValue(firstPrice + 1.37 * i);
        entries.append(entry);
    }
    return entries;
}

// As a provider saves its list: the cache opened, changed and stored.
void storePriceList(const QString &provider, const ScoreEntries &entries)
{
    ScoreCacheFile cache;
    cache.store(ScoreCacheWriter::change(provider, entries));
}

} // namespace

class SettingsWriteBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // The setter's write before the file was checked: a settings object whose
    // destructor stores the change.
    void plainWrite();
    // The setter's write now.
    void guardedWrite();
    // A provider's write of its 48 slots to a cache that holds another
    // provider's 48 and the provider's earlier list.
    void scoreCacheWrite();

private:
    // Alternates, so that every round stores a change.
    uint nextLimit() { return 16u + (m_rounds++ % 2); }

    uint m_rounds = 0;
};

void SettingsWriteBenchmark::init()
{
    QVERIFY(QDir().mkpath(TevraSettings::settingsPath()));
    QFile::remove(energySettingsPath());
    ChargerGroupsFile::write(energySettingsPath(), 200);
    QVERIFY(QFileInfo(energySettingsPath()).size() > 200000);
}

void SettingsWriteBenchmark::cleanup()
{
    QFile::remove(energySettingsPath());
    QFile::remove(ScoreCacheFile::path());
}

void SettingsWriteBenchmark::plainWrite()
{
    QBENCHMARK
    {
        QSettings settings(energySettingsPath(), QSettings::IniFormat);
        settings.setValue(limitKey, nextLimit());
    }
    QCOMPARE(QSettings(energySettingsPath(), QSettings::IniFormat).value(limitKey).toUInt(),
             16u + (m_rounds - 1) % 2);
}

void SettingsWriteBenchmark::guardedWrite()
{
    QBENCHMARK
    {
        SettingsChange change;
        change.setValue(limitKey, nextLimit());
        EnergySettings().store(change);
    }
    QCOMPARE(EnergySettings().value(limitKey).toUInt(), 16u + (m_rounds - 1) % 2);
}

void SettingsWriteBenchmark::scoreCacheWrite()
{
    QVERIFY(QDir().mkpath(QFileInfo(ScoreCacheFile::path()).path()));
    QFile::remove(ScoreCacheFile::path());
    // Written in turn, so that no round finds its list stored already.
    const ScoreEntries lists[] = {priceList(81.25), priceList(93.5)};
    storePriceList(otherProviderName, priceList(74.5));
    storePriceList(providerName, lists[(m_rounds + 1) % 2]);

    QBENCHMARK
    {
        storePriceList(providerName, lists[m_rounds++ % 2]);
    }
    ScoreCacheFile cache;
    QCOMPARE(ScoreCacheReader(&cache, providerName).entries(), lists[(m_rounds - 1) % 2]);
    QCOMPARE(ScoreCacheReader(&cache, otherProviderName).entries(), priceList(74.5));
}

QTEST_GUILESS_MAIN(SettingsWriteBenchmark)
#include "settingswritebenchmark.moc"

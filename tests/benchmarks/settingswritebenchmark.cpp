// Prints what a setter's write of one value costs on an "energy.conf" of 200
// charger groups (215 KB): the guarded write with its check, and beside it the
// plain QSettings write of the same change that the setters did before the
// file was checked. Run with -callgrind for instruction counts; run.sh
// prints both and their ratio.

#include "chargergroupsfile.h"
#include "energysettings.h"
#include "settingsfilewrite.h"

#include <tevra/tevrasettings.h>

#include <QDir>
#include <QTest>

namespace {

const QString limitKey = QStringLiteral("phasePowerConsumptionLimit");

QString energySettingsPath()
{
    return TevraSettings::settingsPath() + QStringLiteral("/energy.conf");
}

} // namespace

class SettingsWriteBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { QFile::remove(energySettingsPath()); }

    // The setter's write before the file was checked: a settings object whose
    // destructor stores the change.
    void plainWrite();
    // The setter's write now.
    void guardedWrite();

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
        EnergySettings settings;
        const uint limit = nextLimit();
        SettingsFileWrite::store(settings,
                                 [limit](QSettings &file) { file.setValue(limitKey, limit); });
    }
    QCOMPARE(EnergySettings().value(limitKey).toUInt(), 16u + (m_rounds - 1) % 2);
}

QTEST_GUILESS_MAIN(SettingsWriteBenchmark)
#include "settingswritebenchmark.moc"

// The checks "SetChargingConfiguration" makes on the given keys itself,
// whatever the core's validator let through, and the merge onto the stored
// configuration.
#include "chargingconfigurationpatch.h"

#include <QTest>

namespace {

// The charger id, in braced UUID form, that withCharger adds to every row.
const QString chargerId = QStringLiteral("{8f9d1b2e-58a3-4c53-9e55-0c1f0b8b9a11}");

// Adds the required keys, so that a row fails only on the key it is testing. The charger id is
// always set. Eco mode is added only when the row gives no mode, so rows that test "chargingMode"
// keep their own value.
QVariantMap withCharger(QVariantMap given)
{
    given.insert(QStringLiteral("evChargerId"), chargerId);
    if (!given.contains(QStringLiteral("chargingMode")))
        given.insert(QStringLiteral("chargingMode"), QStringLiteral("ChargingModeEco"));
    return given;
}

} // namespace

class ChargingConfigurationPatchTest : public QObject
{
    Q_OBJECT

private slots:
    void checks_data();
    void checks();
    void appliedToStored();
};

// "refusedKey" names the key the error must name; empty when the keys are accepted.
void ChargingConfigurationPatchTest::checks_data()
{
    QTest::addColumn<QVariantMap>("given");
    QTest::addColumn<QString>("refusedKey");

    // A null QVariant stands for a JSON null.
    const QVariant null = QVariant::fromValue(nullptr);
    // Seconds since the epoch of the last representable second; one second more falls in year
    // 10000.
    const qint64 lastSecondOfYear9999
        = QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC).toSecsSinceEpoch();

    QTest::newRow("required keys only") << withCharger({}) << "";
    QTest::newRow("charger missing")
        << QVariantMap {{"chargingMode", "ChargingModeEco"}} << "evChargerId";
    QTest::newRow("mode null") << withCharger({{"chargingMode", null}}) << "chargingMode";
    QTest::newRow("mode no key") << withCharger({{"chargingMode", "ChargingModeTurbo"}})
                                 << "chargingMode";
    QTest::newRow("mode as number") << withCharger({{"chargingMode", 1}}) << "chargingMode";
    // Null is accepted for an optional key but refused for "chargingMode".
    QTest::newRow("optional null") << withCharger({{"targetPercentage", null}}) << "";

    QTest::newRow("percentage whole double") << withCharger({{"targetPercentage", 50.0}}) << "";
    // 4294967295 is 2^32 − 1, the largest unsigned 32-bit value, and is expected to pass the type
    // check.
    QTest::newRow("percentage largest unsigned")
        << withCharger({{"targetPercentage", Q_INT64_C(4294967295)}}) << "";
    // 4294967396 is 2^32 + 100. Truncated to 32 bits it would read as 100, so it must be refused
    // rather than wrapped.
    QTest::newRow("percentage wrapping")
        << withCharger({{"targetPercentage", Q_INT64_C(4294967396)}}) << "targetPercentage";
    QTest::newRow("percentage fractional")
        << withCharger({{"dischargeFloorPercentage", 20.5}}) << "dischargeFloorPercentage";
    QTest::newRow("percentage negative")
        << withCharger({{"dailySpotMarketPercentage", -1}}) << "dailySpotMarketPercentage";
    QTest::newRow("percentage as text")
        << withCharger({{"targetPercentage", "50"}}) << "targetPercentage";

    QTest::newRow("repeat days empty") << withCharger({{"repeatDays", QVariantList()}}) << "";
    // 4294967297 is 2^32 + 1, which would wrap to day 1.
    QTest::newRow("repeat day wrapping")
        << withCharger({{"repeatDays", QVariantList {Q_INT64_C(4294967297)}}}) << "repeatDays";
    QTest::newRow("repeat day fractional")
        << withCharger({{"repeatDays", QVariantList {2.5}}}) << "repeatDays";
    QTest::newRow("repeat day as text")
        << withCharger({{"repeatDays", QVariantList {"3"}}}) << "repeatDays";
    QTest::newRow("repeat days no list") << withCharger({{"repeatDays", 3}}) << "repeatDays";

    QTest::newRow("end time last second of 9999")
        << withCharger({{"endDateTime", lastSecondOfYear9999}}) << "";
    QTest::newRow("end time in year 10000")
        << withCharger({{"endDateTime", lastSecondOfYear9999 + 1}}) << "endDateTime";
    // A value of 1e300 does not fit any integer type, so it must be refused rather than converted.
    QTest::newRow("end time far beyond") << withCharger({{"endDateTime", 1e300}}) << "endDateTime";
    QTest::newRow("end time negative") << withCharger({{"endDateTime", -1}}) << "endDateTime";
    QTest::newRow("end time fractional") << withCharger({{"endDateTime", 1.5}}) << "endDateTime";

    QTest::newRow("bool as number") << withCharger({{"lockOnUnplug", 1}}) << "lockOnUnplug";
    QTest::newRow("bool as text") << withCharger({{"stopOnTargetPercentage", "true"}})
                                  << "stopOnTargetPercentage";
    // The null UUID string is accepted as a car id.
    QTest::newRow("car null id") << withCharger({{"assignedCarId", QUuid().toString()}}) << "";
    QTest::newRow("car no uuid") << withCharger({{"assignedCarId", "car"}}) << "assignedCarId";
    // Unknown keys are ignored rather than refused.
    QTest::newRow("unknown key") << withCharger({{"turbo", 3.7}}) << "";
}

void ChargingConfigurationPatchTest::checks()
{
    QFETCH(QVariantMap, given);
    QFETCH(QString, refusedKey);

    const ChargingConfigurationPatch patch(given);
    if (refusedKey.isEmpty()) {
        QCOMPARE(patch.error(), QString());
    } else {
        // The error must name the refused key in double quotes, not just mention the word.
        QVERIFY2(patch.error().contains(QLatin1Char('"') + refusedKey + QLatin1Char('"')),
                 qPrintable(patch.error()));
    }
}

// Keys in the patch replace the stored values, and missing keys keep them. The empty list clears
// "repeatDays", null "endDateTime" becomes an invalid QDateTime, and the mode is Eco from
// withCharger's default. The expected configuration keeps the stored German locale although
// "fr_FR" was given.
void ChargingConfigurationPatchTest::appliedToStored()
{
    ChargingConfiguration stored {ThingId(chargerId)};
    stored.setAssignedCarId(ThingId::createUuid());
    stored.setChargingMode(ChargingConfiguration::ChargingModeEcoWithTargetTime);
    stored.setEndDateTime(QDateTime(QDate(2030, 1, 2), QTime(7, 0)));
    stored.setRepeatDays({1, 5});
    stored.setTargetPercentage(90);
    stored.setLockOnUnplug(true);
    stored.setLocale(QLocale(QLocale::German));
    stored.setManualMaxChargingCurrent(13.0);

    const ChargingConfigurationPatch patch(
        withCharger({{"repeatDays", QVariantList()},
                     {"endDateTime", QVariant::fromValue(nullptr)},
                     {"dailySpotMarketPercentage", 15},
                     {"locale", "fr_FR"}}));
    QCOMPARE(patch.error(), QString());
    QCOMPARE(patch.evChargerId(), ThingId(chargerId));

    ChargingConfiguration expected = stored;
    expected.setChargingMode(ChargingConfiguration::ChargingModeEco);
    expected.setRepeatDays({});
    expected.setEndDateTime(QDateTime());
    expected.setDailySpotMarketPercentage(15);
    QVERIFY(patch.appliedTo(stored) == expected);
}

QTEST_GUILESS_MAIN(ChargingConfigurationPatchTest)
#include "chargingconfigurationpatchtest.moc"

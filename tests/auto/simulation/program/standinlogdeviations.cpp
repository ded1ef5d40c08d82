#include "standinlogdeviations.h"

#include <QVector>

namespace {

// One row of the table: which point of which case deviates, and why. Its strings are C literals
// with static storage, so a row holds only pointers and building the table creates no QString for
// them.
struct Deviation
{
    // The case id, compared in reason() against the id of the caller's SimulationCaseData. The
    // comparison covers the whole string and is case-sensitive, and the literal is read as
    // Latin-1.
    const char *caseId;
    // The replay step of the point, matched exactly. Several rows share a step when different
    // point types deviate there, as at step 452 of simulation-1-phase-16A, which deviates for both
    // current and state of charge.
    int step;
    // The quantity that deviates. Case id, step and this type together form the key that reason()
    // matches on.
    SimulationTestPoint::TestType testType;
    const char *reason;
};

using T = SimulationTestPoint;

// One entry per point, in the catalogue's words: case id, step, point type,
// and what the stand-in log gives instead.
const QVector<Deviation> &deviations()
{
    // A function-local static, so C++ initialises it once on the first call, even with concurrent
    // callers, and every later call gets the same vector. The rows between the BEGIN and END
    // markers are the list that scripts/list-failing-test-points.sh produces, grouped by case id
    // and ordered by step. Their order matters only if a key appeared twice, because reason()
    // returns the first match.
    static const QVector<Deviation> table = {
        // BEGIN list-failing-test-points.sh
        {"simulation-1-phase-16A", 452, T::TestTypeMaxChargingCurrent,
         "the stand-in day gives 16 A at this minute"},
        {"simulation-1-phase-16A", 452, T::TestTypeStateOfCharge,
         "the battery is at 61 % at this step"},
        {"simulation-1-phase-16A", 467, T::TestTypeMaxChargingCurrent,
         "the stand-in day gives 16 A at this minute"},
        {"simulation-1-phase-16A", 467, T::TestTypeStateOfCharge,
         "the battery is at 62 % at this step"},
        {"simulation-1-phase-16A", 750, T::TestTypeMaxChargingCurrent,
         "the stand-in day gives 6 A at this minute"},
        {"simulation-1-phase-16A", 830, T::TestTypeCharging,
         "the stand-in day still charges at this minute"},
        {"simulation-1-phase-16A", 841, T::TestTypeMaxChargingCurrent,
         "the stand-in day gives 12.5 A at this minute"},
        {"simulation-1-phase-16A", 1300, T::TestTypeMaxChargingCurrent,
         "the stand-in day gives 6 A at this minute"},
        {"simulation-1-phase-16A", 1300, T::TestTypeCharging,
         "the stand-in day gives no charging at this minute"},
        {"simulation-1-phase-32A", 0, T::TestTypeCharging,
         "the stand-in day still charges at this minute"},
        {"simulation-1-phase-32A", 163, T::TestTypeMaxChargingCurrent,
         "the stand-in day gives 20.9 A at this minute"},
        {"simulation-1-phase-32A", 170, T::TestTypeMaxChargingCurrent,
         "the stand-in day gives 12.8 A at this minute"},
        {"simulation-1-phase-32A", 444, T::TestTypeMaxChargingCurrent,
         "the stand-in day gives 15 A at this minute"},
        {"simulation-1-phase-32A", 444, T::TestTypeCharging,
         "the stand-in day still charges at this minute"},
        {"simulation-1-phase-32A", 520, T::TestTypeCharging,
         "the stand-in day still charges at this minute"},
        {"simulation-1-phase-32A", 520, T::TestTypeStateOfCharge,
         "the battery is at 93 % at this step"},
        {"simulation-1-phase-32A", 700, T::TestTypeStateOfCharge,
         "the battery is at 97 % at this step"},
        {"simulation-1-phase-32A", 900, T::TestTypeMaxChargingCurrent,
         "the stand-in day gives 6 A at this minute"},
        {"simulation-1-phase-32A", 900, T::TestTypeCharging,
         "the stand-in day gives no charging at this minute"},
        {"simulation-1-phase-32A", 900, T::TestTypeStateOfCharge,
         "the battery is at 97 % at this step"},
        {"simulation-2-phase-32A", 100, T::TestTypeMaxChargingCurrent,
         "the stand-in day gives 8.7 A at this minute"},
        {"simulation-2-phase-32A", 300, T::TestTypeMaxChargingCurrent,
         "the stand-in day gives 6 A at this minute; its 10 A and the 6 A of "
         "simulation-3-phase-32A at this minute hold together on no log"},
        {"simulation-2-phase-32A", 300, T::TestTypeStateOfCharge,
         "the battery is at 74 % at this step"},
        {"simulation-2-phase-32A", 470, T::TestTypeCharging,
         "the stand-in day still charges at this minute"},
        {"simulation-2-phase-32A", 950, T::TestTypeMaxChargingCurrent,
         "the stand-in day gives 30.8 A at this minute"},
        {"simulation-3-phase-16A", 0, T::TestTypeCharging,
         "the stand-in day still charges at this minute"},
        {"simulation-3-phase-16A", 200, T::TestTypeMaxChargingCurrent,
         "the stand-in day gives 8.5 A at this minute"},
        {"simulation-3-phase-16A", 200, T::TestTypeStateOfCharge,
         "the battery is at 83 % at this step"},
        {"simulation-3-phase-16A", 300, T::TestTypeMaxChargingCurrent,
         "the stand-in day gives 6.8 A at this minute"},
        {"simulation-3-phase-16A", 300, T::TestTypeCharging,
         "the stand-in day gives no charging at this minute"},
        {"simulation-3-phase-16A", 300, T::TestTypeStateOfCharge,
         "the battery is at 100 % at this step"},
        {"simulation-3-phase-16A", 400, T::TestTypeMaxChargingCurrent,
         "the stand-in day gives 12.8 A at this minute"},
        {"simulation-3-phase-32A", 100, T::TestTypeCharging,
         "the stand-in day still charges at this minute"},
        {"simulation-3-phase-32A", 100, T::TestTypeStateOfCharge,
         "the battery is at 49 % at this step"},
        {"simulation-3-phase-32A", 480, T::TestTypeCharging,
         "the stand-in day still charges at this minute"},
        {"simulation-3-phase-32A", 500, T::TestTypeCharging,
         "the stand-in day gives no charging at this minute"},
        {"simulation-3-phase-32A", 500, T::TestTypeStateOfCharge,
         "the battery is at 97 % at this step"},
        {"simulation-3-phase-32A", 950, T::TestTypeCharging,
         "the stand-in day gives no charging at this minute"},
        {"simulation-3-phase-32A", 950, T::TestTypeStateOfCharge,
         "the battery is at 100 % at this step"},
        {"simulation-dc-surplus-charge-only", 0, T::TestTypeCharging,
         "the stand-in day still charges at this minute"},
        {"simulation-dc-surplus-charge-only", 0, T::TestTypeChargingPower,
         "the charger draws 1005 W at this minute"},
        {"simulation-dc-surplus-charge-only", 92, T::TestTypeChargingPower,
         "the charger draws 3813 W at this minute"},
        {"simulation-dc-surplus-charge-only", 92, T::TestTypeStateOfCharge,
         "the battery is at 48 % at this step"},
        {"simulation-dc-surplus-charge-only", 371, T::TestTypeCharging,
         "the stand-in day gives no charging at this minute"},
        {"simulation-dc-surplus-charge-only", 371, T::TestTypeChargingPower,
         "the charger draws 0 W at this minute"},
        {"simulation-dc-surplus-charge-only", 371, T::TestTypeStateOfCharge,
         "the battery is at 80 % at this step"},
        {"simulation-phase-switching-16A", 0, T::TestTypeMaxChargingCurrent,
         "the stand-in day gives 11.6 A at this minute"},
        {"simulation-phase-switching-16A", 0, T::TestTypeCharging,
         "the stand-in day still charges at this minute"},
        {"simulation-phase-switching-16A", 80, T::TestTypeMaxChargingCurrent,
         "the stand-in day gives 12.5 A at this minute"},
        {"simulation-phase-switching-16A", 80, T::TestTypeStateOfCharge,
         "the battery is at 54 % at this step"},
        {"simulation-phase-switching-16A", 150, T::TestTypeMaxChargingCurrent,
         "the stand-in day gives 15.6 A at this minute"},
        {"simulation-phase-switching-16A", 150, T::TestTypeStateOfCharge,
         "the battery is at 74 % at this step"},
        {"simulation-phase-switching-16A", 310, T::TestTypeMaxChargingCurrent,
         "the stand-in day gives 7.8 A at this minute"},
        {"simulation-phase-switching-16A", 310, T::TestTypeCharging,
         "the stand-in day gives no charging at this minute"},
        {"simulation-phase-switching-16A", 310, T::TestTypeStateOfCharge,
         "the battery is at 100 % at this step"},
        {"simulation-phase-switching-16A", 400, T::TestTypeMaxChargingCurrent,
         "the stand-in day gives 14.5 A at this minute"},
        {"simulation-phase-switching-16A", 470, T::TestTypeMaxChargingCurrent,
         "the stand-in day gives 11.1 A at this minute"},
        {"simulation-spotmarket-and-pv-1-phase-16A", 500, T::TestTypeCharging,
         "the stand-in day still charges at this minute"},
        {"simulation-spotmarket-and-pv-1-phase-16A", 580, T::TestTypeMaxChargingCurrent,
         "the stand-in day gives 8.3 A at this minute"},
        {"simulation-spotmarket-and-pv-1-phase-16A", 750, T::TestTypeMaxChargingCurrent,
         "the stand-in day gives 6.5 A at this minute"},
        {"simulation-spotmarket-and-pv-1-phase-16A", 780, T::TestTypeCharging,
         "the stand-in day gives no charging at this minute"},
        {"simulation-spotmarket-and-pv-1-phase-16A", 2000, T::TestTypeCharging,
         "the stand-in day still charges at this minute"},
        {"simulation-spotmarket-and-pv-1-phase-16A", 2000, T::TestTypeStateOfCharge,
         "the battery is at 58 % at this step"},
        {"simulation-spotmarket-and-pv-1-phase-16A", 2250, T::TestTypeMaxChargingCurrent,
         "the stand-in day gives 6.7 A at this minute"},
        {"simulation-velmar-2-phase-16A", 550, T::TestTypeMaxChargingCurrent,
         "the stand-in day gives 11.6 A at this minute"},
        {"simulation-velmar-2-phase-16A", 600, T::TestTypeMaxChargingCurrent,
         "the stand-in day gives 6 A at this minute"},
        {"simulation-velmar-2-phase-16A", 600, T::TestTypeCharging,
         "the stand-in day gives no charging at this minute"},
        {"simulation-velmar-2-phase-16A", 600, T::TestTypeStateOfCharge,
         "the battery is at 65 % at this step"},
        {"simulation-velmar-2-phase-16A", 820, T::TestTypeCharging,
         "the stand-in day still charges at this minute"},
        {"simulation-velmar-2-phase-16A", 823, T::TestTypeCharging,
         "the stand-in day still charges at this minute"},
        {"simulation-velmar-2-phase-16A", 847, T::TestTypeMaxChargingCurrent,
         "the stand-in day gives 9.6 A at this minute"},
        {"simulation-velmar-2-phase-16A", 847, T::TestTypeStateOfCharge,
         "the battery is at 96 % at this step"},
        {"simulation-velmar-2-phase-16A-away-2-hours", 550, T::TestTypeMaxChargingCurrent,
         "the stand-in day gives 11.6 A at this minute"},
        {"simulation-velmar-2-phase-16A-away-2-hours", 600, T::TestTypeMaxChargingCurrent,
         "the stand-in day gives 6 A at this minute"},
        {"simulation-velmar-2-phase-16A-away-2-hours", 600, T::TestTypeCharging,
         "the stand-in day gives no charging at this minute"},
        {"simulation-velmar-2-phase-16A-away-2-hours", 600, T::TestTypeStateOfCharge,
         "the battery is at 65 % at this step"},
        // END list-failing-test-points.sh
    };
    // Returned by const reference: the static outlives every caller, and no lookup copies the
    // table.
    return table;
}

} // namespace

// Example: caseId "simulation-1-phase-16A" with step 452 and TestTypeStateOfCharge matches the
// second row and returns "the battery is at 61 % at this step". The same case at step 453 matches
// no row, so the result is empty and the point must hold.
QString StandInLogDeviations::reason(const QString &caseId, int step,
                                     SimulationTestPoint::TestType testType)
{
    // A linear scan in table order; the first row whose three keys all match decides the result.
    for (const Deviation &deviation : deviations()) {
        // The two integer tests come first, so most rows are rejected before any string
        // comparison. QLatin1String wraps the literal without building a QString. An id that
        // differs only in case or has extra trailing text does not match.
        if (deviation.step == step && deviation.testType == testType
            && caseId == QLatin1String(deviation.caseId))
            return QString::fromUtf8(deviation.reason);
    }
    // A null QString, which isEmpty() reports as empty, so TestPointCheck treats the point as one
    // that must hold.
    return QString();
}

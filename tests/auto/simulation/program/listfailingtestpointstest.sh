#!/usr/bin/env bash
# Checks what scripts/list-failing-test-points.sh reports against the list in
# place, on a small table and the manager's lines of a made-up run.
#
#   bash listfailingtestpointstest.sh <path of list-failing-test-points.sh>
set -euo pipefail
# shellcheck source=../../../../scripts/list-failing-test-points.sh
source "$1"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# One entry on one line, one reason split into two literals.
cat >"$scratch/table.cpp" <<'TABLE'
const QVector<Deviation> table = {
    // BEGIN list-failing-test-points.sh
    {"simulation-a", 100, T::TestTypeCharging, "the stand-in day still charges at this minute"},
    {"simulation-a", 452, T::TestTypeMaxChargingCurrent,
     "the stand-in day gives 16 A at this minute"},
    {"simulation-2-phase-32A", 300, T::TestTypeMaxChargingCurrent,
     "the stand-in day gives 6 A at this minute; its 10 A and the 6 A of "
     "simulation-3-phase-32A at this minute hold together on no log"},
    {"simulation-b", 20, T::TestTypeStateOfCharge, "the battery is at 61 % at this step"},
    // END list-failing-test-points.sh
};
TABLE

failingPoints >"$scratch/found" <<'RUN'
simulation-b 20 TestTypeStateOfCharge expected 40 actual 61
simulation-a 452 TestTypeMaxChargingCurrent expected 6 actual 15
simulation-b 5 TestTypeCharging expected true actual false
simulation-2-phase-32A 300 TestTypeMaxChargingCurrent expected 10 actual 6
simulation-a 1000 TestTypeChargingPower expected 0 actual 1005
RUN

fail() {
    printf 'FAIL: %s\n' "$1" >&2
    exit 1
}

expected="removes simulation-a 100 TestTypeCharging: the stand-in day still charges at this minute
changes simulation-a 452 TestTypeMaxChargingCurrent: the stand-in day gives 16 A at this minute -> the stand-in day gives 15 A at this minute
adds    simulation-a 1000 TestTypeChargingPower: the charger draws 1005 W at this minute
adds    simulation-b 5 TestTypeCharging: the stand-in day gives no charging at this minute"
listedPoints "$scratch/table.cpp" >"$scratch/listed"
actual="$(printChanges "$scratch/listed" "$scratch/found")"
[[ "$actual" == "$expected" ]] ||
    fail "$(printf 'changes against the table\nexpected:\n%s\nactual:\n%s' "$expected" "$actual")"

# The list written from the run holds just the run's points.
tableEntries <"$scratch/found" >"$scratch/entries"
writeTable "$scratch/table.cpp" "$scratch/entries"
listedPoints "$scratch/table.cpp" >"$scratch/listed"
actual="$(printChanges "$scratch/listed" "$scratch/found")"
[[ -z "$actual" ]] || fail "$(printf 'changes against the written table:\n%s' "$actual")"
cmp -s "$scratch/listed" "$scratch/found" || fail "the written table does not read back as the run's points"

echo "PASS"

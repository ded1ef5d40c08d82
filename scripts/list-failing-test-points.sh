#!/usr/bin/env bash
# Lists every test point of the simulation catalogue that does not hold on the
# shipped stand-in energy logs, as entries of the table in
# tests/auto/simulation/program/standinlogdeviations.cpp.
#
#   bash scripts/list-failing-test-points.sh [--write] [build directory]
#
# Runs every row through the launcher of the build (default: ./build, built
# already). Each row runs to its end and logs every point that does not hold,
# listed or not, so the output is the whole list for today's manager. With
# --write the table in the source is replaced by it; rebuild and run the main
# job afterwards. Reasons are written from the values the stand-in log gives;
# edit them where a point deserves more.
set -euo pipefail

sourceDir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
write=false
if [[ "${1:-}" == "--write" ]]; then
    write=true
    shift
fi
buildDir="$(cd "${1:-$sourceDir/build}" && pwd)"
launcher="$buildDir/tests/auto/simulation/tevra-energy-simulation-launcher"
table="$sourceDir/tests/auto/simulation/program/standinlogdeviations.cpp"
if [[ ! -x "$launcher" ]]; then
    echo "No launcher at $launcher: build first." >&2
    exit 2
fi

launchOutput="$(mktemp)"
entries="$(mktemp)"
trap 'rm -f "$launchOutput" "$entries"' EXIT
(cd "$(dirname "$launcher")" && "$launcher" >"$launchOutput") || true

# The launcher names each row's log in its result line.
sed -n 's/^\(PASS\|FAIL\|CRASH\|TIMEOUT\|START-FAIL\) .* log=//p' "$launchOutput" |
    while IFS= read -r log; do
        sed -n 's/.*Test point does not hold: //p' "$log"
    done |
    sort -s -t ' ' -k1,1 -k2,2n |
    awk '
    # caseId step testType "expected" value "actual" value
    function reason(type, expected, actual,    text) {
        if (type == "TestTypeCharging" && expected == "true")
            text = "the stand-in day gives no charging at this minute"
        else if (type == "TestTypeCharging")
            text = "the stand-in day still charges at this minute"
        else if (type == "TestTypeMaxChargingCurrent")
            text = "the stand-in day gives " actual " A at this minute"
        else if (type == "TestTypeStateOfCharge")
            text = "the battery is at " actual " % at this step"
        else if (type == "TestTypeChargingPower")
            text = "the charger draws " actual " W at this minute"
        else
            text = "the root meter reads " actual " W at this minute"
        return text
    }
    {
        # Step 300 of these two rows is the same minute of the same day and
        # factor, and no surplus gives 10 A on two phases and 6 A on three in
        # steps of 0.1 A that the charger takes: no log holds both points.
        note = ""
        if ($3 == "TestTypeMaxChargingCurrent" && $2 == 300 && $1 == "simulation-2-phase-32A")
            note = "; its 10 A and the 6 A of simulation-3-phase-32A at this minute hold together on no log"
        if ($3 == "TestTypeMaxChargingCurrent" && $2 == 300 && $1 == "simulation-3-phase-32A")
            note = "; its 6 A and the 10 A of simulation-2-phase-32A at this minute hold together on no log"
        printf "        {\"%s\", %d, T::%s,\n         \"%s%s\"},\n", $1, $2, $3, reason($3, $5, $7), note
    }' >"$entries"

if ! $write; then
    cat "$entries"
    echo "$(grep -c '^        {' "$entries" || true) points do not hold." >&2
    exit 0
fi

# Replaces the lines between the table's markers.
awk -v entriesFile="$entries" '
    /\/\/ BEGIN list-failing-test-points.sh/ {
        print
        while ((getline line < entriesFile) > 0)
            print line
        skipping = 1
        next
    }
    /\/\/ END list-failing-test-points.sh/ { skipping = 0 }
    !skipping { print }
' "$table" >"$table.new"
mv "$table.new" "$table"
if command -v clang-format >/dev/null; then
    clang-format -i "$table"
fi
echo "Wrote $(grep -c '^        {' "$entries" || true) entries to $table" >&2

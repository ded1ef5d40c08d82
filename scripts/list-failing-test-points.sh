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
#
# Either way it first prints on standard error what the new list changes
# against the table in place: the points it adds and removes, and the points
# whose reason changes. A change of the manager's behaviour shows there
# instead of vanishing into a rewritten list.
set -euo pipefail

beginMarker='// BEGIN list-failing-test-points.sh'
endMarker='// END list-failing-test-points.sh'

# Reads the manager's "Test point does not hold" lines, without their prefix
# (caseId step testType "expected" value "actual" value), and prints one
# point a line, sorted: case id, step, point type and reason, tab-separated.
failingPoints() {
    sort -s -t ' ' -k1,1 -k2,2n |
        awk '
        function reason(type, expected, actual) {
            if (type == "TestTypeCharging" && expected == "true")
                return "the stand-in day gives no charging at this minute"
            if (type == "TestTypeCharging")
                return "the stand-in day still charges at this minute"
            if (type == "TestTypeMaxChargingCurrent")
                return "the stand-in day gives " actual " A at this minute"
            if (type == "TestTypeStateOfCharge")
                return "the battery is at " actual " % at this step"
            if (type == "TestTypeChargingPower")
                return "the charger draws " actual " W at this minute"
            return "the root meter reads " actual " W at this minute"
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
            printf "%s\t%d\t%s\t%s%s\n", $1, $2, $3, reason($3, $5, $7), note
        }'
}

# Prints the points of the table in the source, in the form of failingPoints.
# An entry may span lines, and its reason may be split into adjacent literals.
listedPoints() {
    awk -v begin="$beginMarker" -v end="$endMarker" '
        index($0, end) { inTable = 0 }
        inTable && $0 !~ /^[ \t]*\/\// { sub(/^[ \t]+/, ""); text = text $0 }
        index($0, begin) { inTable = 1 }
        END {
            gsub(/"[ \t]*"/, "", text)
            while (match(text, /\{"[^"]*", *[0-9]+, *T::[A-Za-z]+, *"[^"]*"\}/)) {
                entry = substr(text, RSTART + 2, RLENGTH - 4)
                text = substr(text, RSTART + RLENGTH)
                split(entry, field, /", *|, *T::|, *"/)
                printf "%s\t%s\t%s\t%s\n", field[1], field[2], field[3], field[4]
            }
        }' "$1"
}

# Prints what the found points (second file) change against the listed ones
# (first file), both in the form of failingPoints, one line a point in the
# order of case id, step and point type.
printChanges() {
    awk -F '\t' -v OFS='\t' '
        FILENAME == ARGV[1] { listed[$1 OFS $2 OFS $3] = $4; next }
        { key = $1 OFS $2 OFS $3; found[key] = 1 }
        !(key in listed) { print key, "adds", $4; next }
        listed[key] != $4 { print key, "changes", listed[key] " -> " $4 }
        END {
            for (key in listed)
                if (!(key in found))
                    print key, "removes", listed[key]
        }' "$1" "$2" |
        LC_ALL=C sort -t "$(printf '\t')" -k1,1 -k2,2n -k3,3 |
        awk -F '\t' '{ printf "%-7s %s %s %s: %s\n", $4, $1, $2, $3, $5 }'
}

# Prints the points as entries of the table.
tableEntries() {
    awk -F '\t' '{ printf "        {\"%s\", %d, T::%s,\n         \"%s\"},\n", $1, $2, $3, $4 }'
}

# Replaces the lines between the table's markers by the entries file.
writeTable() {
    local table="$1" entries="$2"
    awk -v entriesFile="$entries" -v begin="$beginMarker" -v end="$endMarker" '
        index($0, begin) {
            print
            while ((getline line < entriesFile) > 0)
                print line
            skipping = 1
            next
        }
        index($0, end) { skipping = 0 }
        !skipping { print }
    ' "$table" >"$table.new"
    mv "$table.new" "$table"
    if command -v clang-format >/dev/null; then
        clang-format -i "$table"
    fi
}

main() {
    local sourceDir write=false
    sourceDir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    if [[ "${1:-}" == "--write" ]]; then
        write=true
        shift
    fi
    local buildDir launcher table
    buildDir="$(cd "${1:-$sourceDir/build}" && pwd)"
    launcher="$buildDir/tests/auto/simulation/tevra-energy-simulation-launcher"
    table="$sourceDir/tests/auto/simulation/program/standinlogdeviations.cpp"
    if [[ ! -x "$launcher" ]]; then
        echo "No launcher at $launcher: build first." >&2
        exit 2
    fi

    local workDir
    workDir="$(mktemp -d)"
    # shellcheck disable=SC2064 # the directory is known now
    trap "rm -rf '$workDir'" EXIT
    (cd "$(dirname "$launcher")" && "$launcher" >"$workDir/launch") || true

    # The launcher names each row's log in its result line.
    sed -n 's/^\(PASS\|FAIL\|CRASH\|TIMEOUT\|START-FAIL\) .* log=//p' "$workDir/launch" |
        while IFS= read -r log; do
            sed -n 's/.*Test point does not hold: //p' "$log"
        done | failingPoints >"$workDir/found"
    listedPoints "$table" >"$workDir/listed"
    tableEntries <"$workDir/found" >"$workDir/entries"

    local changes count
    changes="$(printChanges "$workDir/listed" "$workDir/found")"
    count="$(wc -l <"$workDir/found")"
    if [[ -z "$changes" ]]; then
        echo "No change against the list in place." >&2
    else
        printf 'Against the list in place, the new list:\n%s\n' "$changes" >&2
    fi

    if ! $write; then
        cat "$workDir/entries"
        echo "$count points do not hold." >&2
        exit 0
    fi
    writeTable "$table" "$workDir/entries"
    echo "Wrote $count entries to $table" >&2
}

# Sourced (by its test), it only defines the functions.
if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
    main "$@"
fi

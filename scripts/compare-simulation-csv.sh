#!/usr/bin/env bash
# Regression check of the simulation: runs every row of the case catalogue and
# keeps the CSV files each row writes, then compares two such recordings byte
# for byte.
#
#   scripts/compare-simulation-csv.sh record <buildDir> <recordDir> [launcher options...]
#       runs the launcher of <buildDir> and copies every row's "simulation.csv"
#       and "original.csv" together with the launcher's verdicts to <recordDir>
#   scripts/compare-simulation-csv.sh compare <recordDirA> <recordDirB>
#       compares two recordings: identical rows, differing rows, rows found in
#       one recording only, and rows whose verdict changed
#   scripts/compare-simulation-csv.sh <buildDirA> <buildDirB>
#       records both builds into a temporary directory and compares them
#
# Each recording runs in a private network and mount namespace (needs root):
# the children's fixed server ports and their shared configuration path
# (/tmp/tevra-test) would otherwise collide with other runs on the machine.
# Without root the launcher runs directly.
set -euo pipefail

usage() {
    sed -n '2,15p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

runLauncher() {
    local simulationDir="$1"
    shift
    local launcher="$simulationDir/tevra-energy-simulation-launcher"
    if [[ $(id -u) -ne 0 ]]; then
        (cd "$simulationDir" && "$launcher" "$@")
        return
    fi
    local privateConfig status=0
    privateConfig="$(mktemp -d)"
    mkdir -p /tmp/tevra-test
    unshare --net --mount sh -c '
        ip link set lo up
        mount --bind "$1" /tmp/tevra-test
        cd "$2"
        shift 2
        exec "$@"' sh "$privateConfig" "$simulationDir" "$launcher" "$@" || status=$?
    rm -rf "$privateConfig"
    return $status
}

record() {
    local buildDir="$1" recordDir="$2"
    shift 2
    local simulationDir
    simulationDir="$(cd "$buildDir/tests/auto/simulation" && pwd)"
    if [[ ! -x "$simulationDir/tevra-energy-simulation-launcher" ]]; then
        echo "No simulation launcher in $simulationDir" >&2
        exit 2
    fi
    rm -rf "$simulationDir/simulations/workspace"
    mkdir -p "$recordDir"
    # A failing row is a verdict to record, not a reason to stop.
    runLauncher "$simulationDir" "$@" >"$recordDir/launcher.log" 2>&1 || true
    grep -E '^(PASS|FAIL|[A-Z]+) .* [0-9]+ms log=' "$recordDir/launcher.log" \
        | sed -E 's/ [0-9]+ms log=.*$//' | sort -k2 >"$recordDir/verdicts.txt" || true
    grep '^Summary:' "$recordDir/launcher.log" | sed -E 's/ durationMs=[0-9]+//' \
        >"$recordDir/summary.txt" || true
    local row
    for row in "$simulationDir"/simulations/workspace/*/; do
        row="$(basename "$row")"
        mkdir -p "$recordDir/rows/$row"
        cp "$simulationDir/simulations/workspace/$row"/*.csv "$recordDir/rows/$row/" 2>/dev/null || true
    done
    echo "Recorded $(ls "$recordDir/rows" 2>/dev/null | wc -l) rows into $recordDir: $(cat "$recordDir/summary.txt")"
}

compare() {
    local first="$1" second="$2"
    local identical=0 differing=0 missing=0 row
    local rows
    rows="$( (ls "$first/rows"; ls "$second/rows") | sort -u)"
    for row in $rows; do
        if [[ ! -d "$first/rows/$row" || ! -d "$second/rows/$row" ]]; then
            echo "ONLY IN ONE: $row"
            missing=$((missing + 1))
        elif diff -rq "$first/rows/$row" "$second/rows/$row" >/dev/null; then
            identical=$((identical + 1))
        else
            echo "DIFFERS: $row"
            differing=$((differing + 1))
        fi
    done
    if ! diff -u "$first/verdicts.txt" "$second/verdicts.txt"; then
        echo "Verdicts differ (see above)"
    fi
    echo "Rows byte-identical: $identical, differing: $differing, in one recording only: $missing"
    [[ $differing -eq 0 && $missing -eq 0 ]] && diff -q "$first/verdicts.txt" "$second/verdicts.txt" >/dev/null
}

case "${1:-}" in
record)
    [[ $# -ge 3 ]] || usage
    shift
    record "$@"
    ;;
compare)
    [[ $# -eq 3 ]] || usage
    compare "$2" "$3"
    ;;
"" | -h | --help)
    usage
    ;;
*)
    [[ $# -eq 2 ]] || usage
    workDir="$(mktemp -d)"
    record "$1" "$workDir/a"
    record "$2" "$workDir/b"
    compare "$workDir/a" "$workDir/b"
    ;;
esac

#!/usr/bin/env bash
# Sets a fresh Debian 12 machine up (as root), builds the project into ./build
# and runs either the main job or the test suite.
#
#   bash scripts/run.sh main    build, then run the simulation over the case catalogue
#   bash scripts/run.sh test    build, then run every test program through ctest
set -euo pipefail

mode="${1:-}"
if [[ "$mode" != "main" && "$mode" != "test" ]]; then
    echo "usage: bash scripts/run.sh main|test" >&2
    exit 2
fi

sourceDir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
buildDir="$sourceDir/build"
jobs="$(nproc)"

packages=(qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite gnuplot-nox dbus cmake g++ make tzdata zlib1g-dev valgrind)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

cmake -S "$sourceDir" -B "$buildDir" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$buildDir" --parallel "$jobs"

if [[ "$mode" == "test" ]]; then
    cd "$buildDir"
    ctest --output-on-failure --parallel "$jobs" --timeout 900
    exit $?
fi

simulationDir="$buildDir/tests/auto/simulation"
launcher="$simulationDir/tevra-energy-simulation-launcher"
if [[ ! -x "$simulationDir/tevra-energy-simulation" ]]; then
    echo "Everything that exists is built. The simulation program is not built yet, so there is no simulation to run."
    exit 0
fi
cd "$(dirname "$launcher")"
launchOutput="$(mktemp)"
trap 'rm -f "$launchOutput"' EXIT
set +e
"$launcher" | tee "$launchOutput"
status="${PIPESTATUS[0]}"
set -e

# The expected failures of this launch, from the logs its result lines name.
expectedFailures=0
while IFS= read -r log; do
    count="$(grep -c '^XFAIL' "$log" 2>/dev/null)" || count=0
    expectedFailures=$((expectedFailures + count))
done < <(sed -n 's/^\(PASS\|FAIL\|CRASH\|TIMEOUT\|START-FAIL\) .* log=//p' "$launchOutput")
echo "Expected failures: $expectedFailures test points measured on the recorded days, which are not shipped, do not hold on the stand-in energy logs; the list with each reason is tests/auto/simulation/program/standinlogdeviations.cpp (README: The shipped energy logs)."
exit "$status"

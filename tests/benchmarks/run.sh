#!/bin/sh
# Runs the manager benchmark in a throw-away home, as CTest runs the tests, and
# once more under callgrind for the instruction counts where valgrind is there;
# then, under callgrind, the settings write benchmark beside it (a plain, a
# guarded and a score cache write, with the ratio of the guarded to the plain),
# and the energy logger benchmark, per sample.
#   tests/benchmarks/run.sh build/tests/benchmarks/manager-benchmark
set -eu
program=$(realpath "${1:?usage: run.sh path/to/manager-benchmark}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TZ=Europe/Vienna LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen
export HOME="$work/home" TEVRA_DEFAULT_CONFIG_PATH="$work/config"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache"
# 101 mock device ports from here; outside the ranges the tests register.
export TEVRA_TEST_PORT_BASE="${TEVRA_TEST_PORT_BASE:-24000}"
mkdir -p "$HOME"
cd "$(dirname "$program")"

"$program" cycleTime replay | grep -E 'median|replay:|^FAIL'
settings="$(dirname "$program")/settings-write-benchmark"
if command -v valgrind >/dev/null 2>&1; then
    "$program" -callgrind cycleInstructions | grep -E -A1 '^(RESULT|FAIL)'
    "$settings" -callgrind | awk '
        /^FAIL/ { print; failed = 1 }
        /^RESULT/ { name = $3 }
        /instruction reads per iteration/ {
            gsub(",", "", $1)
            count[name] = $1; print name, $1, "instructions"
        }
        END {
            plain = count["SettingsWriteBenchmark::plainWrite():"]
            guarded = count["SettingsWriteBenchmark::guardedWrite():"]
            if (plain > 0 && guarded > 0)
                printf "guarded / plain: %.2f\n", guarded / plain
            exit failed
        }'
    "$(dirname "$program")/energy-logger-benchmark" -callgrind | awk '
        /^FAIL/ { print; failed = 1 }
        /one-minute samples in a week/ { samples = $(NF - 5) }
        /instruction reads per iteration/ {
            gsub(",", "", $1)
            printf "energy logger: %d instructions per sample\n", $1 / samples
        }
        END { exit failed }'
else
    echo "valgrind not found: no instruction counts"
fi

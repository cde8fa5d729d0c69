#!/usr/bin/env bash
# Builds the program and runs every test, in two builds:
#  1. build/       the normal build (g++) and its whole ctest suite;
#  2. build-asan/  the same suite built with clang under AddressSanitizer,
#                  UndefinedBehaviorSanitizer and LeakSanitizer (the Xvfb
#                  end-to-end tests of tests/e2e excepted: the monkey drives the
#                  same handlers there, offscreen), together with bounded runs
#                  of the libFuzzer targets of fuzz/.
# Any failure, and any sanitizer report, makes the script exit non-zero. The
# last line it prints is ctest's summary of the second run.
#
#   CORVANE_FUZZ_SECONDS  how long each fuzz target runs (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" libgtest-dev libbenchmark-dev \
    xvfb xauth xdotool x11-apps x11-utils imagemagick libx11-dev \
    clang libclang-rt-14-dev

export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"

jobs="$(nproc)"
# The fuzz targets run side by side for a fixed time whatever the cores.
ctest_jobs=$(( jobs > 6 ? jobs : 6 ))
fuzz_seconds="${CORVANE_FUZZ_SECONDS:-60}"

# ---- 1. The normal build.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# ---- 2. The sanitizer build, with the fuzz targets.
# _GLIBCXX_ASSERTIONS checks the bounds of std::array and std::span, which
# ASan cannot see inside one object (a table's 256 entries, say).
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="-D_GLIBCXX_ASSERTIONS" \
    -DCORVANE_SANITIZE=ON -DCORVANE_FUZZ=ON -DCORVANE_FUZZ_SECONDS="$fuzz_seconds" >/dev/null
cmake --build build-asan -j"$jobs"

# The first report ends the process with an abort, which fails its test.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:strict_string_checks=1:print_summary=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:report_error_type=1"
export LSAN_OPTIONS="report_objects=1"

# The end-to-end tests are whatever tests/e2e registers.
exclude=()
mapfile -t e2e < <(ctest --test-dir build-asan/tests/e2e -N 2>/dev/null | sed -n 's/^ *Test *#[0-9]*: //p' \
    | sed 's/[][\.*^$+?(){}|]/\\&/g')
if [ ${#e2e[@]} -gt 0 ]; then
    exclude=(-E "^($(IFS='|'; echo "${e2e[*]}"))\$")
fi

# Executions of every fuzz target, from the log of the last run.
fuzz_statistics() {
    awk '
        /^[0-9]+\/[0-9]+ Testing: / { test = $3 }
        /^stat::number_of_executed_units: / { runs[test] = $2 }
        /^stat::new_units_added: / { added[test] = $2 }
        /^Done [0-9]+ runs in [0-9]+ second/ { seconds[test] = $5 }
        END {
            for (t in runs)
                printf "%s: %d executions in %s s, %d new inputs\n", t, runs[t], seconds[t], added[t]
        }' build-asan/Testing/Temporary/LastTest.log | sort
}

# ctest's summary is held back so that it comes last, after what ctest prints
# below it and after the fuzz statistics.
log=build-asan/final-ctest.log
status=0
ctest --test-dir build-asan --output-on-failure -j"$ctest_jobs" "${exclude[@]}" 2>&1 | tee "$log" \
    | awk '/^[0-9]+% tests passed, / { held = 1 } !held' || status=$?
awk '/^[0-9]+% tests passed, / { held = 1; next } held' "$log"
fuzz_statistics
summary="$(grep -E '^[0-9]+% tests passed, ' "$log" | tail -n 1 || true)"
echo "${summary:-ctest printed no summary}"
exit "$status"

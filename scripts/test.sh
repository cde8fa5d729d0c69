#!/usr/bin/env bash
# Builds the program and runs every test, in two builds:
#  1. build/       the normal build (g++) and its whole ctest suite;
#  2. build-asan/  the same suite built with clang under AddressSanitizer,
#                  UndefinedBehaviorSanitizer and LeakSanitizer (the Xvfb
#                  end-to-end tests of tests/e2e excepted, and not even built:
#                  the monkey drives the same handlers there, offscreen),
#                  together with bounded runs of the libFuzzer targets of fuzz/.
# Any failure, and any sanitizer report, makes the script exit non-zero. The
# last line it prints is ctest's summary of the second run.
#
#   CORVANE_FUZZ_SECONDS  how long each fuzz target runs (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

step_started=$SECONDS
step_done() {
    echo "-- $1: $((SECONDS - step_started)) s"
    step_started=$SECONDS
}

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
ensure_runtime_dir
step_done "packages"

# As many tests side by side as there are cores. No test bounds its own
# waits; ctest ends one that hangs at its TIMEOUT.
jobs="$(nproc)"
fuzz_seconds="${CORVANE_FUZZ_SECONDS:-60}"

# ---- 1. The normal build.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$jobs"
step_done "normal build"
ctest --test-dir build --output-on-failure -j"$jobs"
step_done "normal build's tests"

# ---- 2. The sanitizer build, with the fuzz targets and without what it does
# not run (the end-to-end tests, the benchmarks).
# _GLIBCXX_ASSERTIONS checks the bounds of std::array and std::span, which
# ASan cannot see inside one object (a table's 256 entries, say).
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="-D_GLIBCXX_ASSERTIONS" \
    -DBUILD_TESTING=ON -DCORVANE_E2E=OFF -DCORVANE_BENCH=OFF \
    -DCORVANE_SANITIZE=ON -DCORVANE_FUZZ=ON -DCORVANE_FUZZ_SECONDS="$fuzz_seconds" >/dev/null
cmake --build build-asan -j"$jobs"
step_done "sanitizer build"

# The first report ends the process with an abort, which fails its test.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:strict_string_checks=1:print_summary=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:report_error_type=1"
export LSAN_OPTIONS="report_objects=1"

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
# below it and after the fuzz statistics. The end-to-end tests are left out
# by their label, should a reconfigured build-asan hold them.
log=build-asan/final-ctest.log
status=0
ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE e2e 2>&1 | tee "$log" \
    | awk '/^[0-9]+% tests passed, / { held = 1 } !held' || status=$?
awk '/^[0-9]+% tests passed, / { held = 1; next } held' "$log"
fuzz_statistics
step_done "sanitizer build's tests"
summary="$(grep -E '^[0-9]+% tests passed, ' "$log" | tail -n 1 || true)"
echo "${summary:-ctest printed no summary}"
exit "$status"

#!/usr/bin/env bash
# Builds and runs every benchmark of bench/, printing its figures:
#   1. the pass kernels against a plain copy and the literal way (offscreen);
#   2. the real window in a private Xvfb: an unpaced logistic iteration
#      against the pump-and-paint floor; the same run at the program's pace
#      (iterations per second, one pass's first row to last); click -> nested
#      handler during the paced run; memory (corvane_probe);
#   3. the real program from outside: start -> window shown; CPU during a
#      logistic run, a hyperincursion run and a settled logistic run, with the
#      iterations per second and each box's dark-bright swings read from the
#      screen; idle CPU after Restart; memory across Restart presses; Quit
#      (corvane_watch).
# Never run by the tests. Takes about three minutes.
#
#   bash bench/run.sh                 # everything
#   bash bench/run.sh --kernels-only  # only 1
# CORVANE_BUILD_DIR picks the build directory (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
ensure_runtime_dir

kernels_only=false
if [ "${1:-}" = "--kernels-only" ]; then kernels_only=true; shift; fi
build="${CORVANE_BUILD_DIR:-build}"
# The benchmarks join whatever the build directory already builds; a new one
# builds no tests.
options=(-DCORVANE_BENCH=ON)
build_set_up "$build" || options+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF)
cmake -S . -B "$build" "${options[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target corvane corvane_bench corvane_probe corvane_watch >/dev/null

# Other work on the machine shows up in the tails of the window figures; as
# root, the measured processes (and the X server) run ahead of it.
boost=()
if [ "$(id -u)" -eq 0 ]; then boost=(nice -n -10); fi

echo "== machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== git: $(git rev-parse --short HEAD 2>/dev/null || echo '?')$(git diff --quiet HEAD -- app window maps forms numeric 2>/dev/null || echo ' + local changes')"
echo
echo "== 1. pass kernels (offscreen)"
QT_QPA_PLATFORM=offscreen "${boost[@]}" "$build/bench/corvane_bench" "$@" | grep -v -e '_mean ' -e '_stddev ' -e '_cv '
if $kernels_only; then exit 0; fi

# A private X server, on the first free display number.
display=""
for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }
"${boost[@]}" Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done
export DISPLAY="$display"
unset QT_QPA_PLATFORM

echo
echo "== 2. the window from inside (Xvfb $display)"
"${boost[@]}" "$build/bench/corvane_probe"
echo
echo "== 3. the real program from outside (Xvfb $display)"
"${boost[@]}" "$build/bench/corvane_watch" "$build/app/corvane" assets/pictures 1000
echo
echo "== load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

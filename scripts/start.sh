#!/usr/bin/env bash
# Builds the program where it is missing or out of date, and starts it. Only
# the program: the tests are scripts/test.sh's, the benchmarks bench/run.sh's.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

program=build/app/corvane
# Nothing in the tree changed since the last build that started here: the
# program is up to date, and neither the packages nor the build tool need a
# look. Otherwise (a source, a CMakeLists.txt, a picture changed) the build
# tool decides what to rebuild. The mark takes the time the build started, so
# that a file changed while it ran is looked at again next time.
built=build/.start-built
if [ ! -x "$program" ] || [ ! -f "$built" ] || [ -n "$(find . -path ./.git -prune -o -path './build*' -prune \
        -o -newer "$built" -type f -print -quit)" ]; then
    ensure_packages "${BUILD_PACKAGES[@]}"
    # A build directory that another script set up keeps its settings; a new
    # one is set up for the program alone.
    if ! build_set_up build; then
        cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
    fi
    touch "$built.new"
    cmake --build build --target corvane -j"$(nproc)"
    mv "$built.new" "$built"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "corvane: no display found; to run it under Xvfb: apt-get install -y xvfb xauth && xvfb-run -a bash scripts/start.sh" >&2
    exit 1
fi
ensure_runtime_dir
exec "$program" "$@"

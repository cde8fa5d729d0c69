# What the scripts share: the Debian packages each of them needs, and the
# steps every one of them takes before it builds or starts anything.
# Sourced, not run.

# The program: compiler, CMake, Qt 6 Widgets (whose CMake package wants the
# OpenGL headers) and a system font for the message boxes.
BUILD_PACKAGES=(cmake make g++ qt6-base-dev libgl-dev fonts-dejavu-core)
# scripts/test.sh, besides: GoogleTest (Qt Test comes with qt6-base-dev); for
# the end-to-end tests an X server, xauth, xdotool, xwd (x11-apps), ImageMagick
# and the Xlib headers; for the sanitizer build clang with its runtimes.
TEST_PACKAGES=(libgtest-dev xvfb xauth xdotool x11-apps imagemagick libx11-dev clang libclang-rt-14-dev)
# bench/run.sh, besides: Google Benchmark, and an X server with xdotool and
# the Xlib headers for the window figures.
BENCH_PACKAGES=(libbenchmark-dev xvfb xauth xdotool libx11-dev)

# Installs, with apt-get, whichever of the named Debian packages are missing.
ensure_packages() {
    local installed package
    local missing=()
    # One dpkg-query for all of them; it fails when any of them is unknown.
    installed=" $(dpkg-query -W -f='${Package}=${db:Status-Abbrev}' "$@" 2>/dev/null || true) "
    for package in "$@"; do
        [[ $installed == *" $package=ii "* ]] || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    # apt's notes (debconf without apt-utils, say) are shown only if it fails.
    local out
    if ! out="$($sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
            "${missing[@]}" 2>&1 >/dev/null)"; then
        echo "$out" >&2
        return 1
    fi
}

# Whether cmake set a build directory up to the end: it writes
# cmake_install.cmake last, so a set-up that failed halfway has none.
build_set_up() {
    [ -f "$1/cmake_install.cmake" ]
}

# Qt wants a private runtime directory (XDG_RUNTIME_DIR), which a desktop
# session provides. Where none is set (root on a console, a container, CI)
# the program gets one of its own: the same one from start to start, unless
# someone else holds that name.
ensure_runtime_dir() {
    [ -n "${XDG_RUNTIME_DIR:-}" ] && return 0
    local dir="${TMPDIR:-/tmp}/corvane-runtime-$EUID"
    if ! mkdir -m 700 "$dir" 2>/dev/null \
        && { [ -L "$dir" ] || [ ! -d "$dir" ] || [ "$(stat -c '%u %a' "$dir")" != "$EUID 700" ]; }; then
        dir="$(mktemp -d)" # mode 700
    fi
    export XDG_RUNTIME_DIR="$dir"
}

# Sourced by the project's scripts: ensure_packages PKG... installs the Debian
# packages that are missing (with sudo when not root). On a system without
# apt-get it names them and goes on, in case the tools are there by other means.
ensure_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if ! command -v apt-get >/dev/null 2>&1; then
        echo "Please install these packages (Debian names): ${missing[*]}" >&2
        return 0
    fi
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing ${missing[*]}" >&2
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# What every build needs.
BUILD_PACKAGES=(cmake ninja-build g++ libgtest-dev libgmock-dev)

# The window and its tests: Qt 6 Widgets, uic, moc, rcc and Qt Test, and Wine's
# Tahoma (metric-compatible with the form's font) for systems without Tahoma.
BUILD_PACKAGES+=(qt6-base-dev fonts-wine)
# The window's tests run a second time on Xvfb with openbox.
BUILD_PACKAGES+=(xvfb openbox x11-utils)

# Pictures of the window on a real X server with a window manager
# (scripts/window-screenshots.sh); Xvfb and openbox come with the build's.
SCREENSHOT_PACKAGES=(xdotool imagemagick)

# giflib for the differential test and the benchmarks, Google Benchmark for these.
BUILD_PACKAGES+=(libgif-dev libbenchmark-dev)

# The sanitizer builds and the fuzzer.
SANITIZER_PACKAGES=(clang-14 libclang-rt-14-dev)

# What the Windows cross build and its tests under Wine need: the window's tests
# run on an X server in memory, with Wine's own Tahoma.
WINDOWS_BUILD_PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest wine wine64 xvfb fonts-wine)

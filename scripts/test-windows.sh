#!/usr/bin/env bash
# Runs the Windows build's tests under Wine, in a fresh Wine prefix in a temp
# folder and on an X server of its own (Xvfb) for the window's tests, then
# checks that lumaris-convert.exe writes the same bytes as the Linux build.
# Run scripts/build-windows.sh and ./test.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${WINDOWS_BUILD_PACKAGES[@]}"

milliseconds() { echo $(( $(date +%s%N) / 1000000 )); }
started=$(milliseconds)

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/lumaris-wine.XXXXXX")"
export WINEPREFIX
xvfb_pid=
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it to the file; the screen is
# large enough for the window and the boxes and dialogs beside it.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$WINEPREFIX/display" </dev/null >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$WINEPREFIX/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "test-windows: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
[ -s "$WINEPREFIX/display" ] || { echo "test-windows: Xvfb gave no display" >&2; exit 1; }
export DISPLAY=":$(cat "$WINEPREFIX/display")"

# One wineserver for the whole run, and the prefix with its services made
# before the tests start: the services then hold /dev/null instead of the
# pipe through which ctest reads a test's output, and each test starts fast.
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot --init </dev/null >/dev/null 2>&1
# Wine's own Tahoma (the form's font) and Marlett (the caption buttons), where
# Windows keeps its fonts: this Wine does not read them from its data folder.
cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
# A program that crashes ends with its report on stderr, not a dialog that waits.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
echo "Wine prefix made in $(( $(milliseconds) - started )) ms"

# Under load Wine now and then fails to start a program, with no output (about
# one start in a few thousand here); a test that fails is run once more, so only
# a failure that repeats fails the run (the windows test preset).
ctest --preset windows -j"$(nproc)"
scripts/compare-windows-output.sh
echo "Windows tests under Wine took $(( $(milliseconds) - started )) ms"

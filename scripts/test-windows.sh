#!/usr/bin/env bash
# Runs the Windows build's tests under Wine, in a fresh Wine prefix in a temp
# folder, then checks that lumaris-convert.exe writes the same bytes as the
# Linux build. Run scripts/build-windows.sh and ./test.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."

milliseconds() { echo $(( $(date +%s%N) / 1000000 )); }
started=$(milliseconds)

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/lumaris-wine.XXXXXX")"
export WINEPREFIX
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

# One wineserver for the whole run, and the prefix with its services made
# before the tests start: the services then hold /dev/null instead of the
# pipe through which ctest reads a test's output, and each test starts fast.
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot --init </dev/null >/dev/null 2>&1
echo "Wine prefix made in $(( $(milliseconds) - started )) ms"

# Under load Wine now and then fails to start a program, with no output (about
# one start in a few thousand here); a test that fails is run once more, so only
# a failure that repeats fails the run (the windows test preset).
ctest --preset windows -j"$(nproc)"
scripts/compare-windows-output.sh
echo "Windows tests under Wine took $(( $(milliseconds) - started )) ms"
